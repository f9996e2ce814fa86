#pragma once

#include <chrono>
#include <cstdint>

#include "platform/window.h"

// Pacing the game's frames to the display: a run loop that draws a frame and
// presents it waits, before it starts the next one, until the display's
// next refresh is due, so that it never draws faster than the display shows
// (a full-screen flip that waits for the display did the same). What the
// frame simulates does not depend on it: the simulation measures the time
// that passed, whatever the pace.
namespace platform {

// The refresh rate the window's display runs at, in frames a second: the
// display mode's rate as SDL gives it; 60 when SDL does not know it, when
// the video runs on the offscreen (or dummy) driver, or when the video
// thread is not running. Asks the video thread and waits for its answer.
int display_refresh_rate(WindowHandle window);

// Waits out each frame's share of the display's time.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // Waits until the next frame is due: one refresh of the window's
    // display after the last one was due. A frame that came later than
    // that (the loop fell a frame or more behind, or stopped for a while)
    // is not made up for: the next one is due a refresh after now. The
    // display's rate is asked again every few seconds, so a mode change
    // takes effect.
    //
    // A loop whose frames may rest (`still`: a paused race) rests after
    // every frame that drew nothing new into any window (frames_drawn did
    // not move since the frame before): it waits for input (a key, the
    // mouse, the focus) for at most kRestLimit instead, so a picture that
    // does not change is neither drawn nor looked at sixty times a second,
    // while a key is answered at once and what moves on its own (a timer of
    // the overlay) moves at least every kRestLimit.
    void wait(WindowHandle window, bool still = false);
    // The same wait with a given frame time (the rate is not asked).
    void wait_interval(Clock::duration interval, bool still = false);

    static constexpr std::chrono::milliseconds kRestLimit{250};
    // Forgets the last frame: the next wait returns at once.
    void reset();

private:
    Clock::time_point due_{};
    bool started_ = false;
    Clock::duration interval_{};
    Clock::time_point asked_{};
    // frames_drawn after the last still frame; whether there was one.
    std::uint64_t drawn_ = 0;
    bool still_before_ = false;
};

} // namespace platform
