// The options' "Rivals' skill" and "Rivals' pace" reach the race, played as
// a player plays: from the start of the game, by keys alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"

namespace {

using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

// The main menu's "Options" (Up twice: "Quit" is the last button), "Game
// type" (Down five times from "Graphics", past "Back"): the race options,
// "OK" focused. Down four times to "Rivals' skill".
const std::string kToRivalsSkill = "wait:6 Up wait:0.3 Up wait:0.3 Enter wait:1 Down wait:0.3 Down wait:0.3 "
                                   "Down wait:0.3 Down wait:0.3 Down wait:0.3 Enter wait:1 Down wait:0.3 "
                                   "Down wait:0.3 Down wait:0.3 Down wait:0.3 ";
// From "Rivals' skill" up to "OK" and Enter: back on the main menu.
const std::string kRaceOptionsOk = "Up wait:0.3 Up wait:0.3 Up wait:0.3 Up wait:0.3 Enter wait:1 ";
// An arcade race from the main menu (its first button focused), its
// rivals logged, quit from the pause menu, and out of the game.
const std::string kArcadeRaceAndQuit =
    "Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 Esc wait:2 rivals wait:2 Esc wait:1 Left wait:0.5 "
    "Enter wait:0.5 Left wait:0.5 Enter wait:2 Left wait:0.5 Enter wait:20 Esc wait:2 Esc wait:2 Esc wait:1 Y";

class PlayRivals : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-rivals");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }

    PlayRun Play(const std::string& name, const std::string& steps)
    {
        return torvane_test::RunPlay(dir_, dir_ / name, steps);
    }

    std::filesystem::path dir_;
};

// Untouched, the options give the race skill 1 and an even field; "Rivals'
// skill" moved to 3 with Right, Right and kept with OK gives the next race
// skill 3 and keeps it in the settings.
TEST_F(PlayRivals, TheRivalsSkillChosenOnTheOptionsScreenReachesTheRace)
{
    struct Case {
        const char* home;
        std::string steps;
        const char* rivals;
    } const cases[] = {
        {"untouched", "wait:6 " + kArcadeRaceAndQuit, "rivals skill=1 pace=even"},
        {"skill3", kToRivalsSkill + "Right wait:0.3 Right wait:0.3 " + kRaceOptionsOk + kArcadeRaceAndQuit,
         "rivals skill=3 pace=even"},
    };
    for (const Case& c : cases) {
        const PlayRun run = Play(c.home, c.steps);
        ASSERT_EQ(run.status, 0) << Log(run);
        const int race = Find(run, "race track=.* session=6 .*");
        ASSERT_GE(race, 0) << Log(run);
        const int rivals = Find(run, "rivals .*", race);
        ASSERT_GT(rivals, race) << c.home << ": " << Log(run);
        EXPECT_EQ(run.lines[static_cast<std::size_t>(rivals)], c.rivals) << c.home << ": " << Log(run);
    }
    torvane_test::ScopedHome home("unused");
    setenv("TORVANE_HOME", (dir_ / "skill3").c_str(), 1);
    platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
    EXPECT_EQ(key.get_dword("CpuDifficulty"), 3u);
}

} // namespace
