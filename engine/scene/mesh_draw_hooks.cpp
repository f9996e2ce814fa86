#include "engine/scene/mesh_draw_hooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/base/engine.h"
#include "engine/model/anim_channels.h"
#include "engine/model/ml_modelinfo.h"
#include "engine/model/model_node.h"
#include "engine/model/shadow_link.h"
#include "engine/render/polygon_target.h"
#include "engine/render/rast.h"
#include "engine/render/render_device.h"
#include "engine/scene/camera.h"
#include "engine/scene/depth_sort.h"
#include "engine/scene/ground_under.h"
#include "engine/scene/lattice_deform.h"
#include "engine/scene/patch_tess.h"
#include "engine/scene/planar_shadow.h"
#include "engine/scene/scene_view.h"
#include "engine/scene/vertex_transform.h"
#include "platform/spin_wait.h"
#include "platform/worker_pool.h"

mesh_view scene_mesh_view(scene_view& view, polygon_target* renderer)
{
    mesh_view out;
    out.renderer = renderer;
    out.projection = view.projection();
    out.context = view.frame().context;
    const float half_fov = view.cam ? view.cam->half_fov : 0.0f;
    out.clip = make_clip_record(std::tan(half_fov), out.projection);
    return out;
}

namespace {

// Node flag of draw pass 0 (pass n is bit 12 + n).
constexpr std::uint32_t node_draw_pass0 = 0x1000;

polygon_target* draw_target = nullptr;

// The batches the 3D device's path draws into: the set target, else the
// installed render device's (held in `device_target`); null when neither.
polygon_target* path_target(std::optional<device_polygon_target>& device_target)
{
    if (draw_target)
        return draw_target;
    if (render_device* device = installed_render_device())
        return &device_target.emplace(*device);
    return nullptr;
}

void hook_zsort_draw(scene_view& view)
{
    engine* context = view.frame().context;
    if (!context)
        return;
    scn_light* first[2] = {view.lights.empty() ? nullptr : view.lights[0], nullptr};
    zsort_draw(*context, scene_mesh_view(view, nullptr), first);
    // Every entry has been drawn and the buckets emptied: the next frame
    // files from the start of the entry array again (the view's prepare
    // resets the arena positions only).
    view.frame().entries_used = 0;
}

void hook_flush()
{
    if (render_device* device = installed_render_device())
        device->draw_scene();
}

void hook_draw_shadow_mesh(model_node* node, scene_view& view)
{
    mesh_frame& frame = view.frame();
    if (!node || !node->mesh || !frame.written || !frame.work || !frame.screen)
        return;
    model_part& mesh = *node->mesh;
    if (frame.context && frame.context->render_type == engine::software_render_type) {
        face_normals(mesh, frame.work, frame.written);
        zsort_add_faces(frame, mesh, view.eye_point, *node);
        return;
    }
    std::optional<device_polygon_target> device_target;
    polygon_target* target = path_target(device_target);
    if (!target) {
        face_normals(mesh, frame.work, frame.written);
        return;
    }
    static std::vector<const mesh_face*> selected;
    selected.resize(std::max<std::size_t>(selected.size(), mesh_face_count(mesh) + 1u));
    face_normals_backface_select(mesh, view.eye_point, frame.work, frame.written, selected.data());
    // Every corner at its own depth: the shadow lies just above the ground
    // (its plane is lifted by the race), so it stays in front of the road
    // at both ends, which one depth for the whole shadow cannot.
    mesh_draw_shadow(mesh, selected.data(), frame.work, frame.screen, scene_mesh_view(view, target), *node,
                     std::nullopt);
}


// The mesh node's transform, chosen by the kind of the instance's first
// node and the node's own kind; returns what the routine returned (1: the
// vertices were deformed). `plain` tells whether it was one of the two
// plain routines, after which linked shadow vertices follow.
// The camera matrices a transform reads (camera::combined, view, to_world).
struct camera_matrices {
    mat4 combined, view, to_world, combined_inverse;
};

int transform_node(mesh_frame& frame, model_node& node, const model_node* first, const camera_matrices& cam,
                   int face_camera, bool* plain)
{
    *plain = false;
    const std::uint32_t first_flags = first ? first->flags : 0u;
    const bool level = (node.flags & node_kind_level) != 0;
    if (first_flags & node_kind_compact_a)
        return level ? transform_mesh_pivot_alt(frame, node, cam.combined)
                     : transform_mesh_pivot(frame, node, cam.combined);
    if (first_flags & node_kind_compact_b)
        return transform_mesh_matrix(frame, node, cam.combined);
    // Only billboards and meshes placed by position take the face-camera
    // request.
    const int facing = node.mesh && (node.mesh->mesh_word == 1 || node.mesh->mesh_word == 2) ? face_camera : 0;
    *plain = true;
    if (level)
        return transform_clip_mesh_alt(frame, node, cam.combined, cam.view, cam.to_world, facing);
    return transform_clip_mesh(frame, node, cam.combined, cam.view, cam.to_world, facing);
}

// Mesh jobs of the software type. While the scene view draws its
// instances (scene_view::defer_meshes), the plain mesh nodes are not
// transformed and filed at once: each becomes a job, given room in the
// vertex arena after the jobs before it as if none gave its vertices back.
// The worker pool's threads run the jobs as they are made, while this
// thread goes on through the instances, each job transforming its mesh and
// selecting the faces it would file. Before anything that reads the arena
// or the buckets (a node drawn at once, a planar shadow, the buckets'
// drawing) the jobs are filed one after the other in the order they were
// made, each as soon as it has run (a linked planar shadow, queued among
// them, is drawn in its turn): the arena's reservations replayed as the nodes drawn one
// by one would have made them (a mesh the arena has no room for skipped,
// the vertices of a mesh that filed nothing given back), the statistics
// counted, the linked shadows made to follow, and the faces filed. The
// buckets and the arena's positions are then what drawing the nodes one at
// a time gives, so is the picture. A kept mesh's vertices stay where its
// job wrote them: the frame's arena offset is set so that the next mesh is
// written after them (mesh_frame::arena_offset). A job is placed below software_vertex_limit,
// so the offset stays below it too.
//
// A node is a job when it needs nothing shared while it runs: a mesh node
// without shape animations, muscles or a lattice (those deform the vertices
// and need the mesh's stored face normals, or share the lattice's cache).
//
// Each job has cache lines of its own: a worker writes the end of one job
// while this thread writes the next.
struct alignas(64) mesh_job {
    // A linked planar shadow to draw in its turn (no mesh job), and the
    // detail level it was given.
    ml_modelinfo* shadow;
    std::int32_t shadow_level;
    model_node* node;
    const model_node* first;
    model_record* drawn;
    const camera_matrices* cam;
    int face_camera;
    float time;
    std::int32_t sort_layer;
    projection_settings projection;
    vec4 eye;
    std::uint32_t count;       // the mesh's vertices
    std::uint32_t at;          // where the job writes them in the arena
    std::uint32_t faces_at;    // its selected faces in the faces' room
    // Written by the job.
    bool plain;
    std::uint32_t written;
    int selected;
    // Set (release) when the job has run; the filing reads it (acquire)
    // before what the job wrote.
    std::uint32_t done;
};

// The jobs and their faces. The workers read and write them while more are
// made, so neither may move: each has room for a stream's worth, made once,
// and a stream whose room is full is finished before the next job. The
// counts are this thread's own; the workers see the jobs made through the
// stream (below).
constexpr std::size_t job_capacity = 4096;
constexpr std::size_t job_face_capacity = std::size_t{1} << 18;
std::unique_ptr<mesh_job[]> job_room;
std::unique_ptr<zsort_face[]> job_face_room;
std::size_t jobs_made = 0;
std::size_t job_faces_used = 0;

// The jobs' stream: from the first job made until they are filed, a batch
// of the worker pool whose tasks (one per worker) take jobs in the order
// they were made, as they are made. The thread that makes the jobs takes
// them too, when it files them and finds one nobody has taken. What the
// maker writes while the stream runs and what every taker writes lie on
// cache lines apart from each other and from what is only read: a line
// one thread writes is fetched again by every other thread that reads it.
struct alignas(64) job_stream {
    // The thread that makes the jobs, the frame the jobs belong to, and
    // the rooms of the jobs and their faces.
    std::thread::id maker;
    const mesh_frame* frame = nullptr;
    mesh_job* jobs = nullptr;
    zsort_face* faces = nullptr;
    // Jobs made so far (released after each job is written) and whether no
    // more will be made.
    alignas(64) std::atomic<int> made{0};
    std::atomic<bool> closed{false};
    // The next job to take.
    alignas(64) std::atomic<int> next{0};
    // A taker that finds no job waits actively for a few microseconds,
    // then sleeps on `signal`, which the maker counts up after each job it
    // makes and when it closes the stream. The close wakes every sleeper;
    // a job wakes one when more jobs wait than takers are awake (`takers`
    // the workers in the stream, `sleepers` those asleep or about to be).
    // A sleeper left asleep costs no job: the maker runs what nobody took
    // when it files the jobs.
    alignas(64) std::atomic<std::uint32_t> signal{0};
    std::atomic<int> takers{0};
    std::atomic<int> sleepers{0};
};
job_stream stream;
// The camera matrices of the jobs (a lens instance changes the camera for
// its own drawing): a deque-like list whose entries never move.
std::vector<std::unique_ptr<camera_matrices>> job_cameras;
std::size_t job_cameras_used = 0;
// The arena position after the last job.
std::uint32_t jobs_end = 0;

const camera_matrices* job_camera(const camera& cam)
{
    if (job_cameras_used > 0) {
        const camera_matrices& last = *job_cameras[job_cameras_used - 1];
        if (std::memcmp(&last.combined, &cam.combined, sizeof(mat4)) == 0 &&
            std::memcmp(&last.view, &cam.view, sizeof(mat4)) == 0 &&
            std::memcmp(&last.to_world, &cam.to_world, sizeof(mat4)) == 0 &&
            std::memcmp(&last.combined_inverse, &cam.combined_inverse, sizeof(mat4)) == 0)
            return &last;
    }
    if (job_cameras.size() <= job_cameras_used)
        job_cameras.push_back(std::make_unique<camera_matrices>());
    camera_matrices& m = *job_cameras[job_cameras_used++];
    m.combined = cam.combined;
    m.view = cam.view;
    m.to_world = cam.to_world;
    m.combined_inverse = cam.combined_inverse;
    return &m;
}

// How long a taker of the stream waits actively for the next job before it
// sleeps: jobs made in a run of meshes come microseconds apart and find it
// awake; between such runs (the maker drawing other things), and once the
// frame's drawing is over, it sleeps instead of spinning. Longer when the
// worker pool keeps its workers awake longer (an unpaced loop drawing
// frames back to back: platform/worker_pool.h).
constexpr auto job_spin_time = std::chrono::microseconds(20);

// Whether the node can be a job (see above).
bool job_node(const model_node& node, const model_node* first)
{
    if (node.type != node_mesh || !node.mesh)
        return false;
    const std::uint32_t first_flags = first ? first->flags : 0u;
    if (first_flags & (node_kind_compact_a | node_kind_compact_b))
        return true;
    const model_node& driver = (node.flags & node_kind_level) && node.level0 ? *node.level0 : node;
    if (driver.anim && (driver.anim->shapes || driver.anim->lattice))
        return false;
    return !(driver.muscle_count > 0 && driver.muscles);
}

void run_job(mesh_job& job, const mesh_frame& base)
{
    if (job.shadow)
        return;
    mesh_frame frame;
    frame.context = base.context;
    frame.projection = job.projection;
    frame.time = job.time;
    frame.current = job.at;
    job.plain = false;
    job.selected = 0;
    transform_node(frame, *job.node, job.first, *job.cam, job.face_camera, &job.plain);
    job.written = frame.written;
    if (frame.written) {
        zsort_face* faces = stream.faces + job.faces_at;
        job.selected = zsort_select_faces(*job.node->mesh, frame.work, frame.written, job.eye, job.sort_layer, faces);
        // In key order for the filing (zsort_file_sorted_faces), equal keys
        // in the order selected, which is by falling face index (a sort
        // that needs no buffer, unlike a stable one).
        std::sort(faces, faces + job.selected, [](const zsort_face& a, const zsort_face& b) {
            return a.key < b.key || (a.key == b.key && a.face > b.face);
        });
    }
}

// Files a job that has run, as hook_draw_nodes drawing its node at once
// would have.
void file_job(const mesh_job& job, scene_view& view)
{
    mesh_frame& frame = view.frame();
    if (job.shadow) {
        job.shadow->id = job.shadow_level;
        draw_planar_shadow(job.shadow, view, job.cam->combined, job.cam->combined_inverse);
        return;
    }
    // The reservation the transform would have made (reserve_vertices).
    if (!reserve_vertices(frame, job.count) || !job.written)
        return;
    // The vertices are used where the job wrote them. Jobs lie in rising
    // order at or after the place the reservation gives, so the next mesh,
    // written after them, overwrites no later job's vertices.
    const std::uint32_t offset_before = frame.arena_offset;
    frame.arena_offset = job.at - frame.current;
    frame.work = frame.context->sw_vertices + job.at;
    frame.screen = frame.context->sw_vertices2 + job.at;
    model_node& node = *job.node;
    if (job.plain)
        shadow_follow(job.drawn, &node, frame.work, frame.written);
    ++view.meshes_drawn;
    view.vertices_drawn += frame.written;
    view.faces_drawn += mesh_face_count(*node.mesh);
    if (zsort_file_sorted_faces(frame, *node.mesh, node, job_face_room.get() + job.faces_at, job.selected) == 0)
        frame.arena_offset = offset_before; // its vertices were given back
}

// Whether the job has run (what it wrote is then seen).
bool job_done(mesh_job& job)
{
    return std::atomic_ref<std::uint32_t>(job.done).load(std::memory_order_acquire) != 0;
}

// Takes the next job nobody has taken, below `limit`: its index, or -1.
int take_job(int limit)
{
    int i = stream.next.load(std::memory_order_relaxed);
    while (i < limit)
        if (stream.next.compare_exchange_weak(i, i + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return i;
    return -1;
}

void run_taken_job(int i)
{
    mesh_job& job = stream.jobs[i];
    run_job(job, *stream.frame);
    std::atomic_ref<std::uint32_t>(job.done).store(1, std::memory_order_release);
}

// A worker's task: takes jobs until the stream is closed and none is left,
// waiting for the maker between them. (A batch the pool runs on its caller,
// when another thread holds the workers, leaves every job to the maker.)
void stream_task(void*, int)
{
    if (std::this_thread::get_id() == stream.maker)
        return;
    stream.takers.fetch_add(1, std::memory_order_seq_cst);
    const auto spin_limit = std::max<std::chrono::steady_clock::duration>(
        job_spin_time, platform::WorkerPool::Shared().AwakeTime());
    for (;;) {
        // Closed first: the jobs made, read after it, are then all there are.
        const bool closed = stream.closed.load(std::memory_order_acquire);
        const int i = take_job(stream.made.load(std::memory_order_acquire));
        if (i >= 0) {
            run_taken_job(i);
            continue;
        }
        if (closed)
            return;
        const auto idle = [] {
            return !stream.closed.load(std::memory_order_acquire) &&
                   stream.next.load(std::memory_order_relaxed) >= stream.made.load(std::memory_order_acquire);
        };
        if (!platform::SpinWhile(idle, job_spin_time, spin_limit))
            continue;
        // Asleep until a job made or the close wakes it. The close always
        // does: the taker reads the signal before it looks again, and the
        // close counts the signal up before it wakes the sleepers (a
        // signal that changed since it was read ends the wait at once).
        stream.sleepers.fetch_add(1, std::memory_order_seq_cst);
        const std::uint32_t seen = stream.signal.load(std::memory_order_seq_cst);
        if (idle())
            stream.signal.wait(seen, std::memory_order_seq_cst);
        stream.sleepers.fetch_sub(1, std::memory_order_relaxed);
    }
}

// Tells the takers that the stream is closed: every sleeper wakes.
void signal_closed()
{
    stream.signal.fetch_add(1, std::memory_order_seq_cst);
    stream.signal.notify_all();
}

// Tells the takers that a job was made: a sleeper wakes when more jobs
// wait than takers are awake. With nobody asleep (an unpaced loop keeps its
// workers awake) it reads one counter and writes nothing: a fenced count-up
// at every job made the maker wait for its job's stores to leave. A taker
// that goes to sleep just as a job is made and is not seen here sleeps
// until the next job or the close, which always wakes it; the maker runs
// whatever nobody took.
void signal_job_made()
{
    if (stream.sleepers.load(std::memory_order_relaxed) == 0)
        return;
    stream.signal.fetch_add(1, std::memory_order_seq_cst);
    const int sleepers = stream.sleepers.load(std::memory_order_seq_cst);
    if (sleepers == 0)
        return;
    const int waiting = stream.made.load(std::memory_order_relaxed) - stream.next.load(std::memory_order_relaxed);
    if (waiting > stream.takers.load(std::memory_order_relaxed) - sleepers)
        stream.signal.notify_one();
}

// Adds the job to the jobs made (the workers may take it at once), starting
// the stream with the first job.
void make_job(const mesh_job& job, scene_view& view)
{
    job_room[jobs_made++] = job;
    // The first job starts the stream (the pool's batch runs while there
    // are jobs).
    if (jobs_made == 1) {
        stream.maker = std::this_thread::get_id();
        stream.frame = &view.frame();
        stream.jobs = job_room.get();
        stream.faces = job_face_room.get();
        stream.next.store(0, std::memory_order_relaxed);
        stream.closed.store(false, std::memory_order_relaxed);
        stream.takers.store(0, std::memory_order_relaxed);
        stream.made.store(1, std::memory_order_release);
        platform::WorkerPool& pool = platform::WorkerPool::Shared();
        if (pool.Threads() > 1)
            pool.Start(pool.Threads() - 1, &stream_task, nullptr);
        return;
    }
    stream.made.store(static_cast<int>(jobs_made), std::memory_order_release);
    signal_job_made();
}

void hook_finish_meshes(scene_view& view);

// Whether a job of `faces` faces fits in the room of the stream; a full
// stream is finished first (false when the job can never fit).
bool room_for_job(scene_view& view, std::size_t faces)
{
    if (faces > job_face_capacity)
        return false;
    if (jobs_made >= job_capacity || job_faces_used + faces > job_face_capacity)
        hook_finish_meshes(view);
    if (!job_room) {
        job_room = std::make_unique<mesh_job[]>(job_capacity);
        // Left unset: each job's faces are written by its job.
        job_face_room.reset(new zsort_face[job_face_capacity]);
    }
    return true;
}

// Files the jobs made so far, closing their stream. The filing goes beside
// the jobs: job i is filed as soon as it has run, while the workers run the
// later ones; a job nobody has taken yet when its turn to be filed comes is
// run here, and while job i runs on another thread this thread runs later
// jobs nobody has taken yet (the filing is quicker than the jobs, so it
// would otherwise wait). Filing job i reads and writes nothing a later job
// touches (a job writes its own vertex places, faces and fields; the
// filing writes the buckets, the arena's positions and places at or before
// the next job's: a kept mesh's vertices where its job wrote them, a
// shadow's in the room queued for it), so the buckets are what filing
// after all jobs gives.
void hook_finish_meshes(scene_view& view)
{
    if (jobs_made == 0)
        return;
    stream.closed.store(true, std::memory_order_release);
    signal_closed();
    const int count = static_cast<int>(jobs_made);
    for (int i = 0; i < count; ++i) {
        mesh_job& job = job_room[static_cast<std::size_t>(i)];
        for (unsigned spins = 1; !job_done(job); ++spins) {
            // The jobs are taken in order: this runs job i itself unless
            // another thread has taken it, then the later ones.
            if (const int k = take_job(count); k >= 0) {
                run_taken_job(k);
                continue;
            }
            // A worker preempted in the middle of the job gets the
            // processor back soon on a loaded machine.
            if (spins % 256 == 0)
                std::this_thread::yield();
            else
                platform::CpuRelax();
        }
        file_job(job, view);
    }
    if (platform::WorkerPool::Shared().Threads() > 1)
        platform::WorkerPool::Shared().Finish();
    jobs_made = 0;
    job_faces_used = 0;
    job_cameras_used = 0;
}

// Makes the node a job when it can be one and the arena has room for it
// after the jobs before it; false when it is to be drawn at once.
bool defer_node(scene_view& view, model_node& node, const model_node* first, model_record* drawn, int face_camera)
{
    if (!job_node(node, first))
        return false;
    mesh_frame& frame = view.frame();
    const engine* ctx = frame.context;
    if (!ctx->sw_vertices || !ctx->sw_vertices2 || !ctx->sw_work || !ctx->depth_buckets || software_vertex_limit <= 0)
        return false;
    if (!room_for_job(view, mesh_face_count(*node.mesh)))
        return false;
    const std::uint32_t count = mesh_vertex_count(*node.mesh);
    const std::uint32_t limit = static_cast<std::uint32_t>(software_vertex_limit);
    std::uint32_t at = jobs_made == 0 ? frame.current + frame.arena_offset : jobs_end;
    if (std::uint64_t{at} + count > limit) {
        hook_finish_meshes(view);
        at = frame.current + frame.arena_offset;
        if (std::uint64_t{at} + count > limit)
            return false;
    }
    // The bounds the transform's check computes the first time are made
    // here, before the jobs share the mesh.
    if (node.mesh->bound_radius < 0.0f)
        mesh_calc_bounds(*node.mesh);
    mesh_job job{};
    job.node = &node;
    job.first = first;
    job.drawn = drawn;
    job.cam = job_camera(*view.cam);
    job.face_camera = face_camera;
    job.time = frame.time;
    job.sort_layer = frame.sort_layer;
    job.projection = frame.projection;
    job.eye = view.eye_point;
    job.count = count;
    job.at = at;
    job.faces_at = static_cast<std::uint32_t>(job_faces_used);
    job_faces_used += mesh_face_count(*node.mesh);
    jobs_end = at + count;
    make_job(job, view);
    return true;
}

// The vertices draw_planar_shadow reserves for the shadow at its detail
// level (0 when it draws nothing).
std::uint32_t planar_shadow_vertices(const ml_modelinfo& shadow)
{
    const model_record* drawn = &shadow;
    if (shadow.lod_table && shadow.levels && shadow.id >= 0 && shadow.id < shadow.level_count &&
        shadow.levels[shadow.id])
        drawn = shadow.levels[shadow.id];
    const model_node* node = drawn->first_node;
    if (!node || node->type != node_mesh || !node->mesh)
        return 0;
    return mesh_vertex_count(*node->mesh);
}

bool hook_defer_planar_shadow(ml_modelinfo* shadow, scene_view& view)
{
    if (!shadow || !view.cam || jobs_made == 0)
        return false;
    if (jobs_made >= job_capacity) {
        hook_finish_meshes(view);
        return false;
    }
    const std::uint32_t count = planar_shadow_vertices(*shadow);
    if (software_vertex_limit <= 0 || std::uint64_t{jobs_end} + count > static_cast<std::uint32_t>(software_vertex_limit)) {
        hook_finish_meshes(view);
        return false;
    }
    mesh_job job{};
    job.shadow = shadow;
    job.shadow_level = shadow->id;
    job.cam = job_camera(*view.cam);
    job.count = count;
    job.at = jobs_end;
    jobs_end += count;
    make_job(job, view);
    // As drawn at once: its level goes back to -1 until it is drawn.
    shadow->id = -1;
    return true;
}

// A patch node: its control points into camera space, then the
// tessellator through the mesh drawing's sink (3D device) or the depth
// sort's (software type).
void draw_patch_node(scene_view& view, model_node& node, const mesh_view& mv, scn_light* const* lights,
                     bool software)
{
    static std::vector<vec4> points;
    if (!node.patch)
        return;
    points.resize(std::max(points.size(), node.patch->size()));
    const std::size_t count =
        transform_patch_points(view.frame(), node, view.cam->view, points.data(), points.size());
    if (count == 0)
        return;
    const patch_lens lens{view.cam->shift_x, view.cam->shift_y, view.cam->aspect, view.cam->focal};
    const light_material material = binding_light_material(face_binding(node, static_cast<std::int32_t>(node.grid.material)));
    const patch_texture_map map = patch_texture_map_of(node);
    if (software) {
        zsort_patch_sink sink(view.frame(), node, material, lights);
        patch_mesh_draw(node.grid, points.data(), count, lens, map, view.eye_point, sink);
        return;
    }
    mesh_patch_sink sink(mv, material, lights);
    patch_mesh_draw(node.grid, points.data(), count, lens, map, view.eye_point, sink);
}

// The nodes of `drawn` for `instance`, in list order: a node is drawn when
// it is loaded (bit 0) and carries the bit of draw pass 0 (bit 12; the
// engine keeps no other pass). Outside the software type the lights of the
// frame that reach the instance are selected first; the software type
// lights its mesh faces when the buckets are drawn, and its patch points
// (lit as they are tessellated) with the lights selected the same way.
void hook_draw_nodes(ml_modelinfo* instance, model_record* drawn, scene_view& view, int face_camera)
{
    mesh_frame& frame = view.frame();
    if (!instance || !drawn || !view.cam || !frame.context)
        return;
    const bool software = frame.context->render_type == engine::software_render_type;
    static std::vector<scn_light*> selected;
    selected.assign(view.lights.size() + 1, nullptr);
    scn_light* const* lights = nullptr;
    scn_light* const* patch_lights = nullptr;
    if (!view.lights.empty() && view.lights[0]) {
        instance->select_lights(selected.data(), view.lights.data());
        patch_lights = selected.data();
        if (!software)
            lights = patch_lights;
    }
    std::optional<device_polygon_target> device_target;
    polygon_target* target = software ? nullptr : path_target(device_target);
    if (!software && !target)
        return;
    const mesh_view mv = scene_mesh_view(view, target);
    const bool unlit = instance->name_hash == unlit_instance_hash;
    const model_node* first = instance->first_node;
    const bool jobs_allowed = software && view.defer_meshes && rast_threads() > 1;
    for (model_node* node = drawn->first_node; node; node = node->next) {
        if (!(node->flags & node_loaded) || !(node->flags & node_draw_pass0))
            continue;
        if (jobs_allowed) {
            if (defer_node(view, *node, first, drawn, face_camera))
                continue;
            // A node drawn at once writes after the jobs before it.
            if (node->type == node_patch || (node->type == node_mesh && node->mesh))
                hook_finish_meshes(view);
        }
        if (node->type == node_patch) {
            const float light_factor = frame.context->factor_a;
            if (instance->shadow_flag)
                frame.context->factor_a = light_factor * instance_ground_shade(*instance);
            draw_patch_node(view, *node, mv, patch_lights, software);
            frame.context->factor_a = light_factor;
            continue;
        }
        if (node->type != node_mesh || !node->mesh)
            continue;
        bool plain = false;
        const camera_matrices cam{view.cam->combined, view.cam->view, view.cam->to_world, view.cam->combined_inverse};
        const int deformed = transform_node(frame, *node, first, cam, face_camera, &plain);
        if (!frame.written)
            continue;
        if (plain)
            shadow_follow(drawn, node, frame.work, frame.written);
        ++view.meshes_drawn;
        view.vertices_drawn += frame.written;
        view.faces_drawn += mesh_face_count(*node->mesh);
        // A shadowed instance is lit by its ground shade while it is drawn.
        const float light_factor = frame.context->factor_a;
        if (instance->shadow_flag)
            frame.context->factor_a = light_factor * instance_ground_shade(*instance);
        draw_mesh_node(frame, *node, view.eye_point, mv, lights, unlit, deformed);
        frame.context->factor_a = light_factor;
    }
}

} // namespace

void set_mesh_draw_target(polygon_target* target)
{
    draw_target = target;
}

void install_mesh_draw_hooks()
{
    scene_draw_hooks& hooks = scene_hooks();
    hooks.draw_nodes = &hook_draw_nodes;
    hooks.zsort_draw = &hook_zsort_draw;
    hooks.flush = &hook_flush;
    hooks.draw_shadow_mesh = &hook_draw_shadow_mesh;
    hooks.finish_meshes = &hook_finish_meshes;
    hooks.defer_planar_shadow = &hook_defer_planar_shadow;
}
