/*
 * These tests check planar shadows. One test checks that planar_shadow_point moves a point along a
 * light direction onto a plane, or refuses when a divisor is near zero. The fixture tests check
 * that draw_planar_shadow lays a shadow model's mesh flat on its plane and hands it to the
 * draw_shadow_mesh hook. SetUp fills the shadow's mesh with three world points already taken
 * through the camera's combined matrix, and puts the shadow at y = -5. Every hook call is recorded
 * in shadow_draws, which SetUp clears and TearDown stops filling by resetting the hooks.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/light_record.h"
#include "engine/model/ml_modelinfo.h"
#include "engine/model/shadow_link.h"
#include "engine/scene/camera.h"
#include "engine/scene/planar_shadow.h"
#include "engine/scene/scene_view.h"
#include "tests/engine/scene/transform_fixture.h"
#include "tests/support/fp_traps.h"

namespace {

TEST(PlanarShadowPoint, SlidesAlongTheLightOntoThePlaneUnlessADivisorIsNearZero)
{
    torvane_test::FpTraps traps;
    const vec4 ground{0.0f, 1.0f, 0.0f, 0.0f};
    const vec4 origin{0.0f, 0.0f, 0.0f, 1.0f};
    struct Case {
        const char* what;
        vec4 w, plane_point, normal, direction;
        bool laid;
        vec4 expected;
    };
    // Expected points follow w - t*direction with t = (normal·(w - plane_point)) /
    // (normal·direction). For example, "long direction" gives t = 5/20 = 0.25, so z = 2 - 0.25*40
    // = -8. "Raised plane" gives t = 3/-2 = -1.5, so y = 5 - 3 = 2.
    const Case cases[] = {
        {"straight down", {1, 5, 2, 1}, origin, ground, {0, 1, 0, 0}, true, {1, 0, 2, 1}},
        {"slanted light", {1, 5, 2, 1}, origin, ground, {1, 1, 0, 0}, true, {-4, 0, 2, 1}},
        {"long direction", {1, 5, 2, 1}, origin, ground, {0, 20, 40, 0}, true, {1, 0, -8, 1}},
        {"raised plane", {0, 5, 0, 1}, {3, 2, 3, 1}, ground, {0, -2, 0, 0}, true, {0, 2, 0, 1}},
        // The plane x + y = 0 through the origin; straight down from (2, 5)
        // it is met at y = -2.
        {"tilted plane", {2, 5, 0, 1}, origin, {1, 1, 0, 0}, {0, 1, 0, 0}, true, {2, -2, 0, 1}},
        {"horizontal light", {1, 5, 2, 1}, origin, ground, {1, 0, 0, 0}, false, {}},
        {"nearly horizontal light", {1, 5, 2, 1}, origin, ground, {1, 1e-9f, 0, 0}, false, {}},
        {"no light direction", {1, 5, 2, 1}, origin, ground, {0, 0, 0, 0}, false, {}},
        {"light along the plane", {1, 5, 2, 1}, origin, {1, 0, 0, 0}, {0, 1, 0, 0}, false, {}},
        {"not a number", {NAN, 5, 2, 1}, origin, ground, {0, 1, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        // The 99 sentinel shows that a refused case leaves out untouched.
        vec4 out{99, 99, 99, 99};
        ASSERT_EQ(planar_shadow_point(c.w, c.plane_point, c.normal, c.direction, &out), c.laid) << c.what;
        if (!c.laid) {
            EXPECT_EQ(out.x, 99.0f) << c.what;
            continue;
        }
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << c.what;
    }
}

// This is file-scope so the capture-free hook lambda in SetUp can reach it.
std::vector<const model_node*> shadow_draws;

class PlanarShadowTest : public scene_test::TransformTest {
protected:
    void SetUp() override
    {
        TransformTest::SetUp();
        cam.mode = 0;
        cam.far_base = 1000.0f;
        cam.set_fov(camera::default_fov);
        view = std::make_unique<scene_view>(nullptr, nullptr, 0, &cam, 0, 0, 640, 480);
        view->prepare();
        // The shadow's mesh holds the clip-space positions its owner's
        // transform left in it.
        std::vector<vec4> clip;
        for (const vec4& p : world_points) {
            vec4 c;
            mat_transform_point(&cam.combined, &p, &c);
            clip.push_back(c);
        }
        // The released node becomes the shadow's only mesh node, matching node_count = 1.
        shadow.first_node = scene_test::mesh_node(scene_test::mesh_of(clip)).release();
        shadow.node_count = 1;
        // The y of -5 is the plane height that expect_laid_flat checks every vertex against.
        shadow.position = {0.0f, -5.0f, 0.0f, 1.0f};
        shadow.id = 0;
        shadow_draws.clear();
        scene_hooks().draw_shadow_mesh = [](model_node* n, scene_view&) { shadow_draws.push_back(n); };
    }
    void TearDown() override
    {
        // Clearing the hooks stops later tests from pushing into shadow_draws.
        scene_hooks() = {};
        TransformTest::TearDown();
    }

    const std::vector<vec4> world_points = {{0, -2, -10, 1}, {1, -2, -10, 1}, {0, -1, -11, 1}};
    camera cam;
    std::unique_ptr<scene_view> view;
    ml_modelinfo shadow{"SHADOW"};
    scn_light sun;
};

TEST_F(PlanarShadowTest, ShadowIsLaidOnItsPlaneAndDrawnOnce)
{
    torvane_test::FpTraps traps;
    // A type 3 light with w = 0 is read as a direction, here straight down like the "straight
    // down" case.
    sun.type = 3;
    sun.world_position = {0.0f, 1.0f, 0.0f, 0.0f};
    view->lights = {&sun, nullptr};
    // Normals an earlier mesh left where the shadow's vertices go: the
    // shadow must not keep them (it is lit from them when lit lazily).
    for (work_vertex* buffer : {current_engine->vertex_a1, current_engine->sw_vertices})
        for (std::size_t i = 0; buffer && i < world_points.size(); ++i)
            buffer[i].nx = buffer[i].ny = buffer[i].nz = 7.0f;
    // The three vertices laid match the three world points.
    ASSERT_EQ(draw_planar_shadow(&shadow, *view), 3);
    ASSERT_EQ(shadow_draws.size(), 1u);
    EXPECT_EQ(shadow_draws[0], shadow.first_node);
    // Drawing leaves the shadow's id at -1.
    EXPECT_EQ(shadow.id, -1);
    const auto expect_laid_flat = [&] {
        const mesh_frame& f = view->frame();
        for (std::size_t i = 0; i < world_points.size(); ++i) {
            // Each point keeps x and z and drops to y = -5, so (1, -2, -10) becomes (1, -5, -10)
            // before the camera transform.
            const vec4 flat{world_points[i].x, -5.0f, world_points[i].z, 1.0f};
            vec4 expected;
            mat_transform_point(&cam.combined, &flat, &expected);
            EXPECT_NEAR(f.work[i].x, expected.x, 1e-3f) << i;
            EXPECT_NEAR(f.work[i].y, expected.y, 1e-3f) << i;
            EXPECT_NEAR(f.work[i].z, expected.z, 1e-3f) << i;
            EXPECT_EQ(f.work[i].intensity, 0.0f);
            EXPECT_EQ(f.work[i].nx, 0.0f);
            EXPECT_EQ(f.work[i].ny, 0.0f);
            EXPECT_EQ(f.work[i].nz, 0.0f);
            // The u coordinate is expected to hold the vertex's own index.
            EXPECT_EQ(f.work[i].u, static_cast<float>(i));
        }
    };
    expect_laid_flat();

    // A linked shadow is laid from the positions its owner's transform left
    // in its link, not from the library's mesh.
    model_part& mesh = *shadow.first_node->mesh;
    ml_modelinfo owner("OWNER");
    auto* link = new shadow_level_link;
    link->shadow = &shadow;
    link->shadow_level = &shadow;
    link->vertices = mesh.vertices;   // the followed positions
    for (std::size_t i = 0; i < world_points.size(); ++i)   // the rest: elsewhere
        std::fill_n(mesh.vertices.begin() + static_cast<std::ptrdiff_t>(48 * i), 16, std::uint8_t{0});
    owner.shadow_link = link;
    shadow.shadow_owner = &owner;
    ASSERT_EQ(draw_planar_shadow(&shadow, *view), 3);
    expect_laid_flat();
    // Dropping the owner's links also clears the shadow's back pointer to it.
    shadow_drop_links(&owner);
    EXPECT_EQ(shadow.shadow_owner, nullptr);
}

TEST_F(PlanarShadowTest, ShadowWithoutALightOrWithAHorizontalLightIsSkipped)
{
    torvane_test::FpTraps traps;
    view->lights = {nullptr};
    // With no light at all, nothing is laid and the id still ends at -1.
    EXPECT_EQ(draw_planar_shadow(&shadow, *view), 0);
    EXPECT_EQ(shadow.id, -1);

    sun.type = 3;
    // A y of 0 makes the light horizontal, which planar_shadow_point refuses like the "horizontal
    // light" case.
    sun.world_position = {1.0f, 0.0f, 0.5f, 0.0f};
    view->lights = {&sun, nullptr};
    // Resetting the id first shows that the next -1 comes from this call.
    shadow.id = 0;
    EXPECT_EQ(draw_planar_shadow(&shadow, *view), 0);
    EXPECT_EQ(shadow.id, -1);
    EXPECT_TRUE(shadow_draws.empty());
}

} // namespace
