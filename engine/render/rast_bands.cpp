#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/rast.h"
#include "engine/render/rast_state.h"
#include "platform/worker_pool.h"

// Drawing on several threads. The entries set their polygons up and record
// the set-ups (the rows each draws, its edges and gradients, its filler and
// tables); the flush cuts the frame into bands of rows, and each band is
// drawn by one thread, taking every polygon that reaches it in the order
// they came and drawing only its own rows of them from the recorded set-up.
// A pixel's value depends only on its polygon and its row, so the picture
// is the one the polygons drawn one after the other make, for any number of
// threads and any band size. The set-up is done once per polygon, on the
// thread that records it, however many bands the polygon reaches.
//
// The bands are cut by work, not by rows: a race frame's polygons crowd
// around the horizon (bikes, riders, trackside), and bands of equal rows
// left two threads with most of the frame while the sky's band was done at
// once. Each polygon adds an estimate of its cost (a start, then each row
// and its pixels) to the rows it covers, and the flush cuts the rows where
// that sum reaches each band's equal share.

namespace {

// A recorded polygon: which family and where its set-up is kept.
struct queued_polygon {
    std::uint32_t index;  // in its family's set-ups
    bool perspective;
};

// The rows a recorded polygon draws, inside the clip: kept apart from the
// polygons so that each band finds its polygons in a short scan.
struct queued_rows {
    std::int32_t lo, hi;
};

// A store of set-ups that keeps its memory from flush to flush and hands
// out room without initialising it (the set-up fills it, or gives it back
// when the polygon draws nothing).
template <typename T>
struct setup_store {
    std::vector<T> items;
    std::size_t size = 0;

    // Room for `n` more at the end (taken by commit).
    T* room(std::size_t n)
    {
        if (items.size() < size + n)
            items.resize(std::max(size + n, items.size() * 2));
        return items.data() + size;
    }
    void commit(std::size_t n) { size += n; }
    T* data() { return items.data(); }
    const T* data() const { return items.data(); }
    void clear() { size = 0; }
};

// Past this many recorded polygons the queue is drawn at once, so a caller
// that never flushes does not make it grow without end (the picture is the
// same: everything recorded so far is drawn in order).
constexpr std::size_t max_queued = 1 << 16;

// The cost estimate, in units of a pixel drawn: a polygon's start (once
// the set-up was paid again by every band a polygon reached; now a band
// reads the recorded set-up and starts the edges there) and each of its
// rows. Measured on the race frame a small triangle's set-up cost about as
// much as forty of its pixels, a row about three; with the set-ups kept,
// a start measured about seventy and a perspective row twenty, but an
// estimate of those made the frame no faster (docs/rasteriser.md).
constexpr float setup_work = 40.0f;
constexpr float row_work = 3.0f;

// Bands per thread: a few more bands than threads, claimed as threads come
// free, keep one late or slow thread from holding the frame, at the price
// of starting the polygons cut by a band's edge twice.
constexpr int bands_per_thread = 2;

// A band: rows [lo, hi).
struct band_rows {
    std::int32_t lo, hi;
};

// The threads that share the bands of a flush, the flushing one included.
class band_pool {
public:
    int threads() const { return workers_ ? workers_->Threads() : 1; }

    // The shared pool for as many threads as the hardware has.
    void set_threads(int threads)
    {
        workers_ = nullptr;
        own_.reset();
        if (threads == platform::WorkerPool::HardwareThreads() && threads > 1) {
            workers_ = &platform::WorkerPool::Shared();
        } else if (threads > 1) {
            own_ = std::make_unique<platform::WorkerPool>(threads);
            workers_ = own_.get();
        }
    }

    // Draws the queue's bands.
    void draw(const std::vector<band_rows>& bands);
    // Runs task(context, i) for i in [0, count) on the threads.
    void run(int count, platform::WorkerPool::Task task, void* context)
    {
        if (workers_)
            workers_->Run(count, task, context);
        else
            for (int i = 0; i < count; ++i)
                task(context, i);
    }

private:
    platform::WorkerPool* workers_ = nullptr;
    std::unique_ptr<platform::WorkerPool> own_;
    // The bands of the current flush, read by the bands' tasks.
    const std::vector<band_rows>* bands_ = nullptr;
};

// Polygons recorded by one thread in one stretch of the frame, with their
// work estimate per row as differences (row r's work is the sum of entries
// 0..r) over the clip's rows (empty: nothing recorded yet). Each on cache
// lines of its own: the parts' threads raise their vectors' ends at once.
struct alignas(64) recording {
    std::vector<queued_polygon> queue;
    std::vector<queued_rows> rows;
    setup_store<rast_affine_setup> affine;
    setup_store<rast_persp_setup> persp;
    setup_store<rast_persp_vertex> persp_vertices;  // a perspective set-up's from persp_first
    std::vector<std::uint32_t> persp_first;
    // Kept from flush to flush with every entry 0 outside [steps_lo,
    // steps_hi], the entries written since the last flush: a part's
    // recording holds one mesh's few rows, and the flush adds up and the
    // clear wipes only those.
    std::vector<float> row_work_steps;
    std::int32_t steps_lo = INT32_MAX, steps_hi = -1;

    bool empty() const { return queue.empty(); }
    void clear()
    {
        queue.clear();
        rows.clear();
        affine.clear();
        persp.clear();
        persp_vertices.clear();
        persp_first.clear();
        if (steps_lo <= steps_hi)
            std::fill(row_work_steps.begin() + steps_lo, row_work_steps.begin() + steps_hi + 1, 0.0f);
        steps_lo = INT32_MAX;
        steps_hi = -1;
    }
};

// The recordings since the last flush, in drawing order: the first `used`
// of `recordings` (their memory is kept from flush to flush). The calling
// thread records into the last one; a batch of parts (rast_record_parts)
// gets one recording per part, then a fresh one for the caller after them.
std::vector<std::unique_ptr<recording>> recordings;
std::size_t used = 0;
// Polygons in the recordings before the caller's current one.
std::size_t queued_before = 0;
// The part a thread records for, while it runs one.
thread_local recording* part_recording = nullptr;

std::vector<float> flush_steps;
std::vector<band_rows> flush_bands;
band_pool pool;

// The recording at `index`, made the first time it is needed.
recording& recording_at(std::size_t index)
{
    while (recordings.size() <= index)
        recordings.push_back(std::make_unique<recording>());
    return *recordings[index];
}

// The calling thread's recording.
recording& current_recording()
{
    if (part_recording)
        return *part_recording;
    if (used == 0)
        used = 1;
    return recording_at(used - 1);
}

// Draws the rows [lo, hi) of the recorded polygons that reach them, in
// order, from their set-ups.
void draw_band(std::int32_t lo, std::int32_t hi)
{
    for (std::size_t r = 0; r < used; ++r) {
        const recording& rec = *recordings[r];
        const std::size_t n = rec.queue.size();
        const queued_rows* rows = rec.rows.data();
        for (std::size_t i = 0; i < n; ++i) {
            if (rows[i].hi <= lo || rows[i].lo >= hi)
                continue;
            const queued_polygon& p = rec.queue[i];
            if (p.perspective)
                rast_persp_rows(rec.persp.data()[p.index], rec.persp_vertices.data() + rec.persp_first[p.index], lo,
                                hi);
            else
                rast_affine_rows(rec.affine.data()[p.index], lo, hi);
        }
    }
}

void band_pool::draw(const std::vector<band_rows>& bands)
{
    if (bands.empty())
        return;
    bands_ = &bands;
    const auto task = [](void* context, int band) {
        const band_pool& self = *static_cast<const band_pool*>(context);
        const band_rows& b = (*self.bands_)[static_cast<std::size_t>(band)];
        draw_band(b.lo, b.hi);
    };
    run(static_cast<int>(bands.size()), task, this);
}

// Cuts rows [0, height) into at most `count` bands of about equal estimated
// work (rows without work go to the band they border).
void cut_bands(const std::vector<float>& row_work_steps, int height, int count, std::vector<band_rows>& bands)
{
    bands.clear();
    if (height <= 0)
        return;
    double total = 0.0;
    {
        double level = 0.0;
        for (int r = 0; r < height; ++r) {
            level += row_work_steps[static_cast<std::size_t>(r)];
            total += level > 0.0 ? level : 0.0;
        }
    }
    if (count <= 1 || !(total > 0.0)) {
        bands.push_back({0, height});
        return;
    }
    const double share = total / count;
    double level = 0.0, done = 0.0, next_cut = share;
    std::int32_t lo = 0;
    for (int r = 0; r < height; ++r) {
        level += row_work_steps[static_cast<std::size_t>(r)];
        done += level > 0.0 ? level : 0.0;
        if (done >= next_cut && r + 1 < height && static_cast<int>(bands.size()) + 1 < count) {
            bands.push_back({lo, r + 1});
            lo = r + 1;
            while (next_cut <= done)
                next_cut += share;
        }
    }
    bands.push_back({lo, height});
}

} // namespace

bool rast_defer(const rast_point* p, int count, bool perspective, const raster_material& material)
{
    if (pool.threads() <= 1)
        return false;
    const rast_state& st = rast_current_state();
    recording& rec = current_recording();
    // The set-up, done once here on the recording thread; a polygon that
    // draws nothing is dropped.
    std::int64_t row_lo = 0, row_hi = 0;
    std::uint32_t index = 0;
    if (perspective) {
        rast_persp_setup& setup = *rec.persp.room(1);
        rast_persp_vertex* vertices = rec.persp_vertices.room(static_cast<std::size_t>(count));
        if (!rast_setup_persp(p, count, material, setup, vertices))
            return true;
        index = static_cast<std::uint32_t>(rec.persp.size);
        rec.persp_first.push_back(static_cast<std::uint32_t>(rec.persp_vertices.size));
        rec.persp.commit(1);
        rec.persp_vertices.commit(static_cast<std::size_t>(count));
        row_lo = setup.from;
        row_hi = setup.to;
    } else {
        rast_affine_setup& setup = *rec.affine.room(1);
        if (!rast_setup_affine(p, material, setup))
            return true;
        index = static_cast<std::uint32_t>(rec.affine.size);
        rec.affine.commit(1);
        row_lo = std::max<std::int64_t>(setup.top, 0);
        row_hi = std::min<std::int64_t>(setup.bottom, st.clip_height);
    }
    // The estimate: a start on its first row, then each row and about
    // half its bounding width in pixels (a triangle's rows average half of
    // it; a wider polygon's more).
    float left = p[0].sx, right = p[0].sx;
    for (int i = 1; i < count; ++i) {
        left = p[i].sx < left ? p[i].sx : left;
        right = p[i].sx > right ? p[i].sx : right;
    }
    std::vector<float>& row_work_steps = rec.row_work_steps;
    if (row_work_steps.size() < static_cast<std::size_t>(st.clip_height) + 1)
        row_work_steps.resize(static_cast<std::size_t>(st.clip_height) + 1, 0.0f);
    double width = static_cast<double>(right) - static_cast<double>(left);
    if (!(width > 0.0))
        width = 0.0;
    else if (width > st.clip_width)
        width = st.clip_width;
    const float per_row = row_work + static_cast<float>(width) * (count == 3 ? 0.5f : 0.8f);
    row_work_steps[static_cast<std::size_t>(row_lo)] += per_row + setup_work;
    row_work_steps[static_cast<std::size_t>(row_lo) + 1] -= setup_work;
    row_work_steps[static_cast<std::size_t>(row_hi)] -= per_row;
    rec.steps_lo = std::min(rec.steps_lo, static_cast<std::int32_t>(row_lo));
    rec.steps_hi = std::max(rec.steps_hi, static_cast<std::int32_t>(row_hi)); // a set-up's rows are never empty
    rec.queue.push_back({index, perspective});
    rec.rows.push_back({static_cast<std::int32_t>(row_lo), static_cast<std::int32_t>(row_hi)});
    // A part's thread never flushes: the batch's caller does, after it.
    if (!part_recording && queued_before + rec.queue.size() >= max_queued)
        rast_flush();
    return true;
}

void rast_record_parts(int parts, void (*record)(void* context, int part), void* context)
{
    if (parts <= 0)
        return;
    if (pool.threads() <= 1 || parts == 1 || part_recording) {
        for (int i = 0; i < parts; ++i)
            record(context, i);
        return;
    }
    // The parts' recordings follow the caller's current one; the caller
    // goes on in a fresh recording after them.
    current_recording();
    const std::size_t first = used;
    for (std::size_t i = 0; i <= static_cast<std::size_t>(parts); ++i)
        recording_at(first + i).clear();
    queued_before += recordings[first - 1]->queue.size();
    struct batch {
        void (*record)(void*, int);
        void* context;
        std::size_t first;
    } b{record, context, first};
    const auto task = [](void* c, int part) {
        const batch& self = *static_cast<const batch*>(c);
        part_recording = recordings[self.first + static_cast<std::size_t>(part)].get();
        self.record(self.context, part);
        part_recording = nullptr;
    };
    pool.run(parts, task, &b);
    for (std::size_t i = first; i < first + static_cast<std::size_t>(parts); ++i)
        queued_before += recordings[i]->queue.size();
    used = first + static_cast<std::size_t>(parts) + 1;
    if (queued_before >= max_queued)
        rast_flush();
}

void rast_flush()
{
    bool any = false;
    for (std::size_t r = 0; r < used && !any; ++r)
        any = !recordings[r]->empty();
    if (!any) {
        used = 0;
        queued_before = 0;
        return;
    }
    const int height = rast_current_state().clip_height;
    // The recordings' estimates added up row by row.
    flush_steps.assign(static_cast<std::size_t>(height > 0 ? height : 0) + 1, 0.0f);
    for (std::size_t r = 0; r < used; ++r) {
        const recording& rec = *recordings[r];
        const std::int32_t last = std::min(rec.steps_hi, static_cast<std::int32_t>(flush_steps.size()) - 1);
        for (std::int32_t i = rec.steps_lo; i <= last; ++i)
            flush_steps[static_cast<std::size_t>(i)] += rec.row_work_steps[static_cast<std::size_t>(i)];
    }
    cut_bands(flush_steps, height, pool.threads() * bands_per_thread, flush_bands);
    pool.draw(flush_bands);
    for (std::size_t r = 0; r < used; ++r)
        recordings[r]->clear();
    used = 0;
    queued_before = 0;
}

void rast_set_threads(int threads)
{
    rast_flush();
    if (threads <= 0)
        threads = platform::WorkerPool::HardwareThreads();
    threads = std::clamp(threads, 1, rast_max_threads);
    if (threads != pool.threads())
        pool.set_threads(threads);
}

int rast_threads()
{
    return pool.threads();
}
