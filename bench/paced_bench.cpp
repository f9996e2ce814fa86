// What the game costs while it runs at the display's pace: the process's
// CPU time (all its threads: the main thread, the video thread, the worker
// pool, the sound) per second of wall time, in per cent of one core, while
// the game's own loops run for a fixed wall time (argument: seconds), frames
// paced to a 60 Hz display.
//
// - The idle main menu: the menu run loop itself (RunMenu on the demo menu
//   set, the main menu shown, nothing pressed), ended by a close message
//   once the time has passed. Target: at most 3 % of a core.
// - A race of 16 computer riders on "Island" under way, drawn by the 3D
//   device at 640 x 480 in the runner's hidden window, one frame per 1/60 s
//   of wall time (the race's frame order, each frame waiting for the next
//   refresh as the race loop does), with the game's detail (Game: the
//   default detail level and the bilinear filter a race the menus prepare
//   draws with; the case a player meets) and with the headless runner's
//   (Runner: the third detail preset, no filter). Target: at most 25 % of
//   a core with the game's.
// - The same race paused (the pause menu up), its frames resting while they
//   draw nothing new as the race loop's do: target at most 3 % of a core.
//
// The game itself, its own race loop in a real window on a display
// (Xvfb), started by keys from its main menu: bench/paced_game.sh.
//
// The counters: cpu_pct (CPU time over wall time, per cent of a core) and
// fps (frames run per second); main_pct, workers_pct, video_pct and
// other_pct split the CPU time between the loop's thread, the worker pool,
// the video thread and the rest. The machine is shared: the figures are
// only meaningful with the load the machine had beside them (docs/speed.md).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>
#include <mutex>
#include <thread>

#include "app/game_app.h"
#include "app/main_window.h"
#include "startup/main_wnd_proc.h"
#include "startup/program_objects.h"
#include "bench/bench_demo_data.h"
#include "bench/thread_cpu.h"
#include "engine/render/render_device.h"
#include "input/input_manager.h"
#include "menu/menu_manager.h"
#include "menu/menu_states.h"
#include "menu/run_menu.h"
#include "platform/clock.h"
#include "platform/frame_pace.h"
#include "platform/video_thread.h"
#include "platform/window.h"
#include "race/hud.h"
#include "race/race.h"
#include "race/race_camera.h"
#include "tools/racesim/race_render.h"
#include "tools/racesim/race_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

// A display of 60 frames a second.
constexpr auto kRefresh = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000)) / 60;
// Time let pass before the measurement starts (loading, the first frames).
constexpr auto kWarmUp = std::chrono::seconds(1);

const std::filesystem::path& Folder()
{
    static const bench_support::DemoDataFolder folder("torvane-paced-bench");
    return folder.Path();
}

// The process's CPU time so far (every thread, user and system).
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// CPU time over wall time between Start and Stop, the process's and each
// kind of thread's.
class CpuWatch {
public:
    void Start()
    {
        m_cpu = ProcessCpuSeconds();
        m_threads.Start();
    }
    void Stop()
    {
        m_cpuSpent = ProcessCpuSeconds() - m_cpu;
        m_threads.Stop();
    }
    void Report(benchmark::State& state, long long frames) const
    {
        const double wall = m_threads.Wall() > 0.0 ? m_threads.Wall() : 1.0;
        state.counters["cpu_pct"] = 100.0 * m_cpuSpent / wall;
        state.counters["fps"] = static_cast<double>(frames) / wall;
        // Where the time went.
        m_threads.Report(state);
        state.SetIterationTime(m_threads.Wall());
    }

private:
    double m_cpu = 0.0, m_cpuSpent = 0.0;
    bench_support::ThreadCpuWatch m_threads;
};

// The idle main menu: the program as WinMain has it before its menus, then
// the menu run loop until a close message a timer thread posts ends it.
void BM_IdleMainMenu(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("TORVANE_HOME", (Folder() / "home").c_str(), 1);
    std::filesystem::current_path(Folder());
    auto objects = std::make_unique<ProgramObjects>();
    GameApp& app = TheGameApp();
    if (!RegisterMainWindowClass() || !app.CreateMainWindow() ||
        the_render_device().enumerate_drivers(app.m_hWnd) != 1) {
        state.SkipWithError("the main window did not come up");
        return;
    }
    app.LoadSettings();
    TheInputManager()->Create();
    app.Flags = kAppFlagMenu;
    SetCurrentMenuManager(MainMenuManager());
    const auto seconds = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        CpuWatch watch;
        std::mutex mutex;
        std::condition_variable ended;
        bool over = false;
        std::thread timer([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, kWarmUp, [&] { return over; }))
                return;
            watch.Start();
            if (ended.wait_for(lock, seconds, [&] { return over; }))
                return;
            watch.Stop();
            platform::post_message(app.m_hWnd, platform::WM_CLOSE, 0, 0);
        });
        RunMenu("menu", kMainMenuFlags, -1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            over = true;
        }
        ended.notify_all();
        timer.join();
        const std::int32_t shown = MainMenuManager()->m_nState;
        if (shown != kMainMenuState)
            state.SkipWithError("the menus left the main menu");
        watch.Report(state, 0);
    }
    objects.reset();
    platform::shutdown_video_thread();
    g_bQuit = 0;
}
BENCHMARK(BM_IdleMainMenu)->ArgName("s")->Arg(10)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The race under way, frames paced to the display; `paused`: the pause
// menu up, as the pause key leaves it.
void RunPacedRace(benchmark::State& state, bool paused, bool gameDetail)
{
    racesim::Options options;
    options.data = Folder().string();
    options.track = "Island";
    options.riders = 16;
    options.laps = 99;
    options.camera = kCameraChase;
    options.render.dir = (Folder() / "shots").string();
    options.render.every = 1.0e9; // no screenshot
    options.render.type = racesim::RenderType::Device3d;
    options.render.width = 640;
    options.render.height = 480;
    options.render.game_detail = gameDetail;
    racesim::Runner runner(options);
    if (!runner.Started()) {
        state.SkipWithError("the race did not start");
        return;
    }
    Race& race = runner.GetRace();
    bool running = true;
    while (running && race.GetHud().Test(kHudStartSequence))
        running = runner.Frame();
    for (int i = 0; i < 300 && running; ++i)
        running = runner.Frame();
    if (!running) {
        state.SkipWithError("the race ended before the measurement");
        return;
    }
    InputManager& input = *TheInputManager();
    racesim::RaceRender& render = *runner.Render();
    if (paused) {
        Hud& hud = race.GetHud();
        input.m_bPaused = 1;
        hud.m_fDimTarget = 1.0f;
        hud.DisableMessages(kHudOnboard | kHudTrackside);
        hud.Raise(kHudPauseMenu);
    }
    const auto seconds = std::chrono::seconds(state.range(0));
    std::string error;
    long long frame = 0;
    // One frame as the race loop runs it; a paused race is not the runner's
    // (which goes on when it finds the race paused): its frames are run here.
    auto step = [&]() {
        if (!paused)
            return runner.Frame();
        platform::advance_test_clock(17);
        if (!render.BeginFrame(race, error))
            return false;
        race.Draw();
        race.DrawOverlay();
        render.Drawn();
        race.Update();
        race.RunInRaceMenuIfDue();
        return render.EndFrame(race, ++frame, error);
    };
    for (auto _ : state) {
        platform::FramePacer pacer;
        const Clock::time_point warm = Clock::now() + kWarmUp;
        while (running && Clock::now() < warm) {
            running = step();
            pacer.wait_interval(kRefresh, paused);
        }
        CpuWatch watch;
        watch.Start();
        const Clock::time_point end = Clock::now() + seconds;
        long long frames = 0;
        while (running && Clock::now() < end) {
            running = step();
            ++frames;
            pacer.wait_interval(kRefresh, paused);
        }
        watch.Stop();
        if (!running) {
            state.SkipWithError("the race ended during the measurement");
            break;
        }
        watch.Report(state, frames);
    }
    input.m_bPaused = 0;
    runner.Finish();
}

void BM_PacedRace(benchmark::State& state, bool gameDetail)
{
    RunPacedRace(state, false, gameDetail);
}
BENCHMARK_CAPTURE(BM_PacedRace, Game, true)
    ->ArgName("s")->Arg(10)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PacedRace, Runner, false)
    ->ArgName("s")->Arg(10)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PausedRace(benchmark::State& state, bool gameDetail)
{
    RunPacedRace(state, true, gameDetail);
}
BENCHMARK_CAPTURE(BM_PausedRace, Game, true)
    ->ArgName("s")->Arg(10)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
