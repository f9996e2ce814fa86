#pragma once

// What the polygon batch tests share: procedural 16 x 16 textures, the
// clip vertices of a small scene, the device vertices the batches are to
// make of them, and a render device set up by hand on a 64 x 48 back
// surface with a Z-buffer and the platform's 3D device.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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
#include "platform/video_thread.h"
#include "tests/support/device3d_reference.h"

namespace poly_batch_test {

using platform::CompareFunc;
using platform::DisplayResult;
using platform::PixelLayout;
using platform::TLVertex;
namespace ref = device3d_reference;

inline constexpr int kWidth = 64, kHeight = 48;
inline constexpr std::uint16_t kBackground = 0x3A6B;  // a dark blue-green
inline constexpr std::uint16_t kKey = 0xF81F;

// What a texture is made of: its texel layout, which of two patterns,
// its record's flags (class and options), blend mode and colour key.
struct TextureKind {
    PixelLayout layout = PixelLayout::Rgb565;
    int pattern = 0;
    std::uint32_t flags = kTextureFogged;
    int blend_mode = 0;
    int key = -1;
};

// 16 x 16 texels: blocks of 4 x 4 in two colours over gradients; a keyed
// texture carries its key in the blocks of one diagonal; 4444 texels have
// alpha rising across the even blocks.
inline std::vector<std::uint16_t> make_texels(const TextureKind& kind)
{
    std::vector<std::uint16_t> texels;
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) {
            const bool odd = ((u / 4) + (v / 4)) & 1;
            std::uint16_t t;
            if (kind.layout == PixelLayout::Argb4444) {
                const unsigned a = odd ? 15 : 3 + (u / 4) * 3;
                t = static_cast<std::uint16_t>(a << 12 | (odd ? 15u : unsigned(u)) << 8 | unsigned(v) << 4 |
                                               (odd ? 2u : 12u));
            } else if (kind.pattern == 0) {
                t = odd ? ref::to565(240, 200 - v * 8, 40 + u * 8) : ref::to565(20 + u * 12, 90, 250 - v * 10);
            } else {
                t = odd ? ref::to565(250, 250, 60 + v * 10) : ref::to565(60, 140 + u * 6, 30 + v * 4);
            }
            if (kind.key >= 0 && (u / 4) == (v / 4))
                t = static_cast<std::uint16_t>(kind.key);
            texels.push_back(t);
        }
    return texels;
}

// A texture as the batches see it (a cache record with a system-memory
// copy of its texels, named by a material frame) and as the reference
// reads it.
struct Texture {
    cache_texture record;
    mtr_texture frame;
    ref::RefTexture texels;
};

inline clip_vertex cv(float sx, float sy, float z, float rhw, float u, float v, float light)
{
    clip_vertex c{};
    c.x = sx;
    c.y = sy;
    c.z = z;
    c.w = 1.0f / rhw;
    c.sx = sx;
    c.sy = sy;
    c.rhw = rhw;
    c.u = u;
    c.v = v;
    c.light[0] = light;
    return c;
}

// The device vertex a clip vertex is to become, as the batches are
// documented to make it (docs/device3d.md).
inline TLVertex expected_vertex(const clip_vertex& c, int bias, bool alpha4, bool list_form)
{
    const std::uint32_t alpha = alpha4 ? 0xFF000000u : 0x80000000u;
    const double scaled = double(c.light[0]) * 256.0;
    const int light = std::isnan(scaled) ? 0 : int(std::clamp(std::round(scaled), 0.0, 2047.0));
    TLVertex t;
    t.sx = std::fabs(c.sx);
    t.sy = std::fabs(c.sy);
    t.tu = c.u;
    t.tv = c.v;
    if (list_form) {
        t.sz = std::fabs(c.z * fog_depth_scale);
        t.rhw = std::fabs(c.rhw * (float(bias) - 200.0f));
        t.colour = light <= 255 ? alpha | std::uint32_t(light) * 0x010101u : alpha | 0xFFFFFFu;
        t.specular = 0xFF000000u;
        return t;
    }
    t.sz = std::fabs((c.z + float(bias) - 200.0f) * fog_depth_scale);
    t.rhw = std::fabs(c.rhw);
    const int fog = int(std::clamp(std::round(double(t.sz) * 256.0), 0.0, 255.0));
    if (light <= 255) {
        t.colour = alpha | std::uint32_t(light) * 0x010101u;
        t.specular = fog_table[fog];
    } else {
        t.colour = alpha | 0xFFFFFFu;
        t.specular = fog_table[fog] | std::uint32_t(light >> 3) * 0x010101u;
    }
    return t;
}

inline void expect_same_vertex(const TLVertex& a, const TLVertex& b, const std::string& what)
{
    EXPECT_EQ(a.sx, b.sx) << what;
    EXPECT_EQ(a.sy, b.sy) << what;
    EXPECT_EQ(a.sz, b.sz) << what;
    EXPECT_EQ(a.rhw, b.rhw) << what;
    EXPECT_EQ(a.colour, b.colour) << what;
    EXPECT_EQ(a.specular, b.specular) << what;
    EXPECT_EQ(a.tu, b.tu) << what;
    EXPECT_EQ(a.tv, b.tv) << what;
}

// A render device set up by hand on a 64 x 48 back surface with a Z-buffer
// and the platform's 3D device, in render type 96, with its batches.
class Batches : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::clear_recorded_message_boxes();
        open_display();
    }
    void open_display()
    {
        dev.display = platform::DisplayDriver::open();
        ASSERT_TRUE(dev.display);
        ASSERT_EQ(dev.display->open_3d(), DisplayResult::Ok);
        std::unique_ptr<platform::Surface> back = surface(kWidth, kHeight, PixelLayout::Rgb565,
                                                          platform::SurfaceKind::Offscreen);
        std::unique_ptr<platform::Surface> z = surface(kWidth, kHeight, PixelLayout::Depth16,
                                                       platform::SurfaceKind::DepthBuffer);
        ASSERT_TRUE(back && z);
        ASSERT_EQ(back->attach_depth_buffer(*z), DisplayResult::Ok);
        ASSERT_EQ(dev.display->create_device("Torvane 3D", *back, dev.device3d), DisplayResult::Ok);
        ASSERT_EQ(dev.device3d->create_viewport(dev.viewport), DisplayResult::Ok);
        ASSERT_EQ(dev.device3d->add_viewport(*dev.viewport), DisplayResult::Ok);
        ASSERT_EQ(dev.viewport->set_rect({0, 0, kWidth, kHeight}), DisplayResult::Ok);
        ASSERT_EQ(dev.device3d->set_current_viewport(*dev.viewport), DisplayResult::Ok);
        ASSERT_EQ(dev.device3d->create_material(dev.background_material), DisplayResult::Ok);
        ASSERT_EQ(dev.background_material->get_handle(dev.background_handle), DisplayResult::Ok);
        ASSERT_EQ(dev.viewport->set_background(dev.background_handle), DisplayResult::Ok);
        dev.back_offscreen = std::move(back);
        dev.back_surface = dev.back_offscreen.get();
        dev.zbuffer = std::move(z);
        dev.has_3d = 1;
        dev.render_type = kRenderHardware;
        dev.surfaces_valid = 1;
        dev.zcompare = 4;
        ASSERT_EQ(dev.alloc_batch_buffers(), 1);
        ASSERT_EQ(dev.make_texture_material(), 1);
        dev.make_fog_table(0.9f, -100.0f, -1000.0f);
        dev.set_fog(0, 0, 0, 0);
        clear_frame();
    }
    void TearDown() override
    {
        dev.release();
        textures.clear();
        platform::reset_display_description();
        platform::clear_faults();
        platform::shutdown_video_thread();
        platform::clear_recorded_message_boxes();
    }
    std::unique_ptr<platform::Surface> surface(int w, int h, PixelLayout layout, platform::SurfaceKind kind,
                                               platform::MemoryPlace place = platform::MemoryPlace::Video)
    {
        platform::SurfaceSpec wanted;
        wanted.kind = kind;
        wanted.width = w;
        wanted.height = h;
        wanted.layout = layout;
        wanted.place = place;
        std::unique_ptr<platform::Surface> s;
        EXPECT_EQ(dev.display->create_surface(wanted, {}, s), DisplayResult::Ok);
        return s;
    }
    static void write(platform::Surface& s, const std::vector<std::uint16_t>& values, int w)
    {
        platform::SurfaceLock lock;
        ASSERT_EQ(s.lock(lock), DisplayResult::Ok);
        for (std::size_t i = 0; i < values.size(); ++i)
            std::memcpy(lock.pixels + (i / w) * lock.pitch + (i % w) * 2, &values[i], 2);
        s.unlock();
    }
    static std::vector<std::uint16_t> read(platform::Surface& s, int w, int h)
    {
        std::vector<std::uint16_t> out(static_cast<std::size_t>(w * h));
        platform::SurfaceLock lock;
        EXPECT_EQ(s.lock(lock), DisplayResult::Ok);
        for (std::size_t i = 0; i < out.size(); ++i)
            std::memcpy(&out[i], lock.pixels + (i / w) * lock.pitch + (i % w) * 2, 2);
        s.unlock();
        return out;
    }
    void clear_frame(const std::vector<std::uint16_t>* depth = nullptr)
    {
        write(*dev.back_surface, std::vector<std::uint16_t>(kWidth * kHeight, kBackground), kWidth);
        write(*dev.zbuffer, depth ? *depth : std::vector<std::uint16_t>(kWidth * kHeight, 0xFFFF), kWidth);
    }
    ref::Frame frame()
    {
        ref::Frame f(kWidth, kHeight);
        f.colour = read(*dev.back_surface, kWidth, kHeight);
        f.depth = read(*dev.zbuffer, kWidth, kHeight);
        return f;
    }
    Texture& add_texture(const TextureKind& kind, int side = 16)
    {
        auto t = std::make_unique<Texture>();
        t->texels.layout = kind.layout;
        t->texels.width = t->texels.height = side;
        t->texels.texels = side == 16 ? make_texels(kind) : std::vector<std::uint16_t>(side * side, 0x7BEF);
        t->texels.keyed = kind.key >= 0;
        t->texels.key = static_cast<std::uint16_t>(kind.key);
        cache_texture& r = t->record;
        r.system_surface = surface(side, side, kind.layout, platform::SurfaceKind::Texture,
                                   platform::MemoryPlace::System);
        write(*r.system_surface, t->texels.texels, side);
        r.source_width = r.source_height = r.cache_width = r.cache_height = side;
        r.bytes_per_texel = 2;
        r.size = static_cast<std::uint32_t>(side * side * 2);
        r.flags = kind.flags;
        r.blend_mode = kind.blend_mode;
        r.colour_key = kind.key;
        t->frame.surface = &t->record;
        textures.push_back(std::move(t));
        return *textures.back();
    }

    render_device dev;
    std::vector<std::unique_ptr<Texture>> textures;
};

// A polygon of the scene: its texture (index), corners, depth bias, and
// whether it goes as a list of vertex addresses.
struct Poly {
    int texture;
    std::vector<clip_vertex> corners;
    int bias = 0;
    bool list_form = false;
};

// A quad of texture 0 across most of the frame from near to far, a
// triangle of texture 1 over it (one corner brighter than full light), and
// a triangle of texture 0 again, pushed back by a depth bias, so the batches
// draw the two polygons of texture 0 together before texture 1.
inline std::vector<Poly> scene(bool list_form_third)
{
    return {
        {0,
         {cv(2.5f, 3.25f, 300, 1.0f, 0, 0, 0.9f), cv(58.75f, 5.5f, 700, 0.35f, 2, 0, 0.6f),
          cv(52.25f, 43.5f, 900, 0.25f, 2, 2, 0.4f), cv(4.5f, 40.75f, 450, 0.7f, 0, 2, 1.0f)}},
        {1,
         {cv(30.5f, 1.25f, 350, 0.9f, 0, 0, 1.3f), cv(62.5f, 30.5f, 520, 0.5f, 1.5f, 0.5f, 0.7f),
          cv(14.25f, 46.5f, 260, 1.0f, 0.25f, 1.75f, 0.5f)}},
        {0,
         {cv(8.0f, 22.0f, 250, 0.8f, 0.5f, 0.5f, 0.8f), cv(40.0f, 8.5f, 380, 0.6f, 1.5f, 0.25f, 0.75f),
          cv(26.5f, 45.0f, 420, 0.5f, 1.0f, 1.5f, 0.95f)},
         60,
         list_form_third},
    };
}


inline TextureKind kind(PixelLayout layout, int pattern, std::uint32_t flags, int blend_mode = 0, int key = -1)
{
    return {layout, pattern, flags, blend_mode, key};
}


} // namespace poly_batch_test
