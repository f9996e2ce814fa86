#include <algorithm>
#include <cstdint>

#include "device3d_raster_spans.h"

// ---- The opaque span in eight float lanes (AVX2) --------------------------
//
// For processors with AVX2, chosen at run time: the float part of the
// opaque span (Z, the perspective division, the coordinates and their
// wrap, the colour and fog planes) on the eight pixels of a group at once
// in 256-bit registers, each lane with exactly the operations of the
// four-lane span above in the same order (no fused multiply-add: the
// target adds AVX2 only), so the bits are the same; the 16-bit colour part
// is the same code in the three-operand encoding. Clang takes no target
// pragma: it gives the functions here the same target by an attribute.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace platform {

using namespace raster;

namespace {

using Vec8 = __m256;
using IVec8 = __m256i;

[[gnu::always_inline]] inline Vec8 clamp8(Vec8 v, float lo, float hi)
{
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(lo)), _mm256_set1_ps(hi));
}

[[gnu::always_inline]] inline IVec8 floor_lanes8(Vec8 v)
{
    const IVec8 i = _mm256_cvttps_epi32(v);
    return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_cvtepi32_ps(i), _CMP_LT_OS)));
}

[[gnu::always_inline]] inline IVec8 depth_passes8(CompareFunc f, IVec8 z, IVec8 stored)
{
    const IVec8 ones = _mm256_set1_epi32(-1);
    switch (f) {
    case CompareFunc::Never: return _mm256_setzero_si256();
    case CompareFunc::Less: return _mm256_cmpgt_epi32(stored, z);
    case CompareFunc::Equal: return _mm256_cmpeq_epi32(z, stored);
    case CompareFunc::LessEqual: return _mm256_xor_si256(_mm256_cmpgt_epi32(z, stored), ones);
    case CompareFunc::Greater: return _mm256_cmpgt_epi32(z, stored);
    case CompareFunc::NotEqual: return _mm256_xor_si256(_mm256_cmpeq_epi32(z, stored), ones);
    case CompareFunc::GreaterEqual: return _mm256_xor_si256(_mm256_cmpgt_epi32(stored, z), ones);
    case CompareFunc::Always: return ones;
    }
    return ones;
}

// Eight 32-bit lanes holding -32768..32767 to eight 16-bit lanes.
[[gnu::always_inline]] inline IVec packs8(IVec8 v)
{
    return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// Eight 32-bit lanes holding 0..65535 to eight 16-bit lanes.
[[gnu::always_inline]] inline IVec narrow16(IVec8 v)
{
    return _mm_xor_si128(packs8(_mm256_sub_epi32(v, _mm256_set1_epi32(0x8000))),
                         _mm_set1_epi16(static_cast<short>(0x8000)));
}

// Where the group of eight lanes starting at `group` of a row ending at
// x1 is drawn: a whole group where it starts; the row's last group, short
// of eight, as the eight pixels ending at x1, its first 8 - n lanes (pixels
// of this row before the group, which this thread owns) loaded and stored
// back as they are, so that the loads and stores are whole; a row shorter
// than eight where it starts, n pixels. `fx` holds the lanes' x positions
// (`fx_at`, those of the group's start, moved with the lanes).
struct GroupPlace {
    int x, n;  // where the eight lanes start; how many pixels are loaded and stored
    Vec8 fx;
    IVec8 keep;
};

[[gnu::always_inline]] inline GroupPlace place_group(int group, int x1, Vec8 fx_at, IVec8 lane)
{
    const int n = x1 - group + 1;
    if (n >= 8)
        return {group, 8, fx_at, _mm256_set1_epi32(-1)};
    if (x1 >= 7) {
        const int before = 8 - n;
        return {x1 - 7, 8, _mm256_sub_ps(fx_at, _mm256_set1_ps(float(before))),
                _mm256_cmpgt_epi32(lane, _mm256_set1_epi32(before - 1))};
    }
    return {group, n, fx_at, _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lane)};
}

// What the wrap of the texture coordinates needs, made once per command
// (make_wide_constants) and read from the context where used: a span's
// copies of them were spilled to its stack, a cost for every row (half of
// a race's filtered rows are one group), while the context's are read as
// cheaply (the stores of pixels may alias them, so they are read again
// for every group either way).
struct TexelWrap {
    const Vec8 &width, &height;
    const IVec8 &wmask, &hmask, &pitch;
    const int& pitch_shift_count;
    explicit TexelWrap(const SpanContext& c)
        : width(c.wide.width), height(c.wide.height), wmask(c.wide.wmask), hmask(c.wide.hmask), pitch(c.wide.pitch),
          pitch_shift_count(c.pitch_shift)
    {
    }
    [[gnu::always_inline]] bool shift() const { return pitch_shift_count >= 0; }
    [[gnu::always_inline]] IVec pitch_shift() const { return _mm_cvtsi32_si128(pitch_shift_count); }
};

// The nearest texels' offsets of eight pixels at texel coordinates
// (uw x width, vw x height), wrapped, for the lanes in `keep`: the
// operations of texel_offsets lane for lane.
[[gnu::always_inline]] inline IVec8 texel_offsets8(const SpanContext& c, const TexelWrap& wrap, Vec8 uw, Vec8 vw,
                                                   IVec8 keep)
{
    Vec8 u = _mm256_mul_ps(uw, wrap.width), v = _mm256_mul_ps(vw, wrap.height);
    const Vec8 ordered = _mm256_cmp_ps(u, v, _CMP_ORD_Q);
    u = _mm256_and_ps(u, ordered);
    v = _mm256_and_ps(v, ordered);
    const Vec8 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const Vec8 largest = _mm256_max_ps(_mm256_and_ps(u, abs_mask), _mm256_and_ps(v, abs_mask));
    const IVec8 exact = _mm256_and_si256(
        _mm256_castps_si256(_mm256_and_ps(ordered, _mm256_cmp_ps(largest, _mm256_set1_ps(16777216.0f), _CMP_LT_OS))),
        keep);
    u = _mm256_and_ps(u, _mm256_castsi256_ps(exact));
    v = _mm256_and_ps(v, _mm256_castsi256_ps(exact));
    IVec8 iu = _mm256_and_si256(floor_lanes8(u), wrap.wmask);
    IVec8 iv = _mm256_and_si256(floor_lanes8(v), wrap.hmask);
    const int wide = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(exact, keep)));
    if (wide != 0) [[unlikely]] {
        alignas(32) float us[8], vs[8];
        alignas(32) int ius[8], ivs[8];
        _mm256_store_ps(us, uw);
        _mm256_store_ps(vs, vw);
        _mm256_store_si256(reinterpret_cast<IVec8*>(ius), iu);
        _mm256_store_si256(reinterpret_cast<IVec8*>(ivs), iv);
        for (int i = 0; i < 8; ++i)
            if (wide >> i & 1) {
                ius[i] = floor_int(texel_coordinate(us[i], c.width)) & c.wmask;
                ivs[i] = floor_int(texel_coordinate(vs[i], c.height)) & c.hmask;
            }
        iu = _mm256_load_si256(reinterpret_cast<const IVec8*>(ius));
        iv = _mm256_load_si256(reinterpret_cast<const IVec8*>(ivs));
    }
    const IVec8 row = wrap.shift() ? _mm256_sll_epi32(iv, wrap.pitch_shift()) : _mm256_mullo_epi32(iv, wrap.pitch);
    return _mm256_add_epi32(row, iu);
}

// Z: the state's function, or ZFunc when that is not Always (the usual
// functions have their own builds, the others read the state per group).
template <bool ZTest, bool Fog, CompareFunc ZFunc = CompareFunc::Always>
[[gnu::flatten]] void draw_span_opaque_avx2(const Setup& s, const SpanContext& c, int y, int x0, int x1)
{
    const float fy = float(y) - s.oy;
    const auto row = [&](int p, float scale) { return _mm256_set1_ps((s.v[p] + s.b[p] * fy) * scale); };
    const auto dx = [&](int p, float scale) { return _mm256_set1_ps(s.a[p] * scale); };
    std::uint16_t* colour = c.colour + static_cast<std::ptrdiff_t>(y) * c.colour_pitch;
    std::uint16_t* depth = ZTest ? c.depth + static_cast<std::ptrdiff_t>(y) * c.depth_pitch : nullptr;
    // Colours scaled to 128 per unit (they fit signed 16-bit lanes).
    const Vec8 z0 = row(kZ, 1), zx = dx(kZ, 1), q0 = row(kQ, 1), qx = dx(kQ, 1), uq0 = row(kUQ, 1),
               uqx = dx(kUQ, 1), vq0 = row(kVQ, 1), vqx = dx(kVQ, 1), r0 = row(kR, 128), rx = dx(kR, 128),
               g0 = row(kG, 128), gx = dx(kG, 128), b0 = row(kB, 128), bx = dx(kB, 128),
               f0 = Fog ? row(kFog, 1) : Vec8{}, fx_ = dx(kFog, 1);
    const Vec8 one = _mm256_set1_ps(1.0f);
    const IVec8 lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const CompareFunc z_func = ZFunc != CompareFunc::Always ? ZFunc : c.z_func;
    const bool keying = c.keying, z_write = c.z_write;
    const TexelWrap wrap(c);
    // The texels are read as the aligned 32-bit words holding them.
    const auto start = reinterpret_cast<std::uintptr_t>(c.texels);
    const int* aligned = reinterpret_cast<const int*>(start & ~std::uintptr_t(3));
    const IVec8 odd_start = _mm256_set1_epi32(int(start >> 1 & 1));
    // The group's x positions relative to the planes' origin, as the
    // four-lane span makes them (x0 - ox + 0..3 stepped by 8, and those
    // plus 4). Every one is a multiple of 1/16 well inside float's exact
    // range, so any exact way of making them gives the same values.
    const Vec base = _mm_add_ps(_mm_set1_ps(float(x0) - s.ox), _mm_setr_ps(0, 1, 2, 3));
    Vec8 fx_lo = _mm256_set_m128(base, base);
    for (int x = x0; x <= x1; x += 8, fx_lo = _mm256_add_ps(fx_lo, _mm256_set1_ps(8.0f))) {
        const GroupPlace place = place_group(x, x1, fx_lo, lane);
        const int at_x = place.x, n = place.n;
        IVec8 keep = place.keep;
        const Vec8 fx = _mm256_blend_ps(place.fx, _mm256_add_ps(place.fx, _mm256_set1_ps(4.0f)), 0xF0);
        IVec8 z{};
        IVec stored{};
        if constexpr (ZTest) {
            const Vec8 zc = clamp8(_mm256_add_ps(z0, _mm256_mul_ps(zx, fx)), 0.0f, 1.0f);
            z = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(zc, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
            stored = load_pixels<8>(depth + at_x, n);
            keep = _mm256_and_si256(keep, depth_passes8(z_func, z, _mm256_cvtepu16_epi32(stored)));
            if (_mm256_testz_si256(keep, keep))
                continue;
        }
        Vec8 q = _mm256_add_ps(q0, _mm256_mul_ps(qx, fx));
        q = _mm256_blendv_ps(one, q,
                             _mm256_castsi256_ps(_mm256_andnot_si256(
                                 _mm256_castps_si256(_mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_EQ_OQ)), keep)));
        const Vec8 w = _mm256_div_ps(one, q);
        const IVec8 offsets = texel_offsets8(c, wrap, _mm256_mul_ps(_mm256_add_ps(uq0, _mm256_mul_ps(uqx, fx)), w),
                                             _mm256_mul_ps(_mm256_add_ps(vq0, _mm256_mul_ps(vqx, fx)), w), keep);
        // The texels by one gather of the aligned 32-bit words that hold
        // them (such a word never reaches past the texture's own bytes
        // into another page), each shifted down to its half.
        const IVec8 index = _mm256_add_epi32(offsets, odd_start);
        const IVec8 words = _mm256_i32gather_epi32(aligned, _mm256_srli_epi32(index, 1), 4);
        const IVec8 halves = _mm256_and_si256(
            _mm256_srlv_epi32(words, _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(1)), 4)),
            _mm256_set1_epi32(0xFFFF));
        const IVec texels = _mm_packus_epi32(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
        IVec keep16 = packs8(keep);
        if (keying) {
            keep16 = _mm_andnot_si128(_mm_cmpeq_epi16(texels, c.key), keep16);
            if (_mm_movemask_epi8(keep16) == 0)
                continue;
        }
        // Colour x 128 held to 0..255 x 128, as 8.8 fixed point.
        const auto colour_at = [&](Vec8 c0, Vec8 cx) {
            return _mm_slli_epi16(packs8(_mm256_cvttps_epi32(clamp8(_mm256_add_ps(c0, _mm256_mul_ps(cx, fx)), 0.0f,
                                                                     32640.0f))),
                                  1);
        };
        const auto modulate = [&](int ch, IVec c8) {
            return _mm_mulhi_epu16(_mm_mullo_epi16(c.texel.channel16(ch, texels), _mm_set1_epi16(257)), c8);
        };
        IVec r = modulate(0, colour_at(r0, rx)), g = modulate(1, colour_at(g0, gx)), b = modulate(2, colour_at(b0, bx));
        if constexpr (Fog) {
            const Vec8 kf = clamp8(_mm256_add_ps(f0, _mm256_mul_ps(fx_, fx)), 0.0f, 255.0f);
            const IVec k =
                narrow16(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(kf, _mm256_set1_ps(257.0f)), _mm256_set1_ps(0.5f))));
            const IVec rest = _mm_xor_si128(k, _mm_set1_epi16(-1));
            r = _mm_add_epi16(_mm_mulhi_epu16(r, k), _mm_mulhi_epu16(c.fog8[0], rest));
            g = _mm_add_epi16(_mm_mulhi_epu16(g, k), _mm_mulhi_epu16(c.fog8[1], rest));
            b = _mm_add_epi16(_mm_mulhi_epu16(b, k), _mm_mulhi_epu16(c.fog8[2], rest));
        }
        const IVec pixels = c.packer.pack16(r, g, b);
        const IVec old = load_pixels<8>(colour + at_x, n);
        store_pixels<8>(colour + at_x, n, keep16, pixels, old);
        if constexpr (ZTest) {
            if (z_write)
                store_pixels<8>(depth + at_x, n, keep16, narrow16(z), stored);
        }
    }
}

// The texels at `offsets` (into the texture) by one gather of the aligned
// 32-bit words that hold them (such a word never reaches past the
// texture's own bytes into another page), each shifted down to its half.
struct TexelGather {
    const int* aligned;
    IVec8 odd_start;
    explicit TexelGather(const SpanContext& c)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(c.texels);
        aligned = reinterpret_cast<const int*>(start & ~std::uintptr_t(3));
        odd_start = _mm256_set1_epi32(int(start >> 1 & 1));
    }
    [[gnu::always_inline]] IVec8 operator()(IVec8 offsets) const
    {
        const IVec8 index = _mm256_add_epi32(offsets, odd_start);
        const IVec8 words = _mm256_i32gather_epi32(aligned, _mm256_srli_epi32(index, 1), 4);
        return _mm256_and_si256(
            _mm256_srlv_epi32(words, _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(1)), 4)),
            _mm256_set1_epi32(0xFFFF));
    }
};

// The texture's decoder in both halves of 256-bit registers (made once
// per command, make_wide_constants, read from the context as TexelWrap's):
// sixteen 16-bit texels decoded at once, with the operations of
// PixelDecoder::channel16 in the form found for each field (four
// operations: the field masked in place, a multiply, a bias, a shift).
struct TexelDecoder8 {
    const WideConstants& wide;
    const PixelDecoder& texel;
    explicit TexelDecoder8(const SpanContext& c) : wide(c.wide), texel(c.texel) {}
    [[gnu::always_inline]] IVec8 channel16(int ch, IVec8 texels) const
    {
        IVec8 v = _mm256_and_si256(texels, wide.field[ch]);
        if (texel.form[ch] == FieldForm::High)
            v = _mm256_mulhi_epu16(v, wide.factor[ch]);
        else if (texel.form[ch] == FieldForm::Low)
            v = _mm256_mullo_epi16(v, wide.factor[ch]);
        else {
            v = _mm256_mullo_epi16(_mm256_srl_epi16(v, texel.shift[ch]), _mm256_set1_epi16(255));
            v = _mm256_add_epi16(v, wide.half[ch]);
            return _mm256_srl_epi16(_mm256_mulhi_epu16(v, wide.magic[ch]), texel.magic_shift[ch]);
        }
        return _mm256_srl_epi16(_mm256_add_epi16(v, wide.bias[ch]), texel.down[ch]);
    }
};

// A texel and the next one of its row by one gather of the 32 bits
// starting at the texel (the texel in the low half, its neighbour in the
// high half): the filter's four texels in two gathers. Where the texel is
// the last of its row (`last`) the neighbour is the row's first, by the
// wrap: those lanes are left out of the gather (which so never reads past
// the row, nor past the texture) and fetched a texel at a time.
struct TexelPairs {
    const int* base;  // the texels, addressed in bytes (two a texel)
    TexelGather single;
    explicit TexelPairs(const SpanContext& c) : base(reinterpret_cast<const int*>(c.texels)), single(c) {}
    [[gnu::always_inline]] IVec8 operator()(IVec8 row, IVec8 column, IVec8 last) const
    {
        const IVec8 offsets = _mm256_add_epi32(row, column);
        IVec8 pairs = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, offsets,
                                                  _mm256_xor_si256(last, _mm256_set1_epi32(-1)), 2);
        if (!_mm256_testz_si256(last, last)) [[unlikely]] {
            const IVec8 wrapped = _mm256_or_si256(single(offsets), _mm256_slli_epi32(single(row), 16));
            pairs = _mm256_blendv_epi8(pairs, wrapped, last);
        }
        return pairs;
    }
};

// The four texels around the texel coordinates (uw x width - 0.5, vw x
// height - 0.5) of eight pixels, as pairs (TexelPairs): p0 holds (u0, v0)
// and (u0 + 1, v0), p1 (u0, v0 + 1) and (u0 + 1, v0 + 1); tu and tv the
// fractions past (u0, v0). The coordinates are scaled, wrapped and
// floored with the operations of filter_bilinear of the four-lane spans,
// lane for lane. With the colour key, the lanes whose nearest texel
// (floor(u), floor(v)) is keyed are taken out of `keep`: that texel is one
// of the four, as floor(u - 0.5) and floor(u) are never more than one
// apart for coordinates inside float's exact range.
struct Footprint8 {
    IVec8 p0, p1;
    Vec8 tu, tv;
};

// Where the four texels of footprint8 lie: the rows' offsets row0 (v0)
// and row1 (v0 + 1), the column u0, the fractions tu, tv; with the colour
// key, which of the four is the nearest texel (first_column: floor(u) is
// u0, first_row: floor(v) is v0).
struct FootprintAt8 {
    IVec8 row0, row1, u0;
    Vec8 tu, tv;
    IVec8 first_column, first_row;
};

[[gnu::always_inline]] inline FootprintAt8 footprint_at8(const SpanContext& c, const TexelWrap& wrap, Vec8 uw,
                                                        Vec8 vw, IVec8 keep)
{
    Vec8 u = _mm256_mul_ps(uw, wrap.width), v = _mm256_mul_ps(vw, wrap.height);
    const Vec8 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), limit = _mm256_set1_ps(16777216.0f);
    const Vec8 inside = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(u, abs_mask), limit, _CMP_LT_OQ),
                                      _mm256_cmp_ps(_mm256_and_ps(v, abs_mask), limit, _CMP_LT_OQ));
    const int wide = _mm256_movemask_ps(_mm256_andnot_ps(inside, _mm256_castsi256_ps(keep)));
    if (wide != 0) [[unlikely]] {
        alignas(32) float us[8], vs[8], uws[8], vws[8];
        _mm256_store_ps(us, u);
        _mm256_store_ps(vs, v);
        _mm256_store_ps(uws, uw);
        _mm256_store_ps(vws, vw);
        for (int i = 0; i < 8; ++i)
            if (wide >> i & 1) {
                us[i] = texel_coordinate(uws[i], c.width);
                vs[i] = texel_coordinate(vws[i], c.height);
            }
        u = _mm256_load_ps(us);
        v = _mm256_load_ps(vs);
    }
    const auto row_offset = [&](IVec8 rows) {
        return wrap.shift() ? _mm256_sll_epi32(rows, wrap.pitch_shift()) : _mm256_mullo_epi32(rows, wrap.pitch);
    };
    const Vec8 half = _mm256_set1_ps(0.5f);
    const Vec8 fu = _mm256_sub_ps(u, half), fv = _mm256_sub_ps(v, half);
    const IVec8 iu = floor_lanes8(fu), iv = floor_lanes8(fv);
    FootprintAt8 f;
    f.tu = _mm256_sub_ps(fu, _mm256_cvtepi32_ps(iu));
    f.tv = _mm256_sub_ps(fv, _mm256_cvtepi32_ps(iv));
    f.u0 = _mm256_and_si256(iu, wrap.wmask);
    const IVec8 v0 = _mm256_and_si256(iv, wrap.hmask);
    f.row0 = row_offset(v0);
    f.row1 = row_offset(_mm256_and_si256(_mm256_add_epi32(iv, _mm256_set1_epi32(1)), wrap.hmask));
    if (c.keying) {
        f.first_column = _mm256_cmpeq_epi32(_mm256_and_si256(floor_lanes8(u), wrap.wmask), f.u0);
        f.first_row = _mm256_cmpeq_epi32(_mm256_and_si256(floor_lanes8(v), wrap.hmask), v0);
    }
    return f;
}

// The lanes whose nearest texel, among the pairs p0, p1 of footprint_at8's
// place f, is the colour key.
[[gnu::always_inline]] inline IVec8 nearest_keyed8(const FootprintAt8& f, IVec8 key, IVec8 p0, IVec8 p1)
{
    const IVec8 low = _mm256_set1_epi32(0xFFFF);
    const IVec8 k0 = _mm256_cmpeq_epi32(_mm256_and_si256(p0, low), key),
                k1 = _mm256_cmpeq_epi32(_mm256_srli_epi32(p0, 16), key),
                k2 = _mm256_cmpeq_epi32(_mm256_and_si256(p1, low), key),
                k3 = _mm256_cmpeq_epi32(_mm256_srli_epi32(p1, 16), key);
    return _mm256_blendv_epi8(_mm256_blendv_epi8(k3, k2, f.first_column), _mm256_blendv_epi8(k1, k0, f.first_column),
                              f.first_row);
}

[[gnu::always_inline]] inline Footprint8 footprint8(const SpanContext& c, const TexelWrap& wrap,
                                                    const TexelPairs& pairs, IVec8 key, Vec8 uw, Vec8 vw, IVec8& keep)
{
    const FootprintAt8 at = footprint_at8(c, wrap, uw, vw, keep);
    Footprint8 f;
    f.tu = at.tu;
    f.tv = at.tv;
    const IVec8 last = _mm256_cmpeq_epi32(at.u0, wrap.wmask);
    f.p0 = pairs(at.row0, at.u0, last);
    f.p1 = pairs(at.row1, at.u0, last);
    if (c.keying)
        keep = _mm256_andnot_si256(nearest_keyed8(at, key, f.p0, f.p1), keep);
    return f;
}

// The bilinear filter of eight pixels in float: filter_bilinear of the
// four-lane spans lane for lane (the same operations in the same order),
// the four texels of each pixel fetched as two pairs (footprint8) and
// decoded sixteen at a time. The alpha channel only when `Alpha` (a
// texture without alpha filters 255 from every texel, as there).
template <bool Alpha>
[[gnu::always_inline]] inline void filter_bilinear8(const SpanContext& c, const TexelWrap& wrap,
                                                    const TexelPairs& pairs, const TexelDecoder8& decoder,
                                                    IVec8 key, Vec8 uw, Vec8 vw, IVec8& keep, Vec8& tr, Vec8& tg,
                                                    Vec8& tb, Vec8& ta)
{
    const Footprint8 f = footprint8(c, wrap, pairs, key, uw, vw, keep);
    if (c.keying && _mm256_testz_si256(keep, keep))
        return;
    const IVec8 p0 = f.p0, p1 = f.p1;
    const Vec8 tu = f.tu, tv = f.tv;
    const Vec8 one = _mm256_set1_ps(1.0f);
    const Vec8 wu0 = _mm256_sub_ps(one, tu), wv0 = _mm256_sub_ps(one, tv);
    // The weights in the order of the texels: (u0, v0), (u0 + 1, v0),
    // (u0, v0 + 1), (u0 + 1, v0 + 1). Written out one by one (arrays of
    // registers were kept in memory).
    Vec8 w0 = _mm256_mul_ps(wu0, wv0), w1 = _mm256_mul_ps(tu, wv0), w2 = _mm256_mul_ps(wu0, tv),
         w3 = _mm256_mul_ps(tu, tv);
    const IVec8 low = _mm256_set1_epi32(0xFFFF);
    if (c.keying) {
        w0 = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(p0, low), key)), w0);
        w1 = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_srli_epi32(p0, 16), key)), w1);
        w2 = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(p1, low), key)), w2);
        w3 = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_srli_epi32(p1, 16), key)), w3);
    }
    const Vec8 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_setzero_ps(), w0), w1), w2), w3);
    const Vec8 divisor = _mm256_blendv_ps(one, sum, _mm256_castsi256_ps(keep));
    // Dividing by 1 changes nothing: the divisions are left out when every
    // lane's weights sum to exactly 1.
    const bool divide = _mm256_movemask_ps(_mm256_cmp_ps(divisor, one, _CMP_NEQ_UQ)) != 0;
    const auto weighed = [&](Vec8 k0, Vec8 k1, Vec8 k2, Vec8 k3) {
        const Vec8 s = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_setzero_ps(), _mm256_mul_ps(k0, w0)), _mm256_mul_ps(k1, w1)),
                          _mm256_mul_ps(k2, w2)),
            _mm256_mul_ps(k3, w3));
        return divide ? _mm256_div_ps(s, divisor) : s;
    };
    const auto filtered = [&](int ch) {
        if (ch == 3 && !c.texel.alpha) {
            const Vec8 k = _mm256_set1_ps(255.0f);
            return weighed(k, k, k, k);
        }
        const IVec8 d0 = decoder.channel16(ch, p0), d1 = decoder.channel16(ch, p1);
        return weighed(_mm256_cvtepi32_ps(_mm256_and_si256(d0, low)), _mm256_cvtepi32_ps(_mm256_srli_epi32(d0, 16)),
                       _mm256_cvtepi32_ps(_mm256_and_si256(d1, low)), _mm256_cvtepi32_ps(_mm256_srli_epi32(d1, 16)));
    };
    tr = filtered(0);
    tg = filtered(1);
    tb = filtered(2);
    ta = Alpha ? filtered(3) : _mm256_set1_ps(255.0f);
}


// The bilinear filter of eight pixels in fixed point: the fractions tu,
// tv rounded to a = round(tu x 128), b = round(tv x 128), the four texels
// weighed (128 - a)(128 - b), a (128 - b), (128 - a) b and a b (summing to
// 128 x 128), each channel's two texels of a pair multiplied by their
// weights and added in one pmaddwd. A keyed texel weighs 0 and the sum is
// then divided by what the weights left sum to (in float; exact when
// nothing is keyed, so a group is divided only when a weight of a drawn
// lane was taken out). The channels come out in 8.8 fixed point (0..255
// x 256, rounded down), eight 16-bit lanes each. The nearest texel always
// weighs at least 64 x 64: it lies on the side of the fraction's half, so
// a pixel drawn never divides by 0. fixed_weights8 weighs the texels,
// fixed_fetch8 fetches them, fixed_sums8 filters one channel.
struct FixedTexels {
    IVec8 p0, p1, w0, w1;  // the texel pairs and their weights
    Vec8 divisor;          // the weights' sums, where `divide`
    bool divide;
};

// The weights of the pairs (w0, w1 of FixedTexels) from the fractions.
[[gnu::always_inline]] inline void fixed_weights8(Vec8 tu, Vec8 tv, IVec8& w0, IVec8& w1)
{
    const Vec8 steps = _mm256_set1_ps(float(kFilterSteps)), half = _mm256_set1_ps(0.5f);
    const IVec8 a = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(tu, steps), half));
    const IVec8 b = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(tv, steps), half));
    // (128 - a, a) and (b, b) as the two 16-bit halves of each lane.
    const IVec8 across = _mm256_add_epi32(_mm256_set1_epi32(kFilterSteps), _mm256_sub_epi32(_mm256_slli_epi32(a, 16), a));
    const IVec8 down = _mm256_or_si256(b, _mm256_slli_epi32(b, 16));
    w0 = _mm256_mullo_epi16(across, _mm256_sub_epi16(_mm256_set1_epi16(kFilterSteps), down));
    w1 = _mm256_mullo_epi16(across, down);
}

// The texels of t (whose weights fixed_weights8 made) fetched at f, and
// with the colour key, the keyed texels' weights taken out, the lanes
// whose nearest texel is keyed taken out of `keep`, and the divisor.
[[gnu::always_inline]] inline void fixed_fetch8(const SpanContext& c, const TexelWrap& wrap, const TexelPairs& pairs,
                                                IVec8 key, IVec8 key16, const FootprintAt8& f, FixedTexels& t,
                                                IVec8& keep)
{
    const IVec8 last = _mm256_cmpeq_epi32(f.u0, wrap.wmask);
    t.p0 = pairs(f.row0, f.u0, last);
    t.p1 = pairs(f.row1, f.u0, last);
    t.divide = false;
    if (c.keying) {
        keep = _mm256_andnot_si256(nearest_keyed8(f, key, t.p0, t.p1), keep);
        t.w0 = _mm256_andnot_si256(_mm256_cmpeq_epi16(t.p0, key16), t.w0);
        t.w1 = _mm256_andnot_si256(_mm256_cmpeq_epi16(t.p1, key16), t.w1);
        const IVec8 ones = _mm256_set1_epi16(1);
        const IVec8 sum = _mm256_blendv_epi8(
            _mm256_set1_epi32(kFilterOne),
            _mm256_add_epi32(_mm256_madd_epi16(t.w0, ones), _mm256_madd_epi16(t.w1, ones)), keep);
        t.divide = _mm256_movemask_epi8(_mm256_cmpeq_epi32(sum, _mm256_set1_epi32(kFilterOne))) != -1;
        t.divisor = _mm256_cvtepi32_ps(sum);
    }
}

// One channel of eight pixels in 8.8 fixed point, in 32-bit lanes.
[[gnu::always_inline]] inline IVec8 fixed_sums8(const TexelDecoder8& decoder, const FixedTexels& t, int ch)
{
    const IVec8 s = _mm256_add_epi32(_mm256_madd_epi16(decoder.channel16(ch, t.p0), t.w0),
                                     _mm256_madd_epi16(decoder.channel16(ch, t.p1), t.w1));
    return t.divide
               ? _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_div_ps(_mm256_cvtepi32_ps(s), t.divisor), _mm256_set1_ps(256.0f)))
               : _mm256_srli_epi32(s, kFilterShift);
}

// The same in eight 16-bit lanes.
[[gnu::always_inline]] inline IVec fixed_channel8(const TexelDecoder8& decoder, const FixedTexels& t, int ch)
{
    const IVec8 v = fixed_sums8(decoder, t, ch);
    return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// Two groups' 32-bit lanes a (a0..a7) and b to sixteen 16-bit lanes,
// unsigned or signed saturation, in the order the 256-bit packs leave
// them: a0..a3, b0..b3, a4..a7, b4..b7. Every 16-bit stage of the pair's
// colour keeps that order (each lane's operations are those of its
// group's lane); the pixels are put back in order once, by unpair.
[[gnu::always_inline]] inline IVec8 pair_packus(IVec8 a, IVec8 b)
{
    return _mm256_packus_epi32(a, b);
}

[[gnu::always_inline]] inline IVec8 pair_packs(IVec8 a, IVec8 b)
{
    return _mm256_packs_epi32(a, b);
}

// Sixteen 16-bit lanes in the pairs' order to the first group's eight
// (the low half) and the second's (the high half).
[[gnu::always_inline]] inline IVec8 unpair(IVec8 v)
{
    return _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0));
}

// modulate16, fog16 and PixelPacker::pack16 of the four-lane spans on
// sixteen 16-bit lanes: the same operations lane for lane, so a pair's
// colour is each group's as the one-group code makes it.
using raster::fog16;
using raster::modulate16;
[[gnu::always_inline]] inline IVec8 modulate16(IVec8 t, IVec8 c8)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), c8);
}

[[gnu::always_inline]] inline void fog16(const IVec8 (&fog8)[3], IVec8 k, IVec8& r, IVec8& g, IVec8& b)
{
    const IVec8 rest = _mm256_xor_si256(k, _mm256_set1_epi16(-1));
    r = _mm256_add_epi16(_mm256_mulhi_epu16(r, k), _mm256_mulhi_epu16(fog8[0], rest));
    g = _mm256_add_epi16(_mm256_mulhi_epu16(g, k), _mm256_mulhi_epu16(fog8[1], rest));
    b = _mm256_add_epi16(_mm256_mulhi_epu16(b, k), _mm256_mulhi_epu16(fog8[2], rest));
}

[[gnu::always_inline]] inline IVec8 pack16(const IVec8 (&scale16)[3], const IVec (&shift)[3], IVec8 r, IVec8 g,
                                           IVec8 b)
{
    const IVec8 half = _mm256_set1_epi16(128);
    const auto q = [&](IVec8 v, int ch) {
        return _mm256_sll_epi16(_mm256_srli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(v, scale16[ch]), half), 8),
                                shift[ch]);
    };
    return _mm256_or_si256(_mm256_or_si256(q(r, 0), q(g, 1)), q(b, 2));
}

// The opaque bilinear span (modulated, modulate-alpha or decal, no alpha
// blending, no stipple, no highlight) eight pixels at a time: Z, the
// perspective division and the texel coordinates in float as in the other
// spans, the filter in fixed point (fixed_weights8, fixed_fetch8, fixed_sums8), then
// the colour as the opaque nearest span makes it: the modulation by the
// vertex colour, the fog and the rounding to the pixel in 16-bit fixed
// point with 8 fraction bits.
// draw_span_filtered of device3d_raster_spans.cpp does the same
// operations four lanes at a time, so the pixels are the same.
template <bool ZTest, bool Fog, CompareFunc ZFunc = CompareFunc::Always>
[[gnu::flatten]] void draw_span_filtered_avx2(const Setup& s, const SpanContext& c, int y, int x0, int x1)
{
    const float fy = float(y) - s.oy;
    const auto row = [&](int p, float scale) { return _mm256_set1_ps((s.v[p] + s.b[p] * fy) * scale); };
    const auto dx = [&](int p, float scale) { return _mm256_set1_ps(s.a[p] * scale); };
    std::uint16_t* colour = c.colour + static_cast<std::ptrdiff_t>(y) * c.colour_pitch;
    std::uint16_t* depth = ZTest ? c.depth + static_cast<std::ptrdiff_t>(y) * c.depth_pitch : nullptr;
    const bool decal = c.texture_blend == TextureBlend::Decal;
    const Vec8 z0 = row(kZ, 1), zx = dx(kZ, 1), q0 = row(kQ, 1), qx = dx(kQ, 1), uq0 = row(kUQ, 1),
               uqx = dx(kUQ, 1), vq0 = row(kVQ, 1), vqx = dx(kVQ, 1);
    const Vec8 one = _mm256_set1_ps(1.0f);
    const IVec8 lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const CompareFunc z_func = ZFunc != CompareFunc::Always ? ZFunc : c.z_func;
    const bool z_write = c.z_write;
    const TexelWrap wrap(c);
    const TexelPairs pairs(c);
    const TexelDecoder8 decoder(c);
    const IVec8 key = c.wide.key, key16 = c.wide.key16;
    const IVec8(&fog8)[3] = c.wide.fog8;
    const IVec8(&scale16)[3] = c.wide.scale16;
    const IVec(&pack_shift)[3] = c.packer.shift;
    // The groups are drawn in batches, in three passes: first each
    // group's Z test, perspective division, coordinates and weights, then
    // each one's texel gathers, then each one's filter, colour and stores.
    // The long chain from the division to a group's texel addresses then
    // runs beside the others' instead of waiting on the filter of the one
    // before, and the gathers, whose addresses are all known by then, run
    // one after another. The pixels are the same: the first two passes
    // write nothing, and a short last group, whose lanes before the span's
    // end overlap the group before, reads the Z it writes back there after
    // that group is stored.
    constexpr int kBatch = 8;
    struct Pending {
        FootprintAt8 at;
        FixedTexels t;
        Vec8 fx;
        IVec keep16, z16;  // the lanes drawn and their Z, in 16 bits
        int x, n;
    };
    Pending pending[kBatch];
    int order[kBatch];  // the groups left to draw after the colour key
    const bool keying = c.keying;
    Vec8 fx_at = _mm256_add_ps(_mm256_set1_ps(float(x0) - s.ox), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    for (int group = x0; group <= x1;) {
        int count = 0;
        for (; group <= x1 && count < kBatch; group += 8, fx_at = _mm256_add_ps(fx_at, _mm256_set1_ps(8.0f))) {
            const GroupPlace place = place_group(group, x1, fx_at, lane);
            const int x = place.x, n = place.n;
            const Vec8 fx = place.fx;
            IVec8 keep = place.keep;
            IVec8 z{};
            if constexpr (ZTest) {
                const Vec8 zc = clamp8(_mm256_add_ps(z0, _mm256_mul_ps(zx, fx)), 0.0f, 1.0f);
                z = _mm256_cvttps_epi32(
                    _mm256_add_ps(_mm256_mul_ps(zc, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
                const IVec stored = load_pixels<8>(depth + x, n);
                keep = _mm256_and_si256(keep, depth_passes8(z_func, z, _mm256_cvtepu16_epi32(stored)));
                if (_mm256_testz_si256(keep, keep))
                    continue;
            }
            Vec8 q = _mm256_add_ps(q0, _mm256_mul_ps(qx, fx));
            q = _mm256_blendv_ps(one, q,
                                 _mm256_castsi256_ps(_mm256_andnot_si256(
                                     _mm256_castps_si256(_mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_EQ_OQ)), keep)));
            const Vec8 w = _mm256_div_ps(one, q);
            const Vec8 uw = _mm256_mul_ps(_mm256_add_ps(uq0, _mm256_mul_ps(uqx, fx)), w);
            const Vec8 vw = _mm256_mul_ps(_mm256_add_ps(vq0, _mm256_mul_ps(vqx, fx)), w);
            Pending& p = pending[count];
            const FootprintAt8 at = footprint_at8(c, wrap, uw, vw, keep);
            p.at.row0 = at.row0;
            p.at.row1 = at.row1;
            p.at.u0 = at.u0;
            if (keying) {
                p.at.first_column = at.first_column;
                p.at.first_row = at.first_row;
            }
            fixed_weights8(at.tu, at.tv, p.t.w0, p.t.w1);
            p.keep16 = packs8(keep);
            if constexpr (ZTest)
                p.z16 = narrow16(z);
            p.fx = fx;
            p.x = x;
            p.n = n;
            ++count;
        }
        int drawn = 0;
        for (int i = 0; i < count; ++i) {
            Pending& p = pending[i];
            IVec8 keep = keying ? _mm256_cvtepi16_epi32(p.keep16) : IVec8{};
            fixed_fetch8(c, wrap, pairs, key, key16, p.at, p.t, keep);
            if (keying) {
                if (_mm256_testz_si256(keep, keep))
                    continue;
                p.keep16 = packs8(keep);
            }
            order[drawn++] = i;
        }
        count = drawn;
        if (count == 0)
            continue;
        // The colour planes, only for a batch with groups to draw (half of
        // the race's rows are one group, and a third of those fail the Z
        // test whole). Colours scaled to 128 per unit (they fit signed
        // 16-bit lanes).
        const Vec8 r0 = decal ? Vec8{} : row(kR, 128), rx = dx(kR, 128), g0 = decal ? Vec8{} : row(kG, 128),
                   gx = dx(kG, 128), b0 = decal ? Vec8{} : row(kB, 128), bx = dx(kB, 128),
                   f0 = Fog ? row(kFog, 1) : Vec8{}, fx_ = dx(kFog, 1);
        // The colour of two groups at once, sixteen 16-bit lanes: the
        // same operations lane for lane as the one-group code below, which
        // takes an odd group left over.
        int i = 0;
        for (; i + 1 < count; i += 2) {
            const Pending& pa = pending[order[i]];
            const Pending& pb = pending[order[i + 1]];
            const Vec8 fxa = pa.fx, fxb = pb.fx;
            IVec8 r = pair_packus(fixed_sums8(decoder, pa.t, 0), fixed_sums8(decoder, pb.t, 0)),
                  g = pair_packus(fixed_sums8(decoder, pa.t, 1), fixed_sums8(decoder, pb.t, 1)),
                  b = pair_packus(fixed_sums8(decoder, pa.t, 2), fixed_sums8(decoder, pb.t, 2));
            if (!decal) {
                const auto colour_at = [&](Vec8 c0, Vec8 cx) {
                    const auto lanes = [&](Vec8 fx) {
                        return _mm256_cvttps_epi32(clamp8(_mm256_add_ps(c0, _mm256_mul_ps(cx, fx)), 0.0f, 32640.0f));
                    };
                    return _mm256_slli_epi16(pair_packs(lanes(fxa), lanes(fxb)), 1);
                };
                r = modulate16(r, colour_at(r0, rx));
                g = modulate16(g, colour_at(g0, gx));
                b = modulate16(b, colour_at(b0, bx));
            }
            if constexpr (Fog) {
                const auto factor = [&](Vec8 fx) {
                    const Vec8 kf = clamp8(_mm256_add_ps(f0, _mm256_mul_ps(fx_, fx)), 0.0f, 255.0f);
                    return _mm256_sub_epi32(
                        _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(kf, _mm256_set1_ps(257.0f)), _mm256_set1_ps(0.5f))),
                        _mm256_set1_epi32(0x8000));
                };
                fog16(fog8,
                      _mm256_xor_si256(pair_packs(factor(fxa), factor(fxb)),
                                       _mm256_set1_epi16(static_cast<short>(0x8000))),
                      r, g, b);
            }
            const IVec8 pixels = unpair(pack16(scale16, pack_shift, r, g, b));
            // The first group stored whole (colour and Z) before the
            // second loads what it keeps: a short last group's lanes
            // overlap the group before.
            const auto store = [&](const Pending& p, IVec group_pixels) {
                const int x = p.x, n = p.n;
                const IVec keep16 = p.keep16;
                store_pixels<8>(colour + x, n, keep16, group_pixels, load_pixels<8>(colour + x, n));
                if constexpr (ZTest) {
                    if (z_write)
                        store_pixels<8>(depth + x, n, keep16, p.z16, load_pixels<8>(depth + x, n));
                }
            };
            store(pa, _mm256_castsi256_si128(pixels));
            store(pb, _mm256_extracti128_si256(pixels, 1));
        }
        for (; i < count; ++i) {
            const Pending& p = pending[order[i]];
            const Vec8 fx = p.fx;
            const int x = p.x, n = p.n;
            IVec r = fixed_channel8(decoder, p.t, 0), g = fixed_channel8(decoder, p.t, 1),
                 b = fixed_channel8(decoder, p.t, 2);
            if (!decal) {
                // Colour x 128 held to 0..255 x 128, as 8.8 fixed point.
                const auto colour_at = [&](Vec8 c0, Vec8 cx) {
                    return _mm_slli_epi16(
                        packs8(_mm256_cvttps_epi32(clamp8(_mm256_add_ps(c0, _mm256_mul_ps(cx, fx)), 0.0f, 32640.0f))), 1);
                };
                r = modulate16(r, colour_at(r0, rx));
                g = modulate16(g, colour_at(g0, gx));
                b = modulate16(b, colour_at(b0, bx));
            }
            if constexpr (Fog) {
                const Vec8 kf = clamp8(_mm256_add_ps(f0, _mm256_mul_ps(fx_, fx)), 0.0f, 255.0f);
                const IVec k = narrow16(
                    _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(kf, _mm256_set1_ps(257.0f)), _mm256_set1_ps(0.5f))));
                fog16(c.fog8, k, r, g, b);
            }
            const IVec pixels = c.packer.pack16(r, g, b);
            const IVec old = load_pixels<8>(colour + x, n);
            const IVec keep16 = p.keep16;
            store_pixels<8>(colour + x, n, keep16, pixels, old);
            if constexpr (ZTest) {
                if (z_write)
                    store_pixels<8>(depth + x, n, keep16, p.z16, load_pixels<8>(depth + x, n));
            }
        }
    }
}

[[gnu::always_inline]] inline Vec8 blend_factor8(BlendFactor f, Vec8 alpha)
{
    switch (f) {
    case BlendFactor::Zero: return _mm256_setzero_ps();
    case BlendFactor::One: return _mm256_set1_ps(1.0f);
    case BlendFactor::SourceAlpha: return _mm256_mul_ps(alpha, _mm256_set1_ps(kInv255));
    case BlendFactor::InverseSourceAlpha:
        return _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(alpha, _mm256_set1_ps(kInv255)));
    }
    return _mm256_set1_ps(1.0f);
}

// The span with bilinear texels and no highlight in eight float lanes: the
// general span's arithmetic for those states (draw_span<2, ZTest, Fog,
// Blend> of device3d_raster_spans.cpp) lane for lane. Built with `Blend`
// (the opaque bilinear states have draw_span_filtered_avx2 below): any
// texture blend, the alpha blending by any factors and the stipple, alpha
// computed as there (the vertex's, the texel's filtered alpha where the
// texture blend reads it, or their product), held to 0..255 before both.
template <bool ZTest, bool Fog, bool Blend, CompareFunc ZFunc = CompareFunc::Always>
[[gnu::flatten]] void draw_span_bilinear_avx2(const Setup& s, const SpanContext& c, int y, int x0, int x1)
{
    const float fy = float(y) - s.oy;
    const auto row = [&](int p) { return _mm256_set1_ps(s.v[p] + s.b[p] * fy); };
    const auto dx = [&](int p) { return _mm256_set1_ps(s.a[p]); };
    std::uint16_t* colour = c.colour + static_cast<std::ptrdiff_t>(y) * c.colour_pitch;
    std::uint16_t* depth = ZTest ? c.depth + static_cast<std::ptrdiff_t>(y) * c.depth_pitch : nullptr;
    const Vec8 z0 = row(kZ), zx = dx(kZ), q0 = row(kQ), qx = dx(kQ), uq0 = row(kUQ), uqx = dx(kUQ), vq0 = row(kVQ),
               vqx = dx(kVQ), r0 = row(kR), rx = dx(kR), g0 = row(kG), gx = dx(kG), b0 = row(kB), bx = dx(kB),
               a0 = Blend ? row(kA) : Vec8{}, ax = dx(kA), f0 = Fog ? row(kFog) : Vec8{}, fx_ = dx(kFog);
    const Vec8 one = _mm256_set1_ps(1.0f), inv255 = _mm256_set1_ps(kInv255);
    const IVec8 lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const CompareFunc z_func = ZFunc != CompareFunc::Always ? ZFunc : c.z_func;
    const bool z_write = c.z_write;
    const TextureBlend texture_blend = c.texture_blend;
    const bool texture_alpha = c.texture_alpha, stipple = Blend && c.stipple, blending = Blend && c.blending;
    const BlendFactor source_blend = c.source_blend, dest_blend = c.dest_blend;
    // The texel's alpha is filtered only where it is used, as in the
    // four-lane span.
    const bool alpha = Blend && (texture_blend != TextureBlend::Modulate || texture_alpha);
    const TexelWrap wrap(c);
    const TexelPairs pairs(c);
    const TexelDecoder8 decoder(c);
    const IVec8 key = c.wide.key;
    const Vec8 fog_r = c.wide.fog[0], fog_g = c.wide.fog[1], fog_b = c.wide.fog[2];
    Vec8 scale[3];
    IVec shift[3];
    for (int ch = 0; ch < 3; ++ch) {
        scale[ch] = c.wide.scale[ch];
        shift[ch] = c.packer.shift[ch];
    }
    // The stipple's thresholds at every group's x positions (groups start
    // eight apart, and the thresholds repeat every four).
    const auto thresholds_from = [&](int x) {
        const Vec t = _mm_loadu_ps(kStipple[y & 3] + (x & 3));
        return _mm256_set_m128(t, t);
    };
    Vec8 thresholds{};
    if (stipple)
        thresholds = thresholds_from(x0);
    // The x positions relative to the planes' origin: multiples of 1/16
    // well inside float's exact range, so any exact way of making them
    // gives the values the four-lane span has.
    Vec8 fx_at = _mm256_add_ps(_mm256_set1_ps(float(x0) - s.ox), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    for (int group = x0; group <= x1; group += 8, fx_at = _mm256_add_ps(fx_at, _mm256_set1_ps(8.0f))) {
        const GroupPlace place = place_group(group, x1, fx_at, lane);
        const int x = place.x, n = place.n;
        const Vec8 fx = place.fx;
        IVec8 keep = place.keep;
        if (stipple && x != group)
            thresholds = thresholds_from(x);
        IVec8 z{};
        IVec stored{};
        if constexpr (ZTest) {
            const Vec8 zc = clamp8(_mm256_add_ps(z0, _mm256_mul_ps(zx, fx)), 0.0f, 1.0f);
            z = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(zc, _mm256_set1_ps(65535.0f)), _mm256_set1_ps(0.5f)));
            stored = load_pixels<8>(depth + x, n);
            keep = _mm256_and_si256(keep, depth_passes8(z_func, z, _mm256_cvtepu16_epi32(stored)));
            if (_mm256_testz_si256(keep, keep))
                continue;
        }
        Vec8 r = _mm256_add_ps(r0, _mm256_mul_ps(rx, fx)), g = _mm256_add_ps(g0, _mm256_mul_ps(gx, fx)),
             b = _mm256_add_ps(b0, _mm256_mul_ps(bx, fx));
        Vec8 a = Blend ? _mm256_add_ps(a0, _mm256_mul_ps(ax, fx)) : _mm256_setzero_ps();
        Vec8 q = _mm256_add_ps(q0, _mm256_mul_ps(qx, fx));
        q = _mm256_blendv_ps(one, q,
                             _mm256_castsi256_ps(_mm256_andnot_si256(
                                 _mm256_castps_si256(_mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_EQ_OQ)), keep)));
        const Vec8 w = _mm256_div_ps(one, q);
        const Vec8 uw = _mm256_mul_ps(_mm256_add_ps(uq0, _mm256_mul_ps(uqx, fx)), w);
        const Vec8 vw = _mm256_mul_ps(_mm256_add_ps(vq0, _mm256_mul_ps(vqx, fx)), w);
        Vec8 tr, tg, tb, ta;
        if (alpha)
            filter_bilinear8<true>(c, wrap, pairs, decoder, key, uw, vw, keep, tr, tg, tb, ta);
        else
            filter_bilinear8<false>(c, wrap, pairs, decoder, key, uw, vw, keep, tr, tg, tb, ta);
        if (_mm256_testz_si256(keep, keep))
            continue;
        switch (texture_blend) {
        case TextureBlend::Decal:
            r = tr;
            g = tg;
            b = tb;
            a = ta;
            break;
        case TextureBlend::Modulate:
            r = _mm256_mul_ps(_mm256_mul_ps(tr, r), inv255);
            g = _mm256_mul_ps(_mm256_mul_ps(tg, g), inv255);
            b = _mm256_mul_ps(_mm256_mul_ps(tb, b), inv255);
            if (texture_alpha)
                a = ta;
            break;
        case TextureBlend::ModulateAlpha:
            r = _mm256_mul_ps(_mm256_mul_ps(tr, r), inv255);
            g = _mm256_mul_ps(_mm256_mul_ps(tg, g), inv255);
            b = _mm256_mul_ps(_mm256_mul_ps(tb, b), inv255);
            a = _mm256_mul_ps(_mm256_mul_ps(ta, a), inv255);
            break;
        }
        if constexpr (Fog) {
            const Vec8 f = _mm256_mul_ps(clamp8(_mm256_add_ps(f0, _mm256_mul_ps(fx_, fx)), 0.0f, 255.0f), inv255);
            const Vec8 rest = _mm256_sub_ps(one, f);
            r = _mm256_add_ps(_mm256_mul_ps(r, f), _mm256_mul_ps(fog_r, rest));
            g = _mm256_add_ps(_mm256_mul_ps(g, f), _mm256_mul_ps(fog_g, rest));
            b = _mm256_add_ps(_mm256_mul_ps(b, f), _mm256_mul_ps(fog_b, rest));
        }
        const IVec old = load_pixels<8>(colour + x, n);
        if constexpr (Blend) {
            a = clamp8(a, 0.0f, 255.0f);
            if (stipple)
                keep = _mm256_and_si256(keep, _mm256_castps_si256(_mm256_cmp_ps(a, thresholds, _CMP_GT_OS)));
            if (blending) {
                const auto destination = [&](int ch) {
                    return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(c.dest.channel16(ch, old)));
                };
                const Vec8 dr = destination(0), dg = destination(1), db = destination(2);
                const Vec8 fs = blend_factor8(source_blend, a), fd = blend_factor8(dest_blend, a);
                r = _mm256_add_ps(_mm256_mul_ps(r, fs), _mm256_mul_ps(dr, fd));
                g = _mm256_add_ps(_mm256_mul_ps(g, fs), _mm256_mul_ps(dg, fd));
                b = _mm256_add_ps(_mm256_mul_ps(b, fs), _mm256_mul_ps(db, fd));
            }
        }
        const Vec8 half = _mm256_set1_ps(0.5f);
        const auto quantised = [&](Vec8 v, int ch) {
            return _mm256_sll_epi32(
                _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamp8(v, 0.0f, 255.0f), scale[ch]), half)), shift[ch]);
        };
        const IVec pixels =
            narrow16(_mm256_or_si256(_mm256_or_si256(quantised(r, 0), quantised(g, 1)), quantised(b, 2)));
        const IVec keep16 = packs8(keep);
        store_pixels<8>(colour + x, n, keep16, pixels, old);
        if constexpr (ZTest) {
            if (z_write)
                store_pixels<8>(depth + x, n, keep16, narrow16(z), stored);
        }
    }
}

} // namespace

void raster::make_wide_constants(SpanContext& c)
{
    WideConstants& w = c.wide;
    w.width = _mm256_set1_ps(float(c.width));
    w.height = _mm256_set1_ps(float(c.height));
    w.wmask = _mm256_set1_epi32(c.wmask);
    w.hmask = _mm256_set1_epi32(c.hmask);
    w.pitch = _mm256_set1_epi32(c.pitch);
    const int key = _mm_extract_epi16(c.key, 0);
    w.key = _mm256_set1_epi32(key);
    w.key16 = _mm256_set1_epi16(static_cast<short>(key));
    for (int ch = 0; ch < 4; ++ch) {
        w.mask[ch] = _mm256_broadcastsi128_si256(c.texel.mask[ch]);
        w.half[ch] = _mm256_broadcastsi128_si256(c.texel.half[ch]);
        w.magic[ch] = _mm256_broadcastsi128_si256(c.texel.magic[ch]);
        w.field[ch] = _mm256_broadcastsi128_si256(c.texel.field[ch]);
        w.factor[ch] = _mm256_broadcastsi128_si256(c.texel.factor[ch]);
        w.bias[ch] = _mm256_broadcastsi128_si256(c.texel.bias[ch]);
    }
    w.fog[0] = _mm256_set_m128(c.fog_r, c.fog_r);
    w.fog[1] = _mm256_set_m128(c.fog_g, c.fog_g);
    w.fog[2] = _mm256_set_m128(c.fog_b, c.fog_b);
    for (int ch = 0; ch < 3; ++ch) {
        w.scale[ch] = _mm256_set_m128(c.packer.scale[ch], c.packer.scale[ch]);
        w.scale16[ch] = _mm256_broadcastsi128_si256(c.packer.scale16[ch]);
        w.fog8[ch] = _mm256_broadcastsi128_si256(c.fog8[ch]);
    }
}

} // namespace platform

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace platform {

SpanFunction raster::opaque_span_avx2(bool z, bool fog, CompareFunc z_func)
{
    if (!z)
        return fog ? draw_span_opaque_avx2<false, true> : draw_span_opaque_avx2<false, false>;
    if (z_func == CompareFunc::LessEqual)
        return fog ? draw_span_opaque_avx2<true, true, CompareFunc::LessEqual>
                   : draw_span_opaque_avx2<true, false, CompareFunc::LessEqual>;
    if (z_func == CompareFunc::Less)
        return fog ? draw_span_opaque_avx2<true, true, CompareFunc::Less>
                   : draw_span_opaque_avx2<true, false, CompareFunc::Less>;
    return fog ? draw_span_opaque_avx2<true, true> : draw_span_opaque_avx2<true, false>;
}

SpanFunction raster::blended_bilinear_span_avx2(bool z, bool fog, CompareFunc z_func)
{
    if (!z)
        return fog ? draw_span_bilinear_avx2<false, true, true> : draw_span_bilinear_avx2<false, false, true>;
    if (z_func == CompareFunc::LessEqual)
        return fog ? draw_span_bilinear_avx2<true, true, true, CompareFunc::LessEqual>
                   : draw_span_bilinear_avx2<true, false, true, CompareFunc::LessEqual>;
    if (z_func == CompareFunc::Less)
        return fog ? draw_span_bilinear_avx2<true, true, true, CompareFunc::Less>
                   : draw_span_bilinear_avx2<true, false, true, CompareFunc::Less>;
    return fog ? draw_span_bilinear_avx2<true, true, true> : draw_span_bilinear_avx2<true, false, true>;
}

SpanFunction raster::bilinear_span_avx2(bool z, bool fog, CompareFunc z_func)
{
    if (!z)
        return fog ? draw_span_filtered_avx2<false, true> : draw_span_filtered_avx2<false, false>;
    if (z_func == CompareFunc::LessEqual)
        return fog ? draw_span_filtered_avx2<true, true, CompareFunc::LessEqual>
                   : draw_span_filtered_avx2<true, false, CompareFunc::LessEqual>;
    if (z_func == CompareFunc::Less)
        return fog ? draw_span_filtered_avx2<true, true, CompareFunc::Less>
                   : draw_span_filtered_avx2<true, false, CompareFunc::Less>;
    return fog ? draw_span_filtered_avx2<true, true> : draw_span_filtered_avx2<true, false>;
}

} // namespace platform
