#include "engine/scene/depth_sort.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "engine/base/engine.h"
#include "engine/base/float_conv.h"
#include "engine/base/light_record.h"
#include "engine/base/material_records.h"
#include "engine/base/texture_record.h"
#include "engine/model/model_node.h"
#include "engine/model/mtr_lib.h"
#include "engine/render/rast.h"

namespace {

zsort_fault_counts faults;

void report_dropped_face()
{
    if (faults.dropped_faces++ == 0)
        std::fprintf(stderr, "zsort: more faces than the %zu face entries in one frame; the rest are not drawn\n",
                     face_entry_count);
}

// The node whose flags choose the drawing: a detail-level node's level-0
// node, else the node itself.
const model_node& resolved_node(const model_node& node)
{
    if ((node.flags & node_kind_level) && node.level0)
        return *node.level0;
    return node;
}

// Scales a vertex for the rasteriser: view x, y by its scale values, u and v
// into 16.16 texels.
void scale_for_raster(clip_vertex& c, float su, float sv)
{
    c.x *= rast_scale_x;
    c.y *= rast_scale_y;
    c.u *= su;
    c.v *= sv;
}

// The frame's next face entry, for face `f` of `mesh` at `key`, its
// vertices the frame's current ones; the caller links it into a bucket.
zsort_entry* new_face_entry(engine& ctx, mesh_frame& frame, const mesh_face& f, std::int32_t key,
                            const model_node& node, const model_part& mesh)
{
    zsort_entry* e = &ctx.sw_work[frame.entries_used++];
    e->face = &f;
    e->key = key;
    e->node = &node;
    e->geometry = &mesh;
    e->next = nullptr;
    e->work = frame.work;
    e->screen = frame.screen;
    return e;
}

// After a mesh's faces are filed: a mesh that filed none gives its
// vertices back, else the next mesh is written after them.
void end_mesh_filing(mesh_frame& frame, int filed, std::uint32_t vertex_count)
{
    if (filed == 0) {
        frame.in_use -= std::min(frame.in_use, vertex_count);
    } else {
        frame.current = frame.next_free;
    }
}

void raster_triangle(clip_vertex* const* corners, const raster_material& material)
{
    if (rast_option_byte())
        rast_draw_triangle_alt(corners, 0, &material);
    else
        rast_draw_triangle(corners, 0, &material);
}

// A patch triangle (an entry without a face): its three arena vertices,
// the light they were given, the first frame of the patch's material.
int draw_patch_entry(const zsort_entry& e, const mesh_view& view)
{
    const model_node& r = resolved_node(*e.node);
    clip_vertex corners[clip_buffer_vertices];
    std::uint32_t or_code = 0;
    for (int k = 0; k < 3; ++k) {
        set_corner_clip_vertex(corners[k], e.work[k], e.screen[k]);
        corners[k].light[0] = e.work[k].intensity;
        or_code |= e.work[k].outcode;
    }
    return raster_face(view, corners, 3, or_code, patch_texture_map_of(*e.node).frame,
                       (r.flags & node_polygon_rasteriser) != 0);
}

int draw_entry(const zsort_entry& e, const mesh_view& view, const scn_light* first_light)
{
    if (!e.face)
        return draw_patch_entry(e, view);
    const model_node& node = *e.node;
    const model_node& r = resolved_node(node);
    const mesh_face& f = *e.face;
    const engine* ctx = view.context;
    const float light_factor = ctx ? ctx->factor_a : 0.5f;
    const float intensity_factor = ctx ? ctx->factor_b : 0.5f;

    const mesh_texture* binding = face_binding(node, f.material);
    const mtr_texture* frame = texture_frame(binding, ctx ? ctx->texture_phase : 0.0f);
    const light_material m = binding_light_material(binding);
    const float ambient_k = m.ambient * light_factor;
    const float diffuse_k = m.diffuse * (first_light ? first_light->r : 0.0f) * light_factor;
    const bool polygon_rasteriser = (r.flags & node_polygon_rasteriser) != 0;
    const bool unlit = r.first_hash == unlit_instance_hash;
    const bool lazy = (r.flags & node_lazy_lighting) != 0;

    const int count = f.corner_count == 4 ? 4 : 3;
    clip_vertex corners[clip_buffer_vertices];
    std::uint32_t or_code = 0;
    for (int k = 0; k < count; ++k) {
        const std::uint32_t i = face_vertex(f, k);
        const work_vertex& w = e.work[i];
        const screen_vertex& s = e.screen[i];
        clip_vertex& c = corners[k];
        set_corner_clip_vertex(c, w, s);
        if (unlit) {
            c.light[0] = intensity_factor;
        } else if (!lazy) {
            c.light[0] = w.intensity * intensity_factor;
        } else {
            c.light[0] = first_light_value(w, first_light, diffuse_k, ambient_k);
        }
        or_code |= w.outcode;
    }

    return raster_face(view, corners, count, or_code, frame, polygon_rasteriser);
}

// The entries of buckets [from, to) in drawing order (each bucket in list
// order), one at a time.
class bucket_walk {
public:
    bucket_walk(const zsort_entry* const* heads, std::size_t from, std::size_t to)
        : heads_(heads), bucket_(from), to_(to)
    {
        coming_ = next_head();
    }
    // The next entry, null after the last.
    const zsort_entry* next()
    {
        const zsort_entry* e = coming_;
        if (e) {
            coming_ = e->next;
            if (!coming_)
                coming_ = next_head();
        }
        return e;
    }
    // The entry the next call returns (null at the end), not yet read.
    const zsort_entry* coming() const { return coming_; }

private:
    // The head of the next bucket from bucket_ on that holds entries.
    const zsort_entry* next_head()
    {
        while (bucket_ < to_) {
            const zsort_entry* head = heads_[bucket_++];
            if (head)
                return head;
        }
        return nullptr;
    }

    const zsort_entry* const* heads_;
    std::size_t bucket_, to_;
    const zsort_entry* coming_ = nullptr;
};

// Asks for the cache lines of `size` bytes at `p` to be read in.
inline void prefetch_bytes(const void* p, std::size_t size)
{
    const char* c = static_cast<const char*>(p);
    __builtin_prefetch(c);
    __builtin_prefetch(c + size - 1);
}

// The vertices an entry's drawing reads: its face's corners (a patch
// triangle's first three), work and screen records.
inline void prefetch_vertices(const zsort_entry& e)
{
    if (!e.face) {
        prefetch_bytes(e.work, 3 * sizeof(work_vertex));
        prefetch_bytes(e.screen, 3 * sizeof(screen_vertex));
        return;
    }
    const mesh_face& f = *e.face;
    const int count = f.corner_count == 4 ? 4 : 3;
    for (int k = 0; k < count; ++k) {
        const std::uint32_t i = face_vertex(f, k);
        prefetch_bytes(&e.work[i], sizeof(work_vertex));
        prefetch_bytes(&e.screen[i], sizeof(screen_vertex));
    }
}

// Entries ahead of the one drawn whose records and faces are asked for, and
// (fewer) whose vertices are: the vertices lie in other cores' caches (the
// mesh jobs wrote them moments before) and the entries are linked in
// drawing order across the whole entry array, so without this nearly every
// entry's drawing starts with misses.
constexpr std::size_t entries_ahead = 8;
constexpr std::size_t vertices_ahead = 4;
constexpr std::size_t ahead_ring = 16;   // a power of two above entries_ahead
static_assert(vertices_ahead < entries_ahead && entries_ahead < ahead_ring &&
              (ahead_ring & (ahead_ring - 1)) == 0);

// Draws the entries of buckets [from, to) in order; returns the faces drawn.
int draw_buckets(const zsort_entry* const* heads, std::size_t from, std::size_t to, const mesh_view& view,
                 const scn_light* first_light)
{
    bucket_walk walk(heads, from, to);
    // ring[i % ahead_ring]: the i-th entry of the range (null past the end),
    // read up to entries_ahead entries before it is drawn.
    const zsort_entry* ring[ahead_ring] = {};
    const auto take = [&](std::size_t i) {
        const zsort_entry* e = walk.next();
        ring[i % ahead_ring] = e;
        if (const zsort_entry* c = walk.coming())
            prefetch_bytes(c, sizeof(zsort_entry));
        if (e && e->face)
            prefetch_bytes(e->face, sizeof(mesh_face));
    };
    for (std::size_t i = 0; i < entries_ahead; ++i)
        take(i);
    int drawn = 0;
    for (std::size_t i = 0;; ++i) {
        const zsort_entry* e = ring[i % ahead_ring];
        if (!e)
            break;
        take(i + entries_ahead);
        if (const zsort_entry* v = ring[(i + vertices_ahead) % ahead_ring])
            prefetch_vertices(*v);
        drawn += draw_entry(*e, view, first_light);
    }
    return drawn;
}

} // namespace

std::int32_t zsort_key(const float* z, int count, std::int32_t bias, std::int32_t layer)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += static_cast<double>(z[i]);
    const double scale = count == 4 ? 4096.0 : 5461.333333333333;
    const double k = static_cast<double>(bias) * 16384.0 + scale * sum - 4096000.0 + static_cast<double>(layer) * 16384.0;
    // Held to the int32 range before conversion (a NaN depth sorts as 0).
    return platform::trunc_to_int(k);
}

int zsort_bucket(std::int32_t key)
{
    const std::int64_t shifted = std::int64_t{key} + zsort_bucket_offset;
    return static_cast<int>(std::clamp<std::int64_t>(shifted, 0, zsort_key_limit) >> zsort_bucket_shift);
}

void zsort_begin_frame(mesh_frame& frame)
{
    frame.current = 0;
    frame.next_free = 0;
    frame.in_use = 0;
    frame.arena_offset = 0;
    frame.entries_used = 0;
    frame.entries_dropped = 0;
}

void zsort_clear(engine& context)
{
    context.clear_depth_buckets();
}

void zsort_insert(engine& context, zsort_entry* entry)
{
    // The key's bucket (zsort_bucket); inside it entries are ordered by
    // their own keys, so faces beyond the bucket range (farther than the
    // buckets reach: they share bucket 0) still draw from far to near.
    const int bucket = zsort_bucket(entry->key);
    ++context.depth_bucket_sizes[bucket];
    zsort_entry*& head = context.depth_buckets[bucket];
    const std::int32_t key = entry->key;
    if (!head || key < head->key) {
        entry->next = head;
        head = entry;
        return;
    }
    zsort_entry* at = head;
    while (at->next && key >= at->next->key)
        at = at->next;
    entry->next = at->next;
    at->next = entry;
}

// Whether face `f` (its normal `n`) is drawn from `eye`: it faces the eye
// and some corner lies inside the view; its depth key then goes to `key`.
static bool face_drawn_key(const mesh_face& f, const vec4& n, const work_vertex* work, const vec4& eye,
                           std::int32_t sort_layer, std::int32_t& key)
{
    const work_vertex& p0 = work[face_vertex(f, 0)];
    const float d = n.x * (eye.x - p0.x) + n.y * (eye.y - p0.y) + n.z * (eye.z - p0.z);
    if (!(d > 0.0f))
        return false;
    const int count = f.corner_count;
    std::uint32_t and_code = ~0u;
    float z[4];
    for (int k = 0; k < count; ++k) {
        const work_vertex& w = work[face_vertex(f, k)];
        and_code &= w.outcode;
        z[k] = w.z;
    }
    if (and_code != 0)
        return false;
    key = zsort_key(z, count, f.depth_bias, sort_layer);
    return true;
}

int zsort_add_faces(mesh_frame& frame, const model_part& mesh, const vec4& eye, const model_node& node)
{
    engine* ctx = frame.context;
    if (!ctx || !ctx->sw_work || !ctx->depth_buckets || !frame.work || !frame.screen || frame.written == 0)
        return 0;
    const std::uint32_t vertex_count = frame.written;
    const mesh_face* faces = mesh_faces(mesh);
    int filed = 0;
    for (std::uint32_t i = mesh_face_count(mesh); i-- > 0;) {
        const mesh_face& f = faces[i];
        if (!face_is_valid(f, vertex_count))
            continue;
        std::int32_t key = 0;
        if (!face_drawn_key(f, {f.nx, f.ny, f.nz, 0.0f}, frame.work, eye, frame.sort_layer, key))
            continue;
        if (frame.entries_used >= face_entry_count) {
            ++frame.entries_dropped;
            report_dropped_face();
            continue;
        }
        zsort_insert(*ctx, new_face_entry(*ctx, frame, f, key, node, mesh));
        ++filed;
    }
    end_mesh_filing(frame, filed, vertex_count);
    return filed;
}

int zsort_select_faces(const model_part& mesh, const work_vertex* work, std::uint32_t vertex_count, const vec4& eye,
                       std::int32_t sort_layer, zsort_face* out)
{
    const mesh_face* faces = mesh_faces(mesh);
    int selected = 0;
    for (std::uint32_t i = mesh_face_count(mesh); i-- > 0;) {
        const mesh_face& f = faces[i];
        if (!face_is_valid(f, vertex_count))
            continue;
        std::int32_t key = 0;
        if (face_drawn_key(f, face_normal_of(f, work), work, eye, sort_layer, key))
            out[selected++] = {i, key};
    }
    return selected;
}

int zsort_file_faces(mesh_frame& frame, const model_part& mesh, const model_node& node, const zsort_face* faces,
                     int count)
{
    engine* ctx = frame.context;
    if (!ctx || !ctx->sw_work || !ctx->depth_buckets || !frame.work || !frame.screen || frame.written == 0)
        return 0;
    const std::uint32_t vertex_count = frame.written;
    const mesh_face* mesh_face_list = mesh_faces(mesh);
    int filed = 0;
    for (int k = 0; k < count; ++k) {
        if (frame.entries_used >= face_entry_count) {
            ++frame.entries_dropped;
            report_dropped_face();
            continue;
        }
        zsort_insert(*ctx, new_face_entry(*ctx, frame, mesh_face_list[faces[k].face], faces[k].key, node, mesh));
        ++filed;
    }
    end_mesh_filing(frame, filed, vertex_count);
    return filed;
}

int zsort_file_sorted_faces(mesh_frame& frame, const model_part& mesh, const model_node& node, zsort_face* faces,
                            int count)
{
    engine* ctx = frame.context;
    if (!ctx || !ctx->sw_work || !ctx->depth_buckets || !frame.work || !frame.screen || frame.written == 0)
        return 0;
    if (std::size_t{frame.entries_used} + static_cast<std::size_t>(count) > face_entry_count) {
        // Back to the order selected (falling face indexes).
        std::sort(faces, faces + count, [](const zsort_face& a, const zsort_face& b) { return a.face > b.face; });
        return zsort_file_faces(frame, mesh, node, faces, count);
    }
    const mesh_face* mesh_face_list = mesh_faces(mesh);
    zsort_entry* last = nullptr;
    int last_bucket = -1;
    for (int k = 0; k < count; ++k) {
        const std::int32_t key = faces[k].key;
        zsort_entry* e = new_face_entry(*ctx, frame, mesh_face_list[faces[k].face], key, node, mesh);
        const int bucket = zsort_bucket(key);
        if (bucket == last_bucket) {
            // After the last face filed here (its key is not above this one's).
            ++ctx->depth_bucket_sizes[bucket];
            zsort_entry* at = last;
            while (at->next && key >= at->next->key)
                at = at->next;
            e->next = at->next;
            at->next = e;
        } else {
            zsort_insert(*ctx, e);
        }
        last = e;
        last_bucket = bucket;
    }
    end_mesh_filing(frame, count, frame.written);
    return count;
}

int zsort_add_triangle(mesh_frame& frame, clip_vertex* const corners[3], const model_node& node)
{
    engine* ctx = frame.context;
    if (!ctx || !ctx->sw_work || !ctx->depth_buckets)
        return 0;
    std::uint32_t and_code = ~0u;
    std::uint32_t codes[3];
    float z[3];
    for (int k = 0; k < 3; ++k) {
        const clip_vertex& c = *corners[k];
        codes[k] = vertex_outcode(c.x, c.y, c.z, c.w, frame.projection);
        and_code &= codes[k];
        z[k] = c.z;
    }
    if (and_code != 0)
        return 0;
    if (frame.entries_used >= face_entry_count) {
        ++frame.entries_dropped;
        report_dropped_face();
        return 0;
    }
    if (!reserve_vertices(frame, 3))
        return 0;
    for (int k = 0; k < 3; ++k) {
        const clip_vertex& c = *corners[k];
        work_vertex& w = frame.work[k];
        project_vertex({c.x, c.y, c.z, c.w}, frame.projection, &w, &frame.screen[k]);
        w.nx = c.nx;
        w.ny = c.ny;
        w.nz = c.nz;
        w.u = c.u;
        w.v = c.v;
        w.intensity = c.light[0];
        frame.screen[k].outcode = w.outcode;
    }
    zsort_entry* e = &ctx->sw_work[frame.entries_used++];
    e->face = nullptr;
    e->key = zsort_key(z, 3, 0, frame.sort_layer);
    e->node = &node;
    e->geometry = nullptr;
    e->next = nullptr;
    e->work = frame.work;
    e->screen = frame.screen;
    zsort_insert(*ctx, e);
    // The queued triangle keeps its vertices: the next mesh is written
    // after them.
    frame.current = frame.next_free;
    frame.written = 0;
    return 1;
}

float zsort_patch_sink::light_point(const vec4& position, const vec4& normal)
{
    return patch_point_light(material_, lights_, position, normal);
}

void zsort_patch_sink::triangle(clip_vertex* const corners[3], const mtr_texture*)
{
    filed_ += zsort_add_triangle(frame_, corners, node_);
}

int zsort_draw(engine& context, const mesh_view& view, scn_light* const* lights)
{
    if (!context.depth_buckets)
        return 0;
    // The buckets from far to near, cut into ranges of about equal entry
    // counts. Each entry's drawing depends on the entry alone, so the ranges
    // are handed to the rasteriser's threads, each walking its own buckets,
    // and the rasteriser draws the ranges' polygons in range order: the
    // picture is the one the entries drawn one after the other make,
    // wherever the cuts fall. The counts only balance the ranges; every
    // bucket lies in one of them, so every linked entry is drawn.
    const std::uint32_t* sizes = context.depth_bucket_sizes;
    std::size_t total = 0;
    for (std::size_t b = 0; b < depth_bucket_count; ++b)
        total += sizes[b];
    struct ranges {
        const zsort_entry* const* heads;
        // Part p walks buckets [first[p], first[p + 1]).
        std::uint16_t first[rast_max_threads * 4 + 1];
        int parts;
        const mesh_view* view;
        const scn_light* first_light;
        std::atomic<int> drawn{0};
    } r;
    static_assert(depth_bucket_count <= 0xFFFF, "bucket numbers fit the ranges' bounds");
    r.heads = context.depth_buckets;
    r.view = &view;
    r.first_light = lights ? lights[0] : nullptr;
    // About 64 entries a range at least: below that a range costs more to
    // hand out than to draw.
    r.parts = static_cast<int>(std::min<std::size_t>(total / 64 + 1, std::size_t(rast_threads()) * 4));
    // Range p ends after the bucket where the running count reaches p / parts
    // of the entries (ranges after a bucket fuller than a share are empty).
    {
        std::size_t running = 0;
        int p = 1;
        r.first[0] = 0;
        for (std::size_t b = 0; b < depth_bucket_count && p < r.parts; ++b) {
            running += sizes[b];
            while (p < r.parts && running * static_cast<std::size_t>(r.parts) >= total * static_cast<std::size_t>(p))
                r.first[p++] = static_cast<std::uint16_t>(b + 1);
        }
        while (p <= r.parts)
            r.first[p++] = static_cast<std::uint16_t>(depth_bucket_count);
    }
    rast_record_parts(r.parts, [](void* context, int part) {
        ranges& self = *static_cast<ranges*>(context);
        const int drawn = draw_buckets(self.heads, self.first[part], self.first[part + 1], *self.view,
                                       self.first_light);
        self.drawn.fetch_add(drawn, std::memory_order_relaxed);
    }, &r);
    // Emptied only now: the parts read the buckets until they are done.
    zsort_clear(context);
    return r.drawn.load(std::memory_order_relaxed);
}

int raster_face(const mesh_view& view, clip_vertex* corners, int count, std::uint32_t or_code,
                const mtr_texture* frame, bool polygon_rasteriser)
{
    const raster_material material = raster_material_of(frame);
    const float su = frame ? static_cast<float>(frame->width) * 65536.0f : 0.0f;
    const float sv = frame ? static_cast<float>(frame->height) * 65536.0f : 0.0f;
    if (or_code == 0) {
        for (int k = 0; k < count; ++k)
            scale_for_raster(corners[k], su, sv);
        clip_vertex* p[4] = {&corners[0], &corners[1], &corners[2], &corners[3]};
        if (polygon_rasteriser) {
            rast_polygon(p, count, &material);
        } else {
            raster_triangle(p, material);
            if (count == 4) {
                clip_vertex* q[3] = {&corners[0], &corners[2], &corners[3]};
                raster_triangle(q, material);
            }
        }
        return 1;
    }
    clip_vertex scratch[clip_buffer_vertices];
    int n = count;
    clip_vertex* out = clip_and_project(view, corners, scratch, n, or_code);
    if (!out)
        return 0;
    if (polygon_rasteriser)
        poly_raster(out, n, material, su, sv);
    else
        poly_raster_fan(out, n, material, su, sv);
    return 1;
}

raster_material raster_material_of(const mtr_texture* frame)
{
    raster_material m;
    if (!frame)
        return m;
    m.fill_mode = static_cast<std::int32_t>(frame->pixel_type);
    m.blend_page = static_cast<std::int32_t>(frame->colour);
    m.texels = frame->pixels;
    m.texture_mask = frame->span;
    return m;
}

void poly_raster(clip_vertex* vertices, int count, const raster_material& material, float su, float sv)
{
    clip_vertex* p[clip_buffer_vertices];
    const int n = std::min(count, clip_buffer_vertices);
    for (int i = 0; i < n; ++i) {
        scale_for_raster(vertices[i], su, sv);
        p[i] = &vertices[i];
    }
    rast_polygon(p, n, &material);
}

void poly_raster_fan(clip_vertex* vertices, int count, const raster_material& material, float su, float sv)
{
    for (int i = 0; i < count; ++i)
        scale_for_raster(vertices[i], su, sv);
    for (int i = 1; i + 1 < count; ++i) {
        clip_vertex* tri[3] = {&vertices[0], &vertices[i], &vertices[i + 1]};
        raster_triangle(tri, material);
    }
}

const zsort_fault_counts& zsort_faults()
{
    return faults;
}

void zsort_reset_faults()
{
    faults = {};
}
