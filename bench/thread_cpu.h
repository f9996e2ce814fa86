#pragma once

// The CPU time of the benchmark process's threads, told apart by the names
// the program gives them, for the benchmarks that report where a frame's
// time went: the thread that runs the loops (the process's first), the
// worker pool's, the video thread, and the rest (the sound's, SDL's own).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

namespace bench_support {

enum ThreadKind { kMainThread, kWorkerThreads, kVideoThread, kOtherThreads, kThreadKinds };

// The CPU time each kind of thread has run so far, in seconds (the
// scheduler's own count: nanoseconds, not the ticks of getrusage).
inline void ThreadCpuSeconds(double (&seconds)[kThreadKinds])
{
    std::fill(std::begin(seconds), std::end(seconds), 0.0);
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream stat(entry.path() / "schedstat");
        std::ifstream comm(entry.path() / "comm");
        double nanoseconds = 0.0;
        std::string name;
        if (!(stat >> nanoseconds) || !std::getline(comm, name))
            continue;
        ThreadKind kind = kOtherThreads;
        if (entry.path().filename() == self)
            kind = kMainThread;
        else if (name == "torvane-worker")
            kind = kWorkerThreads;
        else if (name == "torvane-video")
            kind = kVideoThread;
        seconds[kind] += 1e-9 * nanoseconds;
    }
}

// Each kind of thread's CPU time between Start and Stop over the wall time
// between them, as counters in per cent of one core: main_pct,
// workers_pct (all the pool's threads together), video_pct, other_pct.
class ThreadCpuWatch {
public:
    void Start()
    {
        ThreadCpuSeconds(m_threads);
        m_wall = std::chrono::steady_clock::now();
    }
    void Stop()
    {
        double now[kThreadKinds];
        ThreadCpuSeconds(now);
        for (int k = 0; k < kThreadKinds; ++k)
            m_threads[k] = now[k] - m_threads[k];
        m_wallSpent = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
    }
    double Wall() const { return m_wallSpent; }
    // Every thread's CPU time together, in seconds.
    double Total() const
    {
        double total = 0.0;
        for (double t : m_threads)
            total += t;
        return total;
    }
    void Report(benchmark::State& state) const
    {
        const double wall = m_wallSpent > 0.0 ? m_wallSpent : 1.0;
        // Threads that ended meanwhile are not counted.
        state.counters["main_pct"] = 100.0 * m_threads[kMainThread] / wall;
        state.counters["workers_pct"] = 100.0 * m_threads[kWorkerThreads] / wall;
        state.counters["video_pct"] = 100.0 * m_threads[kVideoThread] / wall;
        state.counters["other_pct"] = 100.0 * m_threads[kOtherThreads] / wall;
    }

private:
    double m_threads[kThreadKinds] = {};
    double m_wallSpent = 0.0;
    std::chrono::steady_clock::time_point m_wall{};
};

} // namespace bench_support
