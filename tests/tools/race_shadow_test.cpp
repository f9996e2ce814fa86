// The bikes' shadows in a drawn race: every shadow the scene view lays on
// the ground (its laid vertices caught as the mesh drawing gets them, carried
// back to the world by the camera) lies under its bike, its centre near the
// midpoint of the two tyres' contact points as the simulation has them when
// the frame is drawn, and in one piece: no face of it is turned over (the
// back-face selection would leave it out: a hole, shards), none is a
// sliver, and its faces hold together corner to corner. The field is watched
// on the grid and over the first corners of Island, upright and leaning.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/mat4.h"
#include "engine/model/ml_modelinfo.h"
#include "engine/scene/camera.h"
#include "engine/scene/mesh_draw.h"
#include "engine/scene/scene_view.h"
#include "tests/tools/race_frames_fixture.h"

namespace {

using namespace race_frames_test;

// How far a shadow's centre may lie from the contact points' midpoint.
constexpr double kCentreTolerance = 0.2;
// The smallest face of a laid shadow (m^2): below it a face is a sliver.
constexpr double kSmallestFace = 1.0e-3;

// One bike's shadow as a frame laid it: its faces' corners in the world,
// and the tyres' contact points at that moment.
struct LaidShadow {
    int bike = -1;
    bool rider = false;
    float roll = 0.0f;
    vec4 front{}, rear{};
    std::vector<std::vector<vec4>> faces;
};

Race* g_race = nullptr;
std::vector<LaidShadow> g_laid;
decltype(scene_draw_hooks::draw_shadow_mesh) g_passOn = nullptr;

// Whether `node` is a mesh the shadow instance draws (its levels' first
// nodes).
bool ShadowDraws(const ml_modelinfo* shadow, const model_node* node)
{
    if (!shadow || !node)
        return false;
    if (shadow->first_node == node)
        return true;
    for (int k = 0; shadow->levels && k < shadow->level_count; ++k)
        if (shadow->levels[k] && shadow->levels[k]->first_node == node)
            return true;
    return false;
}

// Where a wheel touches the road: the simulation keeps the hub's place as
// its contact point; the tyre touches down along the bike's up axis, on
// the ground height it found under the wheel.
vec4 GroundContact(const Bike& bike, const WheelAssembly& wheel)
{
    const Vec3& hub = wheel.ContactPoint;
    const Vec3& up = bike.UpAxis;
    const float t = std::fabs(up.y) > 0.1f ? (hub.y - wheel.GroundHeight) / up.y : 0.0f;
    return {hub.x - up.x * t, hub.y - up.y * t, hub.z - up.z * t, 1.0f};
}

void CatchShadowMesh(model_node* node, scene_view& view)
{
    mesh_frame& frame = view.frame();
    if (g_race && node && node->mesh && view.cam && frame.work) {
        for (int b = 0; b < g_race->RiderCount(); ++b) {
            const Bike& bike = g_race->m_pBikes[b];
            const bool riderShadow = ShadowDraws(bike.RiderShadowInstance, node);
            if (!riderShadow && !ShadowDraws(bike.ShadowInstance, node))
                continue;
            LaidShadow laid;
            laid.bike = b;
            laid.rider = riderShadow;
            laid.roll = bike.Roll;
            laid.front = GroundContact(bike, bike.FrontWheel);
            laid.rear = GroundContact(bike, bike.RearWheel);
            const mesh_face* faces = mesh_faces(*node->mesh);
            for (std::uint32_t f = 0; f < mesh_face_count(*node->mesh); ++f) {
                std::vector<vec4> corners;
                for (int k = 0; k < faces[f].corner_count; ++k) {
                    const std::uint32_t i = face_vertex(faces[f], k);
                    if (i >= frame.written)
                        continue;
                    const vec4 clip{frame.work[i].x, frame.work[i].y, frame.work[i].z, frame.work[i].w};
                    vec4 world;
                    mat_transform_point(&view.cam->combined_inverse, &clip, &world);
                    corners.push_back(world);
                }
                laid.faces.push_back(std::move(corners));
            }
            g_laid.push_back(std::move(laid));
            break;
        }
    }
    if (g_passOn)
        g_passOn(node, view);
}

// A face's area seen from above, signed: positive when it faces up.
double UpArea(const std::vector<vec4>& face)
{
    double twice = 0.0;
    for (std::size_t k = 0; k < face.size(); ++k) {
        const vec4& a = face[k];
        const vec4& b = face[(k + 1) % face.size()];
        twice += static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z;
    }
    return 0.5 * twice;
}

// Whether the faces hold together: joined through corners within 1 cm.
bool OnePiece(const std::vector<std::vector<vec4>>& faces)
{
    std::vector<std::size_t> group(faces.size());
    std::iota(group.begin(), group.end(), 0u);
    const auto root = [&](std::size_t i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    for (std::size_t i = 0; i < faces.size(); ++i)
        for (std::size_t j = i + 1; j < faces.size(); ++j)
            for (const vec4& p : faces[i])
                for (const vec4& q : faces[j])
                    if (std::hypot(p.x - q.x, p.z - q.z) < 0.01)
                        group[root(i)] = root(j);
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (root(i) != root(0))
            return false;
    return true;
}

class RaceShadowTest : public RaceFramesTest {};

TEST_F(RaceShadowTest, ShadowsLieWholeUnderTheContactPoints)
{
    // The chase camera on the grid and over the first corners; every bike
    // whose shadow is drawn is looked at every tenth frame.
    const FrameCase c{"island_hw_shadows", RenderType::Device3d, kCameraChase, 44.0, true, true};
    int frame = 0, looked = 0, far = 0, broken = 0;
    float mostLean = 0.0f;
    double worst = 0.0;
    std::string report, worstLine;
    auto after = [&](Race& race) {
        g_race = &race;
        if (scene_hooks().draw_shadow_mesh != &CatchShadowMesh) {
            g_passOn = scene_hooks().draw_shadow_mesh;
            scene_hooks().draw_shadow_mesh = &CatchShadowMesh;
        }
        const bool judged = ++frame % 10 == 0;
        for (const LaidShadow& s : judged ? g_laid : std::vector<LaidShadow>{}) {
            if (s.faces.empty())
                continue;
            ++looked;
            mostLean = std::max(mostLean, std::fabs(s.roll));
            double area = 0.0, cx = 0.0, cz = 0.0;
            bool whole = OnePiece(s.faces);
            for (const auto& face : s.faces) {
                const double a = UpArea(face);
                whole = whole && face.size() >= 3 && a >= kSmallestFace;
                double x = 0.0, z = 0.0;
                for (const vec4& p : face) {
                    x += p.x;
                    z += p.z;
                }
                area += a;
                cx += a * x / static_cast<double>(face.size());
                cz += a * z / static_cast<double>(face.size());
            }
            const double mx = 0.5 * (s.front.x + s.rear.x), mz = 0.5 * (s.front.z + s.rear.z);
            const double off = area > 0.0 ? std::hypot(cx / area - mx, cz / area - mz) : 1.0e9;
            // The offset along the bike (rear to front contact) and across.
            const double ax = s.front.x - s.rear.x, az = s.front.z - s.rear.z;
            const double length = std::max(std::hypot(ax, az), 1.0e-6);
            const double ox = area > 0.0 ? cx / area - mx : 0.0, oz = area > 0.0 ? cz / area - mz : 0.0;
            char line[240];
            std::snprintf(line, sizeof line,
                          "\n  frame %d bike %d %s roll %.2f: centre %.2f m off (%.2f along, %.2f across), %s",
                          frame, s.bike, s.rider ? "rider" : "bike", s.roll, off, (ox * ax + oz * az) / length,
                          (ox * az - oz * ax) / length, whole ? "whole" : "broken");
            if (off > kCentreTolerance || !whole) {
                far += off > kCentreTolerance;
                broken += !whole;
                if (far + broken <= 6)
                    report += line;
            }
            if (off > worst) {
                worst = off;
                worstLine = line;
            }
        }
        g_laid.clear();
    };
    torvane_test::Screenshot shot;
    long long scene = 0;
    Shoot(c, shot, scene, after);
    scene_hooks().draw_shadow_mesh = g_passOn;
    g_race = nullptr;
    EXPECT_GE(looked, 100) << "too few shadows seen";
    EXPECT_GE(mostLean, 0.4f) << "no bike leant into a corner";
    EXPECT_EQ(far, 0) << "of " << looked << " shadows, " << far << " lie away from their bikes" << report
                      << "\n the farthest:" << worstLine;
    EXPECT_EQ(broken, 0) << "of " << looked << " shadows, " << broken << " are broken" << report;
}

} // namespace
