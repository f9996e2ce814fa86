// The road under the riders over a whole lap of every circuit: a computer
// rider's race is drawn every half second of a lap, and wherever his bike
// rides upright near the centre line the picture shows road where the road
// must be, not the grass that shows when the scene leaves a stretch of road
// out (a model filed in a map cell it reaches out of is dropped once that
// cell leaves the view's box). Road and grass are told apart by the colours
// of the kit's own textures, not by anything the drawing code says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/video_thread.h"
#include "race/race.h"
#include "race/race_3d_data.h"
#include "race/race_camera.h"
#include "engine/scene/camera.h"
#include "sim/bike.h"
#include "sim/track.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/screenshot_reader.h"
#include "tools/datakit/demo_circuits.h"
#include "tools/datakit/world_track_parts.h"
#include "tools/racesim/race_render.h"
#include "tools/racesim/race_sim.h"

namespace {

using racesim::RenderType;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kEvery = 0.5;      // s between the frames looked at
constexpr double kFrameTime = 0.1;  // s: a frame of the run
constexpr int kRiders = 6;

// The colours of a group of the kit's track materials' textures (by
// material name): every texel's colour, 4 bits a channel, once.
struct ColourSet {
    std::vector<std::array<double, 3>> colours;
};

ColourSet ColoursOf(const char* circuit, const std::set<std::string>& names)
{
    // The pictures the materials show.
    std::set<std::string> pictures;
    for (const datakit::world::MaterialSpec& m : datakit::world::track_materials())
        if (names.count(m.name))
            pictures.insert(m.pictures.begin(), m.pictures.end());
    std::set<std::array<int, 3>> seen;
    for (const datakit::world::Picture& p : datakit::world::track_pictures(datakit::world::circuit_look(circuit))) {
        if (!pictures.count(p.name))
            continue;
        for (std::uint32_t argb : p.argb) {
            if ((argb >> 24) == 0)
                continue;
            seen.insert({static_cast<int>(argb >> 20 & 0xF), static_cast<int>(argb >> 12 & 0xF),
                         static_cast<int>(argb >> 4 & 0xF)});
        }
    }
    ColourSet s;
    for (const auto& c : seen)
        s.colours.push_back({c[0] * 17.0 + 8.0, c[1] * 17.0 + 8.0, c[2] * 17.0 + 8.0});
    return s;
}

// How far a pixel lies from a set's colours, each taken at any light from
// a third to one and a half of the texture's own (the scene is lit, and the
// software path shades through its palette).
double Distance(const std::uint8_t* p, const ColourSet& set)
{
    double best = 1e30;
    for (const auto& t : set.colours) {
        const double tt = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
        const double k = std::clamp((p[0] * t[0] + p[1] * t[1] + p[2] * t[2]) / std::max(1.0, tt), 0.33, 1.5);
        const double d = std::hypot(p[0] - k * t[0], p[1] - k * t[1], p[2] - k * t[2]);
        best = std::min(best, d);
    }
    return best;
}

enum class Seen { Road, Grass, Other };

class RoadAndGrass {
public:
    explicit RoadAndGrass(const char* circuit)
        : road_(ColoursOf(circuit, {datakit::world::mat::asphalt, datakit::world::mat::line, datakit::world::mat::start,
                           datakit::world::mat::pit_asphalt})),
          grass_(ColoursOf(circuit, {datakit::world::mat::grass, datakit::world::mat::ground}))
    {
    }
    bool Ready() const { return !road_.colours.empty() && !grass_.colours.empty(); }
    Seen Of(const std::uint8_t* p) const
    {
        const double r = Distance(p, road_), g = Distance(p, grass_);
        constexpr double kNear = 30.0;
        if (r <= g && r < kNear)
            return Seen::Road;
        if (g < r && g < kNear)
            return Seen::Grass;
        return Seen::Other;
    }

private:
    ColourSet road_, grass_;
};

// The circuit's own textures: each circuit has grass of its own colour.
const RoadAndGrass& Classes(const char* circuit)
{
    static std::map<std::string, RoadAndGrass> made;
    const auto found = made.find(circuit);
    if (found != made.end())
        return found->second;
    return made.emplace(circuit, RoadAndGrass(circuit)).first->second;
}

// The viewed bike as a frame's update left it, and the camera's terms.
struct State {
    bool valid = false;
    bool upright = false;
    Vec3 eye, target;
    float half_fov = 0.0f, focal = 0.0f, aspect = 1.0f;
    Vec3 ahead; // a point of the road near the bike (the centre line 6 m ahead, at its height)
};

// Where a world point lands in the picture, by the camera's eye, target
// and lens (its roll left out: the checks look at a patch of pixels).
bool Project(const State& s, const Vec3& p, float& sx, float& sy)
{
    const Vec3 f = s.eye.Minus(s.target).Normalised();
    const Vec3 side = Vec3{0.0f, 1.0f, 0.0f}.Cross(f).Normalised();
    const Vec3 u = f.Cross(side);
    const Vec3 d = p.Minus(s.eye);
    const double tanHalf = s.focal > 0.0f ? 1.0 / s.focal : std::tan(double(s.half_fov));
    const double w = -double(d.Dot(f)) * tanHalf;
    if (!(w > 0.0))
        return false;
    sx = float((kWidth / 2 - 1) + (kWidth / 2 - 1) * double(d.Dot(side)) / w);
    sy = float((kHeight / 2 - 1) - (kHeight / 2 - 1) * double(s.aspect) * double(d.Dot(u)) / w);
    return true;
}

struct ScanResult {
    int looked = 0;     // frames of upright riding near the centre line
    int road = 0;       // of them, frames whose patch is mostly road
    std::vector<std::string> grass; // frames whose patch is mostly grass
};

// Runs one lap of `track` watched in `camera` and looks at every frame of
// upright riding. The head camera's patch is the bottom middle of the
// picture; the other cameras' is round the road 6 m ahead of the bike.
ScanResult Scan(const std::filesystem::path& data, const std::filesystem::path& shots, const char* track,
                RenderType type, int mode)
{
    std::map<long long, State> states;
    long long frame = 0;
    racesim::Options o;
    o.data = data.string();
    o.track = track;
    o.riders = kRiders;
    o.laps = 1;
    o.camera = mode;
    o.frame_time = kFrameTime;
    o.render.dir = shots.string();
    o.render.every = kEvery;
    o.render.type = type;
    o.render.width = kWidth;
    o.render.height = kHeight;
    o.after_frame = [&](Race& race) {
        ++frame;
        State s;
        const Bike* bike = race.ViewedBike();
        Race3dData* d = race.Data3d();
        if (bike && d && d->Camera) {
            s.valid = true;
            // (Once he has finished, the race shows its finish sequence.)
            s.upright = !(bike->Status & kBikeFinished) && bike->RiderState == -1 && bike->Speed > 8.0f &&
                        std::fabs(bike->Lean.Value) < 0.12f && std::fabs(bike->SideOffset) < 2.5f &&
                        std::fabs(bike->Roll) < 0.2f;
            const camera& cam = *d->Camera;
            s.eye = Vec3{cam.position.x, cam.position.y, cam.position.z};
            s.target = Vec3{cam.target.x, cam.target.y, cam.target.z};
            s.half_fov = cam.half_fov;
            s.focal = cam.focal;
            s.aspect = cam.aspect;
            if (bike->Path && bike->Path->Length > 0.0f) {
                Vec2 p;
                bike->Path->DistanceToPoint(std::fmod(bike->Progress + 6.0f, bike->Path->Length), &p, nullptr);
                s.ahead = Vec3{p.x, bike->Position.y, p.z};
            }
        }
        states[frame] = s;
    };
    ScanResult result;
    racesim::Runner runner(o);
    EXPECT_TRUE(runner.Started()) << track;
    if (!runner.Started())
        return result;
    while (runner.Frame()) {
    }
    const racesim::Result r = runner.Finish();
    EXPECT_TRUE(r.render_error.empty()) << r.render_error;
    EXPECT_GE(r.screenshots.size(), 150u) << track << ": not a whole lap drawn";
    for (const std::string& path : r.screenshots) {
        long long n = 0;
        if (std::sscanf(std::filesystem::path(path).filename().string().c_str(), "frame%lld.bmp", &n) != 1)
            continue;
        // The frame drawn at frame n shows the race as update n - 1 left it.
        const auto found = states.find(n - 1);
        std::error_code ec;
        if (found == states.end() || !found->second.valid || !found->second.upright) {
            std::filesystem::remove(path, ec);
            continue;
        }
        torvane_test::Screenshot shot;
        std::string error;
        if (!torvane_test::read_screenshot(path, shot, error) || shot.width != kWidth || shot.height != kHeight) {
            ADD_FAILURE() << path << ": " << error;
            continue;
        }
        int cx = kWidth / 2, cy = kHeight - 8;
        if (mode != kCameraOnboard) {
            float x = 0.0f, y = 0.0f;
            if (!Project(found->second, found->second.ahead, x, y) || x < 6 || y < 6 || x >= kWidth - 6 ||
                y >= kHeight - 6) {
                std::filesystem::remove(path, ec);
                continue;
            }
            cx = static_cast<int>(x);
            cy = static_cast<int>(y);
        }
        int road = 0, grass = 0, all = 0;
        for (int y = cy - 4; y <= cy + 4; ++y)
            for (int x = cx - 8; x <= cx + 8; ++x) {
                const Seen seen = Classes(track).Of(&shot.rgb[3 * (static_cast<std::size_t>(y) * kWidth + x)]);
                road += seen == Seen::Road;
                grass += seen == Seen::Grass;
                ++all;
            }
        ++result.looked;
        if (2 * road > all)
            ++result.road;
        if (2 * grass > all)
            result.grass.push_back(path);
        else
            std::filesystem::remove(path, ec);
    }
    return result;
}

std::string Listed(const std::vector<std::string>& paths)
{
    std::string out;
    for (std::size_t i = 0; i < paths.size() && i < 6; ++i)
        out += "\n  " + paths[i];
    return out;
}

class RoadScan : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new std::filesystem::path(torvane_test::make_temp_dir("roadscan"));
        std::string error;
        installed_ = torvane_test::install_demo_data(*dir_ / "data", error);
        error_ = error;
    }
    static void TearDownTestSuite()
    {
        // The frames that showed grass are kept for a look (their paths are
        // in the failures); everything else goes.
        std::error_code ec;
        std::filesystem::remove_all(*dir_ / "data", ec);
        for (const auto& entry : std::filesystem::directory_iterator(*dir_, ec))
            std::filesystem::remove(entry.path(), ec); // only when empty
        std::filesystem::remove(*dir_, ec);
        delete dir_;
        dir_ = nullptr;
    }
    void TearDown() override { platform::shutdown_video_thread(); }

    static std::filesystem::path* dir_;
    static bool installed_;
    static std::string error_;
};

std::filesystem::path* RoadScan::dir_ = nullptr;
bool RoadScan::installed_ = false;
std::string RoadScan::error_;

void Check(const ScanResult& r, const std::string& what)
{
    // The frames of upright riding are most of the lap, and the patch looked
    // at shows road in nearly all of them (a bike ahead may cover it).
    ASSERT_GE(r.looked, 40) << what;
    EXPECT_GE(r.road * 10, r.looked * 8) << what << ": " << r.road << " of " << r.looked << " frames show road";
    EXPECT_TRUE(r.grass.empty()) << what << ": grass where the road is in " << r.grass.size() << " of " << r.looked
                                 << " frames of upright riding:" << Listed(r.grass);
}

// The head camera of a computer rider, a whole lap on both paths.
TEST_P(RoadScan, TheHeadCameraSeesTheRoadAheadAllLap)
{
    ASSERT_TRUE(Classes(GetParam()).Ready()) << "no road or grass texture in the kit";
    ASSERT_TRUE(installed_) << error_;
    for (RenderType type : {RenderType::Device3d, RenderType::Software}) {
        const std::string what = std::string(GetParam()) + " " + racesim::RenderTypeName(type);
        const std::filesystem::path shots = *dir_ / (what + " head");
        Check(Scan(*dir_ / "data", shots, GetParam(), type, kCameraOnboard), what + " head camera");
        platform::shutdown_video_thread();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCircuit, RoadScan, ::testing::ValuesIn(datakit::kDemoCircuitNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The chase and the trackside (TV) cameras on two circuits, both paths:
// the road 6 m ahead of the bike is road in the picture.
class RoadScanCameras : public RoadScan {};

TEST_P(RoadScanCameras, TheChaseAndTvCamerasSeeTheRoadUnderTheBikes)
{
    ASSERT_TRUE(Classes(GetParam()).Ready()) << "no road or grass texture in the kit";
    ASSERT_TRUE(installed_) << error_;
    for (int camera : {kCameraChase, kCameraTelevision})
        for (RenderType type : {RenderType::Device3d, RenderType::Software}) {
            const std::string what = std::string(GetParam()) + " " + racesim::RenderTypeName(type) + " camera " +
                                     std::to_string(camera);
            const ScanResult r = Scan(*dir_ / "data", *dir_ / what, GetParam(), type, camera);
            if (camera == kCameraTelevision) {
                // The trackside cameras lose the bike now and then (it is
                // behind the camera or off the picture between two of them).
                ASSERT_GE(r.looked, 20) << what;
                EXPECT_TRUE(r.grass.empty()) << what << ": grass where the road is in " << r.grass.size() << " of "
                                             << r.looked << " frames:" << Listed(r.grass);
            } else {
                // From the chase camera the spot 6 m ahead can show through
                // the rider's own body, and leathers as green as the grass
                // count as grass there: a frame or two in a lap, where the
                // lost road showed in a tenth of the frames or more.
                ASSERT_GE(r.looked, 40) << what;
                EXPECT_GE(r.road * 10, r.looked * 8) << what << ": " << r.road << " of " << r.looked << " frames show road";
                EXPECT_LE(r.grass.size() * 50, r.looked) << what << ": grass where the road is in " << r.grass.size()
                                                         << " of " << r.looked << " frames:" << Listed(r.grass);
            }
            platform::shutdown_video_thread();
        }
}

INSTANTIATE_TEST_SUITE_P(TwoCircuits, RoadScanCameras, ::testing::Values("Misano", "Sugo"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
