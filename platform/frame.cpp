#include "platform/frame.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/video_thread.h"

#include "native_window.h"

namespace platform {

// The video thread's side of a FrameSource, under the hand-over's lock.
struct FrameSourceAccess {
    static void hold(FrameSource& s) { s.held_.fetch_add(1, std::memory_order_relaxed); }
    static void let_go(FrameSource& s) { s.held_.fetch_sub(1, std::memory_order_release); }
    static void start_reading(FrameSource& s) { ++s.reading_; }
    static void end_reading(FrameSource& s)
    {
        --s.reading_;
        let_go(s);
    }
};

namespace {

// Widens a colour channel of `bits` bits to 8 bits, so that full intensity
// stays full intensity (31 -> 255, not 248).
constexpr std::uint32_t widen(std::uint32_t value, int bits)
{
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

constexpr std::uint32_t xrgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (r << 16) | (g << 8) | b;
}

std::uint32_t pixel16(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

#if defined(__SSE2__)
// Eight 16-bit pixels at a time: each channel (at bit `Shift`, `Bits` wide)
// widened to 8 bits in its own 16-bit lane, red and green/blue then
// interleaved into four 32-bit pixels twice. The same values the scalar
// loop below gives, for every pixel.
template <int Bits, int Shift>
[[gnu::always_inline]] inline __m128i channel8(__m128i v)
{
    const __m128i c = _mm_and_si128(_mm_srli_epi16(v, Shift), _mm_set1_epi16((1 << Bits) - 1));
    return _mm_or_si128(_mm_slli_epi16(c, 8 - Bits), _mm_srli_epi16(c, 2 * Bits - 8));
}

template <int RBits, int RShift, int GBits, int GShift, int BBits, int BShift>
int convert_row16_sse2(const std::uint8_t* row, int width, std::uint32_t* out)
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x));
        const __m128i r = channel8<RBits, RShift>(v);
        const __m128i gb = _mm_or_si128(_mm_slli_epi16(channel8<GBits, GShift>(v), 8), channel8<BBits, BShift>(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi16(gb, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi16(gb, r));
    }
    return x;
}
#endif

// One loop per format over a row (eight pixels at a time where the
// processor has the instructions, the rest one by one).
void convert_row(PixelFormat format, const std::uint8_t* row, int width, const std::uint32_t* palette,
                 std::uint32_t* out)
{
    int x = 0;
    switch (format) {
    case PixelFormat::Xrgb8888:
#if defined(__SSE2__)
        // Four pixels at a time: the same bytes with the unused top one
        // cleared.
        for (; x + 4 <= width; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(v, _mm_set1_epi32(0x00FFFFFF)));
        }
#endif
        for (; x < width; ++x) {
            const std::uint8_t* p = row + 4 * x;
            out[x] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
        }
        break;
    case PixelFormat::Indexed8:
        for (; x < width; ++x)
            out[x] = palette[row[x]] & 0x00FFFFFFu;
        break;
    case PixelFormat::Rgb565:
#if defined(__SSE2__)
        x = convert_row16_sse2<5, 11, 6, 5, 5, 0>(row, width, out);
#endif
        for (; x < width; ++x) {
            const std::uint32_t v = pixel16(row + 2 * x);
            out[x] = xrgb(widen((v >> 11) & 31, 5), widen((v >> 5) & 63, 6), widen(v & 31, 5));
        }
        break;
    case PixelFormat::Bgr565:
#if defined(__SSE2__)
        x = convert_row16_sse2<5, 0, 6, 5, 5, 11>(row, width, out);
#endif
        for (; x < width; ++x) {
            const std::uint32_t v = pixel16(row + 2 * x);
            out[x] = xrgb(widen(v & 31, 5), widen((v >> 5) & 63, 6), widen((v >> 11) & 31, 5));
        }
        break;
    case PixelFormat::Xrgb1555:
#if defined(__SSE2__)
        x = convert_row16_sse2<5, 10, 5, 5, 5, 0>(row, width, out);
#endif
        for (; x < width; ++x) {
            const std::uint32_t v = pixel16(row + 2 * x);
            out[x] = xrgb(widen((v >> 10) & 31, 5), widen((v >> 5) & 31, 5), widen(v & 31, 5));
        }
        break;
    case PixelFormat::Argb4444:
#if defined(__SSE2__)
        // 4-bit channels widen by x 17: (c << 4) | c, the same shape.
        x = convert_row16_sse2<4, 8, 4, 4, 4, 0>(row, width, out);
#endif
        for (; x < width; ++x) {
            const std::uint32_t v = pixel16(row + 2 * x);
            out[x] = xrgb(((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
        }
        break;
    }
}

bool fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

// A frame waiting for the video thread: a converted copy, or a picture
// still lying in its source's memory (converted when it is shown).
struct PendingFrame {
    WindowHandle window;
    std::shared_ptr<PresentedFrame> copy; // null for a frame in place
    FrameSource* source = nullptr;        // a frame in place
    FrameView view;                       // its picture, the palette below
    std::vector<std::uint32_t> palette;   // an indexed picture's, copied
};

// Frames wait per window, in the order they were handed over: a window's
// newer frame replaces its own older one (and takes its turn after the
// others), never another window's.
struct Presentation {
    std::mutex mutex;
    std::condition_variable read_done; // a source's frame was converted
    std::vector<PendingFrame> pending; // waiting for the video thread
    bool show_queued = false;
    // Frames nothing holds any more, whose pixel memory the next frames
    // reuse (a frame is a megabyte or more, allocated and cleared anew it
    // would cost more than its conversion).
    std::vector<std::shared_ptr<PresentedFrame>> spare;
};

constexpr std::size_t kSpareFrames = 4;

// Keeps a frame that nothing else holds for reuse. Called under the lock.
void retire(Presentation& p, std::shared_ptr<PresentedFrame> frame)
{
    if (frame && frame.use_count() == 1 && p.spare.size() < kSpareFrames)
        p.spare.push_back(std::move(frame));
}

// A spare frame for `pixels` pixels: one of that size where there is one
// (windows of different sizes share the spares, and growing a frame clears
// its new pixels before the conversion writes them), else the last one.
// Called under the lock.
std::shared_ptr<PresentedFrame> take_spare_frame_locked(Presentation& p, std::size_t pixels)
{
    if (p.spare.empty())
        return std::make_shared<PresentedFrame>();
    auto pick = p.spare.end() - 1;
    for (auto it = p.spare.begin(); it != p.spare.end(); ++it)
        if ((*it)->pixels.size() == pixels) {
            pick = it;
            break;
        }
    std::shared_ptr<PresentedFrame> frame = std::move(*pick);
    p.spare.erase(pick);
    return frame;
}

std::shared_ptr<PresentedFrame> take_spare_frame(Presentation& p, std::size_t pixels)
{
    std::lock_guard<std::mutex> lock(p.mutex);
    return take_spare_frame_locked(p, pixels);
}

std::size_t pixel_count(const FrameView& frame)
{
    return frame.width > 0 && frame.height > 0
               ? static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height)
               : 0;
}

Presentation& presentation()
{
    static Presentation* instance = new Presentation;
    return *instance;
}

// Converts a frame in place into a frame of its own; the source is then no
// longer needed.
void convert_in_place(const PendingFrame& in_place, PresentedFrame& frame)
{
    FrameView view = in_place.view;
    if (view.format == PixelFormat::Indexed8)
        view.palette = in_place.palette.data();
    convert_to_xrgb(view, frame.pixels);
    frame.window = in_place.window;
    frame.width = view.width;
    frame.height = view.height;
}

// What a window shows: its last picture as it was presented (rows packed,
// the palette of an indexed one), kept to tell an unchanged frame and to
// show it again. Written on the video thread, under ShownFrames' mutex.
struct ShownFrame {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Xrgb8888;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> palette;
    // False before the first picture, and once the window has gone.
    bool attached = false;

    FrameView view() const
    {
        FrameView v;
        v.width = width;
        v.height = height;
        v.format = format;
        v.pixels = bytes.data();
        v.pitch = width * bytes_per_pixel(format);
        v.palette = format == PixelFormat::Indexed8 ? palette.data() : nullptr;
        return v;
    }
};

struct ShownFrames {
    std::mutex mutex;
    std::map<std::uint32_t, ShownFrame> by_window;
    std::uint32_t last_window = 0; // the window shown last, 0 before any
    std::uint64_t drawn = 0;       // frames drawn into windows
};

ShownFrames& shown_frames()
{
    static auto* instance = new ShownFrames;
    return *instance;
}

// Whether the window shows that picture already.
bool same_picture(const ShownFrame& shown, const FrameView& frame)
{
    if (!shown.attached || shown.width != frame.width || shown.height != frame.height ||
        shown.format != frame.format)
        return false;
    if (frame.format == PixelFormat::Indexed8 &&
        std::memcmp(shown.palette.data(), frame.palette, 256 * sizeof(std::uint32_t)) != 0)
        return false;
    const std::size_t row = static_cast<std::size_t>(frame.width) * bytes_per_pixel(frame.format);
    const auto* source = static_cast<const std::uint8_t*>(frame.pixels);
    for (int y = 0; y < frame.height; ++y)
        if (std::memcmp(shown.bytes.data() + y * row, source + static_cast<std::size_t>(y) * frame.pitch, row) != 0)
            return false;
    return true;
}

void keep_picture(ShownFrame& shown, const FrameView& frame)
{
    shown.width = frame.width;
    shown.height = frame.height;
    shown.format = frame.format;
    const std::size_t row = static_cast<std::size_t>(frame.width) * bytes_per_pixel(frame.format);
    shown.bytes.resize(row * static_cast<std::size_t>(frame.height));
    const auto* source = static_cast<const std::uint8_t*>(frame.pixels);
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(shown.bytes.data() + y * row, source + static_cast<std::size_t>(y) * frame.pitch, row);
    if (frame.format == PixelFormat::Indexed8)
        shown.palette.assign(frame.palette, frame.palette + 256);
    else
        shown.palette.clear();
    shown.attached = true;
}

// Runs on the video thread: the window has gone. Its picture is forgotten,
// unless it was the last one shown (last_presented_frame still gives it); a
// window made later never takes it for its own.
void forget_window(std::uint32_t window)
{
    ShownFrames& shown = shown_frames();
    std::lock_guard<std::mutex> lock(shown.mutex);
    auto it = shown.by_window.find(window);
    if (it == shown.by_window.end())
        return;
    if (window == shown.last_window)
        it->second.attached = false;
    else
        shown.by_window.erase(it);
}

// Runs on the video thread: shows a window's picture again (it was exposed,
// restored or resized).
void show_again(std::uint32_t window)
{
    ShownFrames& shown = shown_frames();
    std::lock_guard<std::mutex> lock(shown.mutex);
    auto it = shown.by_window.find(window);
    if (it != shown.by_window.end() && it->second.attached) {
        native::present(window, it->second.view());
        ++shown.drawn;
    }
}

// Runs on the video thread: shows each window's newest pending frame, unless
// the window shows that picture already. A frame in place is read where it
// lies, its source let go as soon as it has been compared and kept.
void show_pending_frame()
{
    static const bool listening = (native::set_window_listener(show_again, forget_window), true);
    (void)listening;
    Presentation& p = presentation();
    std::vector<PendingFrame> frames;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        frames.swap(p.pending);
        p.show_queued = false;
        for (const PendingFrame& f : frames)
            if (f.source)
                FrameSourceAccess::start_reading(*f.source);
    }
    ShownFrames& shown = shown_frames();
    for (PendingFrame& f : frames) {
        FrameView view;
        if (f.source) {
            view = f.view;
            if (view.format == PixelFormat::Indexed8)
                view.palette = f.palette.data();
        } else {
            view.width = f.copy->width;
            view.height = f.copy->height;
            view.format = PixelFormat::Xrgb8888;
            view.pixels = f.copy->pixels.data();
            view.pitch = f.copy->width * 4;
        }
        std::lock_guard<std::mutex> shown_lock(shown.mutex);
        ShownFrame& window_shown = shown.by_window[f.window.id];
        const bool unchanged = same_picture(window_shown, view);
        if (!unchanged)
            keep_picture(window_shown, view);
        shown.last_window = f.window.id;
        if (f.source) {
            {
                std::lock_guard<std::mutex> lock(p.mutex);
                FrameSourceAccess::end_reading(*f.source);
            }
            p.read_done.notify_all();
            f.source = nullptr;
        }
        if (!unchanged) {
            native::present(f.window.id, window_shown.view());
            ++shown.drawn;
        }
        std::lock_guard<std::mutex> lock(p.mutex);
        retire(p, std::move(f.copy));
    }
}

// Drops a waiting frame. Called under the lock.
void drop_pending(Presentation& p, PendingFrame& f)
{
    if (f.source)
        FrameSourceAccess::let_go(*f.source);
    retire(p, std::move(f.copy));
}

// Queues a frame, replacing a waiting one of the same window, and makes
// sure the video thread will show it.
bool queue_frame(Presentation& p, PendingFrame frame, std::string* error)
{
    const WindowHandle window = frame.window;
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        for (auto it = p.pending.begin(); it != p.pending.end();) {
            if (it->window == window) {
                drop_pending(p, *it);
                it = p.pending.erase(it);
            } else {
                ++it;
            }
        }
        if (frame.source)
            FrameSourceAccess::hold(*frame.source);
        p.pending.push_back(std::move(frame));
        if (!p.show_queued)
            post = p.show_queued = true;
    }
    if (post && !post_to_video_thread(show_pending_frame)) {
        std::lock_guard<std::mutex> lock(p.mutex);
        for (PendingFrame& f : p.pending)
            drop_pending(p, f);
        p.pending.clear();
        p.show_queued = false;
        return fail(error, "the video thread is not running");
    }
    return true;
}

bool check_frame(const FrameView& frame, std::string* error)
{
    if (!frame.pixels)
        return fail(error, "the frame has no pixels");
    if (frame.width <= 0 || frame.height <= 0 || frame.width > kMaxFrameSide || frame.height > kMaxFrameSide)
        return fail(error, "the frame's size is out of range");
    if (frame.pitch < frame.width * bytes_per_pixel(frame.format))
        return fail(error, "the frame's pitch is shorter than a row");
    if (frame.format == PixelFormat::Indexed8 && !frame.palette)
        return fail(error, "an indexed frame needs a palette");
    return true;
}

} // namespace

int bytes_per_pixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Xrgb8888: return 4;
    case PixelFormat::Indexed8: return 1;
    default: return 2;
    }
}

bool convert_to_xrgb(const FrameView& frame, std::vector<std::uint32_t>& out, std::string* error)
{
    if (!check_frame(frame, error))
        return false;
    out.resize(pixel_count(frame));
    const auto* base = static_cast<const std::uint8_t*>(frame.pixels);
    for (int y = 0; y < frame.height; ++y)
        convert_row(frame.format, base + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.pitch),
                    frame.width, frame.palette, out.data() + static_cast<std::size_t>(y) * frame.width);
    return true;
}

void convert_row_to_xrgb(const FrameView& frame, const std::uint8_t* row, std::uint32_t* out)
{
    convert_row(frame.format, row, frame.width, frame.palette, out);
}

bool present_frame(WindowHandle window, const FrameView& frame, std::string* error)
{
    if (!is_window(window))
        return fail(error, "the window does not exist");
    Presentation& p = presentation();
    PendingFrame pending;
    pending.window = window;
    pending.copy = take_spare_frame(p, pixel_count(frame));
    if (!convert_to_xrgb(frame, pending.copy->pixels, error))
        return false;
    pending.copy->window = window;
    pending.copy->width = frame.width;
    pending.copy->height = frame.height;
    return queue_frame(p, std::move(pending), error);
}

bool present_frame_in_place(WindowHandle window, const FrameView& frame, FrameSource& source, std::string* error)
{
    if (!is_window(window))
        return fail(error, "the window does not exist");
    if (!check_frame(frame, error))
        return false;
    PendingFrame pending;
    pending.window = window;
    pending.source = &source;
    pending.view = frame;
    if (frame.format == PixelFormat::Indexed8) {
        pending.palette.assign(frame.palette, frame.palette + 256);
        pending.view.palette = nullptr;
    }
    return queue_frame(presentation(), std::move(pending), error);
}

void FrameSource::take_back(bool replaced)
{
    Presentation& p = presentation();
    std::unique_lock<std::mutex> lock(p.mutex);
    p.read_done.wait(lock, [&] { return reading_ == 0; });
    for (auto it = p.pending.begin(); it != p.pending.end();) {
        if (it->source != this) {
            ++it;
            continue;
        }
        if (replaced) {
            drop_pending(p, *it);
            it = p.pending.erase(it);
            continue;
        }
        // Shown later as it is now: converted into a frame of its own.
        std::shared_ptr<PresentedFrame> copy = take_spare_frame_locked(p, pixel_count(it->view));
        convert_in_place(*it, *copy);
        it->copy = std::move(copy);
        it->source = nullptr;
        FrameSourceAccess::let_go(*this);
        ++it;
    }
}

namespace {

// The picture a window shows, converted; none when it shows nothing yet.
std::optional<PresentedFrame> shown_picture(std::uint32_t window)
{
    ShownFrames& shown = shown_frames();
    std::lock_guard<std::mutex> lock(shown.mutex);
    auto it = shown.by_window.find(window);
    if (it == shown.by_window.end() || it->second.bytes.empty())
        return std::nullopt;
    PresentedFrame frame;
    frame.window = WindowHandle{window};
    frame.width = it->second.width;
    frame.height = it->second.height;
    convert_to_xrgb(it->second.view(), frame.pixels);
    return frame;
}

} // namespace

std::optional<PresentedFrame> last_presented_frame()
{
    // Work is done in the order it was handed over: once this empty task has
    // run, every frame presented before the call has been shown.
    run_on_video_thread([] {});
    std::uint32_t window = 0;
    {
        ShownFrames& shown = shown_frames();
        std::lock_guard<std::mutex> lock(shown.mutex);
        window = shown.last_window;
    }
    return shown_picture(window);
}

std::optional<PresentedFrame> last_presented_frame(WindowHandle window)
{
    run_on_video_thread([] {});
    return shown_picture(window.id);
}

std::uint64_t frames_drawn()
{
    run_on_video_thread([] {});
    ShownFrames& shown = shown_frames();
    std::lock_guard<std::mutex> lock(shown.mutex);
    return shown.drawn;
}

} // namespace platform
