// Golden race frames: a 16-rider race on "Island" drawn by the headless
// runner at 320 x 200, one screenshot at a fixed run time for each camera
// mode on each path, and an 8-rider race on "Assen" on its pit straight
// and in the corner after it,
// compared with the pictures checked in under golden/
// (TORVANE_UPDATE_GOLDEN=1 writes them from the screenshots). Every frame
// is also kept as a PNG in the build's test-output/race-frames, to look at.
//
// Besides its golden picture, a software frame is compared with the 3D
// device's golden frame of the same moment: the two paths light, fog and
// colour differently (a palette of 256 colours, a shade table), so they are
// compared block by block, 8 x 8 pixels, and only a few blocks may differ
// by more than kBlockTolerance in a channel's mean. A sky drawn black, the
// ground painted over the road, or a bike's lower half lost in the road
// changes far more blocks than that.
//
// Tolerance: a pixel may differ from the golden picture by up to 8 in any
// channel (one step of the 5- and 6-bit channels of a 16-bit screen), and at
// most kStrayPixels pixels may differ by more (edges that move by a pixel
// when a rounding changes). The race is the same bit for bit on every run,
// so a larger difference is a change of what is drawn.
//
// (The cockpit, smoke, sky, projection and fog of the drawn race:
// race_scene_frames_test.cpp.)
#include <gtest/gtest.h>

#include "tests/tools/race_frames_fixture.h"

namespace {

using namespace race_frames_test;

// The colour the far range of the kit's distant hills is drawn in: the
// hills' picture holds it flat (the near range and the ground carry
// noise), so it is the picture's commonest colour. The 3D device shows it
// as it is; the software path draws 8-bit pictures, whose texels are the
// nearest colour of the track palette (6 bits a channel). The sky's
// pictures are drawn unlit at full intensity on both paths.
std::array<int, 3> BackdropColour(RenderType type)
{
    const std::vector<datakit::world::Picture> sky = datakit::world::sky_pictures(0, datakit::world::circuit_look("Island"));
    const auto hills = std::find_if(sky.begin(), sky.end(), [](const datakit::world::Picture& p) {
        return p.name == "skynf_hills";
    });
    std::map<std::uint32_t, int> counts;
    for (const std::uint32_t v : hills->argb)
        if (v >> 24)
            ++counts[v & 0xFFFFFF];
    const std::uint32_t most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                   return a.second < b.second;
                               })->first;
    std::array<int, 3> c = {static_cast<int>(most >> 16), static_cast<int>((most >> 8) & 0xFF),
                            static_cast<int>(most & 0xFF)};
    if (type == RenderType::Software) {
        long best = -1;
        std::array<int, 3> nearest{};
        for (const datakit::PaletteColor& e : datakit::world::track_palette()) {
            const std::array<int, 3> q = {e.red * 4, e.green * 4, e.blue * 4};
            long d = 0;
            for (int k = 0; k < 3; ++k)
                d += static_cast<long>(q[k] - c[k]) * (q[k] - c[k]);
            if (best < 0 || d < best) {
                best = d;
                nearest = q;
            }
        }
        c = nearest;
    }
    return c;
}

// Blocks of 8 x 8 pixels whose mean differs by more than kBlockTolerance in
// a channel between two pictures of one size.
constexpr int kBlock = 8;
constexpr double kBlockTolerance = 45.0;
constexpr int kDifferingBlocks = 48; // of 1000

int DifferingBlocks(const torvane_test::PngImage& a, const torvane_test::PngImage& b)
{
    int differing = 0;
    for (int by = 0; by + kBlock <= a.height; by += kBlock)
        for (int bx = 0; bx + kBlock <= a.width; bx += kBlock) {
            double sum[2][3] = {};
            for (int y = by; y < by + kBlock; ++y)
                for (int x = bx; x < bx + kBlock; ++x)
                    for (int c = 0; c < 3; ++c) {
                        sum[0][c] += PixelAt(a, x, y)[c];
                        sum[1][c] += PixelAt(b, x, y)[c];
                    }
            double worst = 0.0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(sum[0][c] - sum[1][c]) / (kBlock * kBlock));
            differing += worst > kBlockTolerance;
        }
    return differing;
}

// A shadow: a dark patch lying flat on the road, much wider than it is tall
// (a bike or a tyre stands upright). The largest such patch's width.
int WidestFlatDarkPatch(const torvane_test::PngImage& image)
{
    const int w = image.width, h = image.height;
    std::vector<int> seen(std::size_t(w) * std::size_t(h), 0);
    int widest = 0;
    for (int y0 = h / 3; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[std::size_t(y0) * w + x0] || LooksOf(PixelAt(image, x0, y0)) != Looks::Dark)
                continue;
            int left = x0, right = x0, top = y0, bottom = y0, area = 0, road = 0;
            std::vector<std::pair<int, int>> todo{{x0, y0}};
            seen[std::size_t(y0) * w + x0] = 1;
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                ++area;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < h / 3 || nx >= w || ny >= h)
                        continue;
                    const Looks looks = LooksOf(PixelAt(image, nx, ny));
                    road += looks == Looks::Road;
                    if (looks == Looks::Dark && !seen[std::size_t(ny) * w + nx]) {
                        seen[std::size_t(ny) * w + nx] = 1;
                        todo.push_back({nx, ny});
                    }
                }
            }
            const int width = right - left + 1, height = bottom - top + 1;
            // Flat, filled and bordered by the road for the most part.
            if (width >= 2 * height && area * 3 >= width * height && road * 2 >= area)
                widest = std::max(widest, width);
        }
    return widest;
}

TEST_P(RaceFramesTest, MatchesItsGoldenFrame)
{
    const FrameCase& c = GetParam();
    torvane_test::Screenshot shot;
    long long sceneFrames = 0;
    Shoot(c, shot, sceneFrames);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    if (sceneFrames == 0)
        GTEST_SKIP() << "the race draws no scene yet: its frames hold the overlay alone";

    // What the frame must show whatever its pixels: sky (light blue, the
    // sky's backdrop or the clear colour behind it) over a good part of the
    // upper half, and the overlay's yellow texts.
    int sky = 0, yellow = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::uint8_t* p = &shot.rgb[3 * (std::size_t(y) * std::size_t(shot.width) + std::size_t(x))];
            const int r = p[0], g = p[1], b = p[2];
            sky += y < shot.height / 2 && b >= 150 && b > r + 20;
            yellow += r >= 200 && g >= 180 && b <= 80;
        }
    if (c.sky) {
        EXPECT_GE(sky, 1000) << "no sky in " << c.name;
    }
    // The trackside shot shows the hills' far range above the trees, in the
    // colour the kit gives it on this path (within a 16-bit screen's step
    // and a palette colour's rounding).
    const bool backdrop = c.camera == kCameraTelevision;
    const std::array<int, 3> far = BackdropColour(c.type);
    const auto isBackdrop = [&](const std::uint8_t* p) {
        if (!backdrop)
            return LooksOf(p) == Looks::Sky;
        for (int k = 0; k < 3; ++k)
            if (std::abs(p[k] - far[static_cast<std::size_t>(k)]) > 12)
                return false;
        return true;
    };
    if (backdrop) {
        int shown = 0;
        for (int y = 0; y < shot.height / 2; ++y)
            for (int x = 0; x < shot.width; ++x)
                shown += isBackdrop(&shot.rgb[3 * (std::size_t(y) * std::size_t(shot.width) + std::size_t(x))]);
        EXPECT_GE(shown, 1000) << "the hills' far range (" << far[0] << ", " << far[1] << ", " << far[2]
                               << ") is not above the trees in " << c.name;
    }
    if (c.overlay) {
        EXPECT_GE(yellow, 100) << "no overlay text in " << c.name;
    }

    const torvane_test::PngImage image = shot.Png();
    {
        std::filesystem::create_directories(TORVANE_RACE_FRAMES_OUTPUT_DIR);
        std::string error;
        const std::string kept = std::string(TORVANE_RACE_FRAMES_OUTPUT_DIR) + "/" + c.name + ".png";
        EXPECT_TRUE(torvane_test::write_png(kept, image, &error)) << kept << ": " << error;
    }
    // The sky is whole: no lone pixel of another colour in it (the stray
    // pixels of a face drawn behind it, or of a texel taken from past the
    // edge of a picture drawn over it), besides the odd tip of a tree.
    if (c.sky || backdrop) {
        int lone = 0;
        std::string where;
        for (int y = 1; y < shot.height / 2; ++y)
            for (int x = 1; x + 1 < shot.width; ++x) {
                if (isBackdrop(PixelAt(image, x, y)))
                    continue;
                bool surrounded = true;
                for (int dy = -1; dy <= 1 && surrounded; ++dy)
                    for (int dx = -1; dx <= 1 && surrounded; ++dx)
                        surrounded = (dx == 0 && dy == 0) || isBackdrop(PixelAt(image, x + dx, y + dy));
                if (surrounded && lone++ < 4)
                    where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        EXPECT_LE(lone, 2) << "stray pixels in the sky of " << c.name << ":" << where;
    }
    // The front onboard view sees the road ahead over the dash: the middle
    // of the picture below the horizon is road.
    if (c.camera == kCameraFront) {
        int road = 0, all = 0;
        for (int y = shot.height / 2; y < shot.height * 3 / 4; ++y)
            for (int x = shot.width * 2 / 5; x < shot.width * 3 / 5; ++x, ++all)
                road += LooksOf(PixelAt(image, x, y)) == Looks::Road;
        EXPECT_GE(2 * road, all) << "the road ahead is hidden in " << c.name;
    }
    // Assen's frames (the pit straight and the corner after it) show the
    // road below the horizon with grass beside it: road over at least half
    // of the lower half, grass over some of it, neither painted over the
    // other.
    if (std::string(c.track) == "Assen") {
        int road = 0, grass = 0, all = 0;
        for (int y = shot.height / 2; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x, ++all) {
                const Looks looks = LooksOf(PixelAt(image, x, y));
                road += looks == Looks::Road;
                grass += looks == Looks::Grass;
            }
        EXPECT_GE(2 * road, all) << "too little road in " << c.name;
        EXPECT_GE(grass, 1500) << "no grass beside the road in " << c.name;
    }
    // The trackside shot of bikes near the ground shows their shadows.
    if (c.camera == kCameraTelevision) {
        EXPECT_GE(WidestFlatDarkPatch(image), 12) << "no shadow under a bike in " << c.name;
    }
    // A software frame against the 3D device's frame of the same moment.
    if (c.device) {
        torvane_test::PngImage device;
        std::string error;
        const std::string path = std::string(TORVANE_RACE_FRAMES_GOLDEN_DIR) + "/" + c.device + ".png";
        if (torvane_test::read_png(path, device, &error) && device.width == image.width &&
            device.height == image.height && !device.indexed) {
            EXPECT_LE(DifferingBlocks(device, image), kDifferingBlocks)
                << c.name << " and " << c.device << " differ in too many places";
        } else if (!std::getenv("TORVANE_UPDATE_GOLDEN")) {
            ADD_FAILURE() << path << ": " << error;
        }
    }

    torvane_test::PngImage golden;
    const std::string path = std::string(TORVANE_RACE_FRAMES_GOLDEN_DIR) + "/" + c.name + ".png";
    if (!torvane_test::golden_to_compare(path, image, golden))
        return;
    ASSERT_EQ(golden.width, image.width);
    ASSERT_EQ(golden.height, image.height);
    ASSERT_FALSE(golden.indexed);
    int stray = 0;
    std::string first;
    for (int p = 0; p < image.width * image.height; ++p) {
        int worst = 0;
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(golden.pixels[3 * p + k]) - int(image.pixels[3 * p + k])));
        if (worst > kChannelTolerance && stray++ == 0)
            first = "(" + std::to_string(p % image.width) + ", " + std::to_string(p / image.width) + ")";
    }
    EXPECT_LE(stray, kStrayPixels) << c.name << ": " << stray << " pixels differ, the first at " << first;
}

INSTANTIATE_TEST_SUITE_P(Races, RaceFramesTest, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

} // namespace
