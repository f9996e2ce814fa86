// The race overlay and the cockpit as a player reads them, drawn by the
// headless runner at the sizes a player plays at, each frame kept as a
// golden picture (golden/overlay_*.png, dial_*.png, onboard_*.png;
// TORVANE_UPDATE_GOLDEN=1 writes them from the frames, which are also kept
// in the build's test-output/race-frames):
// - the overlay's texts grow with the screen (at 1024 x 768 1.6 times
//   their size at 640 x 480) and every letter has a dark rim, so that it
//   reads over sky, gravel or grass ("TV CAMERA" over Albacete's gravel);
// - the rev dial of the trailing views, where the race places it (half a
//   metre ahead of the eye, 0.2 m right and 0.16 m down; the kit's dial
//   0.09 m across, 2 cm left of and 3 cm above that point), shows its
//   light marks round a dark face on both render types;
// - the onboard view's cockpit shows its read-outs whole, clear of the
//   picture's bottom edge.
#include <gtest/gtest.h>

#include "tests/tools/race_frames_fixture.h"

namespace {

using namespace race_frames_test;

struct Shot {
    torvane_test::PngImage image;
    int width = 0, height = 0;
    double tan_half = 0.0; // the camera's lens: tan of half its field of view across
};

// A frame of `track` with `riders` riders from `camera` at run time `time`.
class RaceOverlayFrames : public RaceFramesTest {
protected:
    Shot Take(const char* track, int riders, int camera, double time, RenderType type, int width, int height,
              bool ridden = false)
    {
        racesim::Options o;
        if (ridden) {
            auto rider = std::make_shared<RideAlong>();
            o.human = [rider](const Race& race, ControlRecord& c) { (*rider)(race, c); };
        }
        o.data = (dir_ / "data").string();
        o.track = track;
        o.riders = riders;
        o.laps = 3;
        o.camera = camera;
        o.render.dir = (dir_ / ("shots-" + std::to_string(++m_shots))).string();
        o.render.every = time;
        o.render.type = type;
        o.render.width = width;
        o.render.height = height;
        // The lens the camera draws with (tan of half the field of view
        // across), as the last frame's update left it.
        shot_tan_half_ = 0.0;
        o.after_frame = [this](Race& race) {
            if (const Race3dData* d = race.Data3d(); d && d->Camera)
                shot_tan_half_ = d->Camera->focal > 0.0f ? 1.0 / d->Camera->focal : std::tan(double(d->Camera->half_fov));
        };
        racesim::Runner runner(o);
        EXPECT_TRUE(runner.Started());
        Shot shot;
        if (!runner.Started())
            return shot;
        while (runner.Render()->Screenshots().empty() && runner.Frame()) {
        }
        const racesim::Result result = runner.Finish();
        EXPECT_TRUE(result.render_error.empty()) << result.render_error;
        EXPECT_EQ(result.screenshots.size(), 1u);
        if (result.screenshots.size() != 1u)
            return shot;
        torvane_test::Screenshot s;
        std::string error;
        EXPECT_TRUE(torvane_test::read_screenshot(result.screenshots[0], s, error)) << error;
        shot.image = s.Png();
        shot.width = s.width;
        shot.height = s.height;
        shot.tan_half = shot_tan_half_;
        return shot;
    }

    // Keeps the frame to look at and compares it with its golden picture.
    static void Golden(const std::string& name, const Shot& shot)
    {
        std::filesystem::create_directories(TORVANE_RACE_FRAMES_OUTPUT_DIR);
        std::string error;
        const std::string kept = std::string(TORVANE_RACE_FRAMES_OUTPUT_DIR) + "/" + name + ".png";
        EXPECT_TRUE(torvane_test::write_png(kept, shot.image, &error)) << kept << ": " << error;
        torvane_test::expect_rgb_golden(std::string(TORVANE_RACE_FRAMES_GOLDEN_DIR) + "/" + name + ".png", shot.image,
                                        kChannelTolerance, kStrayPixels);
    }

    int m_shots = 0;
    double shot_tan_half_ = 0.0;
};

const std::uint8_t* At(const Shot& s, int x, int y)
{
    return &s.image.pixels[3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(x))];
}

// The overlay's yellow (lap, position, the camera's name) and its rim.
bool Yellow(const std::uint8_t* p)
{
    return p[0] >= 200 && p[1] >= 170 && p[2] <= 90;
}
bool Rim(const std::uint8_t* p)
{
    return std::max({p[0], p[1], p[2]}) <= 60;
}

struct Ink {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int count = 0, rimmed = 0;
    int Height() const { return bottom - top + 1; }
    int Width() const { return right - left + 1; }
};

// The yellow letters inside a rectangle, and how many of them have a rim
// pixel within `reach` pixels.
Ink YellowInk(const Shot& s, int x0, int y0, int x1, int y1, int reach)
{
    Ink ink;
    for (int y = std::max(0, y0); y < std::min(s.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(s.width, x1); ++x) {
            if (!Yellow(At(s, x, y)))
                continue;
            ++ink.count;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            bool rimmed = false;
            for (int dy = -reach; dy <= reach && !rimmed; ++dy)
                for (int dx = -reach; dx <= reach && !rimmed; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    rimmed = nx >= 0 && ny >= 0 && nx < s.width && ny < s.height && Rim(At(s, nx, ny));
                }
            ink.rimmed += rimmed;
        }
    return ink;
}

// The lap and position read-outs in the top left corner, on the 3D device
// at 640 x 480 and 1024 x 768: 1.6 times as tall and as wide at 1024, and
// rimmed. The camera's name over Albacete's yellow gravel (the trackside
// camera's "TV CAMERA" in the bottom left corner) is rimmed too.
TEST_F(RaceOverlayFrames, TheOverlayGrowsWithTheScreenAndEveryLetterHasARim)
{
    const Shot small = Take("Island", 16, kCameraChase, kRacing, RenderType::Device3d, 640, 480);
    const Shot large = Take("Island", 16, kCameraChase, kRacing, RenderType::Device3d, 1024, 768);
    if (HasFailure())
        return;
    const Ink a = YellowInk(small, 0, 0, 640 / 3, 480 / 5, 3);
    const Ink b = YellowInk(large, 0, 0, 1024 / 3, 768 / 5, 4);
    ASSERT_GE(a.count, 100) << "no lap and position read-outs at 640 x 480";
    ASSERT_GE(b.count, 100) << "no lap and position read-outs at 1024 x 768";
    const double tall = double(b.Height()) / a.Height(), wide = double(b.Width()) / a.Width();
    EXPECT_NEAR(tall, 1.6, 0.15) << a.Height() << " rows at 640, " << b.Height() << " at 1024";
    EXPECT_NEAR(wide, 1.6, 0.15) << a.Width() << " columns at 640, " << b.Width() << " at 1024";
    // Legible at a glance: the two rows of the corner are at least 2 x 12
    // pixels tall at 640.
    EXPECT_GE(a.Height(), 30);
    EXPECT_GE(a.rimmed * 100, a.count * 97) << a.rimmed << " of " << a.count << " yellow pixels rimmed at 640";
    EXPECT_GE(b.rimmed * 100, b.count * 97) << b.rimmed << " of " << b.count << " yellow pixels rimmed at 1024";
    Golden("overlay_640_hw", small);
    Golden("overlay_1024_hw", large);

    const Shot tv = Take("Albacete", 8, kCameraTelevision, kRacing, RenderType::Software, 640, 480);
    if (HasFailure())
        return;
    const Ink caption = YellowInk(tv, 0, 480 * 3 / 4, 640 / 2, 480, 3);
    ASSERT_GE(caption.count, 60) << "no camera name in the bottom left corner";
    EXPECT_GE(caption.rimmed * 100, caption.count * 97)
        << caption.rimmed << " of " << caption.count << " pixels of \"TV CAMERA\" rimmed";
    Golden("overlay_tv_albacete_sw", tv);
}

// The close trailing view's rev dial, on both render types at 640 x 480:
// where the race fixes it to the camera (0.5 m ahead, 0.2 m right, 0.16 m
// down; the kit's dial 0.09 m across, its middle 2 cm left and 3 cm up
// from there), seen through the lens the camera draws the mode with (the
// kit's "FOCALS" give the start view a wide one), light marks stand round
// the outer part of a dark face, whole inside the picture.
TEST_F(RaceOverlayFrames, TheRevDialShowsItsMarksOnBothRenderTypes)
{
    constexpr int kW = 640, kH = 480;
    for (const RenderType type : {RenderType::Device3d, RenderType::Software}) {
        const char* name = type == RenderType::Device3d ? "dial_640_hw" : "dial_640_sw";
        const Shot shot = Take("Island", 16, kCameraTrailClose, kRacing, type, kW, kH);
        if (HasFailure())
            return;
        // A lens between 40 and 100 degrees across.
        const double tan_half = shot.tan_half;
        ASSERT_GT(tan_half, 0.36) << name;
        ASSERT_LT(tan_half, 1.2) << name;
        const double cx = kW / 2.0 + kW / 2.0 * (0.18 / 0.5) / tan_half;
        const double cy = kH / 2.0 + kH / 2.0 * (0.13 / 0.5) / (tan_half * kH / kW);
        const double r = kW / 2.0 * (0.045 / 0.5) / tan_half;
        ASSERT_LT(cx + r, kW - 4) << name;
        ASSERT_LT(cy + r, kH - 4) << name;
        int marks = 0, face = 0, ring = 0;
        for (int y = int(cy - r); y <= int(cy + r); ++y)
            for (int x = int(cx - r); x <= int(cx + r); ++x) {
                if (x < 0 || y < 0 || x >= kW || y >= kH)
                    continue;
                const double d = std::hypot(x - cx, y - cy) / r;
                const std::uint8_t* p = At(shot, x, y);
                const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
                if (d > 0.6 && d < 0.82) {
                    // Marks: white, grey or red, far lighter than the face
                    // (the 3D device draws the dial at under half its own
                    // colours).
                    ++ring;
                    marks += hi >= 90 && (hi - lo <= 40 || p[0] > 2 * p[1]);
                } else if (d > 0.2 && d < 0.5) {
                    face += hi <= 60;
                }
            }
        EXPECT_GE(marks * 100, ring * 6) << name << ": " << marks << " light mark pixels of " << ring
                                         << " round the dial centred at (" << cx << ", " << cy << ")";
        EXPECT_LE(marks * 100, ring * 50) << name << ": the ring of marks is light all round";
        EXPECT_GE(face, int(0.5 * 3.14159 * (0.25 - 0.04) * r * r)) << name << ": no dark face";
        Golden(name, shot);
    }
}

// The view from the rider's seat (the front onboard camera) on the 3D
// device, a player riding alone 6 s after the green light, leaning into a
// bend: the cockpit's gear digits (yellow), the speed's and the dial's
// marks show, the gear's digits well clear of the picture's bottom edge
// (the gear stands lowest of the read-outs), at 640 x 480 and 1024 x 768.
TEST_F(RaceOverlayFrames, TheOnboardCockpitShowsItsReadOutsWhole)
{
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1024, 768}}) {
        const std::string name = "onboard_" + std::to_string(w) + "_hw";
        const Shot shot = Take("Island", 1, kCameraFront, 12.6, RenderType::Device3d, w, h, true);
        if (HasFailure())
            return;
        Ink gear;
        int light = 0;
        for (int y = h / 2; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = At(shot, x, y);
                // (The cockpit is lit by the sun: its yellow darkens as
                // it turns away.)
                const bool yellow = p[0] > 70 && p[1] > 50 && p[2] < 40 && p[0] > p[2] + 50;
                if (yellow) {
                    ++gear.count;
                    gear.bottom = std::max(gear.bottom, y);
                }
                light += std::min({p[0], p[1], p[2]}) >= 150;
            }
        EXPECT_GE(gear.count, 10) << name << ": no yellow gear digits on the dash";
        EXPECT_LT(gear.bottom, h - h / 30) << name << ": the gear read-out reaches the bottom edge";
        EXPECT_GE(light, 30) << name << ": no light digits or marks on the dash";
        Golden(name, shot);
    }
}

} // namespace
