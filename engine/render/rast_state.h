#pragma once

#include <cstdint>

#include "engine/base/clip_vertex.h"
#include "engine/base/material_records.h"
#include "engine/render/rast.h"
#include "engine/render/rast_span.h"

// The rasteriser's program-wide state: settings, screen and frame. Internal
// to the rasteriser.
struct rast_state {
    int span_run = rast_default_span_run;
    int edge_run = rast_default_edge_run;
    int full_res = 0;

    float width = 640.0f;
    float height = 480.0f;
    int screen_width = 640;
    int half_width = 320;
    float centre_x = 319.0f;
    float centre_y = 239.0f;

    rast_frame frame;
    // Where drawing may go: rows [0, clip_height), pixels [0, clip_width)
    // of each, rows `stride` pixels apart; both 0 without a frame.
    int clip_width = 0;
    int clip_height = 0;
    int stride = 0;
    int bytes_per_pixel = 1;
};

rast_state& rast_current_state();

// Clamps a vertex's light to `limit` (values at or above it become it) and
// stores light x 65536 in its fixed-point word.
void rast_clamp_light(clip_vertex& vertex, float limit);

// A vertex as the set-up reads it, copied from the caller's clip vertex once
// its light is clamped: the caller may reuse its vertices as soon as an
// entry returns, even while the polygon waits in the queue (rast_flush).
struct rast_point {
    float sx, sy;              // screen position (words 13-14)
    float w;                   // depth (word 4), perspective family
    float u, v;                // 16.16 texel coordinates
    std::int32_t light_fixed;  // light x 65536
};

inline rast_point rast_point_of(const clip_vertex& cv)
{
    return {cv.sx, cv.sy, cv.w, cv.u, cv.v, cv.light_fixed};
}

// A polygon once set up: everything its rows need, worked out from its
// vertices, its material and the state once, so that its rows can be drawn
// in any windows afterwards (the bands of a flush each draw their own). The
// entries set a polygon up and draw all of its rows at once; with several
// threads the recording thread sets it up and the bands draw from what it
// kept. Every pixel of a row comes out the same whatever the window, so a
// polygon drawn band by band is the polygon drawn whole.

// An affine edge: its values at row `row0` and their steps per row.
struct rast_affine_edge {
    std::int64_t row0;
    std::int64_t x, u, v, l;  // 16.16 pixels, texels and light
    std::int64_t dx, du, dv, dl;

    void advance_to(std::int64_t row)
    {
        const std::int64_t r = row - row0;
        x += r * dx;
        u += r * du;
        v += r * dv;
        l += r * dl;
        row0 = row;
    }
    void step()
    {
        x += dx;
        u += du;
        v += dv;
        l += dl;
    }
};

// A triangle of the affine family: its three edges, its rows (the upper
// part [top, middle), the lower [middle, bottom)), the steps per pixel
// across it, its row loop and the material's tables. Left uninitialised
// where declared: the set-up fills every field.
struct rast_affine_setup {
    rast_affine_edge long_edge, upper, lower;
    std::int64_t top, middle, bottom;
    std::uint32_t du, dv, dl;
    bool long_on_left;
    std::uint8_t loop;  // the row loop, in the order of rast_variant_index
    std::uint32_t mask;
    const std::uint8_t* texels;
    const std::uint32_t* blend_page;
};

// A vertex of the perspective family as its edges use it.
struct rast_persp_vertex {
    double x;           // screen x
    std::int64_t row;   // the screen row the vertex starts
    double q, uq, vq, l;  // 1/w, u/w, v/w, light x 65536
};

// A polygon of the perspective family: its rows [from, to) inside the clip,
// its topmost and bottommost vertices (its vertices are kept beside it),
// its filler and the span's tables.
struct rast_persp_setup {
    std::int64_t from, to;
    int count, top, bottom;
    int run;  // pixels between exact divisions
    rast_persp_filler filler;
    std::uint32_t mask;
    const std::uint8_t* texels;
    const std::uint32_t* blend_page;
};

// Sets a triangle up; false when it draws nothing in the clip (nothing to
// draw with, a vertex not a number, a triangle on one row or wholly outside
// the clip).
bool rast_setup_affine(const rast_point* points, const raster_material& material, rast_affine_setup& out);
// Draws its rows [row_lo, row_hi), rows inside the clip.
void rast_affine_rows(const rast_affine_setup& setup, std::int64_t row_lo, std::int64_t row_hi);

// Sets a polygon of `count` vertices up, its vertices into `vertices`
// (room for `count`); false when it draws nothing in the clip.
bool rast_setup_persp(const rast_point* points, int count, const raster_material& material, rast_persp_setup& out,
                      rast_persp_vertex* vertices);
// Draws its rows [row_lo, row_hi), rows inside the clip.
void rast_persp_rows(const rast_persp_setup& setup, const rast_persp_vertex* vertices, std::int64_t row_lo,
                     std::int64_t row_hi);

// With several threads (rast_set_threads), sets the polygon up and records
// it for the next rast_flush (or drops it when it draws nothing) and returns
// true; with one, returns false and the entry draws it at once.
bool rast_defer(const rast_point* points, int count, bool perspective, const raster_material& material);

// The largest screen coordinate the set-up works with; positions beyond it
// (no clipped polygon comes near) are brought back to it, so that the
// fixed-point arithmetic cannot overflow.
inline constexpr double rast_coordinate_limit = 16777216.0;
