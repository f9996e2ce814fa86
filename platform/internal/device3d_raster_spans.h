#pragma once

// The rasteriser's spans as its sources share them (platform/device3d_raster.cpp
// sets triangles up and draws them band by band; device3d_raster_spans.cpp
// draws their rows four pixels at a time; device3d_raster_avx2.cpp the usual
// opaque rows and the bilinear ones eight at a time): the attribute planes, a triangle's set-up,
// the four-lane pixel helpers and what a command's spans need. Included by
// those three files only.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "platform/device3d_raster.h"

namespace platform {
namespace raster {

constexpr float kInv255 = 1.0f / 255.0f;  // a multiply costs far less than a divide

// Interpolated attributes, as plane equations.
enum Plane { kZ, kQ, kUQ, kVQ, kR, kG, kB, kA, kSR, kSG, kSB, kFog, kPlanes };

// A texture coordinate scaled to texels, kept in a range where its integer
// part is exact (wrapping makes the far values equivalent anyway).
inline float texel_coordinate(float t, int size)
{
    float v = t * float(size);
    if (!(std::fabs(v) < 16777216.0f))
        v = std::isfinite(v) ? std::fmod(v, float(size)) : 0.0f;
    return v;
}

// floor() for values well inside the int range, without a library call.
inline int floor_int(float v)
{
    const int i = static_cast<int>(v);
    return i - (v < static_cast<float>(i));
}

// ---- Spans, four pixels at a time ---------------------------------------
//
// A row of a triangle is drawn in groups of four neighbouring pixels held in
// the lanes of SSE2 registers (always present on x86-64): one float channel
// per register, the attributes evaluated from their plane equations at the
// group's four x positions, a lane mask for the pixels still being drawn
// (inside the span, passing the Z test, not keyed out). The arithmetic per
// pixel is the one-pixel arithmetic of the float planes, in the same order,
// so every lane gets the value the pixel would get alone. Lanes past the
// span's end are computed with safe values (no division by zero, no
// conversion out of range) and never written.

using Vec = __m128;
using IVec = __m128i;

// How one field of a 16-bit pixel (`bits` bits from bit `shift`) is
// decoded to 0..255: the reference is round(v x 255 / max) of the field's
// value v, max = 2^bits - 1, i.e. (v x 255 + max / 2) / max. The field is
// first masked in place (x = pixel & mask, the other fields cleared,
// no shift), then
// - High: ((x mulhi factor) + bias) >> down (mulhi: the high 16 bits of
//   the 32-bit product), for a field high enough in the pixel;
// - Low: ((x mullo factor) + bias) >> down (the low 16 bits, the product
//   never over 16 bits), for a field low in the pixel (at bit 0, or a
//   4-bit field at bit 4);
// - Sequence: the general sequence, x >> shift, x 255, + max / 2, then
//   the division by max as a mulhi by a magic number and a shift, when
//   neither form is exact.
// Four operations instead of six. find_field_decoding finds the factor,
// bias and shift by an interval search and checks the form found
// exhaustively, every value of the field (with every other bit of the
// pixel set) against the reference, in 16-bit arithmetic as the lanes
// compute it; each layout's fields are searched once per process.
enum class FieldForm : std::uint8_t { High, Low, Sequence };
struct FieldDecoding {
    FieldForm form = FieldForm::Sequence;
    std::uint16_t mask = 0, factor = 0, bias = 0;
    int down = 0;
};
FieldDecoding find_field_decoding(int shift, int bits);
// The value a field decoding gives for a whole 16-bit pixel, one lane of
// what the registers compute (for the search's check and the tests).
int decode_field(const FieldDecoding& d, int shift, int bits, std::uint16_t pixel);

// Decodes four 16-bit pixels (the low four 16-bit lanes) into 0..255
// channels, each field v of `bits` bits expanded as (v x 255 + max / 2) /
// max, in the form find_field_decoding found for the field.
struct PixelDecoder {
    // The general sequence's constants (FieldForm::Sequence).
    IVec shift[4], mask[4], half[4], magic[4], magic_shift[4];
    // The field's form: its mask in place, factor, bias and shift.
    IVec field[4], factor[4], bias[4], down[4];
    FieldForm form[4];
    bool alpha = false;  // without an alpha field alpha is 255

    explicit PixelDecoder(PixelLayout layout = PixelLayout::Rgb565)
    {
        struct Field {
            int shift, bits;
        };
        Field f[4];
        switch (layout) {
        case PixelLayout::Rgb555: f[0] = {10, 5}, f[1] = {5, 5}, f[2] = {0, 5}, f[3] = {0, 0}; break;
        case PixelLayout::Bgr565: f[0] = {0, 5}, f[1] = {5, 6}, f[2] = {11, 5}, f[3] = {0, 0}; break;
        case PixelLayout::Argb4444: f[0] = {8, 4}, f[1] = {4, 4}, f[2] = {0, 4}, f[3] = {12, 4}; break;
        default: f[0] = {11, 5}, f[1] = {5, 6}, f[2] = {0, 5}, f[3] = {0, 0}; break;
        }
        alpha = f[3].bits != 0;
        for (int c = 0; c < 4; ++c) {
            const int bits = f[c].bits ? f[c].bits : 4;
            const int max = (1 << bits) - 1;
            // floor(x / max) == (x m) >> (16 + s) for every x up to max x 255 + max / 2.
            const int m = bits == 5 ? 8457 : bits == 6 ? 16645 : 4370;
            const int s = bits == 5 ? 2 : bits == 6 ? 4 : 0;
            shift[c] = _mm_cvtsi32_si128(f[c].shift);
            mask[c] = _mm_set1_epi16(static_cast<short>(max));
            half[c] = _mm_set1_epi16(static_cast<short>(max / 2));
            magic[c] = _mm_set1_epi16(static_cast<short>(m));
            magic_shift[c] = _mm_cvtsi32_si128(s);
            const FieldDecoding d = find_field_decoding(f[c].shift, bits);
            form[c] = d.form;
            field[c] = _mm_set1_epi16(static_cast<short>(max << f[c].shift));
            factor[c] = _mm_set1_epi16(static_cast<short>(d.factor));
            bias[c] = _mm_set1_epi16(static_cast<short>(d.bias));
            down[c] = _mm_cvtsi32_si128(d.down);
        }
    }

    // Channel c (0..255) of eight pixels.
    [[gnu::always_inline]] IVec channel16(int c, IVec pixels) const
    {
        IVec v = _mm_and_si128(pixels, field[c]);
        if (form[c] == FieldForm::High)
            v = _mm_mulhi_epu16(v, factor[c]);
        else if (form[c] == FieldForm::Low)
            v = _mm_mullo_epi16(v, factor[c]);
        else {
            v = _mm_add_epi16(_mm_mullo_epi16(_mm_srl_epi16(v, shift[c]), _mm_set1_epi16(255)), half[c]);
            return _mm_srl_epi16(_mm_mulhi_epu16(v, magic[c]), magic_shift[c]);
        }
        return _mm_srl_epi16(_mm_add_epi16(v, bias[c]), down[c]);
    }
    [[gnu::always_inline]] Vec channel(int c, IVec pixels) const
    {
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(channel16(c, pixels), _mm_setzero_si128()));
    }
    [[gnu::always_inline]] void decode(IVec pixels, Vec& r, Vec& g, Vec& b, Vec& a) const
    {
        r = channel(0, pixels);
        g = channel(1, pixels);
        b = channel(2, pixels);
        a = alpha ? channel(3, pixels) : _mm_set1_ps(255.0f);
    }
};

// Rounds channels held to 0..255 to the target's 16-bit pixels.
struct PixelPacker {
    Vec scale[3];
    IVec shift[3];
    explicit PixelPacker(PixelLayout layout = PixelLayout::Rgb565)
    {
        int levels[3] = {31, 63, 31}, shifts[3] = {11, 5, 0};
        if (layout == PixelLayout::Rgb555) {
            levels[1] = 31;
            shifts[0] = 10;
        } else if (layout == PixelLayout::Bgr565) {
            shifts[0] = 0;
            shifts[2] = 11;
        }
        for (int c = 0; c < 3; ++c) {
            scale[c] = _mm_set1_ps(float(levels[c]) * kInv255);
            shift[c] = _mm_cvtsi32_si128(shifts[c]);
            // levels / 255 x 65536, rounded down: 7967 for 5 bits, 16191 for 6.
            scale16[c] = _mm_set1_epi16(static_cast<short>(levels[c] * 65536 / 255));
        }
    }
    IVec scale16[3];
    // Eight pixels from channels in 8.8 fixed point (0..255 x 256): each
    // rounded as v x levels / 255 + 0.5.
    [[gnu::always_inline]] IVec pack16(IVec r, IVec g, IVec b) const
    {
        const IVec half = _mm_set1_epi16(128);
        const auto q = [&](IVec v, int c) {
            return _mm_sll_epi16(_mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(v, scale16[c]), half), 8), shift[c]);
        };
        return _mm_or_si128(_mm_or_si128(q(r, 0), q(g, 1)), q(b, 2));
    }
    // Four pixels as 32-bit lanes.
    [[gnu::always_inline]] IVec pack(Vec r, Vec g, Vec b) const
    {
        const Vec half = _mm_set1_ps(0.5f);
        const auto q = [&](Vec v, int c) {
            return _mm_sll_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale[c]), half)), shift[c]);
        };
        return _mm_or_si128(_mm_or_si128(q(r, 0), q(g, 1)), q(b, 2));
    }
};

// Two sets of four 32-bit lanes holding 0..65535 to eight 16-bit lanes.
[[gnu::always_inline]] inline IVec narrow8(IVec lo, IVec hi)
{
    const IVec bias32 = _mm_set1_epi32(0x8000);
    const IVec bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias32), _mm_sub_epi32(hi, bias32)), bias16);
}

// Four 32-bit lanes holding 0..65535 to the low four 16-bit lanes.
[[gnu::always_inline]] inline IVec narrow(IVec v)
{
    return narrow8(v, v);
}

// The first n of `Lanes` (4 or 8) 16-bit pixels.
template <int Lanes>
[[gnu::always_inline]] inline IVec load_pixels(const std::uint16_t* p, int n)
{
    if (n == Lanes)
        return Lanes == 4 ? _mm_loadl_epi64(reinterpret_cast<const IVec*>(p))
                          : _mm_loadu_si128(reinterpret_cast<const IVec*>(p));
    alignas(16) std::uint16_t part[8] = {};
    for (int i = 0; i < n; ++i)
        part[i] = p[i];
    return _mm_load_si128(reinterpret_cast<const IVec*>(part));
}

// Writes the pixels of the lanes in `keep` (16-bit lane masks), the first n
// of `Lanes`.
template <int Lanes>
[[gnu::always_inline]] inline void store_pixels(std::uint16_t* p, int n, IVec keep, IVec value, IVec old)
{
    const IVec merged = _mm_or_si128(_mm_and_si128(keep, value), _mm_andnot_si128(keep, old));
    if (n == Lanes) {
        if constexpr (Lanes == 4)
            _mm_storel_epi64(reinterpret_cast<IVec*>(p), merged);
        else
            _mm_storeu_si128(reinterpret_cast<IVec*>(p), merged);
        return;
    }
    alignas(16) std::uint16_t part[8];
    _mm_store_si128(reinterpret_cast<IVec*>(part), merged);
    for (int i = 0; i < n; ++i)
        p[i] = part[i];
}

[[gnu::always_inline]] inline Vec select(IVec mask, Vec a, Vec b)
{
    const Vec m = _mm_castsi128_ps(mask);
    return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
}

[[gnu::always_inline]] inline Vec clamp(Vec v, float lo, float hi)
{
    return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(lo)), _mm_set1_ps(hi));
}

// floor() of values inside the int range.
[[gnu::always_inline]] inline IVec floor_lanes(Vec v)
{
    const IVec i = _mm_cvttps_epi32(v);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(i))));
}

// z < stored and so on, on 32-bit lanes holding 0..65535.
[[gnu::always_inline]] inline IVec depth_passes(CompareFunc f, IVec z, IVec stored)
{
    const IVec ones = _mm_set1_epi32(-1);
    switch (f) {
    case CompareFunc::Never: return _mm_setzero_si128();
    case CompareFunc::Less: return _mm_cmplt_epi32(z, stored);
    case CompareFunc::Equal: return _mm_cmpeq_epi32(z, stored);
    case CompareFunc::LessEqual: return _mm_xor_si128(_mm_cmpgt_epi32(z, stored), ones);
    case CompareFunc::Greater: return _mm_cmpgt_epi32(z, stored);
    case CompareFunc::NotEqual: return _mm_xor_si128(_mm_cmpeq_epi32(z, stored), ones);
    case CompareFunc::GreaterEqual: return _mm_xor_si128(_mm_cmplt_epi32(z, stored), ones);
    case CompareFunc::Always: return ones;
    }
    return ones;
}

// The stipple thresholds: (4 x 4 ordered dither rank) x 16 + 8 at (x & 3,
// y & 3), each row twice so that four from any x & 3 are one load.
alignas(16) inline constexpr float kStipple[4][8] = {
    {8, 136, 40, 168, 8, 136, 40, 168},
    {200, 72, 232, 104, 200, 72, 232, 104},
    {56, 184, 24, 152, 56, 184, 24, 152},
    {248, 120, 216, 88, 248, 120, 216, 88},
};

// The fixed-point bilinear filter (the opaque filtered spans): each
// fraction of a texel rounded to kFilterSteps steps, the four texels'
// weights products of two such, summing to kFilterOne; a weighted sum
// shifted right by kFilterShift is the channel in 8.8 fixed point.
constexpr int kFilterSteps = 128;
constexpr int kFilterOne = kFilterSteps * kFilterSteps;
constexpr int kFilterShift = 6;  // kFilterOne / 256 = 1 << kFilterShift

// Texel channels t in 8.8 (0..255 x 256) times vertex colours c8 in 8.8,
// divided by 255, in 8.8: t + t / 256 is t x 257 / 256 (at most 65535),
// and the high half of its product with c8 divides by 65536. For a texel
// of integer channel v (t = v x 256) that is v x 257, the opaque nearest
// span's modulation.
[[gnu::always_inline]] inline IVec modulate16(IVec t, IVec c8)
{
    return _mm_mulhi_epu16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), c8);
}

// Fog in 8.8: each channel times k / 65535 plus the fog colour (fog8, in
// 8.8) times the rest, k the fog factor x 257.
[[gnu::always_inline]] inline void fog16(const IVec fog8[3], IVec k, IVec& r, IVec& g, IVec& b)
{
    const IVec rest = _mm_xor_si128(k, _mm_set1_epi16(-1));
    r = _mm_add_epi16(_mm_mulhi_epu16(r, k), _mm_mulhi_epu16(fog8[0], rest));
    g = _mm_add_epi16(_mm_mulhi_epu16(g, k), _mm_mulhi_epu16(fog8[1], rest));
    b = _mm_add_epi16(_mm_mulhi_epu16(b, k), _mm_mulhi_epu16(fog8[2], rest));
}

[[gnu::always_inline]] inline Vec blend_factor(BlendFactor f, Vec alpha)
{
    switch (f) {
    case BlendFactor::Zero: return _mm_setzero_ps();
    case BlendFactor::One: return _mm_set1_ps(1.0f);
    case BlendFactor::SourceAlpha: return _mm_mul_ps(alpha, _mm_set1_ps(kInv255));
    case BlendFactor::InverseSourceAlpha:
        return _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(alpha, _mm_set1_ps(kInv255)));
    }
    return _mm_set1_ps(1.0f);
}

// What the eight-lane (AVX2) spans read of a command in 256-bit registers,
// made once per command by make_wide_constants (compiled for AVX2) instead
// of again in every span: the texture's sides, masks and pitch, the colour
// key, the texel decoder's constants in both halves, the fog colour and
// the packer's scales (in float, and in 16 bits for the 8.8 colour of the
// opaque filtered span), the fog colour in 8.8.
struct WideConstants {
    __m256 width, height;
    __m256i wmask, hmask, pitch;
    __m256i key, key16;  // in every 32-bit lane, in every 16-bit lane
    __m256i mask[4], half[4], magic[4];      // the general sequence's
    __m256i field[4], factor[4], bias[4];     // the field's form's
    __m256 fog[3];
    __m256 scale[3];
    __m256i fog8[3], scale16[3];
};

} // namespace raster

// Four cache lines: what the band loop reads (the bounds and the edges)
// in the first two, the planes the spans read after them.
struct alignas(64) TriangleRasteriser::Setup {
    int left, right, top, bottom;  // covered pixels lie inside (inclusive)
    std::uint32_t command;         // read with the bounds, for every band
    // The span's ends, edge by edge: at row y an edge's end is
    // f = floor(k / m) for its edge function k = eb y + ec (evaluated at
    // x = 0, in 1/16 pixels) and m = |ea|, with the remainder
    // rem = k - m f, 0 <= rem < m. Given at row `top`, both step by
    // eb = m dq + dr from row to row. Edge 0 ends the span on the left (the
    // first x covered is -f), edge 2 on the right (the last x covered is
    // f), edge 1 on the left when `edge1_left`, else on the right. A
    // horizontal edge is no edge here: it only limits top or bottom (and a
    // triangle with one has a right edge that covers every x).
    struct Edge {
        std::int64_t f;
        std::int32_t rem, m, dq, dr;
    } edge[3];
    bool edge1_left;
    float ox, oy;                  // where the planes' values are given
    float a[raster::kPlanes], b[raster::kPlanes], v[raster::kPlanes];
};

// What a command's spans need, made once per command and flush.
struct alignas(32) TriangleRasteriser::SpanContext {
    raster::PixelDecoder texel, dest;
    raster::PixelPacker packer;
    raster::Vec fog_r, fog_g, fog_b;
    raster::IVec fog8[3];  // the fog colour in 8.8 fixed point
    raster::IVec key;  // the colour key in every 16-bit lane
    const std::uint16_t* texels = nullptr;
    int pitch = 0, wmask = 0, hmask = 0, width = 0, height = 0;
    int pitch_shift = -1;  // pitch = 1 << pitch_shift, or -1
    bool keying = false, texture_alpha = false, specular = false, z_write = false;
    bool stipple = false, blending = false;
    CompareFunc z_func = CompareFunc::Always;
    TextureBlend texture_blend = TextureBlend::Modulate;
    BlendFactor source_blend = BlendFactor::One, dest_blend = BlendFactor::Zero;
    std::uint16_t* colour = nullptr;
    std::uint16_t* depth = nullptr;
    std::ptrdiff_t colour_pitch = 0, depth_pitch = 0;
    void (*span)(const Setup&, const SpanContext&, int, int, int) = nullptr;
    // A triangle whose vertex alpha is 0 at every corner leaves the colour
    // as it is under these states (see make_context); then it is drawn by
    // `depth_span`, which writes only Z, or not at all when that is null.
    bool clear_when_alpha_zero = false;
    void (*depth_span)(const Setup&, const SpanContext&, int, int, int) = nullptr;
    // Filled only where an eight-lane span draws the command.
    raster::WideConstants wide;
};

namespace raster {

using Setup = TriangleRasteriser::Setup;
using SpanContext = TriangleRasteriser::SpanContext;
using SpanFunction = void (*)(const Setup&, const SpanContext&, int, int, int);

// Fills the context of a command's spans for a target: the pixel formats,
// the fog colour, the texture, the states, and the span that draws its
// rows (eight lanes with AVX2 when `wide` and the processor has it).
void make_context(SpanContext& c, const TriangleRasteriser::Command& command, const RasterTarget& target, bool wide);

// Fills c.wide from the rest of the context; only for a processor that
// has AVX2.
void make_wide_constants(SpanContext& c);

// The usual opaque textured span in eight lanes (AVX2) for the Z test
// and fog as given; only for a processor that has AVX2.
SpanFunction opaque_span_avx2(bool z, bool fog, CompareFunc z_func);

// The opaque bilinear span (modulated or decal, no alpha blending, no
// stipple, no highlight) in eight lanes (AVX2), its filter and colour in
// fixed point, the same bits as the four-lane draw_span_filtered; only for
// a processor that has AVX2.
SpanFunction bilinear_span_avx2(bool z, bool fog, CompareFunc z_func);

// The bilinear span with alpha (alpha blending by any factors or the
// stipple, any texture blend, no highlight) in eight lanes (AVX2), the
// same bits as the four-lane span; only for a processor that has AVX2.
SpanFunction blended_bilinear_span_avx2(bool z, bool fog, CompareFunc z_func);

} // namespace raster
} // namespace platform
