/*
 * Owns the engine context: typed record pools and single-slot pools built in a fixed order, vertex
 * buffers for every render type, and buffers that depend on the render type. Each live context is
 * linked into a list, so pooled records can be traced to their owner and a guard can restore an
 * earlier current context. release is idempotent, unlinks the context and clears current_engine if
 * it points to it.
 */
#include "engine/base/engine.h"

#include <cstdlib>

#include "engine/base/error_box.h"
#include "engine/base/recip_table.h"
#include "engine/base/render_facts.h"
#include "engine/base/vec4.h"
#include "platform/fault_seam.h"

// current_engine is set by a software set_render_type and by current_engine_guard, and cleared
// when its context is released.
engine* current_engine = nullptr;
int software_vertex_limit = 16000;

namespace {

// Contexts not yet released, so that a pooled record can find the pool it
// came from even when another context is current.
engine* live_engines = nullptr;

// Zero-filled storage for `count` records of T; fatal when there is none.
template <class T>
T* allocate_records(std::size_t count)
{
    // When platform::take_fault reports a MemoryAlloc fault, no allocation is tried and the
    // out-of-memory exit runs. calloc zero-fills the records.
    void* storage = nullptr;
    if (!platform::take_fault(platform::Fault::MemoryAlloc))
        storage = std::calloc(count, sizeof(T));
    if (!storage)
        engine_error(1);
    return static_cast<T*>(storage);
}

template <class T>
void free_records(T*& records)
{
    // The pointer is nulled after freeing, so later frees of the same buffer by release or
    // set_render_type do nothing.
    std::free(records);
    records = nullptr;
}

// Pool types in the order their pools are built; they are destroyed in the
// reverse order. The single-slot pools sit between them where marked.
constexpr int pool_build_order[engine_pool_types] = {
    pool_anim_node, pool_fcurve, pool_fcurve_key, pool_anim_position, pool_path_spline,
    pool_path_point, pool_anim_rotation, pool_orient_spline, pool_orient_key,
    pool_lattice_anim, pool_lattice_shape,
    /* lattice points */
    pool_shape_anim,
    /* shape key positions, shape vertex offsets */
    pool_anim_link, pool_node_binding,
};

} // namespace

// Codes 1 and 2 show a message box; any other code exits without one. Every path ends the process
// with status 1.
void engine_error(int code)
{
    if (code == 1)
        error_box("error", "ENGINE:: Out of memory!");
    else if (code == 2)
        error_box("error", "ENGINE:: No engine context!");
    std::exit(1);
}

engine::engine()
{
    auto build = [this](int type) {
        pools_[type].reset(1, engine_pool_record_counts[type], engine_pool_record_bytes[type]);
    };
    // The single-slot pools are built between typed pools at the points marked in
    // pool_build_order; release retires and destroys them in exactly the reverse order.
    for (int i = 0; i < 11; ++i)
        build(pool_build_order[i]);
    lattice_point_pool.reset(1, 1, static_cast<std::uint32_t>(lattice_point_count * sizeof(vec4)));
    build(pool_build_order[11]);
    shape_key_pool.reset(1, 1, static_cast<std::uint32_t>(shape_key_position_count * sizeof(vec4)));
    shape_offset_pool.reset(1, 1, static_cast<std::uint32_t>(shape_vertex_offset_count * sizeof(std::uint16_t)));
    build(pool_build_order[12]);
    build(pool_build_order[13]);

    set_mode_word(2);
    recip_table_build();
    software_vertex_limit = 16000;

    // These four buffers exist for every render type. The b buffers and the software buffers come
    // from set_render_type.
    vertex_a1 = allocate_records<work_vertex>(vertex_buffer_capacity);
    vertex_a2 = allocate_records<screen_vertex>(vertex_buffer_capacity);
    work_c1 = allocate_records<work_vertex>(vertex_buffer_capacity);
    work_c2 = allocate_records<work_vertex>(vertex_buffer_capacity);
    set_threshold(0.6f);

    // The new context is pushed onto the front of the doubly linked live list.
    live_next_ = live_engines;
    if (live_engines)
        live_engines->live_prev_ = this;
    live_engines = this;
}

engine::~engine()
{
    // Because release checks released_, an explicit release followed by destruction frees nothing
    // twice.
    release();
}

void engine::free_software_buffers()
{
    free_records(sw_vertices);
    free_records(sw_vertices2);
    sw_vertex_capacity = 0;
    free_records(sw_work);
    free_records(span_buffers[0]);
    free_records(span_buffers[1]);
}

void engine::free_device_buffers()
{
    free_records(vertex_b1);
    free_records(vertex_b2);
}

// Software buffers are always freed; device buffers are freed only when the old type was not
// software. A non-software type gets only the b buffers and no depth buckets. A software type sets
// a limit of 15990 or 31990 and twice that capacity (for example 63980), and makes this context
// current.
void engine::set_render_type(std::int32_t type)
{
    free_software_buffers();
    if (render_type != software_render_type)
        free_device_buffers();
    free_records(depth_buckets);
    free_records(depth_bucket_sizes);
    render_type = type;

    if (type != software_render_type) {
        vertex_b1 = allocate_records<work_vertex>(vertex_buffer_capacity);
        vertex_b2 = allocate_records<screen_vertex>(vertex_buffer_capacity);
        return;
    }

    software_vertex_limit = engine_render_facts().low_memory ? 15990 : 31990;
    sw_vertex_capacity = 2u * static_cast<std::uint32_t>(software_vertex_limit);
    sw_vertices = allocate_records<work_vertex>(sw_vertex_capacity);
    sw_vertices2 = allocate_records<screen_vertex>(sw_vertex_capacity);
    sw_work = allocate_records<zsort_entry>(face_entry_count);
    depth_buckets = allocate_records<zsort_entry*>(depth_bucket_count);
    depth_bucket_sizes = allocate_records<std::uint32_t>(depth_bucket_count);
    current_engine = this;
    clear_depth_buckets();
    span_buffers[0] = allocate_records<clip_vertex>(span_buffer_records);
    span_buffers[1] = allocate_records<clip_vertex>(span_buffer_records);
}

void engine::clear_depth_buckets()
{
    // The buckets are null unless the software type is set; nothing is cleared then.
    if (!depth_buckets)
        return;
    for (std::size_t i = 0; i < depth_bucket_count; ++i) {
        depth_buckets[i] = nullptr;
        depth_bucket_sizes[i] = 0;
    }
}

void engine::release()
{
    if (released_)
        return;
    released_ = true;

    free_records(vertex_a1);
    free_records(vertex_a2);
    free_device_buffers();
    free_records(work_c1);
    free_records(work_c2);
    free_software_buffers();
    free_records(depth_buckets);
    free_records(depth_bucket_sizes);

    // Records of the typed pools may still be out (model instances can be
    // destroyed after the context): their chunks are retired, not freed, so
    // those records stay valid until they are deleted.
    pools_[pool_build_order[13]].retire();
    pools_[pool_build_order[12]].retire();
    shape_offset_pool.destroy();
    shape_key_pool.destroy();
    pools_[pool_build_order[11]].retire();
    lattice_point_pool.destroy();
    for (int i = 10; i >= 0; --i)
        pools_[pool_build_order[i]].retire();

    // If this context has a predecessor, that predecessor is linked past it; otherwise the list
    // head moves past it, but only when this context is the head.
    if (live_prev_)
        live_prev_->live_next_ = live_next_;
    else if (live_engines == this)
        live_engines = live_next_;
    if (live_next_)
        live_next_->live_prev_ = live_prev_;
    live_prev_ = live_next_ = nullptr;

    if (current_engine == this)
        current_engine = nullptr;
}

bool engine::is_live(const engine* context)
{
    for (const engine* e = live_engines; e; e = e->live_next_) {
        if (e == context)
            return true;
    }
    return false;
}

current_engine_guard::current_engine_guard(engine* context) : context_(context), previous_(current_engine)
{
    current_engine = context;
}

current_engine_guard::~current_engine_guard()
{
    // If some other context was made current in the meantime, it is left in place. Otherwise the
    // previous context is restored only if it is still live, and current_engine becomes null if it
    // is not.
    if (current_engine != context_ && current_engine != nullptr)
        return;
    current_engine = previous_ && engine::is_live(previous_) ? previous_ : nullptr;
}

// Returns the first live context whose pool of that type holds the address. A type out of range, a
// null address, or a record belonging only to a released context (which is no longer in the list)
// gives null.
engine* engine::find_pool_owner(int type, const void* address)
{
    if (type < 0 || type >= engine_pool_types || !address)
        return nullptr;
    for (engine* e = live_engines; e; e = e->live_next_) {
        if (e->pools_[type].holds(address))
            return e;
    }
    return nullptr;
}
