/*
 * Paces a render loop to the display's refresh. FramePacer::wait asks the video thread for the
 * window's rate at most every two seconds, then sleeps until the next due time on a fixed cadence.
 * Each wait also measures how long the caller worked since the previous wait returned, and every
 * kTuneFrames frames retunes the shared worker pool's wake limit through paced_wake_limit. The
 * pool's earlier settings are restored when the pacer is destroyed. A still frame that drew
 * nothing new rests until input instead.
 */
#include "platform/frame_pace.h"

#include <algorithm>
#include <thread>

#include "platform/frame.h"
#include "platform/input_events.h"
#include "platform/video_thread.h"
#include "platform/worker_pool.h"

#include "native_window.h"

namespace platform {

namespace {

constexpr int kDefaultRefreshRate = 60;
// How often a pacer asks the display's rate again.
constexpr auto kAskAgain = std::chrono::seconds(2);

} // namespace

int display_refresh_rate(WindowHandle window)
{
    // Falls back to 60 whenever the video thread can't be asked or reports no positive rate.
    if (!video_thread_running() || video_is_offscreen())
        return kDefaultRefreshRate;
    int rate = 0;
    if (!run_on_video_thread([&] { rate = native::refresh_rate(window.id); }))
        return kDefaultRefreshRate;
    return rate > 0 ? rate : kDefaultRefreshRate;
}

int paced_wake_limit(int limit, int workers, std::chrono::steady_clock::duration busy,
                     std::chrono::steady_clock::duration interval)
{
    limit = std::clamp(limit, 0, std::max(workers, 0));
    // Busy over three quarters of the interval wakes more workers, e.g. limit 3 of 8 workers gives
    // 7.
    if (busy * 4 > interval * 3)
        return std::min(workers, 2 * limit + 1);
    if (limit == 0)
        return 0;
    const int fewer = limit / 2;
    // busy x (limit + 1) / (fewer + 1) < 3/5 x interval
    if (busy * (5 * (limit + 1)) < interval * (3 * (fewer + 1)))
        return fewer;
    return limit;
}

FramePacer::~FramePacer()
{
    if (saved_limit_ >= 0) {
        WorkerPool::Shared().SetWakeLimit(saved_limit_);
        WorkerPool::Shared().SetAwakeTime(saved_awake_);
    }
}

void FramePacer::tune_workers(Clock::time_point now, Clock::duration interval)
{
    WorkerPool& pool = WorkerPool::Shared();
    const int workers = pool.Threads() - 1;
    // First call only: saves the pool's settings for the destructor and starts with every worker
    // allowed to wake.
    if (saved_limit_ < 0) {
        saved_limit_ = pool.WakeLimit();
        saved_awake_ = pool.AwakeTime();
        pool.SetWakeLimit(workers);
        pool.SetAwakeTime(WorkerPool::kPacedAwake);
    }
    if (!returned_valid_)
        return;
    // The time the caller spent since the last wait returned, averaged over kTuneFrames frames.
    const Clock::duration busy = now - returned_;
    busy_ += busy;
    ++busy_frames_;
    if (busy_frames_ < kTuneFrames)
        return;
    pool.SetWakeLimit(paced_wake_limit(pool.WakeLimit(), workers, busy_ / busy_frames_, interval));
    busy_ = Clock::duration{};
    busy_frames_ = 0;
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
    tune_workers(Clock::now(), interval);
    if (still) {
        const std::uint64_t drawn = frames_drawn();
        // Rests only on the second still call in a row with no frame drawn in between.
        const bool unchanged = still_before_ && drawn == drawn_;
        drawn_ = drawn;
        still_before_ = true;
        if (unchanged) {
            wait_for_input_event(kRestLimit);
            // The cadence starts afresh with the frame after the rest.
            started_ = false;
            returned_ = Clock::now();
            return;
        }
    } else {
        still_before_ = false;
    }
    const Clock::time_point now = Clock::now();
    returned_valid_ = true;
    // A late frame doesn't sleep to catch up; the cadence restarts from now.
    if (!started_ || now - due_ >= interval) {
        // The first frame, or one a refresh or more late: the cadence starts
        // afresh from now.
        started_ = true;
        due_ = now;
        returned_ = now;
        return;
    }
    due_ += interval;
    if (due_ > now)
        std::this_thread::sleep_until(due_);
    returned_ = Clock::now();
}

void FramePacer::reset()
{
    started_ = false;
    still_before_ = false;
    // The next tune takes no busy sample that spans the pause.
    returned_valid_ = false;
}

} // namespace platform
