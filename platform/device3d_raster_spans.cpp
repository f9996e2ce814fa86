#include <algorithm>
#include <cmath>
#include <cstdint>

#include "device3d_raster_spans.h"

namespace platform {

using namespace raster;

namespace {

int field_reference(int v, int bits)
{
    const int max = (1 << bits) - 1;
    return (v * 255 + max / 2) / max;
}

// The form `form` of the field with `down` = t: the smallest factor for
// which some bias makes it exact, found from the interval of factors each
// value of the field allows; false when there is none.
bool search_form(FieldForm form, int shift, int bits, int t, FieldDecoding& out)
{
    const int max = (1 << bits) - 1;
    const std::int64_t step = std::int64_t(1) << t;
    for (std::int64_t bias = 0; bias < step; ++bias) {
        std::int64_t lo = 1, hi = 65535;
        for (int v = 1; v <= max && lo <= hi; ++v) {
            const std::int64_t x = std::int64_t(v) << shift;
            // The multiply's result y must satisfy (y + bias) >> t == reference.
            const std::int64_t y_lo = std::max<std::int64_t>(0, field_reference(v, bits) * step - bias);
            const std::int64_t y_hi = field_reference(v, bits) * step - bias + step - 1;
            if (y_hi < 0)
                lo = hi + 1;
            else if (form == FieldForm::High) {
                // floor(x factor / 65536) in [y_lo, y_hi].
                lo = std::max(lo, (y_lo * 65536 + x - 1) / x);
                hi = std::min(hi, ((y_hi + 1) * 65536 - 1) / x);
            } else {
                // x factor in [y_lo, y_hi], never over 16 bits.
                lo = std::max(lo, (y_lo + x - 1) / x);
                hi = std::min(hi, std::min<std::int64_t>(y_hi, 65535) / x);
            }
        }
        if (lo > hi)
            continue;
        FieldDecoding d;
        d.form = form;
        d.mask = static_cast<std::uint16_t>(max << shift);
        d.factor = static_cast<std::uint16_t>(lo);
        d.bias = static_cast<std::uint16_t>(bias);
        d.down = t;
        // Checked as the lanes compute it, every value of the field with
        // the pixel's other bits clear and set.
        bool exact = true;
        for (int v = 0; v <= max && exact; ++v)
            for (const std::uint16_t others : {std::uint16_t(0), static_cast<std::uint16_t>(~d.mask)}) {
                const auto pixel = static_cast<std::uint16_t>(others | v << shift);
                exact = exact && decode_field(d, shift, bits, pixel) == field_reference(v, bits);
            }
        if (exact) {
            out = d;
            return true;
        }
    }
    return false;
}

FieldDecoding search_field_decoding(int shift, int bits)
{
    for (int t = 0; t <= 8; ++t)
        for (const FieldForm form : {FieldForm::High, FieldForm::Low}) {
            FieldDecoding d;
            if (search_form(form, shift, bits, t, d))
                return d;
        }
    FieldDecoding d;
    d.mask = static_cast<std::uint16_t>(((1 << bits) - 1) << shift);
    return d;
}

// The coordinates in texels (uw x width, vw x height) of the lanes in
// `keep`; a coordinate far out or not a number (!(|u| < 2^24) holds for
// one) is wrapped one lane at a time by texel_coordinate.
[[gnu::always_inline]] inline void texel_space(const SpanContext& c, Vec uw, Vec vw, IVec keep, Vec& u, Vec& v)
{
    u = _mm_mul_ps(uw, _mm_set1_ps(float(c.width)));
    v = _mm_mul_ps(vw, _mm_set1_ps(float(c.height)));
    const Vec abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), limit = _mm_set1_ps(16777216.0f);
    const Vec inside = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(u, abs_mask), limit),
                                  _mm_cmplt_ps(_mm_and_ps(v, abs_mask), limit));
    const int wide = _mm_movemask_ps(_mm_andnot_ps(inside, _mm_castsi128_ps(keep)));
    if (wide != 0) [[unlikely]] {
        alignas(16) float us[4], vs[4], uws[4], vws[4];
        _mm_store_ps(us, u);
        _mm_store_ps(vs, v);
        _mm_store_ps(uws, uw);
        _mm_store_ps(vws, vw);
        for (int i = 0; i < 4; ++i)
            if (wide >> i & 1) {
                us[i] = texel_coordinate(uws[i], c.width);
                vs[i] = texel_coordinate(vws[i], c.height);
            }
        u = _mm_load_ps(us);
        v = _mm_load_ps(vs);
    }
}

// The offsets in the texture of the texel rows `rows`.
[[gnu::always_inline]] inline IVec row_offsets(const SpanContext& c, IVec rows)
{
    if (c.pitch_shift >= 0)
        return _mm_sll_epi32(rows, _mm_cvtsi32_si128(c.pitch_shift));
    alignas(16) int r[4];
    _mm_store_si128(reinterpret_cast<IVec*>(r), rows);
    for (int& x : r)
        x *= c.pitch;
    return _mm_load_si128(reinterpret_cast<const IVec*>(r));
}

// The bilinear filter of four pixels at texture coordinates (uw, vw) for
// the lanes in `keep`: the lanes whose nearest texel is keyed out are taken
// out of `keep`, the others get the filtered channels (alpha only when
// `Alpha`). Each lane gets exactly the arithmetic of a pixel filtered
// alone, in the same order: the coordinate scaled to texels (wrapped one
// by one when far out or not a number), the four texels around u - 0.5,
// v - 0.5 weighed by products of the fractions, keyed texels weighing 0
// (adding 0 leaves a sum as it is), the channels' sums divided by the
// weights' sum. The sixteen texels are fetched one by one (SSE2 has no
// gather) and decoded eight at a time.
template <bool Alpha>
[[gnu::always_inline]] inline void filter_bilinear(const SpanContext& c, Vec uw, Vec vw, IVec& keep, Vec& tr, Vec& tg,
                                                   Vec& tb, Vec& ta)
{
    Vec u, v;
    texel_space(c, uw, vw, keep, u, v);
    // Lanes not drawn may hold anything: every index is masked into the
    // texture, so their fetches stay inside it.
    const IVec wmask = _mm_set1_epi32(c.wmask), hmask = _mm_set1_epi32(c.hmask);
    const auto row_offset = [&](IVec rows) { return row_offsets(c, rows); };
    const std::uint16_t* t = c.texels;
    if (c.keying) {
        alignas(16) int at[4];
        _mm_store_si128(reinterpret_cast<IVec*>(at),
                        _mm_add_epi32(row_offset(_mm_and_si128(floor_lanes(v), hmask)),
                                      _mm_and_si128(floor_lanes(u), wmask)));
        const IVec nearest = _mm_setr_epi32(t[at[0]], t[at[1]], t[at[2]], t[at[3]]);
        keep = _mm_andnot_si128(_mm_cmpeq_epi32(nearest, _mm_unpacklo_epi16(c.key, _mm_setzero_si128())), keep);
        if (_mm_movemask_epi8(keep) == 0)
            return;
    }
    const Vec half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const Vec fu = _mm_sub_ps(u, half), fv = _mm_sub_ps(v, half);
    const IVec iu = floor_lanes(fu), iv = floor_lanes(fv);
    const Vec tu = _mm_sub_ps(fu, _mm_cvtepi32_ps(iu)), tv = _mm_sub_ps(fv, _mm_cvtepi32_ps(iv));
    const IVec ones = _mm_set1_epi32(1);
    const IVec u0 = _mm_and_si128(iu, wmask), u1 = _mm_and_si128(_mm_add_epi32(iu, ones), wmask);
    const IVec v0 = row_offset(_mm_and_si128(iv, hmask)), v1 = row_offset(_mm_and_si128(_mm_add_epi32(iv, ones), hmask));
    // The texels in the order of their weights: (u0, v0), (u1, v0), (u0, v1),
    // (u1, v1), four lanes each, two sets in a register.
    alignas(16) int at[4][4];
    _mm_store_si128(reinterpret_cast<IVec*>(at[0]), _mm_add_epi32(v0, u0));
    _mm_store_si128(reinterpret_cast<IVec*>(at[1]), _mm_add_epi32(v0, u1));
    _mm_store_si128(reinterpret_cast<IVec*>(at[2]), _mm_add_epi32(v1, u0));
    _mm_store_si128(reinterpret_cast<IVec*>(at[3]), _mm_add_epi32(v1, u1));
    const auto fetch = [&](const int* a, const int* b) {
        return _mm_setr_epi16(static_cast<short>(t[a[0]]), static_cast<short>(t[a[1]]), static_cast<short>(t[a[2]]),
                              static_cast<short>(t[a[3]]), static_cast<short>(t[b[0]]), static_cast<short>(t[b[1]]),
                              static_cast<short>(t[b[2]]), static_cast<short>(t[b[3]]));
    };
    const IVec top = fetch(at[0], at[1]), bottom = fetch(at[2], at[3]);
    const Vec wu0 = _mm_sub_ps(one, tu), wv0 = _mm_sub_ps(one, tv);
    Vec w[4] = {_mm_mul_ps(wu0, wv0), _mm_mul_ps(tu, wv0), _mm_mul_ps(wu0, tv), _mm_mul_ps(tu, tv)};
    if (c.keying) {
        // Keyed texels take no part in the filter.
        const IVec key_top = _mm_cmpeq_epi16(top, c.key), key_bottom = _mm_cmpeq_epi16(bottom, c.key);
        w[0] = _mm_andnot_ps(_mm_castsi128_ps(_mm_unpacklo_epi16(key_top, key_top)), w[0]);
        w[1] = _mm_andnot_ps(_mm_castsi128_ps(_mm_unpackhi_epi16(key_top, key_top)), w[1]);
        w[2] = _mm_andnot_ps(_mm_castsi128_ps(_mm_unpacklo_epi16(key_bottom, key_bottom)), w[2]);
        w[3] = _mm_andnot_ps(_mm_castsi128_ps(_mm_unpackhi_epi16(key_bottom, key_bottom)), w[3]);
    }
    const Vec sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_setzero_ps(), w[0]), w[1]), w[2]), w[3]);
    const IVec zero = _mm_setzero_si128();
    const auto filtered = [&](int ch) {
        Vec k0, k1, k2, k3;
        if (ch == 3 && !c.texel.alpha) {
            // A texture without alpha: every texel's is 255.
            k0 = k1 = k2 = k3 = _mm_set1_ps(255.0f);
        } else {
            const IVec a = c.texel.channel16(ch, top), b = c.texel.channel16(ch, bottom);
            k0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(a, zero));
            k1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(a, zero));
            k2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(b, zero));
            k3 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(b, zero));
        }
        Vec s = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(k0, w[0]));
        s = _mm_add_ps(s, _mm_mul_ps(k1, w[1]));
        s = _mm_add_ps(s, _mm_mul_ps(k2, w[2]));
        s = _mm_add_ps(s, _mm_mul_ps(k3, w[3]));
        // Lanes not drawn may have a sum of 0: they divide by 1.
        return _mm_div_ps(s, select(keep, sum, one));
    };
    tr = filtered(0);
    tg = filtered(1);
    tb = filtered(2);
    ta = Alpha ? filtered(3) : _mm_set1_ps(255.0f);
}

// The offsets of the nearest texels of four pixels at texel coordinates
// (uw x width, vw x height), wrapped, for the lanes in `keep`.
[[gnu::always_inline]] inline void texel_offsets(const TriangleRasteriser::SpanContext& c, Vec uw, Vec vw, IVec keep,
                                                 int at[4])
{
    Vec u = _mm_mul_ps(uw, _mm_set1_ps(float(c.width))), v = _mm_mul_ps(vw, _mm_set1_ps(float(c.height)));
    // Coordinates whose integer part is exact and in range; the others
    // (rare: far out, or not a number) are wrapped one by one.
    const Vec ordered = _mm_cmpord_ps(u, v);
    u = _mm_and_ps(u, ordered);
    v = _mm_and_ps(v, ordered);
    const Vec abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const Vec largest = _mm_max_ps(_mm_and_ps(u, abs_mask), _mm_and_ps(v, abs_mask));
    const IVec exact = _mm_and_si128(
        _mm_castps_si128(_mm_and_ps(ordered, _mm_cmplt_ps(largest, _mm_set1_ps(16777216.0f)))), keep);
    u = _mm_and_ps(u, _mm_castsi128_ps(exact));
    v = _mm_and_ps(v, _mm_castsi128_ps(exact));
    IVec iu = _mm_and_si128(floor_lanes(u), _mm_set1_epi32(c.wmask));
    IVec iv = _mm_and_si128(floor_lanes(v), _mm_set1_epi32(c.hmask));
    const int wide = _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(exact, keep)));
    if (wide != 0) [[unlikely]] {
        alignas(16) float us[4], vs[4];
        alignas(16) int ius[4], ivs[4];
        _mm_store_ps(us, uw);
        _mm_store_ps(vs, vw);
        _mm_store_si128(reinterpret_cast<IVec*>(ius), iu);
        _mm_store_si128(reinterpret_cast<IVec*>(ivs), iv);
        for (int i = 0; i < 4; ++i)
            if (wide >> i & 1) {
                ius[i] = floor_int(texel_coordinate(us[i], c.width)) & c.wmask;
                ivs[i] = floor_int(texel_coordinate(vs[i], c.height)) & c.hmask;
            }
        iu = _mm_load_si128(reinterpret_cast<const IVec*>(ius));
        iv = _mm_load_si128(reinterpret_cast<const IVec*>(ivs));
    }
    // Texel offsets: v pitch + u, the multiply a shift for the
    // usual power-of-two pitch.
    if (c.pitch_shift >= 0) {
        _mm_store_si128(reinterpret_cast<IVec*>(at),
                        _mm_add_epi32(_mm_sll_epi32(iv, _mm_cvtsi32_si128(c.pitch_shift)), iu));
    } else {
        alignas(16) int ius[4], ivs[4];
        _mm_store_si128(reinterpret_cast<IVec*>(ius), iu);
        _mm_store_si128(reinterpret_cast<IVec*>(ivs), iv);
        for (int i = 0; i < 4; ++i)
            at[i] = ivs[i] * c.pitch + ius[i];
    }
}

// One row of a triangle from x0 to x1 inclusive. Texture: 0 none, 1
// nearest, 2 bilinear. Blend: alpha is computed, for blending or the
// stipple. Translucent: the usual translucent texture (its alpha times the
// vertex's, blended by the source alpha, no highlight, no stipple), fixed
// here so that the loop holds no choice of those states; the same
// arithmetic as the general span's for them.
template <int Texture, bool ZTest, bool Fog, bool Blend, bool Translucent = false>
void draw_span(const Setup& s, const SpanContext& c, int y, int x0, int x1)
{
    const TextureBlend texture_blend = Translucent ? TextureBlend::ModulateAlpha : c.texture_blend;
    const BlendFactor source_blend = Translucent ? BlendFactor::SourceAlpha : c.source_blend;
    const BlendFactor dest_blend = Translucent ? BlendFactor::InverseSourceAlpha : c.dest_blend;
    const float fy = float(y) - s.oy;
    const auto row = [&](int p) { return _mm_set1_ps(s.v[p] + s.b[p] * fy); };
    const auto dx = [&](int p) { return _mm_set1_ps(s.a[p]); };
    std::uint16_t* colour = c.colour + static_cast<std::ptrdiff_t>(y) * c.colour_pitch;
    std::uint16_t* depth = ZTest ? c.depth + static_cast<std::ptrdiff_t>(y) * c.depth_pitch : nullptr;
    const Vec z0 = row(kZ), zx = dx(kZ), q0 = row(kQ), qx = dx(kQ), uq0 = row(kUQ), uqx = dx(kUQ), vq0 = row(kVQ),
              vqx = dx(kVQ), r0 = row(kR), rx = dx(kR), g0 = row(kG), gx = dx(kG), b0 = row(kB), bx = dx(kB),
              a0 = Blend ? row(kA) : Vec{}, ax = dx(kA), f0 = Fog ? row(kFog) : Vec{}, fx_ = dx(kFog);
    const bool specular = !Translucent && c.specular;
    const Vec sr0 = specular ? row(kSR) : Vec{}, srx = dx(kSR), sg0 = specular ? row(kSG) : Vec{}, sgx = dx(kSG),
              sb0 = specular ? row(kSB) : Vec{}, sbx = dx(kSB);
    const Vec inv255 = _mm_set1_ps(kInv255), one = _mm_set1_ps(1.0f), max255 = _mm_set1_ps(255.0f);
    const IVec lane = _mm_setr_epi32(0, 1, 2, 3);
    Vec fx = _mm_add_ps(_mm_set1_ps(float(x0) - s.ox), _mm_setr_ps(0, 1, 2, 3));
    for (int x = x0; x <= x1; x += 4, fx = _mm_add_ps(fx, _mm_set1_ps(4.0f))) {
        const int n = std::min(4, x1 - x + 1);
        IVec keep = n == 4 ? _mm_set1_epi32(-1) : _mm_cmplt_epi32(lane, _mm_set1_epi32(n));
        IVec z{}, stored{};
        if constexpr (ZTest) {
            const Vec zc = clamp(_mm_add_ps(z0, _mm_mul_ps(zx, fx)), 0.0f, 1.0f);
            z = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(zc, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f)));
            stored = load_pixels<4>(depth + x, n);
            keep = _mm_and_si128(keep, depth_passes(c.z_func, z, _mm_unpacklo_epi16(stored, _mm_setzero_si128())));
            if (_mm_movemask_epi8(keep) == 0)
                continue;
        }
        Vec r = _mm_add_ps(r0, _mm_mul_ps(rx, fx)), g = _mm_add_ps(g0, _mm_mul_ps(gx, fx)),
            b = _mm_add_ps(b0, _mm_mul_ps(bx, fx));
        Vec a = Blend ? _mm_add_ps(a0, _mm_mul_ps(ax, fx)) : _mm_setzero_ps();
        if constexpr (Texture != 0) {
            // Perspective: one division per pixel, four at once. Lanes not
            // drawn, or at q = 0, divide by 1.
            Vec q = _mm_add_ps(q0, _mm_mul_ps(qx, fx));
            q = select(_mm_andnot_si128(_mm_castps_si128(_mm_cmpeq_ps(q, _mm_setzero_ps())), keep), q, one);
            const Vec w = _mm_div_ps(one, q);
            const Vec uw = _mm_mul_ps(_mm_add_ps(uq0, _mm_mul_ps(uqx, fx)), w);
            const Vec vw = _mm_mul_ps(_mm_add_ps(vq0, _mm_mul_ps(vqx, fx)), w);
            Vec tr, tg, tb, ta;
            if constexpr (Texture == 1) {
                alignas(16) int at[4];
                texel_offsets(c, uw, vw, keep, at);
                const std::uint16_t* t = c.texels;
                const IVec texels = _mm_setr_epi16(static_cast<short>(t[at[0]]), static_cast<short>(t[at[1]]),
                                                   static_cast<short>(t[at[2]]), static_cast<short>(t[at[3]]), 0, 0, 0,
                                                   0);
                if (c.keying) {
                    const IVec keyed = _mm_cmpeq_epi16(texels, c.key);
                    keep = _mm_andnot_si128(_mm_unpacklo_epi16(keyed, keyed), keep);
                    if (_mm_movemask_epi8(keep) == 0)
                        continue;
                }
                c.texel.decode(texels, tr, tg, tb, ta);
            } else {
                // The texel's alpha is filtered only where it is used: the
                // alpha blending and the stipple read it.
                const bool alpha = Blend && (texture_blend != TextureBlend::Modulate || c.texture_alpha);
                if (alpha)
                    filter_bilinear<true>(c, uw, vw, keep, tr, tg, tb, ta);
                else
                    filter_bilinear<false>(c, uw, vw, keep, tr, tg, tb, ta);
                if (_mm_movemask_epi8(keep) == 0)
                    continue;
            }
            switch (texture_blend) {
            case TextureBlend::Decal:
                r = tr;
                g = tg;
                b = tb;
                a = ta;
                break;
            case TextureBlend::Modulate:
                r = _mm_mul_ps(_mm_mul_ps(tr, r), inv255);
                g = _mm_mul_ps(_mm_mul_ps(tg, g), inv255);
                b = _mm_mul_ps(_mm_mul_ps(tb, b), inv255);
                if (c.texture_alpha)
                    a = ta;
                break;
            case TextureBlend::ModulateAlpha:
                r = _mm_mul_ps(_mm_mul_ps(tr, r), inv255);
                g = _mm_mul_ps(_mm_mul_ps(tg, g), inv255);
                b = _mm_mul_ps(_mm_mul_ps(tb, b), inv255);
                a = _mm_mul_ps(_mm_mul_ps(ta, a), inv255);
                break;
            }
        }
        if (specular) {
            r = _mm_min_ps(_mm_add_ps(r, _mm_add_ps(sr0, _mm_mul_ps(srx, fx))), max255);
            g = _mm_min_ps(_mm_add_ps(g, _mm_add_ps(sg0, _mm_mul_ps(sgx, fx))), max255);
            b = _mm_min_ps(_mm_add_ps(b, _mm_add_ps(sb0, _mm_mul_ps(sbx, fx))), max255);
        }
        if constexpr (Fog) {
            const Vec f = _mm_mul_ps(clamp(_mm_add_ps(f0, _mm_mul_ps(fx_, fx)), 0.0f, 255.0f), inv255);
            const Vec rest = _mm_sub_ps(one, f);
            r = _mm_add_ps(_mm_mul_ps(r, f), _mm_mul_ps(c.fog_r, rest));
            g = _mm_add_ps(_mm_mul_ps(g, f), _mm_mul_ps(c.fog_g, rest));
            b = _mm_add_ps(_mm_mul_ps(b, f), _mm_mul_ps(c.fog_b, rest));
        }
        const IVec old = load_pixels<4>(colour + x, n);
        if constexpr (Blend) {
            a = clamp(a, 0.0f, 255.0f);
            if (!Translucent && c.stipple)
                keep = _mm_and_si128(keep, _mm_castps_si128(_mm_cmpgt_ps(a, _mm_loadu_ps(kStipple[y & 3] + (x & 3)))));
            if (Translucent || c.blending) {
                Vec dr, dg, db, da;
                c.dest.decode(old, dr, dg, db, da);
                const Vec fs = blend_factor(source_blend, a), fd = blend_factor(dest_blend, a);
                r = _mm_add_ps(_mm_mul_ps(r, fs), _mm_mul_ps(dr, fd));
                g = _mm_add_ps(_mm_mul_ps(g, fs), _mm_mul_ps(dg, fd));
                b = _mm_add_ps(_mm_mul_ps(b, fs), _mm_mul_ps(db, fd));
            }
        }
        const IVec keep16 = _mm_packs_epi32(keep, keep);
        const IVec pixels = narrow(c.packer.pack(clamp(r, 0.0f, 255.0f), clamp(g, 0.0f, 255.0f), clamp(b, 0.0f, 255.0f)));
        store_pixels<4>(colour + x, n, keep16, pixels, old);
        if constexpr (ZTest) {
            if (c.z_write)
                store_pixels<4>(depth + x, n, keep16, narrow(z), stored);
        }
    }
}


// The usual opaque textured span (nearest texels, modulated, no alpha
// blending, no highlight) eight pixels at a time: the coordinates, Z and
// the planes in float as above, four lanes at a time; the colour in 16-bit
// fixed point with 8 fraction bits, eight lanes at a time. Every product
// is rounded down at 1/256 of a colour step or finer, so the result is
// within a step of the float arithmetic's.
template <bool ZTest, bool Fog>
[[gnu::always_inline]] inline void opaque_span(const Setup& s, const SpanContext& c, int y, int x0, int x1)
{
    const float fy = float(y) - s.oy;
    const auto row = [&](int p, float scale) { return _mm_set1_ps((s.v[p] + s.b[p] * fy) * scale); };
    const auto dx = [&](int p, float scale) { return _mm_set1_ps(s.a[p] * scale); };
    std::uint16_t* colour = c.colour + static_cast<std::ptrdiff_t>(y) * c.colour_pitch;
    std::uint16_t* depth = ZTest ? c.depth + static_cast<std::ptrdiff_t>(y) * c.depth_pitch : nullptr;
    // Colours scaled to 128 per unit (they fit signed 16-bit lanes).
    const Vec z0 = row(kZ, 1), zx = dx(kZ, 1), q0 = row(kQ, 1), qx = dx(kQ, 1), uq0 = row(kUQ, 1),
              uqx = dx(kUQ, 1), vq0 = row(kVQ, 1), vqx = dx(kVQ, 1), r0 = row(kR, 128), rx = dx(kR, 128),
              g0 = row(kG, 128), gx = dx(kG, 128), b0 = row(kB, 128), bx = dx(kB, 128),
              f0 = Fog ? row(kFog, 1) : Vec{}, fx_ = dx(kFog, 1);
    const Vec one = _mm_set1_ps(1.0f);
    const IVec lane = _mm_setr_epi32(0, 1, 2, 3), zero = _mm_setzero_si128();
    Vec fx = _mm_add_ps(_mm_set1_ps(float(x0) - s.ox), _mm_setr_ps(0, 1, 2, 3));
    const Vec four = _mm_set1_ps(4.0f);
    for (int x = x0; x <= x1; x += 8, fx = _mm_add_ps(fx, _mm_set1_ps(8.0f))) {
        const int n = std::min(8, x1 - x + 1);
        const Vec fx_hi = _mm_add_ps(fx, four);
        IVec keep_lo = n >= 4 ? _mm_set1_epi32(-1) : _mm_cmplt_epi32(lane, _mm_set1_epi32(n));
        IVec keep_hi = n == 8 ? _mm_set1_epi32(-1) : _mm_cmplt_epi32(lane, _mm_set1_epi32(n - 4));
        IVec z_lo{}, z_hi{}, stored{};
        if constexpr (ZTest) {
            const auto depth_at = [&](Vec f) {
                const Vec zc = clamp(_mm_add_ps(z0, _mm_mul_ps(zx, f)), 0.0f, 1.0f);
                return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(zc, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f)));
            };
            z_lo = depth_at(fx);
            z_hi = depth_at(fx_hi);
            stored = load_pixels<8>(depth + x, n);
            keep_lo = _mm_and_si128(keep_lo, depth_passes(c.z_func, z_lo, _mm_unpacklo_epi16(stored, zero)));
            keep_hi = _mm_and_si128(keep_hi, depth_passes(c.z_func, z_hi, _mm_unpackhi_epi16(stored, zero)));
            if (_mm_movemask_epi8(_mm_or_si128(keep_lo, keep_hi)) == 0)
                continue;
        }
        alignas(16) int at[8];
        // Written in the GNU form: GCC and clang both apply it to the call
        // operator, where clang ignores the bracketed form.
        const auto coordinates = [&](Vec f, IVec keep, int* offsets) __attribute__((always_inline)) {
            Vec q = _mm_add_ps(q0, _mm_mul_ps(qx, f));
            q = select(_mm_andnot_si128(_mm_castps_si128(_mm_cmpeq_ps(q, _mm_setzero_ps())), keep), q, one);
            const Vec w = _mm_div_ps(one, q);
            texel_offsets(c, _mm_mul_ps(_mm_add_ps(uq0, _mm_mul_ps(uqx, f)), w),
                          _mm_mul_ps(_mm_add_ps(vq0, _mm_mul_ps(vqx, f)), w), keep, offsets);
        };
        coordinates(fx, keep_lo, at);
        coordinates(fx_hi, keep_hi, at + 4);
        const std::uint16_t* t = c.texels;
        const IVec texels = _mm_setr_epi16(
            static_cast<short>(t[at[0]]), static_cast<short>(t[at[1]]), static_cast<short>(t[at[2]]),
            static_cast<short>(t[at[3]]), static_cast<short>(t[at[4]]), static_cast<short>(t[at[5]]),
            static_cast<short>(t[at[6]]), static_cast<short>(t[at[7]]));
        IVec keep = _mm_packs_epi32(keep_lo, keep_hi);
        if (c.keying) {
            keep = _mm_andnot_si128(_mm_cmpeq_epi16(texels, c.key), keep);
            if (_mm_movemask_epi8(keep) == 0)
                continue;
        }
        // Colour x 128 held to 0..255 x 128 (also in lanes past the span's
        // end, which can lie far outside the triangle), as 8.8 fixed point.
        const auto colour_at = [&](Vec c0, Vec cx) {
            const IVec lo = _mm_cvttps_epi32(clamp(_mm_add_ps(c0, _mm_mul_ps(cx, fx)), 0.0f, 32640.0f));
            const IVec hi = _mm_cvttps_epi32(clamp(_mm_add_ps(c0, _mm_mul_ps(cx, fx_hi)), 0.0f, 32640.0f));
            return _mm_slli_epi16(_mm_packs_epi32(lo, hi), 1);
        };
        // Texel channel t (0..255) times colour c8 / 255, in 8.8: t x 257 =
        // t x 65535 / 255, and the high half of the product divides by 65536.
        const auto modulate = [&](int ch, IVec c8) {
            return _mm_mulhi_epu16(_mm_mullo_epi16(c.texel.channel16(ch, texels), _mm_set1_epi16(257)), c8);
        };
        IVec r = modulate(0, colour_at(r0, rx)), g = modulate(1, colour_at(g0, gx)), b = modulate(2, colour_at(b0, bx));
        if constexpr (Fog) {
            // Factor x 65535 (the fog factor 0..255 times 257).
            const auto factor = [&](Vec f) {
                const Vec k = clamp(_mm_add_ps(f0, _mm_mul_ps(fx_, f)), 0.0f, 255.0f);
                return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(k, _mm_set1_ps(257.0f)), _mm_set1_ps(0.5f)));
            };
            const IVec k = narrow8(factor(fx), factor(fx_hi));
            const IVec rest = _mm_xor_si128(k, _mm_set1_epi16(-1));
            r = _mm_add_epi16(_mm_mulhi_epu16(r, k), _mm_mulhi_epu16(c.fog8[0], rest));
            g = _mm_add_epi16(_mm_mulhi_epu16(g, k), _mm_mulhi_epu16(c.fog8[1], rest));
            b = _mm_add_epi16(_mm_mulhi_epu16(b, k), _mm_mulhi_epu16(c.fog8[2], rest));
        }
        const IVec pixels = c.packer.pack16(r, g, b);
        const IVec old = load_pixels<8>(colour + x, n);
        store_pixels<8>(colour + x, n, keep, pixels, old);
        if constexpr (ZTest) {
            if (c.z_write)
                store_pixels<8>(depth + x, n, keep, narrow8(z_lo, z_hi), stored);
        }
    }
}

// The fixed-point bilinear filter's texels and weights for four pixels at
// texture coordinates (uw, vw), the lanes in `keep`: p0 holds the texels
// (u0, v0) and (u0 + 1, v0) of each pixel as the low and high halves of a
// 32-bit lane, p1 those of the row below, w0 and w1 their weights in the
// same places. The coordinates are scaled, wrapped and floored as in
// filter_bilinear; the fractions rounded to a = round(tu x 128) and
// b = round(tv x 128), the weights (128 - a)(128 - b), a (128 - b),
// (128 - a) b and a b (summing to 128 x 128). With the colour key, keyed
// texels weigh 0 and the lanes whose nearest texel (floor(u), floor(v),
// one of the four) is keyed are taken out of `keep`.
struct FixedFootprint {
    IVec p0, p1, w0, w1;
};

[[gnu::always_inline]] inline FixedFootprint fixed_footprint(const SpanContext& c, Vec uw, Vec vw, IVec& keep)
{
    Vec u, v;
    texel_space(c, uw, vw, keep, u, v);
    // Lanes not drawn may hold anything: every index is masked into the
    // texture, so their fetches stay inside it.
    const IVec wmask = _mm_set1_epi32(c.wmask), hmask = _mm_set1_epi32(c.hmask);
    const auto row_offset = [&](IVec rows) { return row_offsets(c, rows); };
    const Vec half = _mm_set1_ps(0.5f);
    const Vec fu = _mm_sub_ps(u, half), fv = _mm_sub_ps(v, half);
    const IVec iu = floor_lanes(fu), iv = floor_lanes(fv);
    const Vec tu = _mm_sub_ps(fu, _mm_cvtepi32_ps(iu)), tv = _mm_sub_ps(fv, _mm_cvtepi32_ps(iv));
    const IVec ones = _mm_set1_epi32(1);
    const IVec u0 = _mm_and_si128(iu, wmask), u1 = _mm_and_si128(_mm_add_epi32(iu, ones), wmask);
    const IVec v0 = _mm_and_si128(iv, hmask);
    const IVec row0 = row_offset(v0), row1 = row_offset(_mm_and_si128(_mm_add_epi32(iv, ones), hmask));
    alignas(16) int at[4][4];
    _mm_store_si128(reinterpret_cast<IVec*>(at[0]), _mm_add_epi32(row0, u0));
    _mm_store_si128(reinterpret_cast<IVec*>(at[1]), _mm_add_epi32(row0, u1));
    _mm_store_si128(reinterpret_cast<IVec*>(at[2]), _mm_add_epi32(row1, u0));
    _mm_store_si128(reinterpret_cast<IVec*>(at[3]), _mm_add_epi32(row1, u1));
    const std::uint16_t* t = c.texels;
    const auto pair = [&](const int* a, const int* b, int i) { return int(t[a[i]] | unsigned(t[b[i]]) << 16); };
    FixedFootprint f;
    f.p0 = _mm_setr_epi32(pair(at[0], at[1], 0), pair(at[0], at[1], 1), pair(at[0], at[1], 2), pair(at[0], at[1], 3));
    f.p1 = _mm_setr_epi32(pair(at[2], at[3], 0), pair(at[2], at[3], 1), pair(at[2], at[3], 2), pair(at[2], at[3], 3));
    const Vec steps = _mm_set1_ps(float(kFilterSteps));
    const IVec a = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(tu, steps), half));
    const IVec b = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(tv, steps), half));
    // (128 - a, a) and (b, b) as the two 16-bit halves of each lane.
    const IVec across = _mm_add_epi32(_mm_set1_epi32(kFilterSteps), _mm_sub_epi32(_mm_slli_epi32(a, 16), a));
    const IVec down = _mm_or_si128(b, _mm_slli_epi32(b, 16));
    f.w0 = _mm_mullo_epi16(across, _mm_sub_epi16(_mm_set1_epi16(kFilterSteps), down));
    f.w1 = _mm_mullo_epi16(across, down);
    if (c.keying) {
        const IVec low = _mm_set1_epi32(0xFFFF), key = _mm_and_si128(c.key, low);
        const IVec k0 = _mm_cmpeq_epi32(_mm_and_si128(f.p0, low), key),
                   k1 = _mm_cmpeq_epi32(_mm_srli_epi32(f.p0, 16), key),
                   k2 = _mm_cmpeq_epi32(_mm_and_si128(f.p1, low), key),
                   k3 = _mm_cmpeq_epi32(_mm_srli_epi32(f.p1, 16), key);
        const IVec first_column = _mm_cmpeq_epi32(_mm_and_si128(floor_lanes(u), wmask), u0);
        const IVec first_row = _mm_cmpeq_epi32(_mm_and_si128(floor_lanes(v), hmask), v0);
        const auto pick = [](IVec m, IVec x, IVec y) { return _mm_or_si128(_mm_and_si128(m, x), _mm_andnot_si128(m, y)); };
        const IVec nearest = pick(first_row, pick(first_column, k0, k1), pick(first_column, k2, k3));
        keep = _mm_andnot_si128(nearest, keep);
        f.w0 = _mm_andnot_si128(_mm_cmpeq_epi16(f.p0, c.key), f.w0);
        f.w1 = _mm_andnot_si128(_mm_cmpeq_epi16(f.p1, c.key), f.w1);
    }
    return f;
}

// The opaque bilinear span (modulated or decal, no alpha blending, no
// stipple, no highlight) eight pixels at a time: the coordinates and Z in
// float four lanes at a time as in the other spans; the filter in fixed
// point (fixed_footprint: each channel's two texels of a pair multiplied
// by their weights and added by one pmaddwd, the two rows' sums added,
// the total shifted down to 8.8), then the modulation by the vertex
// colour, the fog and the rounding to the pixel in 16-bit fixed point as
// the opaque nearest span does, eight lanes at a time. Where a keyed
// texel's weight was taken out of a drawn lane, the group's sums are
// divided by their weights' sums (in float; exact where nothing was
// keyed). The eight-lane span (draw_span_filtered_avx2) does the same
// operations, so the pixels are the same on every processor.
template <bool ZTest, bool Fog>
[[gnu::flatten]] void draw_span_filtered(const Setup& s, const SpanContext& c, int y, int x0, int x1)
{
    const float fy = float(y) - s.oy;
    const auto row = [&](int p, float scale) { return _mm_set1_ps((s.v[p] + s.b[p] * fy) * scale); };
    const auto dx = [&](int p, float scale) { return _mm_set1_ps(s.a[p] * scale); };
    std::uint16_t* colour = c.colour + static_cast<std::ptrdiff_t>(y) * c.colour_pitch;
    std::uint16_t* depth = ZTest ? c.depth + static_cast<std::ptrdiff_t>(y) * c.depth_pitch : nullptr;
    const bool decal = c.texture_blend == TextureBlend::Decal;
    // Colours scaled to 128 per unit (they fit signed 16-bit lanes).
    const Vec z0 = row(kZ, 1), zx = dx(kZ, 1), q0 = row(kQ, 1), qx = dx(kQ, 1), uq0 = row(kUQ, 1),
              uqx = dx(kUQ, 1), vq0 = row(kVQ, 1), vqx = dx(kVQ, 1), r0 = row(kR, 128), rx = dx(kR, 128),
              g0 = row(kG, 128), gx = dx(kG, 128), b0 = row(kB, 128), bx = dx(kB, 128),
              f0 = Fog ? row(kFog, 1) : Vec{}, fx_ = dx(kFog, 1);
    const Vec one = _mm_set1_ps(1.0f);
    const IVec lane = _mm_setr_epi32(0, 1, 2, 3), zero = _mm_setzero_si128();
    Vec fx = _mm_add_ps(_mm_set1_ps(float(x0) - s.ox), _mm_setr_ps(0, 1, 2, 3));
    const Vec four = _mm_set1_ps(4.0f);
    for (int x = x0; x <= x1; x += 8, fx = _mm_add_ps(fx, _mm_set1_ps(8.0f))) {
        const int n = std::min(8, x1 - x + 1);
        const Vec fx_hi = _mm_add_ps(fx, four);
        IVec keep_lo = n >= 4 ? _mm_set1_epi32(-1) : _mm_cmplt_epi32(lane, _mm_set1_epi32(n));
        IVec keep_hi = n == 8 ? _mm_set1_epi32(-1) : _mm_cmplt_epi32(lane, _mm_set1_epi32(n - 4));
        IVec z_lo{}, z_hi{}, stored{};
        if constexpr (ZTest) {
            const auto depth_at = [&](Vec f) {
                const Vec zc = clamp(_mm_add_ps(z0, _mm_mul_ps(zx, f)), 0.0f, 1.0f);
                return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(zc, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f)));
            };
            z_lo = depth_at(fx);
            z_hi = depth_at(fx_hi);
            stored = load_pixels<8>(depth + x, n);
            keep_lo = _mm_and_si128(keep_lo, depth_passes(c.z_func, z_lo, _mm_unpacklo_epi16(stored, zero)));
            keep_hi = _mm_and_si128(keep_hi, depth_passes(c.z_func, z_hi, _mm_unpackhi_epi16(stored, zero)));
            if (_mm_movemask_epi8(_mm_or_si128(keep_lo, keep_hi)) == 0)
                continue;
        }
        // Written in the GNU form: GCC and clang both apply it to the call
        // operator, where clang ignores the bracketed form.
        const auto footprint = [&](Vec f, IVec& keep) __attribute__((always_inline)) {
            Vec q = _mm_add_ps(q0, _mm_mul_ps(qx, f));
            q = select(_mm_andnot_si128(_mm_castps_si128(_mm_cmpeq_ps(q, _mm_setzero_ps())), keep), q, one);
            const Vec w = _mm_div_ps(one, q);
            return fixed_footprint(c, _mm_mul_ps(_mm_add_ps(uq0, _mm_mul_ps(uqx, f)), w),
                                   _mm_mul_ps(_mm_add_ps(vq0, _mm_mul_ps(vqx, f)), w), keep);
        };
        const FixedFootprint lo = footprint(fx, keep_lo), hi = footprint(fx_hi, keep_hi);
        const IVec keep = _mm_packs_epi32(keep_lo, keep_hi);
        if (_mm_movemask_epi8(keep) == 0)
            continue;
        bool divide = false;
        IVec sum_lo = _mm_set1_epi32(kFilterOne), sum_hi = sum_lo;
        if (c.keying) {
            const IVec ones = _mm_set1_epi16(1), whole = _mm_set1_epi32(kFilterOne);
            const auto sum = [&](const FixedFootprint& f, IVec k) {
                const IVec s = _mm_add_epi32(_mm_madd_epi16(f.w0, ones), _mm_madd_epi16(f.w1, ones));
                return _mm_or_si128(_mm_and_si128(k, s), _mm_andnot_si128(k, whole));
            };
            sum_lo = sum(lo, keep_lo);
            sum_hi = sum(hi, keep_hi);
            divide = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(sum_lo, whole), _mm_cmpeq_epi32(sum_hi, whole))) !=
                     0xFFFF;
        }
        const Vec divisor_lo = _mm_cvtepi32_ps(sum_lo), divisor_hi = _mm_cvtepi32_ps(sum_hi);
        const auto filtered = [&](int ch) {
            const auto weighed = [&](const FixedFootprint& f, Vec divisor) {
                const IVec s = _mm_add_epi32(_mm_madd_epi16(c.texel.channel16(ch, f.p0), f.w0),
                                             _mm_madd_epi16(c.texel.channel16(ch, f.p1), f.w1));
                return divide ? _mm_cvttps_epi32(
                                    _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(s), divisor), _mm_set1_ps(256.0f)))
                              : _mm_srli_epi32(s, kFilterShift);
            };
            return narrow8(weighed(lo, divisor_lo), weighed(hi, divisor_hi));
        };
        IVec r = filtered(0), g = filtered(1), b = filtered(2);
        if (!decal) {
            // Colour x 128 held to 0..255 x 128 (also in lanes past the
            // span's end), as 8.8 fixed point.
            const auto colour_at = [&](Vec c0, Vec cx) {
                const IVec lo = _mm_cvttps_epi32(clamp(_mm_add_ps(c0, _mm_mul_ps(cx, fx)), 0.0f, 32640.0f));
                const IVec hi = _mm_cvttps_epi32(clamp(_mm_add_ps(c0, _mm_mul_ps(cx, fx_hi)), 0.0f, 32640.0f));
                return _mm_slli_epi16(_mm_packs_epi32(lo, hi), 1);
            };
            r = modulate16(r, colour_at(r0, rx));
            g = modulate16(g, colour_at(g0, gx));
            b = modulate16(b, colour_at(b0, bx));
        }
        if constexpr (Fog) {
            // Factor x 65535 (the fog factor 0..255 times 257).
            const auto factor = [&](Vec f) {
                const Vec k = clamp(_mm_add_ps(f0, _mm_mul_ps(fx_, f)), 0.0f, 255.0f);
                return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(k, _mm_set1_ps(257.0f)), _mm_set1_ps(0.5f)));
            };
            fog16(c.fog8, narrow8(factor(fx), factor(fx_hi)), r, g, b);
        }
        const IVec pixels = c.packer.pack16(r, g, b);
        const IVec old = load_pixels<8>(colour + x, n);
        store_pixels<8>(colour + x, n, keep, pixels, old);
        if constexpr (ZTest) {
            if (c.z_write)
                store_pixels<8>(depth + x, n, keep, narrow8(z_lo, z_hi), stored);
        }
    }
}

// The Z of a span without its colour, eight pixels at a time: Z computed
// and tested as in the other spans, written where it passes (z_write on).
void draw_span_depth(const Setup& s, const SpanContext& c, int y, int x0, int x1)
{
    const float fy = float(y) - s.oy;
    std::uint16_t* depth = c.depth + static_cast<std::ptrdiff_t>(y) * c.depth_pitch;
    const Vec z0 = _mm_set1_ps(s.v[kZ] + s.b[kZ] * fy), zx = _mm_set1_ps(s.a[kZ]);
    const IVec lane = _mm_setr_epi32(0, 1, 2, 3), zero = _mm_setzero_si128();
    Vec fx = _mm_add_ps(_mm_set1_ps(float(x0) - s.ox), _mm_setr_ps(0, 1, 2, 3));
    const Vec four = _mm_set1_ps(4.0f);
    const auto depth_at = [&](Vec f) {
        const Vec zc = clamp(_mm_add_ps(z0, _mm_mul_ps(zx, f)), 0.0f, 1.0f);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(zc, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f)));
    };
    for (int x = x0; x <= x1; x += 8, fx = _mm_add_ps(fx, _mm_set1_ps(8.0f))) {
        const int n = std::min(8, x1 - x + 1);
        IVec keep_lo = n >= 4 ? _mm_set1_epi32(-1) : _mm_cmplt_epi32(lane, _mm_set1_epi32(n));
        IVec keep_hi = n == 8 ? _mm_set1_epi32(-1) : _mm_cmplt_epi32(lane, _mm_set1_epi32(n - 4));
        const IVec z_lo = depth_at(fx), z_hi = depth_at(_mm_add_ps(fx, four));
        const IVec stored = load_pixels<8>(depth + x, n);
        keep_lo = _mm_and_si128(keep_lo, depth_passes(c.z_func, z_lo, _mm_unpacklo_epi16(stored, zero)));
        keep_hi = _mm_and_si128(keep_hi, depth_passes(c.z_func, z_hi, _mm_unpackhi_epi16(stored, zero)));
        store_pixels<8>(depth + x, n, _mm_packs_epi32(keep_lo, keep_hi), narrow8(z_lo, z_hi), stored);
    }
}

// The opaque span as compiled for the baseline (SSE2).
template <bool ZTest, bool Fog>
[[gnu::flatten]] void draw_span_opaque(const Setup& s, const SpanContext& c, int y, int x0, int x1)
{
    opaque_span<ZTest, Fog>(s, c, y, x0, x1);
}

template <int Texture>
SpanFunction choose_span(bool z, bool fog, bool blend)
{
    static constexpr SpanFunction table[8] = {
        draw_span<Texture, false, false, false>, draw_span<Texture, false, false, true>,
        draw_span<Texture, false, true, false>,  draw_span<Texture, false, true, true>,
        draw_span<Texture, true, false, false>,  draw_span<Texture, true, false, true>,
        draw_span<Texture, true, true, false>,   draw_span<Texture, true, true, true>,
    };
    return table[(z ? 4 : 0) | (fog ? 2 : 0) | (blend ? 1 : 0)];
}

} // namespace

int raster::decode_field(const FieldDecoding& d, int shift, int bits, std::uint16_t pixel)
{
    const unsigned x = pixel & d.mask;
    unsigned y;
    switch (d.form) {
    case FieldForm::High: y = (x * d.factor) >> 16; break;
    case FieldForm::Low: y = (x * d.factor) & 0xFFFF; break;
    default: {
        const int max = (1 << bits) - 1;
        y = ((x >> shift) * 255 + unsigned(max / 2)) & 0xFFFF;
        const int m = bits == 5 ? 8457 : bits == 6 ? 16645 : 4370;
        const int s = bits == 5 ? 2 : bits == 6 ? 4 : 0;
        return int(((y * unsigned(m)) >> 16) >> s);
    }
    }
    return int(((y + d.bias) & 0xFFFF) >> d.down);
}

FieldDecoding raster::find_field_decoding(int shift, int bits)
{
    // Every field a 16-bit pixel can hold of 4 to 6 bits, searched once.
    struct Table {
        FieldDecoding d[16][3];
        Table()
        {
            for (int s = 0; s < 16; ++s)
                for (int b = 4; b <= 6; ++b)
                    if (s + b <= 16)
                        d[s][b - 4] = search_field_decoding(s, b);
        }
    };
    static const Table table;
    if (shift < 0 || bits < 4 || bits > 6 || shift + bits > 16)
        return FieldDecoding{};  // no such field of a 16-bit pixel
    return table.d[shift][bits - 4];
}

void raster::make_context(SpanContext& c, const TriangleRasteriser::Command& command, const RasterTarget& target, bool wide)
{
    const RenderStates& st = command.states;
    const bool z = target.depth != nullptr && st.z_enable;
    c.texel = PixelDecoder(command.texture.layout);
    c.dest = PixelDecoder(target.layout);
    c.packer = PixelPacker(target.layout);
    c.fog_r = _mm_set1_ps(float((st.fog_colour >> 16) & 255));
    c.fog_g = _mm_set1_ps(float((st.fog_colour >> 8) & 255));
    c.fog_b = _mm_set1_ps(float(st.fog_colour & 255));
    for (int ch = 0; ch < 3; ++ch)
        c.fog8[ch] = _mm_set1_epi16(static_cast<short>(((st.fog_colour >> (16 - 8 * ch)) & 255) << 8));
    c.key = _mm_set1_epi16(static_cast<short>(command.texture.key));
    c.texels = command.texture.texels;
    c.pitch = command.texture.pitch;
    c.pitch_shift = -1;
    for (int shift = 0; shift < 16; ++shift)
        if (c.pitch == 1 << shift)
            c.pitch_shift = shift;
    c.width = command.texture.width;
    c.height = command.texture.height;
    c.wmask = c.width - 1;
    c.hmask = c.height - 1;
    c.keying = st.colour_key && command.texture.keyed;
    c.texture_alpha = command.texture.layout == PixelLayout::Argb4444;
    c.specular = st.specular;
    c.z_write = st.z_write;
    c.z_func = st.z_func;
    c.texture_blend = st.texture_blend;
    c.source_blend = st.source_blend;
    c.dest_blend = st.dest_blend;
    c.colour = target.colour;
    c.colour_pitch = target.colour_pitch;
    c.depth = target.depth;
    c.depth_pitch = target.depth_pitch;
    c.stipple = st.stippled_alpha;
    c.blending = st.alpha_blend;
    const bool alpha = st.alpha_blend || st.stippled_alpha;
    const bool avx2 = wide && TriangleRasteriser::wide_spans_available();
    if (!command.textured)
        c.span = choose_span<0>(z, st.fog, alpha);
    else if (st.filter == TextureFilter::Nearest && !alpha && !st.specular &&
             st.texture_blend != TextureBlend::Decal)
        c.span = !avx2 ? (z ? (st.fog ? draw_span_opaque<true, true> : draw_span_opaque<true, false>)
                            : (st.fog ? draw_span_opaque<false, true> : draw_span_opaque<false, false>))
                       : opaque_span_avx2(z, st.fog, st.z_func);
    else if (st.filter == TextureFilter::Nearest && st.alpha_blend && !st.stippled_alpha && !st.specular &&
             st.texture_blend == TextureBlend::ModulateAlpha && st.source_blend == BlendFactor::SourceAlpha &&
             st.dest_blend == BlendFactor::InverseSourceAlpha)
        c.span = z ? (st.fog ? draw_span<1, true, true, true, true> : draw_span<1, true, false, true, true>)
                   : (st.fog ? draw_span<1, false, true, true, true> : draw_span<1, false, false, true, true>);
    else if (st.filter == TextureFilter::Nearest)
        c.span = choose_span<1>(z, st.fog, alpha);
    else if (!alpha && !st.specular)
        // Without alpha blending or the stipple, modulate-alpha draws the
        // colours modulate does.
        c.span = avx2 ? bilinear_span_avx2(z, st.fog, st.z_func)
                      : (z ? (st.fog ? draw_span_filtered<true, true> : draw_span_filtered<true, false>)
                           : (st.fog ? draw_span_filtered<false, true> : draw_span_filtered<false, false>));
    else if (avx2 && alpha && !st.specular)
        c.span = blended_bilinear_span_avx2(z, st.fog, st.z_func);
    else
        c.span = choose_span<2>(z, st.fog, alpha);
    // Blending by the source alpha where that alpha is the vertex's times
    // a texel's or the vertex's alone: at vertex alpha 0 the source weighs
    // exactly 0 and the destination 1, so every pixel drawn gets its own
    // colour decoded and packed again, which is the pixel itself (each
    // 5- or 6-bit field decodes to 0..255 and rounds back to the same field,
    // tests/platform/device3d_raster_test.cpp checks every value). Not for a
    // 555 target (the packing clears its top bit), keyed texels (they also
    // keep their pixels' Z) or the stipple (alpha 0 draws nothing there).
    const bool alpha_from_vertex = !command.textured || st.texture_blend == TextureBlend::ModulateAlpha ||
                                   (st.texture_blend == TextureBlend::Modulate && !c.texture_alpha);
    c.clear_when_alpha_zero = st.alpha_blend && !st.stippled_alpha && st.source_blend == BlendFactor::SourceAlpha &&
                              st.dest_blend == BlendFactor::InverseSourceAlpha && alpha_from_vertex &&
                              !(command.textured && c.keying) && target.layout != PixelLayout::Rgb555;
    c.depth_span = z && st.z_write ? draw_span_depth : nullptr;
    if (avx2)
        make_wide_constants(c);
}

} // namespace platform
