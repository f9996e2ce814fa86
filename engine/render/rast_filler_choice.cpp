/*
 * Picks the perspective span filler for a material's fill mode, resolution switch and frame depth
 * by indexing a table laid out in rast_variant_index order.
 */
#include "engine/render/rast_span.h"

namespace {

// Order must match rast_variant_index; for example, 16-bit keyed full is 4 + 2 + 1 = 7, which is
// span_persp16_keyed_full.
constexpr rast_persp_filler persp_fillers[rast_variant_count] = {
    span_persp_opaque_half,   span_persp_keyed_half,   span_persp_opaque_full,   span_persp_keyed_full,
    span_persp16_opaque_half, span_persp16_keyed_half, span_persp16_opaque_full, span_persp16_keyed_full,
    span_persp_blend_half};

} // namespace

rast_persp_filler rast_choose_persp_filler(std::int32_t fill_mode, bool full_res, int depth)
{
    // A translucent fill on a 16-bit frame comes back as opaque, so no 16-bit blend entry is
    // needed.
    return persp_fillers[rast_variant_index(rast_choose_variant(fill_mode, full_res, depth))];
}
