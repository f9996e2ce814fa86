// The polygon batches and the frame operations that draw them: small scenes
// of procedural textures sent through draw_polygons, the batches and the 3D
// device into memory, compared pixel by pixel with the plain reference of
// tests/support/device3d_reference.h, also across evictions and lost
// surfaces (the slots, vertices and frames: poly_batch_frames_test.cpp).

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/clip_vertex.h"
#include "engine/base/texture_record.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "tests/engine/render/poly_batch_fixture.h"
#include "tests/support/device3d_reference.h"

namespace {

using namespace poly_batch_test;
using platform::CompareFunc;
using platform::PixelLayout;
using platform::TLVertex;
namespace ref = device3d_reference;

// ---- Scenes against the reference -------------------------------------------

struct SceneCase {
    const char* name;
    TextureKind textures[2];
    int zcompare = 4;       // the device's compare code
    CompareFunc z_func = CompareFunc::LessEqual;
    bool prefill_depth = false;
    bool bilinear = false;
    bool fog = false;
    bool specular = false;
    int texture_map_blend = 2;
    platform::TextureBlend blend = platform::TextureBlend::Modulate;
    bool alpha4 = false;
    bool list_form_third = false;
    bool stipple_device = false;  // the device offers stippled alpha
};

// The states the device is documented to draw a texture with.
platform::RenderStates expected_states(const SceneCase& c, const TextureKind& t)
{
    platform::RenderStates s;
    s.z_enable = true;
    s.z_func = c.z_func;
    s.z_write = (t.flags & 15) != 12;
    s.colour_key = true;
    s.specular = c.specular;
    s.texture_blend = c.blend;
    s.filter = c.bilinear && !(t.flags & kTextureNoBilinear) ? platform::TextureFilter::Linear
                                                               : platform::TextureFilter::Nearest;
    s.fog = c.fog && (t.flags & kTextureFogged);
    s.fog_colour = 0x8099B2;
    if (t.blend_mode == 4) {
        s.alpha_blend = true;
        s.source_blend = platform::BlendFactor::SourceAlpha;
        s.dest_blend = platform::BlendFactor::InverseSourceAlpha;
    }
    s.stippled_alpha = c.stipple_device && t.blend_mode < 0;
    return s;
}

std::vector<std::uint16_t> depth_ramp()
{
    std::vector<std::uint16_t> d(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i)
        d[i] = static_cast<std::uint16_t>((i % kWidth) * 500 + (i / kWidth) * 300);
    return d;
}

// The scene as the reference draws it: class by class (class 12 last),
// each texture's polygons together in the order they came.
class Scenes : public Batches {
protected:
    void draw_reference(ref::Frame& expected, const SceneCase& c, const std::vector<Poly>& polys)
    {
        std::vector<int> order = {0, 1};
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return std::min(c.textures[a].flags & 15, 12u) < std::min(c.textures[b].flags & 15, 12u);
        });
        for (int t : order)
            for (const Poly& p : polys) {
                if (p.texture != t)
                    continue;
                std::vector<TLVertex> v;
                for (const clip_vertex& corner : p.corners)
                    v.push_back(expected_vertex(corner, p.bias, c.alpha4, p.list_form));
                const platform::RenderStates st = expected_states(c, c.textures[t]);
                const TLVertex tri1[3] = {v[0], v[1], v[2]};
                ref::reference_triangle(expected, st, &textures[t]->texels, tri1, {0, 0, kWidth, kHeight});
                if (v.size() == 4) {
                    const TLVertex tri2[3] = {v[0], v[2], v[3]};
                    ref::reference_triangle(expected, st, &textures[t]->texels, tri2, {0, 0, kWidth, kHeight});
                }
            }
    }
    void queue(const std::vector<Poly>& polys)
    {
        for (const Poly& p : polys) {
            std::vector<const clip_vertex*> list;
            for (const clip_vertex& v : p.corners)
                list.push_back(&v);
            ASSERT_EQ(dev.draw_polygons(int(p.corners.size()), p.list_form ? nullptr : p.corners.data(),
                                        p.list_form ? list.data() : nullptr, &textures[p.texture]->frame, p.bias),
                      1);
        }
    }
};

TEST_F(Scenes, EachStateMatchesThePlainReference)
{
    constexpr std::uint32_t F = kTextureFogged;
    const PixelLayout k565 = PixelLayout::Rgb565, k4444 = PixelLayout::Argb4444;
    std::vector<SceneCase> cases;
    const auto add = [&](SceneCase c) { cases.push_back(c); };
    add({.name = "batch_z_less", .textures = {kind(k565, 0, F), kind(k565, 1, F | 2)}, .zcompare = 2,
         .z_func = CompareFunc::Less});
    add({.name = "batch_z_greater", .textures = {kind(k565, 0, F), kind(k565, 1, F | 2)}, .zcompare = 5,
         .z_func = CompareFunc::Greater, .prefill_depth = true});
    add({.name = "batch_overlay_no_z_write", .textures = {kind(k565, 0, F), kind(k565, 1, F | 12)}});
    add({.name = "batch_colour_key", .textures = {kind(k565, 0, F, 1, kKey), kind(k565, 1, F | 6)}});
    add({.name = "batch_alpha_blend", .textures = {kind(k565, 0, F), kind(k4444, 0, F | 7, 4)}, .alpha4 = true});
    add({.name = "batch_stippled_drawn_keyed", .textures = {kind(k565, 0, F), kind(k565, 1, F, -1, kKey)}});
    add({.name = "batch_stippled", .textures = {kind(k565, 0, F), kind(k565, 1, F, -1, kKey)},
         .stipple_device = true});
    add({.name = "batch_fog_highlight", .textures = {kind(k565, 0, F), kind(k565, 1, 0)}, .fog = true,
         .specular = true});
    add({.name = "batch_bilinear_and_refused", .textures = {kind(k565, 0, F), kind(k565, 1, F | kTextureNoBilinear)},
         .bilinear = true});
    add({.name = "batch_decal", .textures = {kind(k565, 0, F), kind(k565, 1, F)}, .texture_map_blend = 1,
         .blend = platform::TextureBlend::Decal});
    add({.name = "batch_modulate_alpha", .textures = {kind(k565, 0, F), kind(k4444, 0, F, 4)},
         .texture_map_blend = 4, .blend = platform::TextureBlend::ModulateAlpha, .alpha4 = true});
    add({.name = "batch_vertex_list", .textures = {kind(k565, 0, F), kind(k565, 1, F)}, .list_form_third = true});

    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device and fresh textures for each scene.
        dev.release();
        textures.clear();
        open_display();
        dev.zcompare = c.zcompare;
        dev.bilinear = c.bilinear;
        dev.specular_enabled = c.specular;
        dev.texture_map_blend = c.texture_map_blend;
        dev.alpha4 = c.alpha4;
        dev.device_info.stippled_alpha = c.stipple_device;
        dev.set_fog(c.fog ? 256 : 0, 0.5f, 0.6f, 0.7f);
        const std::vector<std::uint16_t> ramp = depth_ramp();
        clear_frame(c.prefill_depth ? &ramp : nullptr);
        ref::Frame expected(kWidth, kHeight, kBackground);
        if (c.prefill_depth)
            expected.depth = ramp;
        for (const TextureKind& t : c.textures)
            add_texture(t);

        const std::vector<Poly> polys = scene(c.list_form_third);
        queue(polys);
        ASSERT_EQ(dev.draw_scene(), 1);
        EXPECT_TRUE(platform::recorded_message_boxes().empty());

        draw_reference(expected, c, polys);
        ref::expect_golden(TORVANE_RAST_GOLDEN_DIR, c.name, expected);
        const ref::Frame device = frame();
        ref::expect_close(c.name, device, expected, kWidth * kHeight / 100);
        int far_apart = 0;
        for (std::size_t i = 0; i < device.depth.size(); ++i)
            far_apart += std::abs(int(device.depth[i]) - int(expected.depth[i])) > 1;
        EXPECT_LE(far_apart, kWidth * kHeight / 100) << "Z-buffers differ";
    }
}

// An overlay (class 12, no depth writes) whose texture is resident already
// over a texture seen for the first time: the texture behind is made
// resident in the frame, and the overlay is still drawn after it, over it
// wherever the overlay is nearer.
TEST_F(Scenes, AnOverlayLiesOverATextureMadeResidentInTheSameFrame)
{
    constexpr std::uint32_t F = kTextureFogged;
    const SceneCase c{.name = "overlay_after_residency",
                      .textures = {kind(PixelLayout::Rgb565, 0, F), kind(PixelLayout::Rgb565, 1, F | 12)}};
    for (const TextureKind& t : c.textures)
        add_texture(t);
    const std::vector<Poly> polys = scene(false);
    // A first frame with the overlay alone makes its texture resident.
    queue({polys[1]});
    ASSERT_EQ(dev.draw_scene(), 1);
    ASSERT_TRUE(textures[1]->record.video_surface);
    ASSERT_FALSE(textures[0]->record.video_surface);

    clear_frame();
    queue(polys);
    ASSERT_EQ(dev.draw_scene(), 1);
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
    ref::Frame expected(kWidth, kHeight, kBackground);
    draw_reference(expected, c, polys);
    ref::expect_close(c.name, frame(), expected, kWidth * kHeight / 100);
}

// Video memory for two textures only: making the third resident in the
// middle of a frame evicts one the frame has already drawn, whose texels
// must still be the ones drawn. Then every surface is lost, and the next
// frame reloads the textures from their system copies.
TEST_F(Batches, EvictionAndLostSurfacesInTheMiddleOfFramesKeepThePicture)
{
    dev.release();
    platform::DisplayDescription d = platform::default_display_description();
    d.texture_memory = 1100;  // two 16 x 16 16-bit textures
    platform::set_display_description(d);
    open_display();
    const PixelLayout k565 = PixelLayout::Rgb565;
    add_texture(kind(k565, 0, 0));
    add_texture(kind(k565, 1, 1));
    add_texture(kind(k565, 0, 2, 1, kKey));
    const clip_vertex quads[3][4] = {
        {cv(1, 1, 400, 1, 0, 0, 1), cv(40, 1, 400, 1, 2, 0, 1), cv(40, 30, 400, 1, 2, 2, 1), cv(1, 30, 400, 1, 0, 2, 1)},
        {cv(20, 10, 300, 1, 0, 0, 1), cv(63, 10, 300, 1, 1, 0, 1), cv(63, 47, 300, 1, 1, 1, 1),
         cv(20, 47, 300, 1, 0, 1, 1)},
        {cv(5, 20, 250, 1, 0, 0, 1), cv(35, 20, 250, 1, 1, 0, 1), cv(35, 46, 250, 1, 1, 1, 1), cv(5, 46, 250, 1, 0, 1, 1)},
    };
    ref::Frame expected(kWidth, kHeight, kBackground);
    platform::RenderStates st;
    for (int t = 0; t < 3; ++t) {
        std::vector<TLVertex> v;
        for (const clip_vertex& c : quads[t])
            v.push_back(expected_vertex(c, 0, false, false));
        const TLVertex a[3] = {v[0], v[1], v[2]}, b[3] = {v[0], v[2], v[3]};
        ref::reference_triangle(expected, st, &textures[t]->texels, a, {0, 0, kWidth, kHeight});
        ref::reference_triangle(expected, st, &textures[t]->texels, b, {0, 0, kWidth, kHeight});
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "evicting" : "after losing every surface");
        // A frame starts by clearing the Z-buffer, which restores what was lost.
        ASSERT_EQ(dev.clear_zbuffer(), 1);
        clear_frame();
        for (int t = 0; t < 3; ++t)
            ASSERT_EQ(dev.draw_polygons(4, quads[t], nullptr, &textures[t]->frame, 0), 1);
        ASSERT_EQ(dev.draw_scene(), 1);
        EXPECT_TRUE(platform::recorded_message_boxes().empty());
        ref::expect_close("eviction", frame(), expected, kWidth * kHeight / 100);
        EXPECT_FALSE(textures[0]->record.video_surface) << "the oldest gave its copy back";
        dev.display->lose_surfaces();
    }
}

} // namespace
