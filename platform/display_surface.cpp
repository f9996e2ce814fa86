#include <algorithm>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/display.h"
#include "platform/fault_seam.h"
#include "platform/frame.h"
#include "platform/worker_pool.h"

#include "display_state.h"

// Surfaces of the display service: their memory, its budget, and the copies
// between them.

namespace platform {
namespace {

// Rows start on 8-byte boundaries, so that a pitch is not a row's width.
constexpr int kRowAlignment = 8;

// Shown for an 8-bit primary that has no palette yet.
const std::uint32_t kBlackPalette[256] = {};

PixelFormat frame_format_of(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Rgb565: return PixelFormat::Rgb565;
    case PixelLayout::Rgb555: return PixelFormat::Xrgb1555;
    case PixelLayout::Bgr565: return PixelFormat::Bgr565;
    case PixelLayout::Argb4444: return PixelFormat::Argb4444;
    default: return PixelFormat::Indexed8;
    }
}

std::uint32_t read_pixel(const std::uint8_t* p, int bytes)
{
    return bytes == 1 ? p[0] : static_cast<std::uint32_t>(p[0] | p[1] << 8);
}

void write_pixel(std::uint8_t* p, int bytes, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    if (bytes == 2)
        p[1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes `bytes` bytes from `p` with the 8-byte pattern of a pixel value
// (its bytes the same from any pixel's start on: the pattern of 1- and
// 2-byte pixels repeats every pixel), 16 bytes a store.
void fill_pattern(std::uint8_t* p, std::size_t bytes, std::uint64_t pattern)
{
    if (pattern == (pattern & 0xFF) * 0x0101010101010101ull) {
        std::memset(p, static_cast<int>(pattern & 0xFF), bytes);
        return;
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i wide = _mm_set1_epi64x(static_cast<long long>(pattern));
    for (; i + 16 <= bytes; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), wide);
#endif
    for (; i + 8 <= bytes; i += 8)
        std::memcpy(p + i, &pattern, 8);
    for (; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(pattern >> (8 * (i % 8)));
}

} // namespace

DisplayResult DisplayDriver::create_surface(const SurfaceSpec& spec, WindowHandle window,
                                            std::unique_ptr<Surface>& out)
{
    out.reset();
    if (take_fault(Fault::SurfaceCreate))
        return DisplayResult::Failed;

    int width = spec.width;
    int height = spec.height;
    PixelLayout layout = spec.layout;
    if (spec.kind == SurfaceKind::Primary) {
        // The primary has the display's format; in full screen its size too.
        layout = state_->mode.depth == 8 ? PixelLayout::Indexed8 : PixelLayout::Rgb565;
        if (state_->exclusive) {
            width = state_->mode.width;
            height = state_->mode.height;
        }
        if (!is_window(window))
            return DisplayResult::InvalidArgument;
    }
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide)
        return DisplayResult::InvalidArgument;
    if ((spec.kind == SurfaceKind::DepthBuffer) != (layout == PixelLayout::Depth16))
        return DisplayResult::InvalidArgument;
    if (spec.flipping && spec.kind != SurfaceKind::Primary)
        return DisplayResult::InvalidArgument;
    const auto& formats = state_->description.texture_formats;
    if (spec.kind == SurfaceKind::Texture && std::find(formats.begin(), formats.end(), layout) == formats.end())
        return DisplayResult::InvalidArgument;

    const int bytes = bytes_per_pixel(layout);
    const int pitch = (width * bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const std::uint64_t size = static_cast<std::uint64_t>(pitch) * static_cast<std::uint64_t>(height);
    const int buffers = spec.flipping ? 2 : 1;
    const bool texture = spec.kind == SurfaceKind::Texture;

    MemoryPlace place = spec.place;
    {
        std::lock_guard lock(state_->mutex);
        if (place == MemoryPlace::Video) {
            const std::uint64_t free = texture ? state_->free_texture() : state_->free_video();
            if (size * buffers > free) {
                if (!spec.any_place)
                    return DisplayResult::NoVideoMemory;
                place = MemoryPlace::System;
            }
        }
    }

    auto make = [&](SurfaceKind kind) {
        std::unique_ptr<Surface> s(new Surface);
        s->driver_ = state_;
        s->kind_ = kind;
        s->place_ = place;
        s->layout_ = layout;
        s->width_ = width;
        s->height_ = height;
        s->pitch_ = pitch;
        s->pixels_.assign(static_cast<std::size_t>(size), 0);
        s->window_ = window;
        std::lock_guard lock(state_->mutex);
        if (place == MemoryPlace::Video) {
            s->charged_video_ = size;
            state_->used_video += size;
            if (texture) {
                s->charged_texture_ = size;
                state_->used_texture += size;
            }
        }
        state_->surfaces.push_back(s.get());
        return s;
    };
    out = make(spec.kind);
    if (spec.flipping)
        out->back_ = make(SurfaceKind::Offscreen);
    return DisplayResult::Ok;
}

Surface::~Surface()
{
    shown_.before_write(false);
    back_.reset();
    if (!driver_)
        return;
    std::lock_guard lock(driver_->mutex);
    driver_->used_video -= std::min(driver_->used_video, charged_video_);
    driver_->used_texture -= std::min(driver_->used_texture, charged_texture_);
    auto& list = driver_->surfaces;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // A surface that goes takes its place as some other's Z-buffer with it.
    for (Surface* s : list)
        if (s->depth_ == this)
            s->depth_ = nullptr;
}

PixelRect Surface::clipped(const PixelRect& r) const
{
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width_), std::min(r.bottom, height_)};
}

bool Surface::contains(const PixelRect& r) const
{
    return r.left >= 0 && r.top >= 0 && r.right <= width_ && r.bottom <= height_ && r.left < r.right &&
           r.top < r.bottom;
}

DisplayResult Surface::lock(SurfaceLock& lock)
{
    lock = {};
    if (take_fault(Fault::SurfaceLock))
        return DisplayResult::Failed;
    if (lost_)
        return DisplayResult::Lost;
    // The caller may write anything until it unlocks; a frame of the
    // primary still waiting is shown as it was.
    shown_.before_write(false);
    filled_ = false;
    lock.pixels = pixels_.data();
    lock.pitch = pitch_;
    return DisplayResult::Ok;
}

void Surface::unlock()
{
}

DisplayResult Surface::fill(const PixelRect* rect, std::uint32_t value)
{
    if (take_fault(Fault::SurfaceBlit))
        return DisplayResult::Failed;
    if (lost_)
        return DisplayResult::Lost;
    PixelRect r = rect ? *rect : PixelRect{0, 0, width_, height_};
    if (clipper_) {
        r = clipped(r);
        if (r.left >= r.right || r.top >= r.bottom)
            return DisplayResult::Ok;
    }
    if (!contains(r))
        return DisplayResult::InvalidArgument;
    // A primary presents itself again right after: its waiting frame is
    // replaced.
    shown_.before_write(kind_ == SurfaceKind::Primary);
    const int bytes = bytes_per_pixel(layout_);
    const std::uint32_t pixel = value & (bytes == 1 ? 0xFFu : 0xFFFFu);
    // A depth buffer still holding this fill (nothing locked, copied or
    // filled into it since) is left as it is: a frame clears its depth
    // buffer when it starts and again with its target, with nothing drawn
    // between.
    if (kind_ == SurfaceKind::DepthBuffer && filled_ && filled_value_ == pixel && filled_rect_.left <= r.left &&
        filled_rect_.top <= r.top && filled_rect_.right >= r.right && filled_rect_.bottom >= r.bottom)
        return DisplayResult::Ok;
    filled_ = kind_ == SurfaceKind::DepthBuffer;
    filled_rect_ = r;
    filled_value_ = pixel;
    // Each row is written from the pixel's pattern (no source row is read);
    // a rectangle of whole rows with no gap between them is one stretch of
    // memory. A fill of 256 KB or more (a frame's clear of its target or of
    // its depth buffer) is cut into stretches of rows for the worker threads:
    // the rows were last written by the threads that drew the frame before,
    // and a thread clearing them waits for each line to leave another
    // core's cache, so several threads clearing side by side take a third
    // of the time of one (the 640x480 frame's clear measured 55 us alone,
    // about 15 us shared). Below that, handing the rows out costs about
    // what it saves. Only workers still awake share it: waking sleeping
    // ones (between frames paced to the display) costs more than the fill.
    struct rows {
        std::uint8_t* first;
        std::size_t pitch, row_bytes;
        int count, stretches;
        std::uint64_t pattern;
    } job{pixels_.data() + static_cast<std::size_t>(r.top) * pitch_ + r.left * bytes,
          static_cast<std::size_t>(pitch_), static_cast<std::size_t>((r.right - r.left) * bytes), r.bottom - r.top, 1,
          (bytes == 1 ? 0x0101010101010101ull : 0x0001000100010001ull) * pixel};
    if (job.row_bytes == job.pitch) {
        job.row_bytes *= static_cast<std::size_t>(job.count);
        job.count = 1;
    }
    constexpr std::size_t kSharedFill = 256 * 1024, kBytesPerStretch = 64 * 1024;
    WorkerPool& pool = WorkerPool::Shared();
    const std::size_t total = job.row_bytes * static_cast<std::size_t>(job.count);
    if (total >= kSharedFill)
        job.stretches = static_cast<int>(std::min<std::size_t>(total / kBytesPerStretch, pool.Threads()));
    pool.RunWithAwake(job.stretches, [](void* context, int stretch) {
        const rows& j = *static_cast<const rows*>(context);
        if (j.count == 1) {
            // One stretch of memory, cut at 64-byte lines.
            const std::size_t from = j.row_bytes * stretch / j.stretches & ~std::size_t{63};
            const std::size_t to = stretch + 1 == j.stretches ? j.row_bytes
                                                              : j.row_bytes * (stretch + 1) / j.stretches & ~std::size_t{63};
            fill_pattern(j.first + from, to - from, j.pattern);
            return;
        }
        const int from = j.count * stretch / j.stretches;
        const int to = j.count * (stretch + 1) / j.stretches;
        for (int y = from; y < to; ++y)
            fill_pattern(j.first + static_cast<std::size_t>(y) * j.pitch, j.row_bytes, j.pattern);
    }, &job);
    if (kind_ == SurfaceKind::Primary)
        present();
    return DisplayResult::Ok;
}

DisplayResult Surface::blit(const PixelRect* dest, Surface& source, const PixelRect* source_rect, bool keyed)
{
    if (take_fault(Fault::SurfaceBlit))
        return DisplayResult::Failed;
    if (lost_ || source.lost_)
        return DisplayResult::Lost;
    const PixelRect d = dest ? *dest : PixelRect{0, 0, width_, height_};
    const PixelRect s = source_rect ? *source_rect : PixelRect{0, 0, source.width_, source.height_};
    // With a clipper the destination may reach past the surface: only the
    // part inside is drawn, from the source pixels that map to it.
    const PixelRect inside = clipper_ ? clipped(d) : d;
    const bool valid_dest = clipper_ ? d.left < d.right && d.top < d.bottom : contains(d);
    if (!valid_dest || !source.contains(s) || source.layout_ != layout_)
        return DisplayResult::InvalidArgument;
    if (inside.left >= inside.right || inside.top >= inside.bottom)
        return DisplayResult::Ok;
    shown_.before_write(kind_ == SurfaceKind::Primary);
    filled_ = false;

    // A copy within one surface reads from a copy of the source rows.
    std::vector<std::uint8_t> copy;
    const std::uint8_t* from = source.pixels_.data();
    if (&source == this) {
        copy = pixels_;
        from = copy.data();
    }
    const int bytes = bytes_per_pixel(layout_);
    const std::uint32_t mask = bytes == 1 ? 0xFFu : 0xFFFFu;
    const std::uint32_t key = source.colour_key_ & mask;
    const std::int64_t dw = d.width(), dh = d.height(), sw = s.width(), sh = s.height();
    // The source column of each destination column, worked out once per
    // blit rather than divided out again for every pixel of every row.
    const std::int64_t first = inside.left - d.left, last = inside.right - d.left;
    const bool same_width = sw == dw;
    std::vector<std::int64_t> columns;
    if (!same_width) {
        columns.resize(static_cast<std::size_t>(last - first));
        for (std::int64_t x = first; x < last; ++x)
            columns[static_cast<std::size_t>(x - first)] = (s.left + x * sw / dw) * bytes;
    }
    const std::size_t row_bytes = static_cast<std::size_t>((last - first) * bytes);
    // Rows [top, bottom) of the destination rectangle. A copy of 64 KB or
    // more (a frame's present, from 320x200 at 16 bits on) is cut into
    // stretches of rows for the worker threads, at least 32 KB each: the
    // source rows were drawn on other cores, and several threads wait for
    // their lines side by side (the 320x200 present measured about 12 us on
    // one thread, about 9 on four). Only workers still awake share it, as
    // for a fill.
    struct copy_job {
        Surface& to;
        const Surface& source;
        const std::uint8_t* from;
        const PixelRect &d, &s;
        const std::vector<std::int64_t>& columns;
        std::int64_t first, last, dh, sh;
        std::size_t row_bytes;
        std::uint32_t key;
        int bytes, top, rows, stretches;
        bool same_width, keyed;
    } job{*this, source, from, d, s, columns, first, last, dh, sh, row_bytes, key, bytes,
          static_cast<int>(inside.top - d.top), static_cast<int>(inside.bottom - inside.top), 1, same_width, keyed};
    constexpr std::size_t kSharedCopy = 64 * 1024, kBytesPerStretch = 32 * 1024;
    WorkerPool& pool = WorkerPool::Shared();
    const std::size_t total = row_bytes * static_cast<std::size_t>(job.rows);
    if (total >= kSharedCopy)
        job.stretches = static_cast<int>(std::min<std::size_t>(total / kBytesPerStretch, pool.Threads()));
    pool.RunWithAwake(job.stretches, [](void* context, int stretch) {
        const copy_job& j = *static_cast<const copy_job*>(context);
        const std::int64_t from_row = j.top + std::int64_t{j.rows} * stretch / j.stretches;
        const std::int64_t to_row = j.top + std::int64_t{j.rows} * (stretch + 1) / j.stretches;
        for (std::int64_t y = from_row; y < to_row; ++y) {
            const std::int64_t sy = j.s.top + y * j.sh / j.dh;
            const std::uint8_t* in = j.from + sy * j.source.pitch_;
            std::uint8_t* out = j.to.pixels_.data() + (j.d.top + y) * j.to.pitch_ + (j.d.left + j.first) * j.bytes;
            if (j.same_width && !j.keyed) {
                std::memcpy(out, in + (j.s.left + j.first) * j.bytes, j.row_bytes);
                continue;
            }
            for (std::int64_t x = j.first; x < j.last; ++x, out += j.bytes) {
                const std::int64_t at =
                    j.same_width ? (j.s.left + x) * j.bytes : j.columns[static_cast<std::size_t>(x - j.first)];
                const std::uint32_t v = read_pixel(in + at, j.bytes);
                if (j.keyed && v == j.key)
                    continue;
                write_pixel(out, j.bytes, v);
            }
        }
    }, &job);
    if (kind_ == SurfaceKind::Primary)
        present();
    return DisplayResult::Ok;
}

DisplayResult Surface::flip()
{
    if (take_fault(Fault::SurfaceFlip))
        return DisplayResult::Failed;
    if (!back_)
        return DisplayResult::InvalidArgument;
    if (lost_ || back_->lost_)
        return DisplayResult::Lost;
    // Both keep their addresses: the back's picture is copied to the front.
    shown_.before_write(true);
    filled_ = false;
    std::memcpy(pixels_.data(), back_->pixels_.data(), pixels_.size());
    present();
    return DisplayResult::Ok;
}

DisplayResult Surface::get_back(Surface*& back)
{
    back = nullptr;
    if (take_fault(Fault::SurfaceBackBuffer))
        return DisplayResult::Failed;
    if (!back_)
        return DisplayResult::InvalidArgument;
    back = back_.get();
    return DisplayResult::Ok;
}

DisplayResult Surface::describe(SurfaceInfo& info) const
{
    info = {};
    if (take_fault(Fault::SurfaceDescribe))
        return DisplayResult::Failed;
    info.kind = kind_;
    info.width = width_;
    info.height = height_;
    info.pitch = pitch_;
    info.layout = layout_;
    info.place = place_;
    return DisplayResult::Ok;
}

DisplayResult Surface::set_clipper(std::shared_ptr<Clipper> clipper)
{
    if (take_fault(Fault::ClipperSet))
        return DisplayResult::Failed;
    if (kind_ != SurfaceKind::Primary || (clipper && !clipper->window()))
        return DisplayResult::InvalidArgument;
    clipper_ = std::move(clipper);
    return DisplayResult::Ok;
}

DisplayResult Surface::attach_depth_buffer(Surface& depth_buffer)
{
    if (take_fault(Fault::SurfaceAttach))
        return DisplayResult::Failed;
    if (depth_buffer.kind_ != SurfaceKind::DepthBuffer || depth_buffer.width_ < width_ ||
        depth_buffer.height_ < height_)
        return DisplayResult::InvalidArgument;
    depth_ = &depth_buffer;
    return DisplayResult::Ok;
}

DisplayResult Surface::set_palette(std::shared_ptr<Palette> palette)
{
    if (take_fault(Fault::PaletteSet))
        return DisplayResult::Failed;
    if (layout_ != PixelLayout::Indexed8)
        return DisplayResult::InvalidArgument;
    palette_ = std::move(palette);
    return DisplayResult::Ok;
}

DisplayResult Surface::restore()
{
    if (take_fault(Fault::SurfaceRestore))
        return DisplayResult::Failed;
    if (lost_) {
        shown_.before_write(false);
        filled_ = false;
        std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
    }
    lost_ = false;
    if (back_)
        return back_->restore();
    return DisplayResult::Ok;
}

// Hands the primary's picture to its window; a window that cannot take it
// (closing, or no video thread) simply shows nothing.
void Surface::present()
{
    FrameView frame;
    frame.width = width_;
    frame.height = height_;
    frame.format = frame_format_of(layout_);
    frame.pixels = pixels_.data();
    frame.pitch = pitch_;
    frame.palette = palette_ ? palette_->entries() : kBlackPalette;
    present_frame_in_place(window_, frame, shown_);
}

} // namespace platform
