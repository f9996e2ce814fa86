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
// it still holds.
template <class Busy>
bool SpinWhile(Busy busy, std::chrono::steady_clock::duration spin, std::chrono::steady_clock::duration limit)
{
    const auto start = std::chrono::steady_clock::now();
    for (unsigned spins = 0;; ++spins) {
        if (!busy())
            return false;
        if ((spins & 63) != 63) {
            CpuRelax();
            continue;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= limit)
            return true;
        if (waited >= spin)
            std::this_thread::yield();
    }
}

} // namespace platform
