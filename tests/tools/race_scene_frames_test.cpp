// What the drawn race shows besides its golden frames: the cockpit's speed
// and gear, smoke beside its bike facing the camera, the weather's sky
// colour above the horizon, the viewed bike where its centre projects, and
// a far bike fogged by the table's factor at its depth.
#include <gtest/gtest.h>

#include "tests/tools/race_frames_fixture.h"

namespace {

using namespace race_frames_test;
using torvane_test::PcxSheet;
using torvane_test::ReadPcxSheet;


// The 565 texels of a cockpit picture's texture (its system copy, the
// source of every load), rows of the cached width.
std::vector<std::uint16_t> TextureTexels(const mtr_texture* texture, int& width, int& height)
{
    std::vector<std::uint16_t> texels;
    const auto* t = texture ? static_cast<const cache_texture*>(texture->surface) : nullptr;
    if (!t || !t->system_surface || t->system_surface->layout() != platform::PixelLayout::Rgb565)
        return texels;
    platform::SurfaceLock lock;
    if (t->system_surface->lock(lock) != platform::DisplayResult::Ok)
        return texels;
    width = t->system_surface->width();
    height = t->system_surface->height();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            texels.push_back(static_cast<std::uint16_t>(lock.pixels[y * lock.pitch + 2 * x] |
                                                        lock.pixels[y * lock.pitch + 2 * x + 1] << 8));
    t->system_surface->unlock();
    return texels;
}

// The front onboard view of the player's bike at speed, alone on "Island"
// (640 x 480, the 3D device): the cockpit's speed and gear read-outs in the dash's
// textures hold the digits of the bike's speed (km/h, "%03d") and gear
// ("%02d") as the race state gives them, each digit cell the picture of
// that digit in the cockpit's own sheets (Speed.pcx, Gear.pcx, read here),
// ink and background, nothing of an earlier digit left in it; the gear's
// yellow shows on the dash and no magenta (the colours of the sheets'
// palette). The frame is kept as golden/island_hw_cockpit.png.
TEST_F(RaceFramesTest, TheCockpitShowsTheSpeedAndGearOfTheRace)
{
    constexpr int kWide = 640, kHigh = 480;
    struct Seen {
        float speed = 0.0f;
        int gear = 0;
        int model = -1;
        std::vector<std::uint16_t> speedTexels, gearTexels;
        int speedWidth = 0, speedHeight = 0, gearWidth = 0, gearHeight = 0;
        CockpitDefinition def{};
        std::string folder;
    };
    Seen drawn, last;
    racesim::Options o;
    o.data = (dir_ / "data").string();
    o.track = "Island";
    o.riders = 1;  // alone: no rider ahead to run into
    o.laps = 3;
    o.camera = kCameraFront;
    o.render.dir = (dir_ / "shots").string();
    // Alone on the grid there is no start sequence: 13 s of run time are
    // the first seconds of the race, the bike at 92 km/h in second gear on
    // the straight.
    o.render.every = 12.6; // 6 s after the green light, on the straight
    o.render.type = RenderType::Device3d;
    o.render.width = kWide;
    o.render.height = kHigh;
    auto rider = std::make_shared<RideAlong>();
    o.human = [rider](const Race& race, ControlRecord& c) { (*rider)(race, c); };
    // The race draws a frame with the state the frame before left (the
    // frame's update comes after its drawing): the state seen after one
    // frame is the one the next frame draws.
    o.after_frame = [&](Race& race) {
        drawn = last;
        const Bike* viewed = race.ViewedBike();
        const HudContent* content = race.GetHud().Content();
        if (!viewed || !viewed->GridEntry || !content)
            return;
        Seen now;
        now.speed = viewed->Speed;
        now.gear = viewed->Gear;
        now.model = viewed->GridEntry->Model;
        const HudContent::Cockpit& cockpit = content->cockpits[now.model];
        now.def = cockpit.def;
        now.folder = race.m_BikeModels[now.model].Maker.ModelName;
        drawn.speedTexels = TextureTexels(cockpit.pictures[0].target, drawn.speedWidth, drawn.speedHeight);
        drawn.gearTexels = TextureTexels(cockpit.pictures[1].target, drawn.gearWidth, drawn.gearHeight);
        last = now;
    };
    racesim::Runner runner(o);
    ASSERT_TRUE(runner.Started());
    while (runner.Render()->Screenshots().empty() && runner.Frame()) {
    }
    const racesim::Result result = runner.Finish();
    ASSERT_TRUE(result.render_error.empty()) << result.render_error;
    ASSERT_EQ(result.screenshots.size(), 1u);
    torvane_test::Screenshot shot;
    std::string error;
    ASSERT_TRUE(torvane_test::read_screenshot(result.screenshots[0], shot, error)) << error;
    ASSERT_EQ(shot.width, kWide);
    ASSERT_EQ(shot.height, kHigh);
    ASSERT_GE(drawn.model, 0) << "no viewed bike with a cockpit";

    // The read-outs the race state asks for.
    char speedText[16], gearText[16];
    std::snprintf(speedText, sizeof speedText, "%03d", static_cast<int>(drawn.speed * 3.6f));
    std::snprintf(gearText, sizeof gearText, "%02d", drawn.gear + 1);
    EXPECT_GT(drawn.speed * 3.6f, 60.0f) << "not at speed";
    EXPECT_GE(drawn.gear, 1) << "still in first gear";
    const std::filesystem::path folder = dir_ / "data" / "Gfx" / "Cockpit" / drawn.folder;
    const auto check = [&](int k, const char* text, const std::vector<std::uint16_t>& texels, int tw, int th) {
        const CockpitPicture& p = drawn.def.pictures[k];
        PcxSheet sheet;
        ASSERT_TRUE(ReadPcxSheet(folder / p.name, sheet)) << folder / p.name;
        ASSERT_FALSE(texels.empty()) << p.name << ": no 565 texture to read";
        int wrong = 0;
        std::string first;
        int x = p.x;
        for (const char* c = text; *c; ++c, x += p.width + p.spacing) {
            const int digit = *c - '0';
            for (int cy = 0; cy < p.height; ++cy)
                for (int cx = 0; cx < p.width; ++cx) {
                    const int tx = x + cx, ty = p.y + cy;
                    if (tx >= tw || ty >= th)
                        continue;
                    const std::uint8_t index =
                        sheet.pixels[static_cast<std::size_t>(cy) * sheet.pitch + digit * p.width + cx];
                    if (index == 0)
                        continue;  // a clear pixel of the sheet leaves the texel
                    const std::uint16_t v = texels[static_cast<std::size_t>(ty) * tw + tx];
                    const int got[3] = {(v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3};
                    bool off = false;
                    for (int ch = 0; ch < 3; ++ch)
                        off = off || std::abs(got[ch] - sheet.palette[3 * index + ch]) > 16;
                    if (off && wrong++ == 0)
                        first = std::string(1, *c) + " at (" + std::to_string(tx) + ", " + std::to_string(ty) + ")";
                }
        }
        EXPECT_EQ(wrong, 0) << p.name << " shows other than \"" << text << "\": " << wrong
                            << " texels differ from the sheet's digits, the first in " << first;
    };
    ASSERT_EQ(drawn.speedWidth, 32);
    check(0, speedText, drawn.speedTexels, drawn.speedWidth, drawn.speedHeight);
    check(1, gearText, drawn.gearTexels, drawn.gearWidth, drawn.gearHeight);

    // On the dash (the lower third, away from the overlay's yellow texts):
    // the gear's yellow, lit, and no magenta.
    int yellow = 0, magenta = 0;
    for (int y = 2 * kHigh / 3; y < kHigh; ++y)
        for (int x = 0; x < kWide; ++x) {
            const std::uint8_t* q = &shot.rgb[3 * (std::size_t(y) * kWide + std::size_t(x))];
            yellow += q[0] > 70 && q[1] > 50 && q[2] < 40 && q[0] > q[2] + 50;
            magenta += q[0] > 50 && q[2] > 50 && q[1] * 2 < q[0] && q[1] * 2 < q[2];
        }
    EXPECT_GE(yellow, 10) << "no yellow gear digits on the dash";
    EXPECT_EQ(magenta, 0) << "magenta on the dash";

    const torvane_test::PngImage image = shot.Png();
    {
        std::filesystem::create_directories(TORVANE_RACE_FRAMES_OUTPUT_DIR);
        const std::string kept = std::string(TORVANE_RACE_FRAMES_OUTPUT_DIR) + "/island_hw_cockpit.png";
        EXPECT_TRUE(torvane_test::write_png(kept, image, &error)) << kept << ": " << error;
    }
    torvane_test::PngImage golden;
    const std::string path = std::string(TORVANE_RACE_FRAMES_GOLDEN_DIR) + "/island_hw_cockpit.png";
    if (!torvane_test::golden_to_compare(path, image, golden))
        return;
    ASSERT_EQ(golden.width, image.width);
    ASSERT_EQ(golden.height, image.height);
    int stray = 0;
    for (int px = 0; px < image.width * image.height; ++px) {
        int worst = 0;
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(golden.pixels[3 * px + k]) - int(image.pixels[3 * px + k])));
        stray += worst > kChannelTolerance;
    }
    EXPECT_LE(stray, kStrayPixels) << "the cockpit frame differs from " << path << " in " << stray << " pixels";
}

// A particle as the frame shows it: the screen point of its centre, the
// screen length of half its size along the camera's up axis (a sprite
// facing the camera is drawn that large), and how far it is from its bike.
struct SeenParticle {
    float x = 0.0f, y = 0.0f, radius = 0.0f;
    float from_bike = 0.0f;
};

bool LooksLikeSmoke(const std::uint8_t* p)
{
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return hi - lo <= 24 && lo >= 80 && hi <= 230;
}

// The rear camera behind a bike that drifts on the grass, 37.5 s of run
// time: its tyre smoke shows beside it as grey puffs of the size the smoke
// gives them, round (facing the camera), not as cards seen edge on or as
// squares that fill the screen.
constexpr double kSmoking = 37.5;

TEST_F(RaceFramesTest, SmokeShowsBesideItsBikeFacingTheCamera)
{
    FrameCase c = kFrames[6];
    ASSERT_STREQ(c.name, "island_hw_cam6");
    c.time = kSmoking;
    std::vector<SeenParticle> seen;
    const auto watch = [&seen](Race& race) {
        Race3dData* d = race.Data3d();
        if (!d || !d->Camera)
            return;
        projection_settings proj;
        set_viewport_projection(proj, 0, 0, kWidth, kHeight);
        const camera& cam = *d->Camera;
        seen.clear();
        for (int kind = 0; kind < kSmokeKinds; ++kind)
            for (int i = 0; i < kParticlesPerKind; ++i) {
                const SmokeParticle& p = race.m_Smoke.Particle(kind, i);
                if (!p.Active || !p.Instance || !p.Source)
                    continue;
                const vec4 centre{p.Position.x, p.Position.y, p.Position.z, 1.0f};
                const float half = 0.5f * p.Size;
                const vec4 top{centre.x + half * cam.to_world.m[1][0], centre.y + half * cam.to_world.m[1][1],
                               centre.z + half * cam.to_world.m[1][2], 1.0f};
                SeenParticle q;
                float tx = 0.0f, ty = 0.0f;
                if (!project_to_screen(cam, proj, centre, &q.x, &q.y) || !project_to_screen(cam, proj, top, &tx, &ty))
                    continue;
                q.radius = std::hypot(tx - q.x, ty - q.y);
                const Vec3 bike = p.Source->Position;
                q.from_bike = std::hypot(p.Position.x - bike.x, p.Position.z - bike.z);
                seen.push_back(q);
            }
    };
    torvane_test::Screenshot shot;
    long long sceneFrames = 0;
    Shoot(c, shot, sceneFrames, watch);
    if (HasFatalFailure())
        return;
    ASSERT_GT(sceneFrames, 0);
    const torvane_test::PngImage image = shot.Png();

    const SeenParticle* largest = nullptr;
    int on_screen = 0, beside = 0;
    for (const SeenParticle& q : seen) {
        if (q.x < 0 || q.y < 0 || q.x >= kWidth || q.y >= kHeight)
            continue;
        ++on_screen;
        // The smoke stays where it was made while the bike rides on, some
        // 30 m in a second: the newest puffs are the ones near it.
        beside += q.from_bike < 10.0f;
        EXPECT_LT(q.radius, kHeight / 4.0f) << "a particle as large as the screen";
        if (q.x >= q.radius && q.y >= q.radius && q.x + q.radius < kWidth && q.y + q.radius < kHeight &&
            (!largest || q.radius > largest->radius))
            largest = &q;
    }
    ASSERT_GT(on_screen, 0) << "no particle in front of the camera";
    // Away from the puffs the frame looks as ever: no card drawn over the
    // view. The sky's quarter at the top is looked at: below it the road
    // is as grey as smoke (once most of it was missing from this frame,
    // which then showed grey on 2 % of its pixels only).
    int grey_elsewhere = 0;
    for (int y = 0; y < kHeight / 4; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool in_a_puff = std::any_of(seen.begin(), seen.end(), [&](const SeenParticle& q) {
                const float reach = 1.5f * q.radius + 1.0f;
                return std::hypot(float(x) - q.x, float(y) - q.y) <= reach;
            });
            grey_elsewhere += !in_a_puff && LooksLikeSmoke(PixelAt(image, x, y));
        }
    EXPECT_LT(grey_elsewhere, kWidth * kHeight / 4 / 12) << "smoke drawn away from the particles";
    EXPECT_GT(beside, 0) << "no particle near its bike";
    ASSERT_TRUE(largest);
    ASSERT_GE(largest->radius, 4.0f);
    // The largest puff: smoke over much of its disc, reaching out about as
    // far across as up and down.
    const int r = static_cast<int>(largest->radius);
    const int cx = static_cast<int>(largest->x), cy = static_cast<int>(largest->y);
    int smoke = 0, disc = 0, wide = 0, high = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            if (dx * dx + dy * dy > r * r)
                continue;
            ++disc;
            if (LooksLikeSmoke(PixelAt(image, cx + dx, cy + dy))) {
                ++smoke;
                wide = std::max(wide, std::abs(dx));
                high = std::max(high, std::abs(dy));
            }
        }
    EXPECT_GE(3 * smoke, disc) << "the puff at (" << cx << ", " << cy << ") of radius " << r << " is not drawn";
    EXPECT_GE(2 * wide, r) << "the puff is thin: not facing the camera";
    EXPECT_GE(2 * high, r) << "the puff is flat: not facing the camera";
}

// Without the sky dome the display's background shows above the horizon,
// in the weather's sky colour: (0.654902, 0.874510, 0.921569) of full
// scale in the sun, (0.4, 0.474510, 0.490196) in rain. The software path
// and the trailing views (whose 2D cockpit covers only the bottom of the
// picture) show it over most of the picture's top rows, within a step of
// a 16-bit screen's channels.
TEST_F(RaceFramesTest, TheBackgroundAboveTheHorizonIsTheWeathersSkyColour)
{
    struct Case {
        RenderType type;
        int camera;
        int weather;
        double rgb[3];
        double time;
    };
    // Past the start gantry that crosses the top of the picture on the grid.
    const Case cases[] = {
        // (The close trailing view's wide lens takes the start gantry in
        // from the grid, so it is looked at under way too.)
        {RenderType::Software, kCameraTrailClose, 0, {0.654902, 0.874510, 0.921569}, kRacing},
        {RenderType::Software, kCameraChase, 1, {0.4, 0.474510, 0.490196}, kRacing},
        {RenderType::Device3d, kCameraChase, 0, {0.654902, 0.874510, 0.921569}, kRacing},
    };
    for (const Case& k : cases) {
        FrameCase c{"sky", k.type, k.camera, k.time, true, true};
        c.riders = 4;
        c.weather = k.weather;
        torvane_test::Screenshot shot;
        long long sceneFrames = 0;
        Shoot(c, shot, sceneFrames, {}, kGfxFlagNoSky);
        if (HasFatalFailure())
            return;
        const torvane_test::PngImage image = shot.Png();
        int sky = 0, all = 0;
        for (int y = 0; y < kHeight / 8; ++y)
            for (int x = 0; x < kWidth; ++x, ++all) {
                const std::uint8_t* p = PixelAt(image, x, y);
                bool near = true;
                for (int ch = 0; ch < 3; ++ch)
                    near = near && std::abs(int(p[ch]) - int(std::lround(255.0 * k.rgb[ch]))) <= kChannelTolerance;
                sky += near;
            }
        EXPECT_GE(2 * sky, all) << racesim::RenderTypeName(k.type) << " camera " << k.camera << " weather " << k.weather
                                << ": " << sky << " of the top " << all << " pixels in the sky colour";
        std::filesystem::remove_all(dir_ / "shots");
    }
}

// What a scene camera shows a point at, by the camera's own terms: it
// stands at its position looking at its target, (s, u, f) its axes with f
// pointing back from the target to the eye, s = y x f and u = f x s; a
// point at (x, y, z) of those axes lands at x / w and aspect y / w of the
// half screen from its centre (w = -z tan(fov / 2), or -z / focal when the
// camera was given a focal value). The roll is left out: the pixels are
// looked at round the point, and a small roll moves them by a pixel or two.
struct CameraTerms {
    Vec3 position, target;
    float focal = 0.0f, half_fov = 0.0f, aspect = 1.0f;
    bool aimed = false; // it looks at its target (not by angles)
};

CameraTerms TermsOf(const camera& cam)
{
    return {Vec3{cam.position.x, cam.position.y, cam.position.z},
            Vec3{cam.target.x, cam.target.y, cam.target.z},
            cam.focal,
            cam.half_fov,
            cam.aspect,
            (cam.mode & camera::mode_target) != 0};
}

bool ProjectByTheCameraTerms(const CameraTerms& cam, const Vec3& p, float& sx, float& sy)
{
    const Vec3 eye = cam.position;
    const Vec3 f = eye.Minus(cam.target).Normalised();
    const Vec3 s = Vec3{0.0f, 1.0f, 0.0f}.Cross(f).Normalised();
    const Vec3 u = f.Cross(s);
    const Vec3 d = p.Minus(eye);
    const double tanHalf = cam.focal > 0.0f ? 1.0 / cam.focal : std::tan(double(cam.half_fov));
    const double w = -double(d.Dot(f)) * tanHalf;
    if (!(w > 0.0))
        return false;
    sx = float((kWidth / 2 - 1) + (kWidth / 2 - 1) * double(d.Dot(s)) / w);
    sy = float((kHeight / 2 - 1) - (kHeight / 2 - 1) * double(cam.aspect) * double(d.Dot(u)) / w);
    return true;
}

// The viewed bike, seen by the free camera (3 m from it, aimed at it) on
// both paths, is where its centre of mass projects: the pixels round that
// point show the bike, not the road, grass or sky behind it. The frame
// shows the scene as the race stood after the update before it (the draw
// comes first in a frame). The moment is on the straight at 42 s: in the
// corners before it the riders bunch up, and another bike or its smoke
// may pass between the camera and the viewed bike. (The trailing views show the viewed bike as
// the 2D cockpit picture, and the trackside shot may frame a group that
// leaves it at the edge.)
TEST_F(RaceFramesTest, TheViewedBikeIsWhereItsCentreProjects)
{
    for (FrameCase c : kFrames) {
        if (c.camera != kCameraFree || std::string(c.track) != "Island")
            continue;
        c.time = kStraight;
        struct Seen {
            CameraTerms cam;
            Vec3 centre;
        };
        Seen last, before;
        const auto watch = [&](Race& race) {
            Race3dData* d = race.Data3d();
            if (!d || !d->Camera || !race.ViewedBike())
                return;
            before = last;
            last.cam = TermsOf(*d->Camera);
            last.centre = race.ViewedBike()->CgPosition;
        };
        torvane_test::Screenshot shot;
        long long sceneFrames = 0;
        Shoot(c, shot, sceneFrames, watch);
        if (HasFatalFailure())
            return;
        ASSERT_GT(sceneFrames, 0);
        ASSERT_TRUE(before.cam.aimed) << c.name;
        float x = 0.0f, y = 0.0f;
        ASSERT_TRUE(ProjectByTheCameraTerms(before.cam, before.centre, x, y)) << c.name << ": behind the camera";
        ASSERT_TRUE(x >= 3 && y >= 3 && x < kWidth - 3 && y < kHeight - 3) << c.name << " at " << x << ", " << y;
        const torvane_test::PngImage image = shot.Png();
        int bike = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const Looks looks = LooksOf(PixelAt(image, int(x) + dx, int(y) + dy));
                bike += looks == Looks::Dark || looks == Looks::Other;
            }
        EXPECT_GE(bike, 13) << c.name << ": the pixels round (" << x << ", " << y << ") are not the bike's";
    }
}

// The fog table's depth scale, 1 / ((end - 200) - 120): a vertex `ahead`
// metres in front of the eye (view depth -ahead) is given the depth
// |(-ahead - 200) x scale| (0..1), which picks its fog entry and is what
// the Z-buffer holds (x 65535).
double FogDepthAhead(double end, double ahead)
{
    return std::fabs((-ahead - 200.0) / ((end - 200.0) - 120.0));
}

// The fog factor (255 none, 0 all fog) the 3D device gives a point `ahead`
// metres in front of the eye, from the fog table's own formulas:
// make_fog_table(density, start, end) leaves the entries below
// n = trunc(|(start - 200) / ((end - 200) - 120)| x 255) clear and gives
// entry n + i the factor trunc(k e^(-density i / 255) - k) + 255 (k = 255 /
// e^(-density)) held to 0..255; a vertex takes the entry round(256 x its
// depth), at most 255.
double FogFactorAhead(double density, double start, double end, double ahead)
{
    const double scale = 1.0 / ((end - 200.0) - 120.0);
    const int clear = std::clamp(static_cast<int>(std::fabs((start - 200.0) * scale) * 255.0), 0, 256);
    const int entry = static_cast<int>(std::min(255L, std::lround(256.0 * FogDepthAhead(end, ahead))));
    if (entry < clear)
        return 255.0;
    const double k = 255.0 / std::exp(-density);
    return std::clamp(std::trunc(k * std::exp(-density * (entry - clear) / 255.0) - k) + 255.0, 0.0, 255.0);
}

// Fog in a race: Island in fog on the 3D device, the chase camera 88 s in
// (the field spread along the lap; the farthest bike in the fog, some
// 130 m ahead, shows alone: at 90 s twice as many pixels round the
// farthest one lay at its depth, drawn less fogged than its own). The
// same moment is drawn twice, the
// second time with the device's fog turned off before the frame. A bike far
// ahead is drawn between its unfogged colours and the fog colour by the
// factor the fog table gives its view depth (its distance ahead along the
// camera's axis, by the camera's terms; the table from the scene record's
// fog values and -ZClipping, as the race hands them to it); the viewed
// bike, a few metres ahead of the camera, is drawn unfogged. A bike's
// pixels are those round its centre whose Z-buffer depth is its own (the
// background behind a far bike of a few pixels lies deeper in the fog).
TEST_F(RaceFramesTest, FogBlendsAFarBikeByTheTablesFactorAtItsDepth)
{
    struct Seen {
        CameraTerms cam;
        std::vector<Vec3> bikes;
        int viewed = -1;
        TrackSceneRecord scene;
        int z_clipping = 0;
    };
    FrameCase c{"fog", RenderType::Device3d, kCameraChase, 88.0, true, true};
    c.weather = 2;
    torvane_test::PngImage frames[2];
    Seen seen;
    std::vector<std::uint16_t> depth; // the fogged frame's Z-buffer
    for (int run = 0; run < 2; ++run) {
        Seen last, before;
        const bool fog_off = run == 1;
        const auto watch = [&](Race& race) {
            Race3dData* d = race.Data3d();
            render_device* device = installed_render_device();
            if (!d || !d->Camera || !device)
                return;
            if (fog_off)
                device->set_fog(0, 0.0f, 0.0f, 0.0f);
            before = last;
            last.cam = TermsOf(*d->Camera);
            last.bikes.clear();
            for (int i = 0; i < race.m_nBikes; ++i)
                last.bikes.push_back(race.m_pBikes[i].CgPosition);
            last.viewed = static_cast<int>(race.ViewedBike() - race.m_pBikes.get());
            last.scene = race.m_TrackScene;
            last.z_clipping = TheGameApp().ZClipping;
            // The frame just shown: its depths.
            platform::SurfaceLock lock;
            if (!fog_off && device->zbuffer && device->zbuffer->width() >= kWidth &&
                device->zbuffer->height() >= kHeight && device->zbuffer->lock(lock) == platform::DisplayResult::Ok) {
                depth.assign(std::size_t(kWidth) * kHeight, 0);
                for (int y = 0; y < kHeight; ++y)
                    std::memcpy(&depth[std::size_t(y) * kWidth], lock.pixels + std::ptrdiff_t(y) * lock.pitch,
                                sizeof(std::uint16_t) * kWidth);
                device->zbuffer->unlock();
            }
        };
        torvane_test::Screenshot shot;
        long long sceneFrames = 0;
        Shoot(c, shot, sceneFrames, watch);
        if (HasFatalFailure())
            return;
        ASSERT_GT(sceneFrames, 0);
        frames[run] = shot.Png();
        if (run == 0)
            seen = before;
    }
    const torvane_test::PngImage& fogged = frames[0];
    const torvane_test::PngImage& clear = frames[1];
    const Seen& s = seen;
    ASSERT_GT(s.scene.FogSwitch, 0.5f) << "the fog weather's scene has no fog";
    ASSERT_GE(s.viewed, 0);
    ASSERT_EQ(depth.size(), std::size_t(kWidth) * kHeight) << "no Z-buffer to read";
    const double end = -double(s.z_clipping);
    const double fog_rgb[3] = {std::trunc(255.0 * s.scene.FogColour[0]), std::trunc(255.0 * s.scene.FogColour[1]),
                               std::trunc(255.0 * s.scene.FogColour[2])};
    const auto factor_at = [&](double ahead) { return FogFactorAhead(s.scene.FogStart, s.scene.FogEnd, end, ahead); };
    // A bike's depth on the screen: its centre's distance ahead, give or
    // take the bike's own length.
    constexpr double kBikeReach = 2.0;
    struct OnScreen {
        int bike;
        float x, y;
        double ahead;
        std::vector<int> pixels; // its own pixels round its centre
    };
    std::vector<OnScreen> shown;
    for (int i = 0; i < int(s.bikes.size()); ++i) {
        const Vec3& p = s.bikes[std::size_t(i)];
        OnScreen o{i, 0.0f, 0.0f, -double(p.Minus(s.cam.position).Dot(s.cam.position.Minus(s.cam.target).Normalised())),
                   {}};
        if (!ProjectByTheCameraTerms(s.cam, p, o.x, o.y))
            continue;
        const double zlo = 65535.0 * FogDepthAhead(end, o.ahead - kBikeReach);
        const double zhi = 65535.0 * FogDepthAhead(end, o.ahead + kBikeReach);
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx) {
                const int x = int(o.x) + dx, y = int(o.y) + dy;
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                    continue;
                const double z = depth[std::size_t(y) * kWidth + std::size_t(x)];
                if (z >= zlo - 1.0 && z <= zhi + 1.0)
                    o.pixels.push_back(y * kWidth + x);
            }
        shown.push_back(std::move(o));
    }

    // The viewed bike is unfogged: its pixels are the same in both frames.
    const auto viewed = std::find_if(shown.begin(), shown.end(), [&](const OnScreen& o) { return o.bike == s.viewed; });
    ASSERT_NE(viewed, shown.end()) << "the viewed bike is not in front of the chase camera";
    EXPECT_EQ(factor_at(viewed->ahead + kBikeReach), 255.0)
        << "the viewed bike stands in the fog, " << viewed->ahead << " m ahead";
    ASSERT_GE(viewed->pixels.size(), 20u) << "the viewed bike's pixels do not lie at its depth";
    int changed = 0;
    for (int p : viewed->pixels)
        for (int ch = 0; ch < 3; ++ch)
            changed += fogged.pixels[3 * std::size_t(p) + ch] != clear.pixels[3 * std::size_t(p) + ch];
    EXPECT_EQ(changed, 0) << "the viewed bike, " << viewed->ahead << " m ahead, is fogged";

    // The farthest bike well inside the fog that shows a few pixels.
    const OnScreen* far = nullptr;
    for (const OnScreen& o : shown)
        if (factor_at(o.ahead - kBikeReach) <= 220.0 && factor_at(o.ahead + kBikeReach) >= 40.0 &&
            o.pixels.size() >= 6 && (!far || o.ahead > far->ahead))
            far = &o;
    ASSERT_TRUE(far) << "no bike far ahead in the fog";
    // The blend t of the bike's pixels, fogged = fog + t (unfogged - fog),
    // by least squares over their channels.
    double num = 0.0, den = 0.0;
    for (int p : far->pixels)
        for (int ch = 0; ch < 3; ++ch) {
            const double u = clear.pixels[3 * std::size_t(p) + ch] - fog_rgb[ch];
            num += (fogged.pixels[3 * std::size_t(p) + ch] - fog_rgb[ch]) * u;
            den += u * u;
        }
    ASSERT_GT(den, 0.0);
    const double t = 255.0 * num / den;
    const double lo = factor_at(far->ahead + kBikeReach), hi = factor_at(far->ahead - kBikeReach);
    EXPECT_TRUE(t >= lo - 8.0 && t <= hi + 8.0)
        << "the bike " << far->ahead << " m ahead is drawn at fog factor " << t << ", its depth gives " << lo << " to "
        << hi;
}

} // namespace
