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

// How many sleeping workers of the shared worker pool a paced loop's
// batches wake next (WorkerPool::SetWakeLimit), given the limit now, the
// pool's workers, the mean time its last frames took to run (from the end
// of one wait to the start of the next) and the frame's time. Frames that
// take more than three quarters of their time get help at once (the limit
// doubled, plus one); frames that would still take less than three fifths
// of it if the work were shared by half as many threads (reckoned as if
// each thread took its even share: no worse) go on with half the limit.
// Otherwise the limit stays. In a virtual machine a worker woken costs
// tens of microseconds of the system's time for each batch of a frame, so
// a frame with time to spare is cheapest on the fewest threads that keep
// it in time.
int paced_wake_limit(int limit, int workers, std::chrono::steady_clock::duration busy,
                     std::chrono::steady_clock::duration interval);

// Waits out each frame's share of the display's time.
//
// While it paces a loop it also sets how many sleeping workers of the
// shared worker pool the loop's batches wake: all of them at its first
// frame, then by paced_wake_limit every kTuneFrames frames, from their mean
// time (a quarter of a second at 60 Hz: one frame held up by the system
// does not call every worker in). The limit it had before is given back
// when the pacer goes. What the workers compute does not depend on it; only
// how many threads share a frame's work. Likewise the pool's workers wait
// only briefly before they sleep (WorkerPool::kPacedAwake) while a pacer
// paces, whatever an unpaced loop before it set.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    FramePacer() = default;
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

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
    static constexpr int kTuneFrames = 15;
    // Forgets the last frame: the next wait returns at once.
    void reset();

private:
    // Adds a frame's time to the pool's tuning, the wait for the next one
    // about to begin.
    void tune_workers(Clock::time_point now, Clock::duration interval);

    // When the last wait returned (none when `returned_valid_` is false);
    // the frames' time summed since the last tuning, and their count.
    Clock::time_point returned_{};
    bool returned_valid_ = false;
    Clock::duration busy_{};
    int busy_frames_ = 0;
    // The pool's wake limit and awake time before the pacer first set them
    // (-1: not yet).
    int saved_limit_ = -1;
    std::chrono::microseconds saved_awake_{};
    Clock::time_point due_{};
    bool started_ = false;
    Clock::duration interval_{};
    Clock::time_point asked_{};
    // frames_drawn after the last still frame; whether there was one.
    std::uint64_t drawn_ = 0;
    bool still_before_ = false;
};

} // namespace platform
