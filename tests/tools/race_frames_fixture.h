#pragma once

// What the race frame tests share: the frames of the golden set (a camera
// mode on a path at a run time), their size and tolerances, what a pixel
// shows told by its colour, and a fixture that installs the demo data and
// shoots a case's frame with the headless runner.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/game_app.h"
#include "engine/render/render_device.h"
#include "engine/scene/camera.h"
#include "engine/scene/vertex_transform.h"
#include "platform/video_thread.h"
#include "race/race.h"
#include "race/race_3d_data.h"
#include "race/race_camera.h"
#include "race/hud.h"
#include "race/hud_content.h"
#include "race/overlay_files.h"
#include "engine/base/texture_record.h"
#include "engine/render/texture_cache.h"
#include "input/input_manager.h"
#include "sim/track.h"
#include "race/smoke.h"
#include "sim/bike.h"
#include "tests/support/demo_data.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/pcx_sheet.h"
#include "tests/tools/screenshot_reader.h"
#include "tools/datakit/world_track_parts.h"
#include "tools/racesim/race_render.h"
#include "tools/racesim/race_sim.h"

namespace race_frames_test {

using racesim::RenderType;

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr int kChannelTolerance = 8;
inline constexpr int kStrayPixels = 64;

struct FrameCase {
    const char* name;
    RenderType type;
    int camera;
    double time; // s of run time (the start sequence takes the first 24 s)
    bool sky;     // the view reaches the horizon: the sky shows
    bool overlay; // the mode keeps the overlay's cockpit, trackside or start-grid texts up
    const char* track = "Island";
    int riders = 16;
    // The 3D device's golden frame of the same moment (software frames).
    const char* device = nullptr;
    int weather = 0;
};

// The start-grid sweep only during the start sequence; every other mode in
// the race, the field spread out along the first lap; on Assen the field
// on the pit straight, four seconds after the green light, and in the
// right-hand corner at its end (24 s after the green light), the viewed
// bike leaning in with the kerbs and grass beside the road. The trackside
// shot looks down on the track: above the trees its top rows show the far
// range of the distant hills, not the sky (its check is the hills' colour,
// see BackdropColour); the start-grid sweep looks down on the grid on both
// paths.
inline constexpr double kGrid = 8.0;
inline constexpr double kRacing = 40.0;
// The front onboard view on the straight after the first corners, the
// road ahead over the dash (at kRacing the viewed bike leans through a
// corner with the road beside it). The rear view is shot there too: at
// kRacing the riders behind stand against the sky, and the thin arms of
// the nearest drew single pixels the sky check took for strays.
inline constexpr double kStraight = 42.0;
inline constexpr double kPitStraight = 20.0;
inline constexpr double kAssenCorner = 40.0;
inline constexpr FrameCase kFrames[] = {
    {"island_hw_cam0", RenderType::Device3d, kCameraOnboard, kRacing, true, true},
    {"island_hw_cam1", RenderType::Device3d, kCameraFront, kStraight, true, true},
    {"island_hw_cam2", RenderType::Device3d, kCameraTrailClose, kRacing, true, true},
    {"island_hw_cam3", RenderType::Device3d, kCameraChase, kRacing, true, true},
    {"island_hw_cam4", RenderType::Device3d, kCameraTelevision, kRacing, false, true},
    {"island_hw_cam5", RenderType::Device3d, kCameraFree, kRacing, true, false},
    {"island_hw_cam6", RenderType::Device3d, kCameraRear, kStraight, true, false},
    {"island_hw_cam7", RenderType::Device3d, kCameraStart, kGrid, false, true},
    {"island_hw_cam8", RenderType::Device3d, kCameraPitBox, kRacing, true, false},
    {"island_sw_cam0", RenderType::Software, kCameraOnboard, kRacing, true, true, "Island", 16, "island_hw_cam0"},
    {"island_sw_cam1", RenderType::Software, kCameraFront, kStraight, true, true, "Island", 16, "island_hw_cam1"},
    {"island_sw_cam2", RenderType::Software, kCameraTrailClose, kRacing, true, true, "Island", 16, "island_hw_cam2"},
    {"island_sw_cam3", RenderType::Software, kCameraChase, kRacing, true, true, "Island", 16, "island_hw_cam3"},
    {"island_sw_cam4", RenderType::Software, kCameraTelevision, kRacing, false, true, "Island", 16, "island_hw_cam4"},
    {"island_sw_cam5", RenderType::Software, kCameraFree, kRacing, true, false, "Island", 16, "island_hw_cam5"},
    {"island_sw_cam6", RenderType::Software, kCameraRear, kStraight, true, false, "Island", 16, "island_hw_cam6"},
    {"island_sw_cam7", RenderType::Software, kCameraStart, kGrid, false, true, "Island", 16, "island_hw_cam7"},
    {"island_sw_cam8", RenderType::Software, kCameraPitBox, kRacing, true, false, "Island", 16, "island_hw_cam8"},
    {"assen_hw_cam0", RenderType::Device3d, kCameraOnboard, kPitStraight, true, true, "Assen", 8},
    {"assen_sw_cam0", RenderType::Software, kCameraOnboard, kPitStraight, true, true, "Assen", 8, "assen_hw_cam0"},
    {"assen_hw_corner", RenderType::Device3d, kCameraOnboard, kAssenCorner, true, true, "Assen", 8},
    {"assen_sw_corner", RenderType::Software, kCameraOnboard, kAssenCorner, true, true, "Assen", 8, "assen_hw_corner"},
};


// A rider who follows his path at 0.8 of its reference speed, steering at
// the point 25 m and half a second ahead and changing gear by the revs
// (asked once a gear).
struct RideAlong {
    int askedIn = -1;
    void operator()(const Race& race, ControlRecord& c)
    {
        c.Posture = 0;
        c.Throttle = 0;
        c.Brake = 0;
        c.SteerInput = 0;
        if (race.RiderCount() <= 0)
            return;
        const Bike& bike = race.m_pBikes[0];
        const Track* path = bike.Path;
        if (!path || path->MetreCount() == 0 || path->Length <= 0.0f)
            return;
        float d = std::fmod(bike.Progress + 25.0f + 0.5f * std::max(bike.Speed, 0.0f), path->Length);
        if (d < 0.0f)
            d += path->Length;
        Vec2 point;
        path->DistanceToPoint(d, &point, nullptr);
        const float error =
            std::remainder(std::atan2(point.x - bike.Position.x, point.z - bike.Position.z) - bike.Heading,
                           2.0f * 3.14159265f);
        const float steer = std::clamp(error * 2.0f, -1.0f, 1.0f);
        c.SteerInput = static_cast<std::int8_t>(std::lround(steer * steer * steer * 127.0f));
        const int metre = std::clamp(static_cast<int>(d), 0, path->MetreCount() - 1);
        const float reference = 0.8f * path->Metres[static_cast<std::size_t>(metre)].RefSpeed;
        c.Throttle = bike.Speed < reference ? 110 : 0;
        c.Brake = bike.Speed > reference + 4.0f ? 80 : 0;
        int shift = 0;
        if (bike.Rpm > 0.5f * bike.RevLimit && bike.Gear + 1 < bike.GearCount)
            shift = 1;
        else if (bike.Rpm < 0.25f * bike.RevLimit && bike.Gear > 0)
            shift = -1;
        if (shift != 0 && askedIn != bike.Gear) {
            askedIn = bike.Gear;
            c.Posture = static_cast<std::uint8_t>((shift & 3) << 6);
        }
    }
};

// What a pixel shows, told by its colour alone.
enum class Looks { Sky, Grass, Road, Dark, Other };

inline Looks LooksOf(const std::uint8_t* p)
{
    const int r = p[0], g = p[1], b = p[2];
    if (std::max({r, g, b}) < 50)
        return Looks::Dark;
    if (b >= 150 && b > r + 20)
        return Looks::Sky;
    if (g > r + 30 && g > b + 30)
        return Looks::Grass;
    if (std::abs(r - g) < 24 && std::abs(g - b) < 24 && r >= 60 && r <= 170)
        return Looks::Road;
    return Looks::Other;
}

inline const std::uint8_t* PixelAt(const torvane_test::PngImage& image, int x, int y)
{
    return &image.pixels[3 * (std::size_t(y) * std::size_t(image.width) + std::size_t(x))];
}

inline void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class RaceFramesTest : public ::testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override
    {
        dir_ = torvane_test::make_temp_dir("raceframes");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }
    void TearDown() override { platform::shutdown_video_thread(); }

    // The screenshot of the frame at the case's time; `sceneFrames` the
    // frames in which the race drew its scene. `extraGfxFlags` are set on
    // top of the render type's own graphics flags.
    void Shoot(const FrameCase& c, torvane_test::Screenshot& shot, long long& sceneFrames,
               std::function<void(Race&)> afterFrame = {}, std::uint32_t extraGfxFlags = 0)
    {
        racesim::Options o;
        o.after_frame = std::move(afterFrame);
        o.data = (dir_ / "data").string();
        o.track = c.track;
        o.riders = c.riders;
        o.weather = c.weather;
        o.laps = 3;
        o.camera = c.camera;
        o.render.dir = (dir_ / "shots").string();
        o.render.every = c.time;
        o.render.type = c.type;
        o.render.width = kWidth;
        o.render.height = kHeight;
        o.render.extra_gfx_flags = extraGfxFlags;
        racesim::Runner runner(o);
        ASSERT_TRUE(runner.Started());
        while (runner.Render()->Screenshots().empty() && runner.Frame()) {
        }
        const racesim::Result result = runner.Finish();
        ASSERT_TRUE(result.render_error.empty()) << result.render_error;
        ASSERT_EQ(result.screenshots.size(), 1u);
        sceneFrames = result.phases.scene_frames;
        std::string error;
        ASSERT_TRUE(torvane_test::read_screenshot(result.screenshots[0], shot, error)) << error;
    }

    std::filesystem::path dir_;
};

} // namespace race_frames_test
