// The frame pacer: a frame a refresh, never sooner; no burst after a stall;
// a still loop that draws nothing new rests until input comes or the rest's
// limit passes. Only lower bounds of real time are checked (and one upper
// bound with a wide margin), so a loaded machine cannot fail them.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/frame_pace.h"
#include "platform/input_events.h"
#include "platform/video_thread.h"
#include "platform/worker_pool.h"

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::milliseconds(10);

TEST(FramePacer, FramesComeOneIntervalApartAndAStallIsNotMadeUpFor)
{
    FramePacer pacer;
    const Clock::time_point start = Clock::now();
    pacer.wait_interval(kFrame); // the first frame: at once
    for (int i = 0; i < 5; ++i)
        pacer.wait_interval(kFrame);
    EXPECT_GE(Clock::now() - start, 5 * kFrame);

    // A frame that took three intervals: the next is due one interval after
    // it, not at once to catch up.
    std::this_thread::sleep_for(3 * kFrame);
    pacer.wait_interval(kFrame);
    const Clock::time_point after_stall = Clock::now();
    pacer.wait_interval(kFrame);
    EXPECT_GE(Clock::now() - after_stall, kFrame - std::chrono::milliseconds(1));
}

TEST(FramePacer, TheDisplayRateIsSixtyWhenTheVideoIsOffscreenOrNotRunning)
{
    shutdown_video_thread();
    EXPECT_EQ(display_refresh_rate(WindowHandle{}), 60);
    ASSERT_TRUE(start_video_thread());
    if (video_is_offscreen())
        EXPECT_EQ(display_refresh_rate(WindowHandle{}), 60);
    else
        EXPECT_GT(display_refresh_rate(WindowHandle{}), 0);
    shutdown_video_thread();
}

// A still loop (a paused race) whose frames draw nothing new into any
// window rests after its second such frame: until an input event waits, or
// for the rest's limit when none comes. A loop that is not still never
// rests.
TEST(FramePacer, AStillLoopThatDrawsNothingNewRestsUntilInputComes)
{
    clear_input_events();
    FramePacer pacer;
    pacer.wait_interval(kFrame, true);
    pacer.wait_interval(kFrame, true); // nothing drawn since the last: rests

    // No input: the whole rest.
    Clock::time_point start = Clock::now();
    pacer.wait_interval(kFrame, true);
    EXPECT_GE(Clock::now() - start, FramePacer::kRestLimit - std::chrono::milliseconds(1));

    // A key comes during the rest: it ends it.
    std::thread key([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        InputEvent event;
        event.type = InputEventType::KeyDown;
        inject_input_event(event);
    });
    start = Clock::now();
    pacer.wait_interval(kFrame, true);
    const auto rested = Clock::now() - start;
    key.join();
    EXPECT_GE(rested, std::chrono::milliseconds(25));
    EXPECT_LT(rested, FramePacer::kRestLimit);
    clear_input_events();

    // Not still: one interval a frame, however long nothing is drawn.
    pacer.reset();
    pacer.wait_interval(kFrame);
    start = Clock::now();
    for (int i = 0; i < 3; ++i)
        pacer.wait_interval(kFrame);
    EXPECT_LT(Clock::now() - start, FramePacer::kRestLimit);
}

} // namespace

// How many sleeping workers a paced loop wakes: more at once when its
// frames take over three quarters of their time, half as many when the
// frames would still take under three fifths of it on half the threads.
TEST(FramePacer, TheWorkersWokenFollowTheFramesTime)
{
    using std::chrono::microseconds;
    const microseconds frame(16'667);
    struct Case {
        int limit, workers;
        microseconds busy;
        int expected;
    } const cases[] = {
        {0, 7, microseconds(13'000), 1}, // late-ish: help comes, doubling
        {1, 7, microseconds(13'000), 3},
        {3, 7, microseconds(13'000), 7},
        {7, 7, microseconds(16'000), 7}, // no more to wake
        {7, 7, microseconds(2'000), 3},  // 2 ms on 8 threads: at most 4 on 4
        {3, 7, microseconds(3'000), 1},  // 6 ms on 2
        {1, 7, microseconds(4'500), 0},  // 9 ms alone
        {1, 7, microseconds(5'500), 1},  // 11 ms alone: too near the frame
        {7, 7, microseconds(6'000), 7},  // 12 ms on 4
        {0, 7, microseconds(12'000), 0}, // alone and in time
        {9, 7, microseconds(1'000), 3},  // a limit past the workers counts as all
        {3, 0, microseconds(15'000), 0}, // no workers
    };
    for (const Case& c : cases)
        EXPECT_EQ(paced_wake_limit(c.limit, c.workers, c.busy, frame), c.expected)
            << "limit " << c.limit << " of " << c.workers << ", frames of " << c.busy.count() << " us";
}

// A loop whose frames take next to none of their time comes down to waking
// no worker; the pool's limit is given back when the pacer goes. So is the
// workers' awake time, short while the pacer paces (an unpaced loop before
// it, such as the runner's drawing, keeps the workers awake longer).
TEST(FramePacer, AnIdleLoopWakesNoWorkersAndTheLimitIsGivenBack)
{
    WorkerPool& pool = WorkerPool::Shared();
    if (pool.Threads() < 2)
        GTEST_SKIP() << "the pool has no workers";
    pool.SetWakeLimit(1);
    pool.SetAwakeTime(WorkerPool::kUnpacedAwake);
    {
        FramePacer pacer;
        pacer.wait_interval(kFrame);
        EXPECT_EQ(pool.WakeLimit(), pool.Threads() - 1) << "a pacer starts with every worker";
        EXPECT_EQ(pool.AwakeTime(), WorkerPool::kPacedAwake) << "paced workers sleep soon after a batch";
        // Halved every few frames; a loaded machine may hold a frame up now
        // and then, so it is given many more frames than it needs.
        for (int i = 0; i < 40 * FramePacer::kTuneFrames && pool.WakeLimit() > 0; ++i)
            pacer.wait_interval(kFrame);
        EXPECT_EQ(pool.WakeLimit(), 0);
    }
    EXPECT_EQ(pool.WakeLimit(), 1);
    EXPECT_EQ(pool.AwakeTime(), WorkerPool::kUnpacedAwake);
    pool.SetWakeLimit(pool.Threads() - 1);
    pool.SetAwakeTime(WorkerPool::kPacedAwake);
}
