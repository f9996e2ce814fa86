#pragma once

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Waiting for another thread without sleeping: for hand-offs that come
// microseconds apart, where a sleep and a wake-up (a system call on each
// side, and the sleeper's processor to wake) would cost more than the wait.
namespace platform {

// Tells the processor that the thread is spinning.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Waits while `busy()` holds: an active spin for `spin`, then giving the
// processor away between checks (so that on a loaded machine the threads
// that do the work get to run), until `limit` has passed; returns whether
// it still holds. Past `spin`, a wait that finds it lost the processor for
// a while between two looks (the system ran other work on it: the machine
// has no processor to spare) ends at once, so that on a loaded machine a
// long wait does not go on taking processors from the threads with work.
template <class Busy>
bool SpinWhile(Busy busy, std::chrono::steady_clock::duration spin, std::chrono::steady_clock::duration limit)
{
    constexpr auto kPreempted = std::chrono::microseconds(100);
    const auto start = std::chrono::steady_clock::now();
    auto looked = start;
    for (unsigned spins = 0;; ++spins) {
        if (!busy())
            return false;
        if ((spins & 63) != 63) {
            CpuRelax();
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto waited = now - start;
        if (waited >= limit)
            return true;
        if (waited >= spin) {
            if (now - looked >= kPreempted)
                return true;
            std::this_thread::yield();
        }
        looked = now;
    }
}

} // namespace platform
