// The polygon batches' slots, vertices and frames: slots that run full,
// classes without a free slot, the three groups of classes, the vertex
// colours and depths, pausing, refused scenes, fog and the pre-load pass.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/clip_vertex.h"
#include "engine/base/texture_record.h"
#include "engine/render/fog.h"
#include "engine/render/render_device.h"
#include "platform/display.h"
#include "platform/fault_seam.h"
#include "platform/message_box.h"
#include "tests/engine/render/poly_batch_fixture.h"
#include "tests/support/device3d_reference.h"

namespace {

using namespace poly_batch_test;
using platform::CompareFunc;
using platform::DisplayResult;
using platform::PixelLayout;
using platform::TLVertex;
namespace ref = device3d_reference;

// ---- Slots ------------------------------------------------------------------

// Class 0 holds 100 vertices a slot. A slot that has reached its capacity is
// drawn when the next polygon comes (not when the one that filled it came),
// and that polygon starts it again; the texture keeps its slot.
TEST_F(Batches, AFullSlotIsDrawnAtTheNextPolygonAndGoesOn)
{
    Texture& t = add_texture(kind(PixelLayout::Rgb565, 0, 0));
    const struct {
        int corners, polygons_to_fill, vertices_when_full;
    } cases[] = {{4, 25, 100}, {3, 34, 102}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corners);
        const clip_vertex v[4] = {cv(1, 1, 300, 1, 0, 0, 1), cv(9, 1, 300, 1, 1, 0, 1), cv(9, 9, 300, 1, 1, 1, 1),
                                  cv(1, 9, 300, 1, 0, 1, 1)};
        const std::uint64_t before = dev.device3d->triangles_queued();
        for (int i = 0; i < c.polygons_to_fill; ++i)
            ASSERT_EQ(dev.draw_polygons(c.corners, v, nullptr, &t.frame, 0), 1);
        auto* slot = static_cast<batch_slot*>(t.record.batch_slot);
        ASSERT_EQ(slot, &dev.batches.rows[0].slots[0]);
        EXPECT_EQ(slot->vertex_count, c.vertices_when_full);
        EXPECT_EQ(dev.device3d->triangles_queued(), before) << "nothing drawn yet";
        ASSERT_EQ(dev.draw_polygons(c.corners, v, nullptr, &t.frame, 0), 1);
        const int triangles = c.polygons_to_fill * (c.corners - 2);
        EXPECT_EQ(dev.device3d->triangles_queued(), before + triangles);
        EXPECT_EQ(t.record.batch_slot, slot);
        EXPECT_EQ(slot->vertex_count, c.corners);
        EXPECT_EQ(slot->index_count, c.corners == 4 ? 6 : 3);
        const std::uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < slot->index_count; ++i)
            EXPECT_EQ(slot->indices[i], quad[i]);
        ASSERT_EQ(dev.draw_scene(), 1);
        EXPECT_EQ(t.record.batch_slot, nullptr);
        EXPECT_EQ(slot->texture, nullptr);
    }
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

// Class 0 has 70 slots: the 71st texture of a frame takes slot 69, whose
// polygons are drawn at once and whose texture loses its slot; that
// texture, drawn again, takes slot 69 back the same way.
TEST_F(Batches, AClassWithoutAFreeSlotDrawsItsLastSlotAndHandsItOn)
{
    const clip_vertex v[3] = {cv(1, 1, 300, 1, 0, 0, 1), cv(9, 1, 300, 1, 1, 0, 1), cv(9, 9, 300, 1, 1, 1, 1)};
    for (int i = 0; i < 71; ++i)
        add_texture(kind(PixelLayout::Rgb565, i & 1, 0));
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &textures[i]->frame, 0), 1);
    batch_class& row = dev.batches.rows[0];
    EXPECT_EQ(row.cursor, 70);
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(textures[i]->record.batch_slot, &row.slots[i]);
    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &textures[69]->frame, 0), 1);
    EXPECT_EQ(dev.device3d->triangles_queued(), 0u);

    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &textures[70]->frame, 0), 1);
    EXPECT_EQ(dev.device3d->triangles_queued(), 2u) << "slot 69's two triangles were drawn";
    EXPECT_EQ(textures[69]->record.batch_slot, nullptr);
    EXPECT_EQ(textures[70]->record.batch_slot, &row.slots[69]);
    EXPECT_EQ(row.slots[69].texture, &textures[70]->record);
    EXPECT_EQ(row.slots[69].vertex_count, 3);
    EXPECT_TRUE(textures[69]->record.video_surface) << "made resident to be drawn";

    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &textures[69]->frame, 0), 1);
    EXPECT_EQ(dev.device3d->triangles_queued(), 3u);
    EXPECT_EQ(textures[70]->record.batch_slot, nullptr);
    EXPECT_EQ(textures[69]->record.batch_slot, &row.slots[69]);
    EXPECT_EQ(row.cursor, 70);
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

// One texture in every slot of every class, each slot filled to its
// capacity with vertices that name their slot: reading them all back
// finds every one as written, so slots of different groups share no memory.
TEST_F(Batches, TheThreeGroupsOfClassesDoNotOverwriteEachOther)
{
    EXPECT_EQ(batch_group_bytes(0), 1618400u);
    EXPECT_EQ(batch_group_bytes(1), 1699840u);
    EXPECT_EQ(batch_group_bytes(2), 1728000u);
    for (int g = 0; g < kBatchGroups; ++g)
        EXPECT_EQ(dev.batches.arena_bytes(g), batch_group_bytes(g));

    const auto corner = [](int cls, int slot, int n) {
        return cv(float(cls * 1000 + slot), float(n), 300, 1, float(cls), float(slot), 0.5f);
    };
    std::vector<std::pair<int, int>> owners;  // class, slot of each texture
    for (int cls = 0; cls < kBatchClasses; ++cls) {
        for (int s = 0; s < kBatchClassSizes[cls].slots; ++s) {
            Texture& t = add_texture(kind(PixelLayout::Rgb565, 0, std::uint32_t(cls)));
            owners.emplace_back(cls, s);
            // Quads up to the capacity (and over it by at most the spare).
            for (int n = 0; n < kBatchClassSizes[cls].vertex_capacity; n += 4) {
                const clip_vertex q[4] = {corner(cls, s, n), corner(cls, s, n + 1), corner(cls, s, n + 2),
                                          corner(cls, s, n + 3)};
                ASSERT_EQ(dev.draw_polygons(4, q, nullptr, &t.frame, 0), 1);
            }
        }
    }
    EXPECT_EQ(dev.device3d->triangles_queued(), 0u) << "no slot ran full";
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const auto [cls, s] = owners[i];
        const auto* slot = static_cast<const batch_slot*>(textures[i]->record.batch_slot);
        ASSERT_EQ(slot, &dev.batches.rows[cls].slots[s]);
        const int capacity = kBatchClassSizes[cls].vertex_capacity;
        ASSERT_EQ(slot->vertex_count, (capacity + 3) / 4 * 4);
        for (int n = 0; n < slot->vertex_count; ++n) {
            const TLVertex& v = slot->vertices[n];
            ASSERT_EQ(v.sx, float(cls * 1000 + s)) << "class " << cls << " slot " << s << " vertex " << n;
            ASSERT_EQ(v.sy, float(n));
            ASSERT_EQ(v.tu, float(cls));
            ASSERT_EQ(v.tv, float(s));
        }
        for (int n = 0; n < slot->index_count; n += 6)
            ASSERT_EQ(slot->indices[n + 5], n / 6 * 4 + 3) << "class " << cls << " slot " << s;
    }
    // The classes' textures are drawn class by class: everything queued
    // reaches the device.
    ASSERT_EQ(dev.draw_scene(), 1);
    std::uint64_t triangles = 0;
    for (int cls = 0; cls < kBatchClasses; ++cls)
        triangles += std::uint64_t(kBatchClassSizes[cls].slots) * ((kBatchClassSizes[cls].vertex_capacity + 3) / 4) * 2;
    EXPECT_EQ(dev.device3d->triangles_queued(), triangles);
}

// ---- Vertices ---------------------------------------------------------------

// Light 1.0 is 256: white with a grey highlight of 32. Lights are held to
// 0..2047, fog indexes to 0..255, depths go through the depth scale of the
// last fog table with the bias added; a class number above 12 is class 12.
TEST_F(Batches, VertexColoursDepthsAndClampedIndexes)
{
    dev.make_fog_table(0.9f, -100.0f, -1000.0f);  // depth scale -1/1320
    Texture& t = add_texture(kind(PixelLayout::Rgb565, 0, kTextureFogged | 15));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float light, z;
        int bias;
        std::uint32_t colour, specular;
    } cases[] = {
        {0.5f, 200, 0, 0x80808080, fog_table[0]},
        {1.0f, 200, 0, 0x80FFFFFF, fog_table[0] | 0x202020},
        {-3.0f, 200, 0, 0x80000000, fog_table[0]},
        // Between two levels the light is rounded, not cut.
        {0.5f + 0.7f / 256, 200, 0, 0x80818181, fog_table[0]},            // 128.7 -> 129
        {0.5f + 0.3f / 256, 200, 0, 0x80808080, fog_table[0]},            // 128.3 -> 128
        {1.0f + 7.6f / 256, 200, 0, 0x80FFFFFF, fog_table[0] | 0x212121}, // 263.6 -> 264: highlight 33
        {nan, 200, 0, 0x80000000, fog_table[0]},
        {100.0f, 200, 0, 0x80FFFFFF, fog_table[0] | 0xFFFFFF},   // 25600 held to 2047
        {7.99f, 200, 0, 0x80FFFFFF, fog_table[0] | 0xFFFFFF},    // 2045 -> 255
        {0.5f, 100000, 0, 0x80808080, fog_table[255]},           // beyond the far end
        {0.5f, 400, 0, 0x80808080, fog_table[39]},               // 200 / 1320 x 256 = 38.8
        {0.5f, 300, 100, 0x80808080, fog_table[39]},             // the bias adds to the depth
        {0.5f, 100, 0, 0x80808080, fog_table[19]},               // nearer than 200: the depth's size
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        const clip_vertex v[3] = {cv(1, 2, c.z, 0.5f, 0.25f, 0.75f, c.light), cv(-9, 2, c.z, -0.5f, 1, 0, c.light),
                                  cv(9, 9, c.z, 0.5f, 1, 1, c.light)};
        ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, c.bias), 1);
        const auto* slot = static_cast<const batch_slot*>(t.record.batch_slot);
        ASSERT_EQ(slot, &dev.batches.rows[12].slots[0]) << "class 15 is drawn as class 12";
        const TLVertex* out = slot->vertices + slot->vertex_count - 3;
        EXPECT_EQ(out[0].colour, c.colour);
        EXPECT_EQ(out[0].specular, c.specular);
        EXPECT_EQ(out[1].sx, 9.0f) << "screen positions are taken unsigned";
        EXPECT_EQ(out[1].rhw, 0.5f);
        EXPECT_FLOAT_EQ(out[0].sz, std::fabs((c.z + float(c.bias) - 200.0f) / -1320.0f));
        for (int i = 0; i < 3; ++i)
            expect_same_vertex(out[i], expected_vertex(v[i], c.bias, false, false), "vertex " + std::to_string(i));
    }
    // With a 4-bit alpha texture format the colours are opaque.
    dev.alpha4 = 1;
    const clip_vertex v[3] = {cv(1, 2, 200, 1, 0, 0, 0.25f), cv(5, 2, 200, 1, 0, 0, 2.0f), cv(1, 7, 200, 1, 0, 0, 1)};
    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, 0), 1);
    const auto* slot = static_cast<const batch_slot*>(t.record.batch_slot);
    EXPECT_EQ(slot->vertices[slot->vertex_count - 3].colour, 0xFF404040u);
    EXPECT_EQ(slot->vertices[slot->vertex_count - 2].colour, 0xFFFFFFFFu);
    EXPECT_EQ(slot->vertices[slot->vertex_count - 2].specular, fog_table[0] | 0x404040u);

    // The list form: no bias in the depth, 1/w times (bias - 200), no fog.
    dev.alpha4 = 0;
    const clip_vertex* list[3] = {&v[0], &v[1], &v[2]};
    ASSERT_EQ(dev.draw_polygons(3, nullptr, list, &t.frame, 50), 1);
    const TLVertex* out = slot->vertices + slot->vertex_count - 3;
    EXPECT_FLOAT_EQ(out[0].sz, 200.0f / 1320.0f);
    EXPECT_FLOAT_EQ(out[0].rhw, 150.0f);
    EXPECT_EQ(out[0].colour, 0x80404040u);
    EXPECT_EQ(out[1].colour, 0x80FFFFFFu);
    EXPECT_EQ(out[1].specular, 0xFF000000u);

    // A new fog table brings its depth scale.
    dev.make_fog_table(0.9f, -100.0f, -2000.0f);
    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, 0), 1);
    EXPECT_FLOAT_EQ(slot->vertices[slot->vertex_count - 1].sz, 0.0f);
    const clip_vertex far[3] = {cv(1, 2, 1200, 1, 0, 0, 1), cv(5, 2, 1200, 1, 0, 0, 1), cv(1, 7, 1200, 1, 0, 0, 1)};
    ASSERT_EQ(dev.draw_polygons(3, far, nullptr, &t.frame, 0), 1);
    EXPECT_FLOAT_EQ(slot->vertices[slot->vertex_count - 1].sz, 1000.0f / 2320.0f);
}

// Counts other than 3 and 4, a missing texture or vertices, and a vertex
// list with a hole queue nothing.
TEST_F(Batches, PolygonsThatCannotBeDrawnQueueNothing)
{
    Texture& t = add_texture(kind(PixelLayout::Rgb565, 0, 0));
    mtr_texture no_record;
    const clip_vertex v[5] = {cv(1, 1, 300, 1, 0, 0, 1), cv(9, 1, 300, 1, 1, 0, 1), cv(9, 9, 300, 1, 1, 1, 1),
                              cv(1, 9, 300, 1, 0, 1, 1), cv(1, 5, 300, 1, 0, 1, 1)};
    const clip_vertex* holed[3] = {&v[0], nullptr, &v[2]};
    EXPECT_EQ(dev.draw_polygons(2, v, nullptr, &t.frame, 0), 1);
    EXPECT_EQ(dev.draw_polygons(5, v, nullptr, &t.frame, 0), 1);
    EXPECT_EQ(dev.draw_polygons(3, v, nullptr, nullptr, 0), 1);
    EXPECT_EQ(dev.draw_polygons(3, v, nullptr, &no_record, 0), 1);
    EXPECT_EQ(dev.draw_polygons(3, nullptr, nullptr, &t.frame, 0), 1);
    EXPECT_EQ(dev.draw_polygons(3, nullptr, holed, &t.frame, 0), 1);
    EXPECT_EQ(t.record.batch_slot, nullptr);
    EXPECT_EQ(dev.draw_scene(), 0) << "nothing was queued";

    // A record emptied (given back to the cache) queues nothing, and one
    // emptied while it holds a slot is passed over when the frame is drawn.
    Texture& other = add_texture(kind(PixelLayout::Rgb565, 1, 0));
    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, 0), 1);
    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &other.frame, 0), 1);
    other.record.size = 0;
    other.record.system_surface.reset();
    EXPECT_EQ(dev.draw_polygons(3, v, nullptr, &other.frame, 0), 1);
    EXPECT_EQ(static_cast<batch_slot*>(other.record.batch_slot)->vertex_count, 3);
    EXPECT_EQ(dev.draw_scene(), 1);
    EXPECT_EQ(dev.device3d->triangles_queued(), 1u);
    EXPECT_EQ(other.record.batch_slot, nullptr);
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

// ---- Frames -----------------------------------------------------------------

// draw_scene answers 1 after polygons were queued and 0 when nothing was
// queued since the last call; while paused nothing reaches the device and
// every slot is given back.
TEST_F(Batches, DrawSceneTwiceAndWhilePaused)
{
    Texture& t = add_texture(kind(PixelLayout::Rgb565, 0, 0));
    const clip_vertex v[3] = {cv(1, 1, 300, 1, 0, 0, 1), cv(30, 1, 300, 1, 1, 0, 1), cv(30, 30, 300, 1, 1, 1, 1)};
    EXPECT_EQ(dev.draw_scene(), 0);
    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, 0), 1);
    EXPECT_EQ(dev.draw_scene(), 1);
    EXPECT_EQ(dev.triangles, 1u);
    EXPECT_EQ(dev.draw_scene(), 0);
    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, 0), 1);
    EXPECT_EQ(dev.draw_scene(), 1);
    EXPECT_EQ(dev.device3d->triangles_queued(), 2u);

    // Paused: a polygon queued before is given back, one queued while
    // paused is not queued, and nothing is drawn.
    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, 0), 1);
    dev.set_active(1);
    EXPECT_EQ(dev.draw_scene(), 1);
    EXPECT_EQ(t.record.batch_slot, nullptr);
    EXPECT_EQ(dev.batches.rows[0].cursor, 0);
    ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, 0), 1);
    EXPECT_EQ(t.record.batch_slot, nullptr);
    EXPECT_EQ(dev.flush_batch(dev.batches.rows[0].slots[0]), 1);
    dev.set_active(0);
    EXPECT_EQ(dev.device3d->triangles_queued(), 2u);

    // The frame's counters move on present, also while paused.
    dev.upload_bytes = 1234;
    dev.set_active(1);
    EXPECT_EQ(dev.present(), 1);
    EXPECT_EQ(dev.previous_upload_bytes, 1234u);
    EXPECT_EQ(dev.upload_bytes, 0u);
    EXPECT_EQ(dev.triangles, 0u);
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

// A refused begin of scene is error 24 and a refused end error 26; either
// way the frame's slots are given back and the next frame draws.
TEST_F(Batches, RefusedScenesReportTheirErrorsAndGiveTheSlotsBack)
{
    Texture& t = add_texture(kind(PixelLayout::Rgb565, 0, 0));
    const clip_vertex v[3] = {cv(1, 1, 300, 1, 0, 0, 1), cv(30, 1, 300, 1, 1, 0, 1), cv(30, 30, 300, 1, 1, 1, 1)};
    const struct {
        platform::Fault fault;
        int code;
    } cases[] = {{platform::Fault::DeviceBeginScene, 24}, {platform::Fault::DeviceEndScene, 26},
                 {platform::Fault::DeviceDraw, 24}};
    for (const auto& c : cases) {
        platform::clear_recorded_message_boxes();
        ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, 0), 1);
        platform::fail_next(c.fault);
        EXPECT_EQ(dev.draw_scene(), 0);
        platform::clear_faults();
        ASSERT_EQ(platform::recorded_message_boxes().size(), 1u);
        EXPECT_EQ(platform::recorded_message_boxes()[0].text.rfind(render_error_text(c.code), 0), 0u)
            << platform::recorded_message_boxes()[0].text;
        EXPECT_EQ(t.record.batch_slot, nullptr);
        ASSERT_EQ(dev.draw_polygons(3, v, nullptr, &t.frame, 0), 1);
        EXPECT_EQ(dev.draw_scene(), 1);
    }
}

// Fog follows set_fog: on for fogged textures only, off again when fog is
// turned off, in the colour last set; set_fog_color is ignored while the
// device's fog is on or for a mode below 1.
TEST_F(Batches, FogSwitchesReachTheDevice)
{
    Texture& fogged = add_texture(kind(PixelLayout::Rgb565, 0, kTextureFogged));
    Texture& sky = add_texture(kind(PixelLayout::Rgb565, 1, 0));
    dev.set_fog(256, 1, 0, 0);
    EXPECT_EQ(dev.fog_colour, 0xFF0000u);
    dev.apply_texture_states(sky.record);
    EXPECT_FALSE(dev.device3d->render_states().fog);
    EXPECT_EQ(dev.device_fog_state, 0);
    dev.set_fog_color(256, 0, 1, 0);
    EXPECT_EQ(dev.fog_colour, 0x00FF00u);
    dev.apply_texture_states(fogged.record);
    EXPECT_TRUE(dev.device3d->render_states().fog);
    EXPECT_EQ(dev.device3d->render_states().fog_colour, 0x00FF00u);
    EXPECT_EQ(dev.device_fog_state, 1);
    dev.set_fog_color(256, 0, 0, 1);  // the device's fog is on: ignored
    EXPECT_EQ(dev.fog_colour, 0x00FF00u);
    dev.set_fog(256, 0, 0, 1);        // a new colour reaches the device with the next texture
    dev.apply_texture_states(fogged.record);
    EXPECT_EQ(dev.device3d->render_states().fog_colour, 0x0000FFu);
    dev.set_fog(0, 0, 0, 0);
    dev.apply_texture_states(fogged.record);
    EXPECT_FALSE(dev.device3d->render_states().fog) << "fog turned off is off";
    dev.set_fog_color(0, 1, 1, 1);
    EXPECT_EQ(dev.fog_colour, 0u);

    // The render-state block after a change of the active state.
    dev.zcompare = 2;
    dev.bilinear = 1;
    dev.set_active(0);
    dev.apply_texture_states(fogged.record);
    const platform::RenderStates& s = dev.device3d->render_states();
    EXPECT_EQ(s.z_func, CompareFunc::Less);
    EXPECT_TRUE(s.z_enable);
    EXPECT_TRUE(s.z_write);
    EXPECT_EQ(s.filter, platform::TextureFilter::Linear);
    EXPECT_TRUE(s.colour_key);
    EXPECT_FALSE(s.alpha_blend);
    EXPECT_EQ(s.texture_blend, platform::TextureBlend::Modulate);
    EXPECT_EQ(dev.render_states_dirty, 0);
}

// The pre-load pass of clear_zbuffer draws every texture with texels once
// at the top left, which makes each resident, and clears its flag; the
// slot it borrows is free again.
TEST_F(Batches, ThePreloadPassMakesEveryTextureResident)
{
    std::vector<cache_texture> records(4);
    std::vector<ref::RefTexture> texels;
    for (int i = 0; i < 3; ++i) {
        const TextureKind s = kind(PixelLayout::Rgb565, i & 1, 0);
        cache_texture& r = records[i];
        r.system_surface = surface(16, 16, PixelLayout::Rgb565, platform::SurfaceKind::Texture,
                                   platform::MemoryPlace::System);
        write(*r.system_surface, make_texels(s), 16);
        r.source_width = r.source_height = r.cache_width = r.cache_height = 16;
        r.size = 512;
    }
    dev.preload_records = records;
    EXPECT_EQ(dev.clear_zbuffer(), 1);
    EXPECT_FALSE(records[0].video_surface) << "only with the pre-load flag";
    dev.texture_preload = 1;
    EXPECT_EQ(dev.clear_zbuffer(), 1);
    EXPECT_EQ(dev.texture_preload, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(records[i].video_surface) << i;
    EXPECT_FALSE(records[3].video_surface) << "a free record is passed over";
    EXPECT_EQ(dev.batches.rows[0].slots[0].texture, nullptr);
    // The last texture drawn covers the top left 16 x 16, texel for pixel
    // (modulated by white: within a step of each channel). Pixel centres
    // fall on texel edges, where float rounding may take the texel before.
    const std::vector<std::uint16_t> expected = make_texels(kind(PixelLayout::Rgb565, 0, 0));
    const ref::Frame f = frame();
    const auto close = [](int a, int b) {
        return std::abs((a >> 11) - (b >> 11)) <= 1 && std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) <= 1 &&
               std::abs((a & 31) - (b & 31)) <= 1;
    };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool found = false;
            for (int ty = std::max(y - 1, 0); ty <= y; ++ty)
                for (int tx = std::max(x - 1, 0); tx <= x; ++tx)
                    found = found || close(f.colour[y * kWidth + x], expected[ty * 16 + tx]);
            EXPECT_TRUE(found) << x << ", " << y;
        }
    EXPECT_EQ(f.colour[20 * kWidth + 20], kBackground);
    dev.preload_records = {};
    for (cache_texture& r : records)
        r.video_surface.reset();
}

} // namespace
