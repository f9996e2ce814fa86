#include "platform/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <chrono>

#include "platform/spin_wait.h"

namespace platform {

namespace {

// The pool whose batch the thread last ran whole in Start, until its Finish.
thread_local const WorkerPool* t_ranHere = nullptr;

// The claims word of a small batch: the batch's number (its low 16 bits)
// above one bit per index.
constexpr int kClaimNumberShift = 48;
constexpr std::uint64_t kClaimNumberMask = 0xFFFF;

constexpr std::uint64_t Claims(std::uint32_t number, std::uint64_t bits)
{
    return ((static_cast<std::uint64_t>(number) & kClaimNumberMask) << kClaimNumberShift) | bits;
}

constexpr std::uint64_t Batch(std::uint32_t number, int next, int count)
{
    return (static_cast<std::uint64_t>(number) << 32) | (static_cast<std::uint64_t>(next) << 16) |
           static_cast<std::uint64_t>(count);
}

} // namespace

// The paced wait (a few microseconds): the batches that follow one another
// closely (a drawn frame's set-up, bands and bike models) still find the
// workers awake, while a pool between paced frames or with nothing to do
// sleeps at once instead of burning a processor per worker.
template <class Busy>
bool WorkerPool::WaitAwake(Busy busy) const
{
    const std::chrono::microseconds limit{m_awakeTime.load(std::memory_order_relaxed)};
    return SpinWhile(busy, std::min(limit, kActiveSpin), limit);
}

void WorkerPool::SetAwakeTime(std::chrono::microseconds time)
{
    m_awakeTime.store(std::max<std::int64_t>(0, time.count()), std::memory_order_relaxed);
}

std::chrono::microseconds WorkerPool::AwakeTime() const
{
    return std::chrono::microseconds{m_awakeTime.load(std::memory_order_relaxed)};
}

WorkerPool::WorkerPool(int threads)
{
    const int workers = std::clamp(threads, 1, 0xFFFF) - 1;
    m_workers.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i) {
        // A thread the system refuses is one fewer to share the work.
        auto worker = std::make_unique<Thread>();
        if (!worker->start([this, i] { WorkerLoop(i + 1); }))
            break;
        m_workers.push_back(std::move(worker));
    }
    m_wakeLimit.store(static_cast<int>(m_workers.size()), std::memory_order_relaxed);
}

WorkerPool::~WorkerPool()
{
    m_stop.store(true, std::memory_order_release);
    m_generation.fetch_add(1, std::memory_order_seq_cst);
    m_generation.notify_all();
    m_workers.clear(); // each waits for its thread
}

int WorkerPool::HardwareThreads()
{
    // The processors this process may run on, not all the machine has: run
    // under a restricted set (taskset, a container's CPU set) a pool sized to
    // the machine would keep more threads awake than there are processors,
    // and its spinning workers would take turns with the drawing thread.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

WorkerPool& WorkerPool::Shared()
{
    // Never destroyed: users in other objects' destructors at the program's
    // end may still run batches; the sleeping workers end with the process.
    static WorkerPool* const pool = new WorkerPool(HardwareThreads());
    return *pool;
}

void WorkerPool::Run(int count, Task task, void* context)
{
    Start(count, task, context);
    Finish();
}

void WorkerPool::RunWithAwake(int count, Task task, void* context)
{
    StartBatch(count, task, context, false);
    Finish();
}

void WorkerPool::Start(int count, Task task, void* context)
{
    StartBatch(count, task, context, true);
}

void WorkerPool::StartBatch(int count, Task task, void* context, bool wake)
{
    // A batch that cannot use the workers, or finds them held by another
    // thread's batch (or by the batch whose task this is), runs here and
    // now, and the thread notes that its Finish has nothing to do. Nothing
    // of the pool is written then: it belongs to the holder.
    if (count <= 0 || m_workers.empty() || count == 1 || count > 0xFFFF ||
        m_busy.exchange(true, std::memory_order_acquire)) {
        for (int i = 0; i < count; ++i)
            task(context, i);
        t_ranHere = this;
        return;
    }
    // No index of the previous batch is unclaimed or running: nobody reads
    // the task now.
    m_task = task;
    m_context = context;
    std::fegetenv(&m_environment);
    m_started = count;
    m_done.store(0, std::memory_order_relaxed);
    const std::uint32_t number = static_cast<std::uint32_t>(m_batch.load(std::memory_order_relaxed) >> 32) + 1;
    // Published by the batch word's release below.
    m_claims.store(Claims(number, 0), std::memory_order_relaxed);
    m_batch.store(Batch(number, 0, count), std::memory_order_release);
    m_generation.fetch_add(1, std::memory_order_seq_cst);
    // None is woken while all spin. The caller wakes one sleeper, and that
    // one wakes the others: waking a thread costs the waker a few
    // microseconds of the kernel's time per thread woken, which the caller
    // would otherwise pay for every sleeper before taking its own share.
    const int woken = wake ? m_wakeLimit.load(std::memory_order_relaxed) : 0;
    if (woken > 0 && m_sleepers.load(std::memory_order_seq_cst) > 0) {
        m_wakeRest.store(woken - 1, std::memory_order_relaxed);
        m_generation.notify_one();
    }
}

void WorkerPool::SetWakeLimit(int workers)
{
    m_wakeLimit.store(std::clamp(workers, 0, static_cast<int>(m_workers.size())), std::memory_order_relaxed);
}

int WorkerPool::WakeLimit() const
{
    return m_wakeLimit.load(std::memory_order_relaxed);
}

void WorkerPool::Finish()
{
    // A batch that ran whole in its Start (a batch started inside a task of
    // this pool's batch included: it comes to its Finish before the outer
    // one does) leaves nothing; the thread holding the workers has the rest.
    if (t_ranHere == this) {
        t_ranHere = nullptr;
        return;
    }
    const int count = m_started;
    m_started = 0;
    Drain(0);
    if (WaitAwake([&] { return m_done.load(std::memory_order_acquire) != count; })) {
        // Asleep until the worker that ends the batch's last task wakes it:
        // the caller says it waits before it looks again, the worker looks
        // for a waiter after it has counted its task (one sees the other).
        m_doneWaiter.store(true, std::memory_order_seq_cst);
        for (int done = m_done.load(std::memory_order_seq_cst); done != count;
             done = m_done.load(std::memory_order_seq_cst))
            m_done.wait(done, std::memory_order_seq_cst);
        m_doneWaiter.store(false, std::memory_order_relaxed);
    }
    m_busy.store(false, std::memory_order_release);
}

void WorkerPool::Drain(int thread)
{
    std::uint64_t batch = m_batch.load(std::memory_order_acquire);
    const int count = static_cast<int>(batch & 0xFFFF);
    bool environment = thread == 0;
    auto run = [&](int index) {
        if (!environment) {
            // Read only now: with an index claimed, the batch (and what the
            // caller wrote for it) cannot end or change.
            std::fesetenv(&m_environment);
            environment = true;
        }
        m_task(m_context, index);
        if (thread == 0) {
            m_done.fetch_add(1, std::memory_order_release);
        } else if (m_done.fetch_add(1, std::memory_order_seq_cst) + 1 == count &&
                   m_doneWaiter.load(std::memory_order_seq_cst)) {
            m_done.notify_one();
        }
    };

    if (static_cast<int>(batch & 0xFFFF) <= kMaxSpreadCount) {
        // A small batch: each thread takes its own share first (indices
        // thread, thread + threads, ...: the same tasks of every batch of
        // the same size go to the same thread, whose caches hold what they
        // used last time), in rising order, then what others have left.
        const std::uint32_t number = static_cast<std::uint32_t>(batch >> 32);
        const int threads = Threads();
        for (int index = thread; index < count; index += threads) {
            const Claim claim = ClaimIndex(number, index);
            if (claim == Claim::BatchOver)
                return;
            if (claim == Claim::Taken)
                continue;
            run(index);
        }
        for (;;) {
            const std::uint64_t claims = m_claims.load(std::memory_order_acquire);
            if (claims >> kClaimNumberShift != (number & kClaimNumberMask))
                return;
            const std::uint64_t free = ~claims & ((std::uint64_t{1} << count) - 1);
            if (free == 0)
                return;
            const int index = std::countr_zero(free);
            const Claim claim = ClaimIndex(number, index);
            if (claim == Claim::BatchOver)
                return;
            if (claim == Claim::Claimed)
                run(index);
        }
    }

    // A large batch: the next index not yet taken. The claim is made on the
    // whole batch word, so it fails once a later batch has begun; the thread
    // then leaves that batch to its next call (a small one is not claimed
    // this way).
    const std::uint64_t number = batch >> 32;
    for (;;) {
        const int next = static_cast<int>((batch >> 16) & 0xFFFF);
        if (batch >> 32 != number || next >= static_cast<int>(batch & 0xFFFF))
            return;
        if (!m_batch.compare_exchange_weak(batch, batch + (std::uint64_t{1} << 16), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            continue;
        run(next);
        batch = m_batch.load(std::memory_order_acquire);
    }
}

WorkerPool::Claim WorkerPool::ClaimIndex(std::uint32_t number, int index)
{
    const std::uint64_t bit = std::uint64_t{1} << index;
    std::uint64_t claims = m_claims.load(std::memory_order_acquire);
    for (;;) {
        if (claims >> kClaimNumberShift != (number & kClaimNumberMask))
            return Claim::BatchOver;
        if (claims & bit)
            return Claim::Taken;
        if (m_claims.compare_exchange_weak(claims, claims | bit, std::memory_order_acq_rel, std::memory_order_acquire))
            return Claim::Claimed;
    }
}

void WorkerPool::WorkerLoop(int thread)
{
    name_this_thread("torvane-worker");
    // The count when the pool was made: a worker that starts late still sees
    // every batch (and the end) that came before it looked.
    std::uint32_t seen = 0;
    for (;;) {
        if (WaitAwake([&] { return m_generation.load(std::memory_order_acquire) == seen; })) {
            // Asleep until the next batch. The caller looks for sleepers
            // after it has counted the batch, and a sleeper looks at the
            // count after it has counted itself: one of them sees the other
            // (the wait sleeps only while the count is still `seen`).
            m_sleepers.fetch_add(1, std::memory_order_seq_cst);
            while (m_generation.load(std::memory_order_seq_cst) == seen)
                m_generation.wait(seen, std::memory_order_seq_cst);
            // The first sleeper up wakes the rest the batch wakes (see
            // Start), with no call when none is left asleep.
            m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
            const int rest = m_wakeRest.exchange(0, std::memory_order_relaxed);
            const int asleep = rest > 0 ? m_sleepers.load(std::memory_order_seq_cst) : 0;
            if (asleep > 0 && rest >= asleep)
                m_generation.notify_all();
            else
                for (int i = 0; i < rest && i < asleep; ++i)
                    m_generation.notify_one();
        }
        seen = m_generation.load(std::memory_order_acquire);
        if (m_stop.load(std::memory_order_acquire))
            return;
        Drain(thread);
    }
}

} // namespace platform
