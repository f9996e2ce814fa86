// Speed of the race simulation: simulated seconds per second of a race of
// 16 computer riders on the demo circuits, at 60 frames per simulated
// second, headless (every frame's update: controls, the sub-steps of every
// bike, standings, camera and overlay).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/game_app.h"
#include "bench/bench_demo_data.h"
#include "input/input_manager.h"
#include "platform/clock.h"
#include "platform/joystick.h"
#include "platform/message_box.h"
#include "race/race.h"

namespace {

// Made on the first call and kept until the program ends, so every case shares the one demo
// folder.
const std::filesystem::path& DemoData()
{
    static const bench_support::DemoDataFolder folder("torvane-race-bench");
    return folder.Path();
}

// A race of `riders` under way on `track`, its start skipped.
class RunningRace {
public:
    // The order is needed: the test clock and the demo folder as working directory are set, and
    // the app and input manager made current, before the race is made and loaded.
    RunningRace(const char* track, int riders)
    {
        platform::set_message_box_recording(true);
        platform::use_test_joysticks(true);
        platform::set_test_clock(1000);
        m_savedDirectory = std::filesystem::current_path();
        std::filesystem::current_path(DemoData());
        SetTheGameApp(&app);
        SetTheInputManager(&input);
        input.Create();
        input.Acquire();
        std::strncpy(app.m_szTrack, track, sizeof app.m_szTrack - 1);
        app.m_nSession = kSessionRace;
        app.m_nRiders = riders;
        // All 32 slots get an id, whatever the rider count.
        for (int i = 0; i < 32; ++i)
            app.m_RiderIds[i] = i;
        app.m_nLaps = 99;
        app.m_nSkill = 2;
        race = std::make_unique<Race>();
        race->SetRandomSeed(1);
        if (!race->Load())
            throw std::runtime_error("the bench race does not load");
        race->Start3d();
        race->StartMusic();
        input.BeginRace(kInputModeRecord);
        race->Begin();
        // The start sequence is skipped, so the first timed frame already runs the race itself.
        race->GetHud().Clear(kHudStartSequence);
        input.m_fRaceClock = 0.0f;
    }
    ~RunningRace()
    {
        // The race is dropped first, while the app and input manager are still the current ones.
        race.reset();
        input.RemoveTarget(nullptr);
        SetTheInputManager(nullptr);
        SetTheGameApp(nullptr);
        platform::clear_test_clock();
        std::error_code ec;
        // The error_code form keeps a missing saved folder from throwing out of the destructor.
        std::filesystem::current_path(m_savedDirectory, ec);
    }

    // One drawn frame of 1/60 s (17, 17 and 16 ms in turn).
    void Frame()
    {
        static constexpr std::uint32_t kMs[3] = {17, 17, 16};
        // Three frames take 17 + 17 + 16 = 50 ms, so 60 frames advance the clock exactly 1000 ms.
        platform::advance_test_clock(kMs[m_frame++ % 3]);
        race->Draw();
        race->DrawOverlay();
        race->Update();
        race->RunInRaceMenuIfDue();
    }

    GameApp app;
    InputManager input;
    std::unique_ptr<Race> race;

private:
    std::filesystem::path m_savedDirectory;
    unsigned m_frame = 0;
};

void BM_RaceFrames(benchmark::State& state, const char* track)
{
    const int riders = static_cast<int>(state.range(0));
    RunningRace running(track, riders);
    for (auto _ : state)
        running.Frame();
    // Each iteration is 1/60 of a simulated second and kIsRate divides by the run's time: 6000
    // frames in 2 s give 100 simulated seconds, 50 per second.
    state.counters["simulated_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_RaceFrames, Island, "Island")
    ->ArgName("riders")
    ->Arg(16)
    ->Arg(4)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);
// Sugo is timed with the full field only.
BENCHMARK_CAPTURE(BM_RaceFrames, Sugo, "Sugo")
    ->ArgName("riders")
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace
