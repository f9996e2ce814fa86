// Races ridden from the main menu by keys with the headless player's "drive"
// rider, who rides as a player at the keyboard does (tools/play/driver.h):
// 0.2 s late, keys held at least 80 ms, the road ahead seen but never the
// reference speeds. An arcade single race at the easiest skill he finishes
// with few falls and ahead of computer riders; a race weekend's race, on the
// simulation model, he finishes without falling over at every bend.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <string>

#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"

namespace {

using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

struct Circuit {
    const char* name;
    int index; // in the circuit lists of the menus
};

void PrintTo(const Circuit& c, std::ostream* os)
{
    *os << c.name;
}

constexpr Circuit kCircuits[] = {{"Island", 0}, {"Laguna", 5}, {"Albacete", 9}};

// After the race's start (Esc skips its fly-by) the rider rides; the play
// waits out about a race's time before it looks for his finish, so that
// the race runs without the waits' pauses; then the race is left from the
// pause menu and the game quit from the main menu.
std::string Ride(double seconds)
{
    return "Esc wait:2 drive wait:" + std::to_string(static_cast<int>(seconds)) +
           " until:^finish wait:1 Esc wait:1 Left wait:0.5 Enter wait:3 ";
}

// The arcade menu's single race on the circuit (Down twice to "Next", one
// Enter a circuit), the bike shown, automatic gears, the race.
std::string ArcadeRace(const Circuit& c)
{
    std::string keys = "wait:6 Enter wait:1 Enter wait:1 ";
    if (c.index > 0) {
        keys += "Down wait:0.3 Down wait:0.3 ";
        for (int i = 0; i < c.index; ++i)
            keys += "Enter wait:0.5 ";
        keys += "Down wait:0.3 ";
    }
    return keys + "Enter wait:1 Enter wait:0.5 Enter wait:2 " + Ride(240) +
           "Esc wait:2 Esc wait:2 Esc wait:1 Y";
}

// "Race weekend" from the main menu, the first team's rider, the circuit
// (Down on the list), its sessions; Race 1 chosen there (Down five times:
// the sessions before it are simulated), its menu's "Go".
std::string WeekendRace(const Circuit& c)
{
    std::string keys = "wait:6 Down wait:0.5 Enter wait:1 Enter wait:1 Enter wait:1 ";
    for (int i = 0; i < c.index; ++i)
        keys += "Down wait:0.3 ";
    keys += "Enter wait:1 Enter wait:1 ";
    for (int i = 0; i < 5; ++i)
        keys += "Down wait:0.3 ";
    return keys + "Enter wait:1 Enter wait:3 " + Ride(240) +
           "Enter wait:0.5 Enter wait:2 Left wait:0.5 Enter wait:10 Esc wait:2 Esc wait:2 Esc wait:1 Y";
}

struct Finish {
    int position = 0;
    int laps = 0;
    int incidents = -1;
    int falls = -1;
};

// The drive rider's finish line of the race on `track` in session `session`.
bool FinishOf(const PlayRun& run, const std::string& track, int session, Finish& finish)
{
    const int race = Find(run, "race track=" + track + " session=" + std::to_string(session) + " .*");
    if (race < 0)
        return false;
    const int line = Find(run, "finish pos=\\d+ laps=\\d+ incidents=\\d+ falls=\\d+", race);
    if (line < 0)
        return false;
    std::smatch m;
    static const std::regex re(R"(finish pos=(\d+) laps=(\d+) incidents=(\d+) falls=(\d+))");
    if (!std::regex_match(run.lines[static_cast<std::size_t>(line)], m, re))
        return false;
    finish = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    return true;
}

class PlayDrive : public ::testing::TestWithParam<Circuit> {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-drive");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }

    PlayRun Play(const std::string& name, const std::string& steps)
    {
        const std::filesystem::path home = dir_ / name;
        std::filesystem::create_directories(home);
        // Races are not drawn; race frames of 1/50 s, as a game's.
        return torvane_test::RunPlay(dir_, home,
                                     "--seed 1 --draw-races 0 --race-frame-time 0.02 --time-limit 900 " + steps);
    }

    std::filesystem::path dir_;
};

// An arcade single race (session 6), 3 laps, the computer riders at the
// easiest skill (the default): he finishes all three laps with at most 3
// falls, in fifth place or better of eight (at least three computer riders
// behind him).
TEST_P(PlayDrive, AnArcadeRaceByKeysIsFinishedWithFewFallsAheadOfThreeComputerRiders)
{
    const Circuit c = GetParam();
    const PlayRun run = Play("arcade", ArcadeRace(c));
    EXPECT_EQ(run.status, 0) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    EXPECT_EQ(Find(run, "drive error.*"), -1) << Log(run);
    Finish finish;
    ASSERT_TRUE(FinishOf(run, c.name, 6, finish)) << Log(run);
    EXPECT_EQ(finish.laps, 3) << Log(run);
    EXPECT_LE(finish.falls, 3) << Log(run);
    EXPECT_LE(finish.position, 5) << Log(run);
}

// A race weekend's first race (session 4, the simulation model), 3 laps:
// he finishes with at most 5 falls.
TEST_P(PlayDrive, AWeekendRaceOnTheSimulationModelByKeysIsFinishedWithFewFalls)
{
    const Circuit c = GetParam();
    const PlayRun run = Play("weekend", WeekendRace(c));
    EXPECT_EQ(Find(run, "drive error.*"), -1) << Log(run);
    Finish finish;
    ASSERT_TRUE(FinishOf(run, c.name, 4, finish)) << Log(run);
    EXPECT_EQ(finish.laps, 3) << Log(run);
    EXPECT_LE(finish.falls, 5) << Log(run);
}

INSTANTIATE_TEST_SUITE_P(Circuits, PlayDrive, ::testing::ValuesIn(kCircuits),
                         [](const ::testing::TestParamInfo<Circuit>& info) { return std::string(info.param.name); });

} // namespace
