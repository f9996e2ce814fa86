#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <memory>
#include <thread>
#include <vector>

#include "platform/worker_pool.h"
#include "tests/support/temp_dir.h"

namespace {

struct Counts {
    std::vector<std::atomic<int>> runs;
    explicit Counts(int n) : runs(static_cast<std::size_t>(n)) {}
    static void Task(void* context, int index) { static_cast<Counts*>(context)->runs[static_cast<std::size_t>(index)]++; }
};

// Every index of every batch runs exactly once, whatever the pool's size and
// the batch's count, batch after batch, and with the caller's own work
// between Start and Finish.
// Tasks that wait for one another: each arrives and waits until `count`
// have arrived, or gives up as late at the deadline (a batch whose tasks
// did not all run side by side).
struct Meeting {
    Meeting(int count, std::chrono::milliseconds wait)
        : count(count), deadline(std::chrono::steady_clock::now() + wait)
    {
    }
    int count;
    std::atomic<int> arrived{0};
    std::atomic<bool> late{false};
    std::chrono::steady_clock::time_point deadline;
    static void Task(void* context, int)
    {
        Meeting& m = *static_cast<Meeting*>(context);
        m.arrived.fetch_add(1);
        while (m.arrived.load() < m.count && !m.late) {
            if (std::chrono::steady_clock::now() > m.deadline)
                m.late = true;
            std::this_thread::yield();
        }
    }
};

TEST(WorkerPoolTest, EveryIndexRunsOnce)
{
    for (int threads : {1, 2, 8}) {
        platform::WorkerPool pool(threads);
        EXPECT_EQ(pool.Threads(), threads);
        for (int round = 0; round < 300; ++round) {
            const int count = round % 53; // across the small batches' limit of 48
            Counts counts(count);
            if (round % 2) {
                pool.Run(count, &Counts::Task, &counts);
            } else {
                pool.Start(count, &Counts::Task, &counts);
                std::this_thread::yield();
                pool.Finish();
            }
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(counts.runs[static_cast<std::size_t>(i)].load(), 1) << threads << " " << round << " " << i;
        }
    }
}

// A task may wait for the task of a lower index to end: the threads take
// their indices in rising order, so a chain in which every task waits for
// the one before it ends, on every pool size, for small batches (each
// thread's own share first) and large ones.
TEST(WorkerPoolTest, ATaskMayWaitForALowerIndex)
{
    // The wait is bounded: a pool that ran a higher index before a lower
    // one on the same thread, or left a lower one unclaimed, would keep it
    // waiting for ever. It then gives up, and the test fails naming the
    // index, instead of running into ctest's time-out.
    struct Chain {
        std::vector<std::atomic<int>> done;
        std::atomic<int> gaveUp{-1};
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        explicit Chain(int n) : done(static_cast<std::size_t>(n)) {}
        static void Task(void* context, int index)
        {
            Chain& chain = *static_cast<Chain*>(context);
            if (index > 0)
                while (chain.done[static_cast<std::size_t>(index - 1)].load(std::memory_order_acquire) == 0) {
                    if (std::chrono::steady_clock::now() > chain.deadline) {
                        int none = -1;
                        chain.gaveUp.compare_exchange_strong(none, index);
                        break;
                    }
                    std::this_thread::yield();
                }
            chain.done[static_cast<std::size_t>(index)].store(1, std::memory_order_release);
        }
    };
    for (int threads : {1, 2, 3, 8}) {
        platform::WorkerPool pool(threads);
        for (int count : {1, 2, 7, 16, 47, 48, 49, 200}) {
            for (int round = 0; round < 20; ++round) {
                Chain chain(count);
                pool.Run(count, &Chain::Task, &chain);
                ASSERT_EQ(chain.gaveUp.load(), -1)
                    << threads << " threads, " << count << " tasks: this index waited 10 s for the one below it";
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(chain.done[static_cast<std::size_t>(i)].load(), 1) << threads << " " << count << " " << i;
            }
        }
    }
}

// The state letter of a thread of this process ('S' while it sleeps in the
// kernel), or 0 when it cannot be read.
char ThreadState(const std::string& tid)
{
    std::ifstream file("/proc/self/task/" + tid + "/stat");
    std::string line;
    std::getline(file, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

std::set<std::string> Threads();

// A pool of `threads` and the thread ids of the workers it started.
std::pair<std::unique_ptr<platform::WorkerPool>, std::vector<std::string>> PoolWithItsWorkers(int threads)
{
    const std::set<std::string> before = Threads();
    auto pool = std::make_unique<platform::WorkerPool>(threads);
    std::vector<std::string> workers;
    for (const std::string& tid : Threads())
        if (!before.count(tid))
            workers.push_back(tid);
    return {std::move(pool), workers};
}

// Ends `pool` on another thread and waits up to `seconds` for it: a worker
// that missed the stop would keep the destructor waiting for ever, and the
// test then ends the process with a message instead of a ctest time-out.
void EndWithin(std::unique_ptr<platform::WorkerPool> pool, int seconds, const char* what)
{
    std::atomic<bool> ended{false};
    std::thread ender([&] {
        pool.reset();
        ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ended && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended)
        torvane_test::end_stuck_test(std::string("the pool (") + what + ") did not end within " +
                                     std::to_string(seconds) + " s: a worker never saw the stop");
    ender.join();
}

// Workers that have gone to sleep are woken by the next batch, every one of
// them, and a pool goes (joining its workers) whether they sleep, spin or
// never started. Each task of a batch of one task per thread waits until
// every task of the batch has begun: the caller cannot run them all itself,
// so a worker left asleep leaves its share undone, and the batch's tasks
// give up after a bound and the test fails naming how many threads ran one.
TEST(WorkerPoolTest, SleepingWorkersWakeAndThePoolEnds)
{
    // The pool's own threads, and a wait until every one of them is asleep
    // (past its spin, in the kernel).
    const auto sleep = [](const std::vector<std::string>& workers) {
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (bool asleep = false; !asleep && std::chrono::steady_clock::now() < settle;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            asleep = true;
            for (const std::string& tid : workers)
                asleep = asleep && ThreadState(tid) == 'S';
        }
    };

    EndWithin(std::make_unique<platform::WorkerPool>(4), 10, "just made");

    // Four threads, and two: a lone sleeping worker (the pool of a
    // dual-core machine) is woken too, or every batch runs on the caller.
    for (const int size : {4, 2}) {
        SCOPED_TRACE(size);
        auto [pool, workers] = PoolWithItsWorkers(size);
        const int threads = pool->Threads();
        ASSERT_GE(threads, 2) << "the system gave the pool no worker";
        struct Meeting {
            int count = 0;
            std::atomic<int> arrived{0};
            std::atomic<bool> late{false};
            std::atomic<int> arrivedInTime{0};
            std::chrono::steady_clock::time_point deadline;
            static void Task(void* context, int)
            {
                Meeting& m = *static_cast<Meeting*>(context);
                m.arrived.fetch_add(1);
                while (m.arrived.load() < m.count) {
                    if (std::chrono::steady_clock::now() > m.deadline) {
                        if (!m.late.exchange(true))
                            m.arrivedInTime = m.arrived.load();
                        return;
                    }
                    std::this_thread::yield();
                }
            }
        };
        for (int round = 0; round < 5; ++round) {
            sleep(workers);
            Meeting meeting;
            meeting.count = threads;
            meeting.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            pool->Run(threads, &Meeting::Task, &meeting);
            ASSERT_FALSE(meeting.late) << "round " << round << ": only " << meeting.arrivedInTime.load() << " of " << threads
                                       << " threads took a task of the batch within 10 s";
        }
        EndWithin(std::move(pool), 10, "just after a batch");
    }

    auto [idle, idleWorkers] = PoolWithItsWorkers(4);
    sleep(idleWorkers);
    EndWithin(std::move(idle), 10, "asleep");
}

// The processor time a thread of this process has used, in nanoseconds
// (the scheduler's own count); -1 when it cannot be read.
long long ThreadCpuNs(const std::string& tid)
{
    std::ifstream file("/proc/self/task/" + tid + "/schedstat");
    long long ns = -1;
    file >> ns;
    return file ? ns : -1;
}

std::set<std::string> Threads()
{
    std::set<std::string> tids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tids.insert(entry.path().filename().string());
    return tids;
}

// Between batches that come a few milliseconds apart (frames paced to a
// display) the workers sleep: they use next to no processor time, where a
// worker that kept spinning for a millisecond after each batch would use a
// good part of the time between them.
TEST(WorkerPoolTest, WorkersSleepBetweenBatchesThatComeMillisecondsApart)
{
    auto [owned, workers] = PoolWithItsWorkers(4);
    platform::WorkerPool& pool = *owned;
    ASSERT_EQ(workers.size(), 3u);
    std::vector<long long> start;
    for (const std::string& tid : workers)
        start.push_back(ThreadCpuNs(tid));
    if (std::count(start.begin(), start.end(), -1) > 0)
        GTEST_SKIP() << "the system does not count the threads' processor time";

    constexpr int kBatches = 100;
    constexpr auto kGap = std::chrono::milliseconds(3);
    for (int i = 0; i < kBatches; ++i) {
        Counts counts(12);
        pool.Run(12, &Counts::Task, &counts);
        std::this_thread::sleep_for(kGap);
    }
    long long used = 0;
    for (std::size_t i = 0; i < workers.size(); ++i)
        used += ThreadCpuNs(workers[i]) - start[i];
    // A spin of a millisecond after each batch would come to 300 ms; a
    // wake-up, a few tiny tasks and a short spin to a few milliseconds on a
    // quiet machine, and to some 40 ms on one where every test program runs
    // at once (the kernel's wake-ups cost more there): a quarter still tells
    // a pool that spins from one that sleeps.
    const long long spinning = static_cast<long long>(workers.size()) * kBatches * 1'000'000;
    EXPECT_LT(used, spinning / 4) << "the workers used " << used / 1000 << " us";
}

// A batch wakes as many sleeping workers as the pool's wake limit says,
// and a batch of a few microseconds (RunWithAwake) wakes none: with the
// workers asleep, every task of such a batch runs on the caller; with a
// limit of n, n workers wake (a meeting of n + 1 tasks, each waiting until
// all have begun, is met). Every index still runs exactly once.
TEST(WorkerPoolTest, ABatchWakesNoMoreSleepersThanTheLimitLets)
{
    auto [owned, workers] = PoolWithItsWorkers(4);
    platform::WorkerPool& pool = *owned;
    ASSERT_EQ(workers.size(), 3u) << "the system gave the pool fewer workers";
    EXPECT_EQ(pool.WakeLimit(), 3);
    const auto all_asleep = [&] {
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (bool asleep = false; !asleep && std::chrono::steady_clock::now() < settle;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            asleep = true;
            for (const std::string& tid : workers)
                asleep = asleep && ThreadState(tid) == 'S';
        }
    };
    struct Where {
        std::vector<std::thread::id> ran;
        explicit Where(int n) : ran(static_cast<std::size_t>(n)) {}
        static void Task(void* context, int index)
        {
            static_cast<Where*>(context)->ran[static_cast<std::size_t>(index)] = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    const auto on_caller_alone = [&](const char* what, auto run) {
        all_asleep();
        Where where(8);
        run(where);
        for (std::size_t i = 0; i < where.ran.size(); ++i)
            EXPECT_EQ(where.ran[i], std::this_thread::get_id()) << what << ": task " << i;
    };
    on_caller_alone("asleep, a short batch", [&](Where& w) { pool.RunWithAwake(8, &Where::Task, &w); });
    pool.SetWakeLimit(0);
    EXPECT_EQ(pool.WakeLimit(), 0);
    on_caller_alone("asleep, the limit 0", [&](Where& w) { pool.Run(8, &Where::Task, &w); });

    for (int limit : {1, 2, 3, 9}) {
        pool.SetWakeLimit(limit);
        const int woken = std::min(limit, 3);
        EXPECT_EQ(pool.WakeLimit(), woken);
        all_asleep();
        Meeting meeting(woken + 1, std::chrono::seconds(10));
        pool.Run(woken + 1, &Meeting::Task, &meeting);
        EXPECT_FALSE(meeting.late) << "the limit " << limit << ": only " << meeting.arrived.load() << " of "
                                   << woken + 1 << " threads met";
    }
    pool.SetWakeLimit(-1);
    EXPECT_EQ(pool.WakeLimit(), 0);
    for (int count : {2, 8, 100}) {
        Counts counts(count);
        pool.Run(count, &Counts::Task, &counts);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(counts.runs[static_cast<std::size_t>(i)].load(), 1) << count << " " << i;
    }
}

// Workers kept awake for longer (an unpaced loop's awake time) are still
// awake a while after a batch, and share the next batch that wakes no
// sleeper (a meeting of all the pool's threads is met, where workers asleep
// would leave it to the caller alone); with the short awake time set again
// they go back to sleep. A worker that loses its processor while it waits
// sleeps (a loaded machine has none to spare), so on a machine busy with
// other tests a round may find one asleep: one round in twenty must meet.
TEST(WorkerPoolTest, WorkersKeptAwakeShareABatchThatWakesNone)
{
    auto [owned, workers] = PoolWithItsWorkers(4);
    platform::WorkerPool& pool = *owned;
    ASSERT_EQ(workers.size(), 3u) << "the system gave the pool fewer workers";
    EXPECT_EQ(pool.AwakeTime(), platform::WorkerPool::kPacedAwake);
    pool.SetAwakeTime(std::chrono::seconds(20));
    int met = 0;
    for (int round = 0; round < 20 && met == 0; ++round) {
        Meeting woken(4, std::chrono::seconds(10));
        pool.Run(4, &Meeting::Task, &woken);
        ASSERT_FALSE(woken.late) << "a batch that wakes the workers";
        // Far longer than the short awake time: asleep by then without the
        // longer one.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Meeting awake(4, std::chrono::milliseconds(200));
        pool.RunWithAwake(4, &Meeting::Task, &awake);
        met += awake.late ? 0 : 1;
    }
    EXPECT_GT(met, 0) << "no batch that wakes none was shared by the workers kept awake";
    pool.SetAwakeTime(platform::WorkerPool::kPacedAwake);
    // The workers read the awake time when they begin to wait: one more
    // batch, and then they sleep.
    Counts counts(4);
    pool.Run(4, &Counts::Task, &counts);
    bool asleep = false;
    for (const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !asleep && std::chrono::steady_clock::now() < settle;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        asleep = true;
        for (const std::string& tid : workers)
            asleep = asleep && ThreadState(tid) == 'S';
    }
    EXPECT_TRUE(asleep) << "the workers sleep again with the short awake time";
}

// The tasks run under the caller's floating-point environment on every
// thread: a rounding mode set by the caller holds in the workers too.
TEST(WorkerPoolTest, TasksRunUnderTheCallersRounding)
{
    platform::WorkerPool pool(4);
    std::vector<int> rounding(64, -1);
    auto record = [](void* context, int index) {
        (*static_cast<std::vector<int>*>(context))[static_cast<std::size_t>(index)] = std::fegetround();
    };
    for (int mode : {FE_UPWARD, FE_TONEAREST}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        pool.Run(64, record, &rounding);
        for (int seen : rounding)
            EXPECT_EQ(seen, mode);
    }
    std::fesetround(FE_TONEAREST);
}

// Two threads may share a pool: the batch of the thread that finds the
// workers held runs whole on that thread, and neither thread's batches lose
// or repeat an index (nor does Finish return before its own batch is done,
// whichever of Run and Start/Finish each uses). A task that starts a batch
// on its own pool runs that batch itself. The shared pool is one pool.
TEST(WorkerPoolTest, TwoThreadsShareAPool)
{
    platform::WorkerPool pool(4);
    std::atomic<int> faults{0};
    auto user = [&](bool split) {
        for (int round = 0; round < 2000; ++round) {
            const int count = 2 + round % 70;
            Counts counts(count);
            if (split) {
                pool.Start(count, &Counts::Task, &counts);
                pool.Finish();
            } else {
                pool.Run(count, &Counts::Task, &counts);
            }
            for (auto& runs : counts.runs)
                if (runs.load() != 1)
                    ++faults;
        }
    };
    std::thread other(user, true);
    user(false);
    other.join();
    EXPECT_EQ(faults.load(), 0);

    struct Nested {
        platform::WorkerPool* pool;
        std::vector<Counts> inner;
        static void Task(void* context, int index)
        {
            Nested& self = *static_cast<Nested*>(context);
            Counts& counts = self.inner[static_cast<std::size_t>(index)];
            self.pool->Run(static_cast<int>(counts.runs.size()), &Counts::Task, &counts);
        }
    };
    Nested nested{&pool, {}};
    for (int i = 0; i < 12; ++i)
        nested.inner.emplace_back(5 + i);
    pool.Run(12, &Nested::Task, &nested);
    for (auto& counts : nested.inner)
        for (auto& runs : counts.runs)
            EXPECT_EQ(runs.load(), 1);

    EXPECT_EQ(&platform::WorkerPool::Shared(), &platform::WorkerPool::Shared());
    EXPECT_EQ(platform::WorkerPool::Shared().Threads(), platform::WorkerPool::HardwareThreads());
}

// A process let run on fewer processors than the machine has (taskset, a
// container's CPU set) sizes its pool to those: more threads than that
// would take turns with the drawing thread on its own processor.
TEST(WorkerPoolTest, HardwareThreadsAreTheProcessorsThisProcessMayUse)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(platform::WorkerPool::HardwareThreads(), CPU_COUNT(&allowed));
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int threads = platform::WorkerPool::HardwareThreads();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(threads, 1);
}

} // namespace
