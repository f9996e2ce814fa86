// The 3D device's triangle rasteriser, checked against a plain reference
// written here: one pixel at a time, in double precision, from barycentric
// weights. Golden pictures hold the reference's output so a reviewer can open
// them; the rasteriser must match the reference within a stated tolerance.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device3d_raster.h"
#include "tests/support/device3d_reference.h"
#include "tests/support/png_image.h"

namespace {

using namespace platform;
using namespace device3d_reference;

// ---- Fixtures ----------------------------------------------------------------

// 16 x 16: blocks of 4 x 4 texels in two colours over a gradient; keyed
// textures carry the key in the blocks of one diagonal.
RefTexture make_texture(PixelLayout layout, bool keyed)
{
    RefTexture t;
    t.layout = layout;
    t.width = t.height = 16;
    t.keyed = keyed;
    t.key = layout == PixelLayout::Argb4444 ? 0x0F0F : 0xF81F;
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) {
            const bool odd = ((u / 4) + (v / 4)) & 1;
            std::uint16_t texel;
            if (layout == PixelLayout::Argb4444) {
                const unsigned a = odd ? 15 : 4 + (u / 4) * 3;
                texel = static_cast<std::uint16_t>(a << 12 | (odd ? 15 : u) << 8 | (v & 15) << 4 | (odd ? 2 : 12));
            } else {
                texel = odd ? to565(240, 200 - v * 8, 40 + u * 8) : to565(20 + u * 12, 90, 250 - v * 10);
            }
            if (keyed && (u / 4) == (v / 4))
                texel = t.key;
            t.texels.push_back(texel);
        }
    return t;
}

// Three triangles of a 64 x 48 frame that overlap, at changing depths, with
// perspective (rhw changing across each), colours and fog factors.
std::vector<TLVertex> scene_vertices()
{
    const auto vtx = [](float x, float y, float z, float rhw, std::uint32_t c, std::uint32_t s, float u, float v) {
        TLVertex p;
        p.sx = x;
        p.sy = y;
        p.sz = z;
        p.rhw = rhw;
        p.colour = c;
        p.specular = s;
        p.tu = u;
        p.tv = v;
        return p;
    };
    return {
        vtx(2.3f, 3.1f, 0.20f, 1.0f, 0xFFFFFFFF, 0xFF000000, 0.0f, 0.0f),
        vtx(60.7f, 6.4f, 0.80f, 0.25f, 0xC0FF8040, 0x60202020, 2.0f, 0.0f),
        vtx(8.1f, 44.6f, 0.50f, 0.5f, 0x4040C0FF, 0x00101010, 0.0f, 1.5f),

        vtx(62.0f, 40.2f, 0.10f, 0.8f, 0xFFFFFF80, 0xFF000000, 1.0f, 1.0f),
        vtx(20.4f, 10.0f, 0.90f, 0.3f, 0x80FFFFFF, 0x80303030, -1.0f, 0.5f),
        vtx(40.5f, 46.9f, 0.30f, 1.0f, 0xFF80FF80, 0x20000000, 0.25f, 2.0f),

        vtx(30.0f, 0.5f, 0.05f, 0.6f, 0xFFFF4040, 0xFF404040, 3.0f, -1.0f),
        vtx(50.25f, 30.75f, 0.05f, 0.6f, 0xA0FFFFFF, 0x40000000, 4.0f, 0.0f),
        vtx(14.5f, 26.0f, 0.95f, 0.2f, 0x6000FF00, 0xC0000000, 3.0f, 1.0f),
    };
}

void expect_golden(const std::string& name, const Frame& reference)
{
    device3d_reference::expect_golden(TORVANE_DEVICE3D_GOLDEN_DIR, name, reference);
}

struct StateCase {
    const char* name;
    RenderStates states;
    int texture;  // 0 none, 1 565, 2 565 keyed, 3 4444
    bool prefilled_depth;
};

RenderStates states(auto change)
{
    RenderStates s;
    change(s);
    return s;
}

TEST(Device3DRaster, EachStateMatchesThePlainReference)
{
    const StateCase cases[] = {
        {"z_less_write", states([](RenderStates& s) { s.z_func = CompareFunc::Less; }), 0, false},
        {"z_greater_nowrite", states([](RenderStates& s) {
             s.z_func = CompareFunc::Greater;
             s.z_write = false;
         }), 0, true},
        {"z_off_flat", states([](RenderStates& s) {
             s.z_enable = false;
             s.gouraud = false;
         }), 0, false},
        {"nearest_modulate", states([](RenderStates&) {}), 1, false},
        {"bilinear_modulate", states([](RenderStates& s) { s.filter = TextureFilter::Linear; }), 1, false},
        {"decal", states([](RenderStates& s) { s.texture_blend = TextureBlend::Decal; }), 1, false},
        {"key_nearest", states([](RenderStates&) {}), 2, false},
        {"key_bilinear", states([](RenderStates& s) { s.filter = TextureFilter::Linear; }), 2, false},
        {"key_off", states([](RenderStates& s) { s.colour_key = false; }), 2, false},
        {"blend_src_alpha", states([](RenderStates& s) {
             s.alpha_blend = true;
             s.source_blend = BlendFactor::SourceAlpha;
             s.dest_blend = BlendFactor::InverseSourceAlpha;
         }), 0, false},
        {"blend_additive", states([](RenderStates& s) {
             s.alpha_blend = true;
             s.dest_blend = BlendFactor::One;
             s.z_enable = false;
         }), 1, false},
        {"alpha4444_modulate_alpha", states([](RenderStates& s) {
             s.alpha_blend = true;
             s.source_blend = BlendFactor::SourceAlpha;
             s.dest_blend = BlendFactor::InverseSourceAlpha;
             s.texture_blend = TextureBlend::ModulateAlpha;
         }), 3, false},
        {"alpha4444_modulate", states([](RenderStates& s) {
             s.alpha_blend = true;
             s.source_blend = BlendFactor::SourceAlpha;
             s.dest_blend = BlendFactor::InverseSourceAlpha;
         }), 3, false},
        // Opaque nearest-texel spans have their own fixed-point colour path.
        {"fog_nearest", states([](RenderStates& s) {
             s.fog = true;
             s.fog_colour = 0xD04020;
         }), 1, false},
        {"fog_highlight", states([](RenderStates& s) {
             s.fog = true;
             s.fog_colour = 0x8090A0;
             s.specular = true;
         }), 1, false},
        // Stippled alpha: the vertex alphas choose which pixels are drawn,
        // opaque, and with alpha blending on as well, blended.
        {"stipple_keyed", states([](RenderStates& s) { s.stippled_alpha = true; }), 2, false},
        {"stipple_blend", states([](RenderStates& s) {
             s.stippled_alpha = true;
             s.alpha_blend = true;
             s.source_blend = BlendFactor::SourceAlpha;
             s.dest_blend = BlendFactor::InverseSourceAlpha;
         }), 0, false},
    };
    const std::vector<TLVertex> verts = scene_vertices();
    const std::uint16_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The last rows and columns are outside the scissor rectangle.
    const PixelRect scissor{1, 2, 60, 45};
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefTexture tex;
        if (c.texture)
            tex = make_texture(c.texture == 3 ? PixelLayout::Argb4444 : PixelLayout::Rgb565, c.texture == 2);
        Frame ref(64, 48, to565(30, 60, 90)), dev(64, 48, to565(30, 60, 90));
        if (c.prefilled_depth)
            for (int i = 0; i < 64 * 48; ++i)
                ref.depth[i] = dev.depth[i] = static_cast<std::uint16_t>((i % 64) * 1000);
        for (int t = 0; t < 3; ++t)
            reference_triangle(ref, c.states, c.texture ? &tex : nullptr, &verts[3 * t], scissor);
        TriangleRasteriser raster(1);
        const RasterTexture rt = tex.raster();
        // Queued as three lists, so that state changes between draws are exercised.
        for (int t = 0; t < 3; ++t)
            ASSERT_TRUE(raster.queue(c.states, c.texture ? &rt : nullptr, verts.data(), 9, indices + 3 * t, 3));
        RasterTarget target = dev.target();
        target.scissor = scissor;
        raster.flush(target);
        expect_golden(std::string("d3d_") + c.name, ref);
        expect_close(c.name, dev, ref, c.texture ? 64 * 48 / 100 : 0);
        // Depths are interpolated in float by the device: one step apart at most.
        int far_apart = 0;
        for (std::size_t i = 0; i < dev.depth.size(); ++i)
            far_apart += std::abs(int(dev.depth[i]) - int(ref.depth[i])) > 1;
        EXPECT_LE(far_apart, c.texture ? 64 * 48 / 100 : 0) << "Z-buffers differ";
    }
}

// Stippled alpha over a 16 x 16 square of one alpha: of every 4 x 4 block,
// as many pixels are drawn as there are thresholds 8, 24, ..., 248 below
// the alpha; at 128 they are every other pixel (x + y even), and what is
// not drawn keeps its colour and depth.
TEST(Device3DRaster, StippledAlphaDrawsAShareOfThePixelsByAlpha)
{
    struct Row {
        std::uint32_t alpha;
        int drawn_per_block;
    };
    const Row rows[] = {{0, 0}, {8, 0}, {9, 1}, {64, 4}, {128, 8}, {200, 12}, {248, 15}, {255, 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.alpha);
        const std::uint16_t background = to565(30, 60, 90);
        Frame f(16, 16, background);
        TLVertex v[4];
        const float xs[4] = {-0.5f, 15.5f, 15.5f, -0.5f}, ys[4] = {-0.5f, -0.5f, 15.5f, 15.5f};
        for (int i = 0; i < 4; ++i) {
            v[i].sx = xs[i];
            v[i].sy = ys[i];
            v[i].sz = 0.5f;
            v[i].colour = row.alpha << 24 | 0xFFFFFFu;
        }
        const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        RenderStates st;
        st.stippled_alpha = true;
        TriangleRasteriser raster(1);
        ASSERT_TRUE(raster.queue(st, nullptr, v, 4, indices, 6));
        raster.flush(f.target());
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::size_t at = std::size_t(y) * 16 + x;
                const bool on = f.colour[at] != background;
                drawn += on;
                EXPECT_EQ(on, f.depth[at] != 0xFFFF) << x << "," << y;
                if (row.alpha == 128) {
                    EXPECT_EQ(on, (x + y) % 2 == 0) << x << "," << y;
                }
            }
        EXPECT_EQ(drawn, row.drawn_per_block * 16);
    }
}

// A fan and a strip of triangles sharing edges, drawn adding one step of
// green each: every pixel the reference covers gets exactly one step, none
// gets two, nothing outside is touched.
TEST(Device3DRaster, FansAndStripsDrawEveryPixelOnce)
{
    RenderStates st;
    st.z_enable = false;
    st.alpha_blend = true;
    st.dest_blend = BlendFactor::One;
    const auto v = [](float x, float y) {
        TLVertex p;
        p.sx = x;
        p.sy = y;
        p.colour = 0xFF000400;  // one step of 6-bit green
        return p;
    };
    // A fan around (32.3, 24.7), its rim at odd sub-pixel places, closed.
    std::vector<TLVertex> fan{v(32.3f, 24.7f)};
    for (int i = 0; i <= 13; ++i) {
        const double a = (i % 13) * 2 * 3.14159265358979 / 13;
        fan.push_back(v(float(32.3 + 25.1 * std::cos(a)), float(24.7 + 19.3 * std::sin(a))));
    }
    std::vector<std::uint16_t> fan_idx;
    for (int i = 1; i <= 13; ++i)
        fan_idx.insert(fan_idx.end(), {0, std::uint16_t(i), std::uint16_t(i + 1)});
    // A strip of zig-zag triangles with sloping and nearly vertical edges.
    std::vector<TLVertex> strip2;
    for (int i = 0; i < 10; ++i) {
        strip2.push_back(v(4.0f + i * 6.1f, 8.5f + (i % 3) * 0.33f));
        strip2.push_back(v(4.0f + i * 6.1f + 0.6f, 40.25f - (i % 2) * 2.125f));
    }
    std::vector<std::uint16_t> strip_idx;
    for (int i = 0; i + 2 < 20; ++i)
        strip_idx.insert(strip_idx.end(), {std::uint16_t(i), std::uint16_t(i + 1), std::uint16_t(i + 2)});

    struct Mesh {
        const char* name;
        const std::vector<TLVertex>* verts;
        const std::vector<std::uint16_t>* idx;
    } meshes[] = {{"fan", &fan, &fan_idx}, {"strip", &strip2, &strip_idx}};
    for (const Mesh& m : meshes) {
        SCOPED_TRACE(m.name);
        Frame f(64, 48);
        TriangleRasteriser raster(1);
        ASSERT_TRUE(raster.queue(st, nullptr, m.verts->data(), int(m.verts->size()), m.idx->data(), int(m.idx->size())));
        raster.flush(f.target());
        int covered = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                int count = 0;
                for (std::size_t t = 0; t < m.idx->size(); t += 3) {
                    const TLVertex tri[3] = {(*m.verts)[(*m.idx)[t]], (*m.verts)[(*m.idx)[t + 1]],
                                             (*m.verts)[(*m.idx)[t + 2]]};
                    double w[3];
                    count += covers(tri, x, y, w);
                }
                ASSERT_LE(count, 1) << "the reference covers (" << x << ", " << y << ") twice";
                covered += count;
                EXPECT_EQ((f.colour[y * 64 + x] >> 5) & 63, count) << "(" << x << ", " << y << ")";
            }
        EXPECT_GT(covered, 600);
    }
}

// Each triangle alone, drawn adding one step of green, covers exactly the
// pixels the reference covers, in every band of 8 rows it reaches: edges
// on whole and half rows (the top-left rule on horizontal edges), slivers
// across many bands, and triangles whose top lies thousands of rows above
// the scissor, so their ends are stepped far from the top row before the
// first row drawn.
TEST(Device3DRaster, EachTriangleCoversWhatTheReferenceCoversInEveryBand)
{
    const int width = 48, height = 72;
    const PixelRect scissor{2, 3, 46, 70};
    struct Tri {
        float x[3], y[3];
    };
    std::vector<Tri> tris = {
        {{4, 40, 22}, {10, 10, 60}},            // a horizontal top edge on a row
        {{4, 22, 40}, {60, 10, 60}},            // a horizontal bottom edge on a row
        {{4.5f, 40.5f, 22}, {10.5f, 10.5f, 60.5f}},  // ... and between rows
        {{21.97f, 22.03f, 22.5f}, {-3, 71, 40}},     // a sliver down every band
        {{10, 11, 30}, {-9000, 65, 20}},             // a top far above the scissor
        {{-7000, 44, 30}, {-6000, 50.3f, 68.7f}},    // one long edge from far away
        {{40, 5000, -5000}, {4, 8000, 7999.5f}},     // large, steep, mostly outside
        {{6, 6, 40}, {5, 66, 35.5f}},                // a vertical left edge
        {{40, 40, 6}, {5, 66, 35.5f}},               // a vertical right edge
    };
    std::mt19937 rng(76);
    const auto uni = [&](double lo, double hi) { return float(lo + (hi - lo) * (rng() / 4294967296.0)); };
    for (int i = 0; i < 200; ++i) {
        Tri t;
        for (int k = 0; k < 3; ++k) {
            // A quarter on whole or half rows, for horizontal edges.
            t.x[k] = uni(-20, width + 20);
            t.y[k] = rng() % 4 == 0 ? float(int(uni(-4, height + 4))) / (rng() % 2 + 1) : uni(-20, height + 20);
        }
        if (rng() % 4 == 0)
            t.y[1] = t.y[0];
        tris.push_back(t);
    }
    RenderStates st;
    st.z_enable = false;
    st.alpha_blend = true;
    st.dest_blend = BlendFactor::One;
    const std::uint16_t idx[] = {0, 1, 2};
    for (std::size_t n = 0; n < tris.size(); ++n) {
        SCOPED_TRACE("triangle " + std::to_string(n));
        TLVertex v[3];
        for (int k = 0; k < 3; ++k) {
            v[k].sx = tris[n].x[k];
            v[k].sy = tris[n].y[k];
            v[k].colour = 0xFF000400;  // one step of 6-bit green
        }
        Frame f(width, height);
        TriangleRasteriser raster(3);
        ASSERT_TRUE(raster.queue(st, nullptr, v, 3, idx, 3));
        RasterTarget target = f.target();
        target.scissor = scissor;
        raster.flush(target);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double w[3];
                const bool inside = x >= scissor.left && x < scissor.right && y >= scissor.top && y < scissor.bottom;
                const int expected = inside && covers(v, x, y, w) ? 1 : 0;
                const int got = (f.colour[y * width + x] >> 5) & 63;
                if (got != expected && ++wrong <= 3)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << got << " steps, the reference " << expected;
            }
        ASSERT_EQ(wrong, 0);
    }
}

// Random triangles, each at its own depth band, with a Z test: any order
// of drawing gives the same picture; and 1 or 8 threads give the same
// picture for a blended, fogged, textured scene.
std::vector<TLVertex> random_triangles(int count, int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    const auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
    std::vector<TLVertex> out;
    for (int t = 0; t < count; ++t) {
        const double cx = uni(-10, width + 10), cy = uni(-10, height + 10), size = uni(2, 60);
        const double z = (t + 1) / double(count + 2);
        for (int i = 0; i < 3; ++i) {
            TLVertex p;
            p.sx = float(cx + uni(-size, size));
            p.sy = float(cy + uni(-size, size));
            p.sz = float(z + uni(0, 0.3 / (count + 2)));
            p.rhw = float(uni(0.1, 1.0));
            p.colour = 0xFF000000u | static_cast<std::uint32_t>(rng() & 0xFFFFFF) | (rng() & 0xFF) << 24;
            p.specular = static_cast<std::uint32_t>(rng() & 0xFF) << 24;
            p.tu = float(uni(-2, 3));
            p.tv = float(uni(-2, 3));
            out.push_back(p);
        }
    }
    return out;
}

TEST(Device3DRaster, OpaqueZBufferedScenesDoNotDependOnDrawOrder)
{
    const int n = 120;
    std::vector<TLVertex> verts = random_triangles(n, 96, 80, 7);
    const RefTexture tex = make_texture(PixelLayout::Rgb565, false);
    const RasterTexture rt = tex.raster();
    RenderStates st;
    st.z_func = CompareFunc::Less;
    st.filter = TextureFilter::Linear;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    const auto draw = [&](const std::vector<int>& o) {
        Frame f(96, 80);
        TriangleRasteriser raster(1);
        for (int t : o) {
            const std::uint16_t idx[] = {std::uint16_t(3 * t), std::uint16_t(3 * t + 1), std::uint16_t(3 * t + 2)};
            EXPECT_TRUE(raster.queue(st, &rt, verts.data(), int(verts.size()), idx, 3));
        }
        raster.flush(f.target());
        return f;
    };
    const Frame forward = draw(order);
    std::reverse(order.begin(), order.end());
    const Frame backward = draw(order);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    const Frame shuffled = draw(order);
    EXPECT_TRUE(forward.colour == backward.colour);
    EXPECT_TRUE(forward.colour == shuffled.colour);
    EXPECT_TRUE(forward.depth == shuffled.depth);
}

std::vector<std::uint16_t> sequence(int count)
{
    std::vector<std::uint16_t> idx;
    for (int i = 0; i < count; ++i)
        idx.push_back(std::uint16_t(i));
    return idx;
}

// The first half of the triangles drawn with one state and texture, the
// second half with another, by 1, 8 and 3 threads: the same picture.
void expect_same_for_any_thread_count(const std::vector<TLVertex>& verts, const RenderStates& first,
                                      const RasterTexture* first_texture, const RenderStates& second,
                                      const RasterTexture* second_texture)
{
    const int half = int(verts.size()) / 2 / 3 * 3;
    const std::vector<std::uint16_t> idx = sequence(int(verts.size()));
    const auto draw = [&](int threads) {
        Frame f(256, 200);
        TriangleRasteriser raster(threads);
        EXPECT_TRUE(raster.queue(first, first_texture, verts.data(), int(verts.size()), idx.data(), half));
        EXPECT_TRUE(raster.queue(second, second_texture, verts.data(), int(verts.size()), idx.data() + half, half));
        raster.flush(f.target());
        return f;
    };
    const Frame one = draw(1), eight = draw(8), three = draw(3);
    EXPECT_TRUE(one.colour == eight.colour);
    EXPECT_TRUE(one.depth == eight.depth);
    EXPECT_TRUE(one.colour == three.colour);
}

TEST(Device3DRaster, ThreadCountDoesNotChangeThePicture)
{
    const int n = 400;
    std::vector<TLVertex> verts = random_triangles(n, 256, 200, 11);
    const RefTexture tex = make_texture(PixelLayout::Argb4444, true);
    const RasterTexture rt = tex.raster();
    RenderStates blended;
    blended.alpha_blend = true;
    blended.source_blend = BlendFactor::SourceAlpha;
    blended.dest_blend = BlendFactor::InverseSourceAlpha;
    blended.fog = true;
    blended.fog_colour = 0x406080;
    blended.filter = TextureFilter::Linear;
    RenderStates opaque;
    expect_same_for_any_thread_count(verts, opaque, nullptr, blended, &rt);

    // One pool drawing many small frames in a row: every job's tasks run
    // once, by workers of that job (a worker waking late must not take a
    // later job's tasks).
    const std::vector<std::uint16_t> idx = sequence(3 * n);
    TriangleRasteriser pool(8);
    for (int frame = 0; frame < 200; ++frame) {
        Frame f(64, 64);
        ASSERT_TRUE(pool.queue(opaque, nullptr, verts.data(), int(verts.size()), idx.data(), 30));
        pool.flush(f.target());
        Frame g(64, 64);
        TriangleRasteriser single(1);
        ASSERT_TRUE(single.queue(opaque, nullptr, verts.data(), int(verts.size()), idx.data(), 30));
        single.flush(g.target());
        ASSERT_TRUE(f.colour == g.colour) << "frame " << frame;
    }
}

// The opaque textured spans (their own eight-pixel path), keyed and fogged,
// with and without Z: 1, 3 and 8 threads give the same picture.
TEST(Device3DRaster, ThreadCountDoesNotChangeOpaqueTexturedSpans)
{
    const std::vector<TLVertex> verts = random_triangles(400, 256, 200, 23);
    const RefTexture tex = make_texture(PixelLayout::Rgb565, true);
    const RasterTexture rt = tex.raster();
    RenderStates fogged;
    fogged.fog = true;
    fogged.fog_colour = 0x406080;
    RenderStates no_z;
    no_z.z_enable = false;
    expect_same_for_any_thread_count(verts, fogged, &rt, no_z, &rt);
}

// The textured spans drawn eight float lanes at a time (AVX2, where the
// processor has it: nearest opaque, bilinear opaque, bilinear with alpha
// blending or the stipple) against the baseline SSE2 ones: the same colour
// and Z bits for every state those spans take (each Z function, with and
// without Z writes, fog, the colour key, each texture and target layout,
// each texture blend, blend factors, vertex alpha, a target of noise),
// over spans of every length from every start (random triangles, slivers
// one row high, a scissor with odd sides), with Z passing, failing whole
// groups of eight and failing single pixels, a texture pitch that is no
// power of two, texels starting at odd places of their buffer and texture
// coordinates far past the exact float range.
TEST(Device3DRaster, WideSpansDrawTheBaselineBits)
{
    if (!TriangleRasteriser::wide_spans_available())
        GTEST_SKIP() << "the processor has no wider spans";
    struct Case {
        const char* name;
        RenderStates states;
        PixelLayout texture = PixelLayout::Rgb565;
        PixelLayout target = PixelLayout::Rgb565;
        int pitch_extra = 0;          // texels past each texture row
        float coordinate_scale = 1;   // of the vertices' texture coordinates
        // The triangles drawn first in green fog (Z less-equal, written),
        // so that Z equal has pixels to pass.
        bool laid_first = false;
        int texel_start = 0;  // where the texture starts in its buffer (odd: not 4-byte aligned)
        bool vertex_alpha = false;  // vertices of any alpha (else 255)
        int texture_width = 32, texture_height = 16;
    };
    const auto with = [](auto change) {
        RenderStates s;
        change(s);
        return s;
    };
    static constexpr auto linear_blend = [](RenderStates& s) {
        s.filter = TextureFilter::Linear;
        s.alpha_blend = true;
        s.source_blend = BlendFactor::SourceAlpha;
        s.dest_blend = BlendFactor::InverseSourceAlpha;
    };
    const Case cases[] = {
        {"z_less_equal", RenderStates{}},
        {"z_less_fog", with([](RenderStates& s) {
             s.z_func = CompareFunc::Less;
             s.fog = true;
             s.fog_colour = 0xD04020;
         })},
        {"z_equal", with([](RenderStates& s) { s.z_func = CompareFunc::Equal; }), PixelLayout::Rgb565,
         PixelLayout::Rgb565, 0, 1, true},
        {"z_greater_no_write", with([](RenderStates& s) {
             s.z_func = CompareFunc::Greater;
             s.z_write = false;
         })},
        {"z_greater_equal_fog", with([](RenderStates& s) {
             s.z_func = CompareFunc::GreaterEqual;
             s.fog = true;
             s.fog_colour = 0x10F0A0;
         })},
        {"z_not_equal", with([](RenderStates& s) { s.z_func = CompareFunc::NotEqual; })},
        {"z_always", with([](RenderStates& s) { s.z_func = CompareFunc::Always; })},
        {"z_off", with([](RenderStates& s) { s.z_enable = false; })},
        {"z_off_fog_flat", with([](RenderStates& s) {
             s.z_enable = false;
             s.fog = true;
             s.fog_colour = 0x8090A0;
             s.gouraud = false;
         })},
        {"key_off", with([](RenderStates& s) { s.colour_key = false; }), PixelLayout::Rgb565},
        {"modulate_alpha_4444", with([](RenderStates& s) { s.texture_blend = TextureBlend::ModulateAlpha; }),
         PixelLayout::Argb4444},
        {"texture_555_target_555", with([](RenderStates& s) { s.fog = true; }), PixelLayout::Rgb555,
         PixelLayout::Rgb555},
        {"target_bgr565", RenderStates{}, PixelLayout::Bgr565, PixelLayout::Bgr565},
        {"texels_at_an_odd_place", with([](RenderStates& s) { s.fog = true; }), PixelLayout::Rgb565,
         PixelLayout::Rgb565, 0, 1, false, 1},
        {"texels_at_an_odd_place_odd_pitch", RenderStates{}, PixelLayout::Argb4444, PixelLayout::Rgb565, 1, 1, false,
         3},
        {"pitch_no_power_of_two", with([](RenderStates& s) { s.fog = true; }), PixelLayout::Rgb565,
         PixelLayout::Rgb565, 3},
        {"coordinates_far_out", RenderStates{}, PixelLayout::Rgb565, PixelLayout::Rgb565, 0, 3.0e5f},
        {"coordinates_far_out_fog_no_z", with([](RenderStates& s) {
             s.z_enable = false;
             s.fog = true;
         }), PixelLayout::Rgb565, PixelLayout::Rgb565, 5, 4.0e6f},
        // The bilinear filter's opaque span.
        {"bilinear_z_less_equal", with([](RenderStates& s) { s.filter = TextureFilter::Linear; })},
        {"bilinear_z_less_fog", with([](RenderStates& s) {
             s.filter = TextureFilter::Linear;
             s.z_func = CompareFunc::Less;
             s.fog = true;
             s.fog_colour = 0xD04020;
         })},
        {"bilinear_z_equal", with([](RenderStates& s) {
             s.filter = TextureFilter::Linear;
             s.z_func = CompareFunc::Equal;
         }), PixelLayout::Rgb565, PixelLayout::Rgb565, 0, 1, true},
        {"bilinear_decal_z_greater_no_write", with([](RenderStates& s) {
             s.filter = TextureFilter::Linear;
             s.texture_blend = TextureBlend::Decal;
             s.z_func = CompareFunc::Greater;
             s.z_write = false;
         })},
        {"bilinear_modulate_alpha_4444_opaque_fog", with([](RenderStates& s) {
             s.filter = TextureFilter::Linear;
             s.texture_blend = TextureBlend::ModulateAlpha;
             s.fog = true;
         }), PixelLayout::Argb4444, PixelLayout::Rgb565, 0, 1, false, 0, true},
        {"bilinear_key_off_z_off_fog", with([](RenderStates& s) {
             s.filter = TextureFilter::Linear;
             s.colour_key = false;
             s.z_enable = false;
             s.fog = true;
         })},
        {"bilinear_4444_target_bgr565", with([](RenderStates& s) { s.filter = TextureFilter::Linear; }),
         PixelLayout::Argb4444, PixelLayout::Bgr565},
        {"bilinear_texels_at_an_odd_place_odd_pitch", with([](RenderStates& s) { s.filter = TextureFilter::Linear; }),
         PixelLayout::Rgb555, PixelLayout::Rgb555, 1, 1, false, 3},
        {"bilinear_pitch_no_power_of_two_fog", with([](RenderStates& s) {
             s.filter = TextureFilter::Linear;
             s.fog = true;
         }), PixelLayout::Rgb565, PixelLayout::Rgb565, 3},
        {"bilinear_coordinates_far_out", with([](RenderStates& s) { s.filter = TextureFilter::Linear; }),
         PixelLayout::Rgb565, PixelLayout::Rgb565, 0, 3.0e5f},
        {"bilinear_coordinates_past_float_exactness", with([](RenderStates& s) { s.filter = TextureFilter::Linear; }),
         PixelLayout::Rgb565, PixelLayout::Rgb565, 5, 4.0e6f},
        // The bilinear filter's span with alpha: the overlay's sprites
        // (4444 texels modulated, their filtered alpha blending, keyed, no
        // Z) and the other texture blends, blend factors and the stipple.
        {"blended_4444_modulate_key_no_z", with([](RenderStates& s) {
             linear_blend(s);
             s.z_enable = false;
         }), PixelLayout::Argb4444},
        {"blended_4444_modulate_fog_no_z_vertex_alpha", with([](RenderStates& s) {
             linear_blend(s);
             s.z_enable = false;
             s.fog = true;
             s.fog_colour = 0x30A0F0;
         }), PixelLayout::Argb4444, PixelLayout::Rgb565, 0, 1, false, 0, true},
        {"blended_4444_modulate_z_less_equal", with(linear_blend), PixelLayout::Argb4444},
        {"blended_modulate_alpha_565_z_less_fog", with([](RenderStates& s) {
             linear_blend(s);
             s.texture_blend = TextureBlend::ModulateAlpha;
             s.z_func = CompareFunc::Less;
             s.fog = true;
         }), PixelLayout::Rgb565, PixelLayout::Rgb565, 0, 1, false, 0, true},
        {"blended_modulate_alpha_4444_z_greater_no_write", with([](RenderStates& s) {
             linear_blend(s);
             s.texture_blend = TextureBlend::ModulateAlpha;
             s.z_func = CompareFunc::Greater;
             s.z_write = false;
         }), PixelLayout::Argb4444, PixelLayout::Rgb565, 0, 1, false, 0, true},
        {"blended_modulate_565_vertex_alpha_key_off_z_always", with([](RenderStates& s) {
             linear_blend(s);
             s.colour_key = false;
             s.z_func = CompareFunc::Always;
         }), PixelLayout::Rgb565, PixelLayout::Rgb565, 0, 1, false, 0, true},
        {"blended_decal_4444_target_bgr565_z_equal", with([](RenderStates& s) {
             linear_blend(s);
             s.texture_blend = TextureBlend::Decal;
             s.z_func = CompareFunc::Equal;
         }), PixelLayout::Argb4444, PixelLayout::Bgr565, 0, 1, true},
        {"blended_one_one_555_fog", with([](RenderStates& s) {
             linear_blend(s);
             s.source_blend = BlendFactor::One;
             s.dest_blend = BlendFactor::One;
             s.fog = true;
         }), PixelLayout::Rgb555, PixelLayout::Rgb555, 0, 1, false, 0, true},
        {"blended_zero_source_alpha_not_equal", with([](RenderStates& s) {
             linear_blend(s);
             s.source_blend = BlendFactor::Zero;
             s.dest_blend = BlendFactor::SourceAlpha;
             s.z_func = CompareFunc::NotEqual;
         }), PixelLayout::Argb4444, PixelLayout::Rgb565, 0, 1, false, 0, true},
        {"stipple_4444_modulate_no_blend", with([](RenderStates& s) {
             s.filter = TextureFilter::Linear;
             s.stippled_alpha = true;
         }), PixelLayout::Argb4444},
        {"stipple_and_blend_565_vertex_alpha_no_z_fog", with([](RenderStates& s) {
             linear_blend(s);
             s.stippled_alpha = true;
             s.z_enable = false;
             s.fog = true;
         }), PixelLayout::Rgb565, PixelLayout::Rgb565, 0, 1, false, 0, true},
        {"blended_4444_odd_place_odd_pitch_far_out", with(linear_blend), PixelLayout::Argb4444, PixelLayout::Rgb565,
         1, 3.0e5f, false, 3, true},
        {"blended_4444_past_float_exactness_no_z", with([](RenderStates& s) {
             linear_blend(s);
             s.z_enable = false;
         }), PixelLayout::Argb4444, PixelLayout::Rgb565, 5, 4.0e6f, false, 0, true},
        // Textures so narrow that every texel, or every other one, ends its
        // row: the filter's second column is the row's first.
        {"bilinear_one_texel_wide", with([](RenderStates& s) { s.filter = TextureFilter::Linear; }),
         PixelLayout::Rgb565, PixelLayout::Rgb565, 0, 1, false, 0, false, 1, 16},
        {"bilinear_two_texels_wide_one_high_fog", with([](RenderStates& s) {
             s.filter = TextureFilter::Linear;
             s.fog = true;
         }), PixelLayout::Rgb565, PixelLayout::Rgb565, 1, 1, false, 1, false, 2, 1},
        {"blended_4444_one_texel_wide_no_z", with([](RenderStates& s) {
             linear_blend(s);
             s.z_enable = false;
         }), PixelLayout::Argb4444, PixelLayout::Rgb565, 0, 1, false, 0, true, 1, 8},
    };
    const int width = 261, height = 203;
    std::vector<TLVertex> verts = random_triangles(700, width, height, 41);
    // Slivers: one row high (or less), of every length, from odd starts.
    std::mt19937 rng(5);
    for (int i = 0; i < 120; ++i) {
        const float y = float(rng() % height) + 0.25f * float(rng() % 4), x = float(int(rng() % width) - 8);
        const float length = float(rng() % 40) + 0.0625f * float(rng() % 16);
        TLVertex a = verts[std::size_t(3 * i)], b = a, c = a;
        a.sx = x, a.sy = y - 0.4f;
        b.sx = x + length, b.sy = y + 0.6f;
        c.sx = x + 0.5f * length, c.sy = y + 0.2f;
        verts.insert(verts.end(), {a, b, c});
    }
    const std::vector<std::uint16_t> idx = sequence(int(verts.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 32 x 16 texture (not square) unless the case says, its rows
        // pitch texels apart.
        const int tw = c.texture_width, th = c.texture_height, pitch = tw + c.pitch_extra;
        std::vector<std::uint16_t> texels(std::size_t(pitch * th + c.texel_start));
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<std::uint16_t>(rng());
        const std::uint16_t key = texels[std::min<std::size_t>(7, texels.size() - 1)];
        for (std::size_t i = 0; i < texels.size(); i += 5)
            texels[i] = key;
        const RasterTexture rt{texels.data() + c.texel_start, tw, th, pitch, c.texture, true, key};
        std::vector<TLVertex> scaled = verts;
        for (TLVertex& v : scaled) {
            v.tu *= c.coordinate_scale;
            v.tv *= c.coordinate_scale;
            if (c.vertex_alpha)
                v.colour = (v.colour & 0xFFFFFF) | (rng() & 0xFF) << 24;
        }
        // The target holds noise, which the blending reads.
        std::vector<std::uint16_t> background(std::size_t(width * height));
        for (std::uint16_t& p : background)
            p = static_cast<std::uint16_t>(rng());
        // Z held in blocks of 16 columns: cleared (every group passes),
        // zero (every group fails), or noise (pixels pass one by one).
        std::vector<std::uint16_t> depth(std::size_t(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int kind = (x / 16 + y / 3) % 3;
                depth[std::size_t(y * width + x)] =
                    kind == 0 ? 0xFFFF : kind == 1 ? 0 : static_cast<std::uint16_t>(rng());
            }
        const auto draw = [&](bool wide) {
            std::pair<std::vector<std::uint16_t>, std::vector<std::uint16_t>> f{
                background, depth};
            TriangleRasteriser raster(1);
            raster.set_wide_spans(wide);
            RenderStates lay;
            lay.fog = true;
            lay.fog_colour = 0x00FF00;
            if (c.laid_first) {
                EXPECT_TRUE(raster.queue(lay, &rt, scaled.data(), int(scaled.size()), idx.data(), int(idx.size())));
            }
            EXPECT_TRUE(raster.queue(c.states, &rt, scaled.data(), int(scaled.size()), idx.data(), int(idx.size())));
            raster.flush({f.first.data(), width, c.target, f.second.data(), width, {3, 1, width - 2, height - 1}});
            return f;
        };
        const auto baseline = draw(false), wide = draw(true);
        int colours_apart = 0, depths_apart = 0, drawn = 0;
        for (std::size_t i = 0; i < baseline.first.size(); ++i) {
            colours_apart += baseline.first[i] != wide.first[i];
            depths_apart += baseline.second[i] != wide.second[i];
            drawn += baseline.first[i] != background[i];
        }
        EXPECT_EQ(colours_apart, 0);
        EXPECT_EQ(depths_apart, 0);
        EXPECT_GT(drawn, width * height / 4);
    }
}

// The opaque bilinear spans filter in fixed point (weights of 1/128 of a
// texel per axis, 8.8 channels): every pixel within one step of each 565
// channel of the plain reference, with no outliers, on both the baseline
// and the wider spans. A texture of noise (neighbouring texels far apart,
// so a weight taken for its neighbour's, a row for the other, or a sum
// shifted wrong shows), magnified and minified with perspective, under
// vertex colours, decal, fog and the colour key. With the key, pixels
// whose nearest texel the float and the double coordinates disagree on
// (a texel's edge between them) may be drawn by one and not the other.
TEST(Device3DRaster, OpaqueBilinearFilterIsWithinAStepOfThePlainReference)
{
    struct Case {
        const char* name;
        RenderStates states;
        PixelLayout texture;
        float texels_across;  // texture coordinate at the frame's right
        bool keyed;
    };
    const auto linear = [](auto change) {
        RenderStates s;
        s.filter = TextureFilter::Linear;
        s.z_func = CompareFunc::Less;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"magnified_modulate", linear([](RenderStates&) {}), PixelLayout::Rgb565, 0.75f, false},
        {"minified_modulate", linear([](RenderStates&) {}), PixelLayout::Rgb565, 9.0f, false},
        {"decal_4444", linear([](RenderStates& s) { s.texture_blend = TextureBlend::Decal; }), PixelLayout::Argb4444,
         1.5f, false},
        {"modulate_555_fog", linear([](RenderStates& s) {
             s.fog = true;
             s.fog_colour = 0x2080E0;
         }), PixelLayout::Rgb555, 1.25f, false},
        {"decal_fog_no_z", linear([](RenderStates& s) {
             s.texture_blend = TextureBlend::Decal;
             s.z_enable = false;
             s.fog = true;
             s.fog_colour = 0xF0F0F0;
         }), PixelLayout::Rgb565, 2.0f, false},
        {"keyed_modulate", linear([](RenderStates&) {}), PixelLayout::Rgb565, 0.75f, true},
        {"keyed_minified_fog", linear([](RenderStates& s) {
             s.fog = true;
             s.fog_colour = 0x405060;
         }), PixelLayout::Rgb565, 6.0f, true},
    };
    constexpr int width = 96, height = 64;
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefTexture tex;
        tex.layout = c.texture;
        tex.width = 32;
        tex.height = 16;
        tex.keyed = c.keyed;
        for (int i = 0; i < tex.width * tex.height; ++i)
            tex.texels.push_back(static_cast<std::uint16_t>(rng()));
        if (c.keyed) {
            tex.key = tex.texels[3];
            for (std::size_t i = 0; i < tex.texels.size(); i += 7)
                tex.texels[i] = tex.key;
        }
        // A quad leaning back (rhw falling from 1 to 0.4), every corner of
        // its own colour and fog factor.
        const auto corner = [&](float x, float y, float rhw, std::uint32_t colour, std::uint32_t fog) {
            TLVertex p;
            p.sx = x;
            p.sy = y;
            p.sz = 0.5f;
            p.rhw = rhw;
            p.colour = colour;
            p.specular = fog << 24;
            p.tu = c.texels_across * x / float(width) + 0.3f;
            p.tv = c.texels_across * y / float(height) - 0.1f;
            return p;
        };
        const TLVertex quad[6] = {corner(0, 0, 1.0f, 0xFFFFFFFF, 255), corner(width, 0, 0.7f, 0xFF20E0A0, 200),
                                  corner(width, height, 0.4f, 0xFFFF8010, 40),
                                  corner(0, 0, 1.0f, 0xFFFFFFFF, 255), corner(width, height, 0.4f, 0xFFFF8010, 40),
                                  corner(0, height, 0.6f, 0xFF6090FF, 120)};
        const PixelRect all{0, 0, width, height};
        Frame ref(width, height, to565(30, 60, 90));
        reference_triangle(ref, c.states, &tex, &quad[0], all);
        reference_triangle(ref, c.states, &tex, &quad[3], all);
        const int outliers = c.keyed ? width * height / 200 : 0;
        for (const bool wide : {false, true}) {
            if (wide && !TriangleRasteriser::wide_spans_available())
                continue;
            SCOPED_TRACE(wide ? "wide spans" : "baseline spans");
            Frame dev(width, height, to565(30, 60, 90));
            TriangleRasteriser raster(1);
            raster.set_wide_spans(wide);
            const RasterTexture rt = tex.raster();
            const std::vector<std::uint16_t> idx = sequence(6);
            ASSERT_TRUE(raster.queue(c.states, &rt, quad, 6, idx.data(), 6));
            raster.flush(dev.target());
            expect_close(c.name, dev, ref, outliers);
            if (!c.keyed) {
                int drawn = 0;
                for (std::size_t i = 0; i < dev.colour.size(); ++i)
                    drawn += dev.depth[i] != 0xFFFF || !c.states.z_enable;
                EXPECT_EQ(drawn, width * height);
            }
        }
    }
}

// Source-alpha blending at vertex alpha 0 (drawn by Z alone): every pixel
// keeps its colour, here every 16-bit value once (where it is drawn, a 555
// target's pixel loses its unused top bit, as blending gives it), and Z is what the same triangles
// write at alpha 255. With a colour key that no texel has (which takes the
// full blend) the picture is the same bit for bit.
TEST(Device3DRaster, VertexAlphaZeroKeepsEveryColourAndWritesZ)
{
    const RefTexture modulated = make_texture(PixelLayout::Rgb565, false);
    const RefTexture translucent = make_texture(PixelLayout::Argb4444, false);
    struct Case {
        const char* name;
        PixelLayout target;
        const RefTexture* texture;
        RenderStates states;
    };
    const auto blended = [](auto change) {
        return states([&](RenderStates& s) {
            s.alpha_blend = true;
            s.source_blend = BlendFactor::SourceAlpha;
            s.dest_blend = BlendFactor::InverseSourceAlpha;
            s.z_func = CompareFunc::Less;
            change(s);
        });
    };
    const Case cases[] = {
        {"untextured", PixelLayout::Rgb565, nullptr, blended([](RenderStates&) {})},
        {"untextured flat fog specular", PixelLayout::Rgb565, nullptr, blended([](RenderStates& s) {
             s.gouraud = false;
             s.fog = true;
             s.fog_colour = 0x8090A0;
             s.specular = true;
         })},
        {"4444 modulate-alpha", PixelLayout::Rgb565, &translucent,
         blended([](RenderStates& s) { s.texture_blend = TextureBlend::ModulateAlpha; })},
        {"4444 modulate-alpha fog bgr", PixelLayout::Bgr565, &translucent, blended([](RenderStates& s) {
             s.texture_blend = TextureBlend::ModulateAlpha;
             s.fog = true;
             s.fog_colour = 0x203040;
         })},
        {"565 modulate bilinear", PixelLayout::Rgb565, &modulated,
         blended([](RenderStates& s) { s.filter = TextureFilter::Linear; })},
        {"4444 modulate-alpha 555", PixelLayout::Rgb555, &translucent,
         blended([](RenderStates& s) { s.texture_blend = TextureBlend::ModulateAlpha; })},
        {"no Z write", PixelLayout::Rgb565, &translucent, blended([](RenderStates& s) {
             s.texture_blend = TextureBlend::ModulateAlpha;
             s.z_write = false;
         })},
        {"no Z", PixelLayout::Rgb565, nullptr, blended([](RenderStates& s) { s.z_enable = false; })},
    };
    std::vector<TLVertex> verts = random_triangles(200, 256, 256, 31);
    const std::vector<std::uint16_t> idx = sequence(int(verts.size()));
    const auto with_alpha = [&](std::uint32_t alpha) {
        std::vector<TLVertex> out = verts;
        for (TLVertex& v : out)
            v.colour = (v.colour & 0xFFFFFFu) | alpha << 24;
        return out;
    };
    const std::vector<TLVertex> clear = with_alpha(0), solid = with_alpha(255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&](const std::vector<TLVertex>& v, bool unused_key) {
            Frame f(256, 256);
            for (int i = 0; i < 256 * 256; ++i) {
                f.colour[std::size_t(i)] = static_cast<std::uint16_t>(i);
                f.depth[std::size_t(i)] = static_cast<std::uint16_t>((i * 7919) % 65536);
            }
            RasterTarget target = f.target();
            target.layout = c.target;
            RasterTexture texture;
            if (c.texture) {
                texture = c.texture->raster();
                texture.keyed = unused_key;
                texture.key = 0x1234;  // no texel of either texture
            }
            TriangleRasteriser raster(3);
            EXPECT_TRUE(raster.queue(c.states, c.texture ? &texture : nullptr, v.data(), int(v.size()), idx.data(),
                                     int(idx.size())));
            raster.flush(target);
            return f;
        };
        const Frame drawn = draw(clear, false), opaque = draw(solid, false);
        const int kept = c.target == PixelLayout::Rgb555 ? 0x7FFF : 0xFFFF;
        int changed = 0;
        for (int i = 0; i < 256 * 256; ++i)
            changed += ((drawn.colour[std::size_t(i)] ^ i) & kept) != 0;
        EXPECT_EQ(changed, 0);
        EXPECT_TRUE(drawn.depth == opaque.depth);
        if (c.texture) {
            const Frame keyed = draw(clear, true);
            EXPECT_TRUE(keyed.colour == drawn.colour);
            EXPECT_TRUE(keyed.depth == drawn.depth);
        }
    }
}

// A queue long enough to be set up and filed by band in many chunks, with
// chunks whose triangles all lie outside the scissor, triangles reaching
// over every band, triangles a Z function of "never" leaves out, and
// states whose picture depends on the order of drawing (blending and
// overdrawing without Z): drawn by 1, 3 and 8 threads it is, bit for bit,
// the picture of the same triangles flushed one at a time.
TEST(Device3DRaster, ManyChunksDrawEveryBandInQueuedOrder)
{
    const int width = 200, height = 160;
    const PixelRect scissor{3, 5, 197, 150};  // bands start 5 rows down
    std::mt19937 rng(57);
    const auto uni = [&](double lo, double hi) { return float(lo + (hi - lo) * (rng() / 4294967296.0)); };
    RenderStates blended;
    blended.z_enable = false;
    blended.alpha_blend = true;
    blended.source_blend = BlendFactor::SourceAlpha;
    blended.dest_blend = BlendFactor::InverseSourceAlpha;
    RenderStates overdrawn;
    overdrawn.z_enable = false;
    RenderStates never;
    never.z_func = CompareFunc::Never;
    struct Batch {
        RenderStates states;
        std::vector<TLVertex> vertices;
    };
    std::vector<Batch> batches;
    const auto above = [&](std::vector<TLVertex> v) {  // wholly above the scissor
        for (TLVertex& p : v)
            p.sy = uni(-60, scissor.top - 0.6);
        return v;
    };
    const auto tall = [&](int count) {  // from above the top to below the bottom
        std::vector<TLVertex> v = random_triangles(count, width, height, 61);
        for (std::size_t i = 0; i < v.size(); i += 3) {
            const float x = uni(0, width);
            v[i].sx = x;
            v[i].sy = -20;
            v[i + 1].sx = x + uni(1, 12);
            v[i + 1].sy = uni(0, height);
            v[i + 2].sx = x + uni(-12, 12);
            v[i + 2].sy = height + 20;
        }
        return v;
    };
    batches.push_back({blended, above(random_triangles(700, width, height, 59))});
    batches.push_back({blended, random_triangles(1200, width, height, 60)});
    batches.push_back({overdrawn, tall(150)});
    batches.push_back({never, random_triangles(300, width, height, 62)});
    batches.push_back({overdrawn, random_triangles(1200, width, height, 63)});
    batches.push_back({blended, tall(100)});

    Frame one_at_a_time(width, height, 0x4208);
    {
        TriangleRasteriser raster(1);
        RasterTarget target = one_at_a_time.target();
        target.scissor = scissor;
        for (const Batch& b : batches)
            for (std::size_t t = 0; t < b.vertices.size(); t += 3) {
                const std::uint16_t idx[] = {0, 1, 2};
                ASSERT_TRUE(raster.queue(b.states, nullptr, &b.vertices[t], 3, idx, 3));
                raster.flush(target);
            }
    }
    for (const int threads : {1, 3, 8}) {
        Frame f(width, height, 0x4208);
        TriangleRasteriser raster(threads);
        for (const Batch& b : batches) {
            const std::vector<std::uint16_t> idx = sequence(int(b.vertices.size()));
            ASSERT_TRUE(raster.queue(b.states, nullptr, b.vertices.data(), int(b.vertices.size()), idx.data(),
                                     int(idx.size())));
        }
        RasterTarget target = f.target();
        target.scissor = scissor;
        raster.flush(target);
        EXPECT_TRUE(f.colour == one_at_a_time.colour) << threads << " threads";
        EXPECT_TRUE(f.depth == one_at_a_time.depth) << threads << " threads";
    }
}

// The queue keeps its memory from flush to flush: a flush whose scissor
// leaves every triangle out draws nothing, and a shorter queue after a
// longer one draws exactly what a new rasteriser draws.
TEST(Device3DRaster, AQueueAfterALongerOneDrawsOnlyItsOwnTriangles)
{
    const std::vector<TLVertex> verts = random_triangles(3000, 128, 96, 71);
    const std::vector<std::uint16_t> idx = sequence(int(verts.size()));
    RenderStates st;
    st.z_enable = false;
    TriangleRasteriser reused(8);
    Frame untouched(128, 240, 0x1234);
    ASSERT_TRUE(reused.queue(st, nullptr, verts.data(), int(verts.size()), idx.data(), int(idx.size())));
    RasterTarget target = untouched.target();
    target.scissor = {0, 180, 128, 240};  // below every triangle (they end above row 170)
    reused.flush(target);
    EXPECT_TRUE(std::all_of(untouched.colour.begin(), untouched.colour.end(), [](auto c) { return c == 0x1234; }));
    EXPECT_TRUE(std::all_of(untouched.depth.begin(), untouched.depth.end(), [](auto d) { return d == 0xFFFF; }));
    for (const int count : {3000, 40, 1}) {
        Frame again(128, 96), fresh(128, 96);
        ASSERT_TRUE(reused.queue(st, nullptr, verts.data(), int(verts.size()), idx.data() + 3 * (3000 - count),
                                 3 * count));
        reused.flush(again.target());
        TriangleRasteriser first(8);
        ASSERT_TRUE(first.queue(st, nullptr, verts.data(), int(verts.size()), idx.data() + 3 * (3000 - count),
                                3 * count));
        first.flush(fresh.target());
        EXPECT_TRUE(again.colour == fresh.colour) << count << " triangles";
    }
}

// Corners far outside the frame, depths outside [0, 1], bad indexes and
// degenerate triangles: the frame outside the scissor is never touched,
// depth is clamped, and bad triples are left out.
TEST(Device3DRaster, HostileInputStaysInsideTheScissorAndClampsDepth)
{
    Frame f(32, 32, 0x1234);
    TriangleRasteriser raster(2);
    TLVertex v[5];
    v[0].sx = -5000;
    v[0].sy = -7000;
    v[0].sz = -3;
    v[1].sx = 9000;
    v[1].sy = 10;
    v[1].sz = -3;
    v[2].sx = 10;
    v[2].sy = 9000;
    v[2].sz = -3;
    v[3].sx = 1e30f;  // out of range: its triangle is left out
    v[4].sx = std::nanf("");
    RenderStates st;
    const std::uint16_t good[] = {0, 1, 2};
    const std::uint16_t bad[] = {0, 1, 9, 0, 3, 1, 4, 1, 2, 1, 1, 2};
    EXPECT_TRUE(raster.queue(st, nullptr, v, 5, good, 3));
    EXPECT_FALSE(raster.queue(st, nullptr, v, 5, bad, 12));
    RasterTarget target = f.target();
    target.scissor = {4, 5, 20, 30};
    raster.flush(target);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 4 && x < 20 && y >= 5 && y < 30;
            EXPECT_EQ(f.colour[y * 32 + x], inside ? 0xFFFF : 0x1234) << x << ", " << y;
            EXPECT_EQ(f.depth[y * 32 + x], inside ? 0 : 0xFFFF) << x << ", " << y;
        }
}

} // namespace
