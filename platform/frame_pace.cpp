#include "platform/frame_pace.h"

#include <thread>

#include "platform/frame.h"
#include "platform/input_events.h"
#include "platform/native_window.h"
#include "platform/video_thread.h"

namespace platform {

namespace {

constexpr int kDefaultRefreshRate = 60;
// How often a pacer asks the display's rate again.
constexpr auto kAskAgain = std::chrono::seconds(2);

} // namespace

int display_refresh_rate(WindowHandle window)
{
    if (!video_thread_running() || video_is_offscreen())
        return kDefaultRefreshRate;
    int rate = 0;
    if (!run_on_video_thread([&] { rate = native::refresh_rate(window.id); }))
        return kDefaultRefreshRate;
    return rate > 0 ? rate : kDefaultRefreshRate;
}

void FramePacer::wait(WindowHandle window, bool still)
{
    const Clock::time_point now = Clock::now();
    if (interval_ == Clock::duration{} || now - asked_ >= kAskAgain) {
        interval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000)) /
                    display_refresh_rate(window);
        asked_ = now;
    }
    wait_interval(interval_, still);
}

void FramePacer::wait_interval(Clock::duration interval, bool still)
{
    if (still) {
        const std::uint64_t drawn = frames_drawn();
        const bool unchanged = still_before_ && drawn == drawn_;
        drawn_ = drawn;
        still_before_ = true;
        if (unchanged) {
            wait_for_input_event(kRestLimit);
            // The cadence starts afresh with the frame after the rest.
            started_ = false;
            return;
        }
    } else {
        still_before_ = false;
    }
    const Clock::time_point now = Clock::now();
    if (!started_ || now - due_ >= interval) {
        // The first frame, or one a refresh or more late: the cadence starts
        // afresh from now.
        started_ = true;
        due_ = now;
        return;
    }
    due_ += interval;
    if (due_ > now)
        std::this_thread::sleep_until(due_);
}

void FramePacer::reset()
{
    started_ = false;
    still_before_ = false;
}

} // namespace platform
