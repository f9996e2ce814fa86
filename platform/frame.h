#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

// Frame hand-over: any thread presents a finished picture to a window. The
// picture is copied (as 32-bit XRGB) before present_frame returns, so the
// caller may draw its next frame at once; the video thread then shows it in
// the window, scaled to the client area when the sizes differ. A frame that
// arrives while an earlier one of the same window still waits to be shown
// replaces it.
//
// present_frame_in_place hands over the caller's memory itself instead: the
// video thread converts the picture where it lies when it shows it, so the
// presenting thread neither converts nor copies. The memory belongs to a
// FrameSource, whose before_write() the owner calls before it changes or
// frees the picture; that waits while the video thread reads it.
namespace platform {

enum class PixelFormat {
    Xrgb8888, // 32-bit, 0x00RRGGBB
    Rgb565,   // 16-bit, rrrrrggg gggbbbbb
    Xrgb1555, // 16-bit, xrrrrrgg gggbbbbb
    Bgr565,   // 16-bit, bbbbbggg gggrrrrr
    Argb4444, // 16-bit, aaaarrrr ggggbbbb (alpha ignored)
    Indexed8, // 8-bit, through a 256-entry palette
};

// A picture in the caller's memory.
struct FrameView {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Xrgb8888;
    const void* pixels = nullptr;
    int pitch = 0;                          // bytes from one row to the next
    const std::uint32_t* palette = nullptr; // Indexed8: 256 entries, 0x00RRGGBB
};

inline constexpr int kMaxFrameSide = 4096;

int bytes_per_pixel(PixelFormat format);

// Converts a picture to rows of 0x00RRGGBB, tightly packed. False, with the
// reason in `error`, for a picture that does not describe valid memory: no
// pixels, a side not in 1..kMaxFrameSide, a pitch shorter than a row, or an
// indexed picture without a palette.
bool convert_to_xrgb(const FrameView& frame, std::vector<std::uint32_t>& out, std::string* error = nullptr);
// Converts one row of a valid picture (its first byte at `row`) into
// frame.width pixels of 0x00RRGGBB.
void convert_row_to_xrgb(const FrameView& frame, const std::uint8_t* row, std::uint32_t* out);

// Hands the picture to the video thread for the window. False (nothing
// shown) for an invalid picture, a window that does not exist or a video
// thread that is not running.
bool present_frame(WindowHandle window, const FrameView& frame, std::string* error = nullptr);

// The memory of a picture presented in place. Not copyable: the video
// thread holds on to it while one of its frames waits or is read.
class FrameSource {
public:
    FrameSource() = default;
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;
    ~FrameSource() { before_write(false); }

    // Call before writing into (or freeing) the picture's memory. Waits
    // while the video thread converts a frame of it. A frame of it that
    // still waits to be shown is converted here and shown later as it was,
    // or, with `replaced` (the writer presents a new picture of the same
    // source to the same window at once), dropped: the new frame replaces
    // it as a newer frame of a window replaces a waiting one.
    void before_write(bool replaced)
    {
        if (held_.load(std::memory_order_acquire) != 0)
            take_back(replaced);
    }

private:
    friend struct FrameSourceAccess;
    void take_back(bool replaced);
    // Frames of this source waiting or being read; changed under the
    // hand-over's lock, read without it to make the common case (nothing
    // held) a single load.
    std::atomic<int> held_{0};
    int reading_ = 0; // under the hand-over's lock
};

// Hands the picture over as present_frame does, without copying it: until
// the video thread has read it, the memory stays as it is, which the source's
// before_write() guarantees to a writer that calls it. Same failures as
// present_frame.
bool present_frame_in_place(WindowHandle window, const FrameView& frame, FrameSource& source,
                            std::string* error = nullptr);

struct PresentedFrame {
    WindowHandle window;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, width x height
};

// The last frame the video thread has shown, at the size it was presented.
// Frames handed over before this call are shown first (bounded wait). A
// frame the same as the one its window shows already (the same picture,
// size, format and palette) is not converted, scaled or shown again: the
// window keeps showing it, and shows it again when it is exposed, restored
// or resized.
std::optional<PresentedFrame> last_presented_frame();
// The last frame the video thread has shown in that window.
std::optional<PresentedFrame> last_presented_frame(WindowHandle window);

// How many frames the video thread has drawn into windows so far (frames
// handed over before the call included, bounded wait): a frame that
// replaced a waiting one, or that was the same as the picture its window
// shows, is not counted; one shown again after an expose is.
std::uint64_t frames_drawn();

} // namespace platform
