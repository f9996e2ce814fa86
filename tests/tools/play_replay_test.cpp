// A replay as a player has it, keys only, through the game itself: an arcade
// race quit from the pause menu, its replay watched from the race-over menu,
// played to its end, rewound, saved and left with Esc; then the replay list
// shows it, and it is played from there to its end and left, back on the
// list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"
#include "tools/datakit/demo_circuits.h"

namespace {

using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

// `key` `times` times, a moment apart.
std::string Times(const std::string& key, int times, const char* wait = "wait:0.3 ")
{
    std::string steps;
    for (int i = 0; i < times; ++i)
        steps += key + " " + wait;
    return steps;
}

// The replay panel's entries are chosen with Left and Right in their order
// (the first, 1, is chosen when it comes up): 5 play or pause, 7 back three
// frames, 14 save.
const std::string kToPlay = Times("Right", 4);

// The race's lines: from a "race" line to its "race end".
std::vector<std::string> RaceLines(const PlayRun& run, int race)
{
    const int end = Find(run, "race end", race);
    if (race < 0 || end < 0)
        return {};
    return std::vector<std::string>(run.lines.begin() + race + 1, run.lines.begin() + end);
}

class PlayReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-replay");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
        std::filesystem::create_directories(dir_ / "home");
    }

    std::filesystem::path dir_;
};

TEST_F(PlayReplay, ARaceIsWatchedRewoundSavedLeftAndPlayedAgainFromTheList)
{
    const std::string track = datakit::kDemoCircuitNames[0];
    const std::string prefix = track.substr(0, 3);
    const std::string steps =
        // An arcade race on the first circuit, the start skipped; a ride of
        // fifteen seconds; quit from the pause menu (Left, Enter, Left, Enter).
        "wait:6 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 Esc wait:2 "
        "hold:A wait:15 let:A wait:2 Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:2 "
        // The race-over menu's "Replay"; play it to its end.
        "Right wait:0.5 Enter wait:3 " + kToPlay + "Enter wait:30 "
        // Ten seconds back (34 steps of three frames of a tenth of a second
        // each), then saved; once the "saved" message has gone, Esc leaves
        // the replay, and the race-over menu's "Leave" (Left from the first
        // entry) the race.
        + Times("Right", 2) + Times("Enter", 34, "wait:0.2 ") + Times("Right", 6) +
        "Enter wait:4 Esc wait:1 Left wait:0.3 Enter wait:20 "
        // The results, the arcade menu, its options (Down from the name, 6), the replay list
        // (two buttons down from the one under the pointer): the replay is
        // played and left with Esc at its end.
        "Esc wait:2 Down wait:0.3 6 wait:2 Down wait:0.3 Down wait:0.3 Enter wait:2 Enter wait:3 " + kToPlay +
        "Enter wait:30 Esc wait:3 "
        // Back on the list; out through the menus.
        "Esc wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Y";
    const PlayRun run = torvane_test::RunPlay(dir_, dir_ / "home", steps);
    ASSERT_EQ(run.status, 0) << Log(run);

    // The race, its own replay, then the list's replay: three runs of the
    // same race.
    const std::string raceLine = "race track=" + track + " session=6 riders=\\d+ laps=\\d+";
    const int race = Find(run, raceLine);
    const int watched = Find(run, raceLine, race + 1);
    const int list = Find(run, "screen set=menu state=131 name=aopt03", watched);
    const int played = Find(run, raceLine, list);
    ASSERT_GE(race, 0) << Log(run);
    ASSERT_GT(watched, race) << Log(run);
    ASSERT_GT(list, watched) << Log(run);
    ASSERT_GT(played, list) << Log(run);
    // The results of the race come between its replay and the list.
    EXPECT_GT(Find(run, "screen set=menu state=\\d+ name=game0702", watched), watched) << Log(run);
    // Left with Esc, the list's replay brings the list back.
    EXPECT_GT(Find(run, "screen set=menu state=131 name=aopt03", played), played) << Log(run);

    // The replay saved is there, in the player's folder, named after the
    // track, and was listed.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "home" / "saves" / "replay" / (prefix + "1.rpl"))) << Log(run);
    // Nothing is written into the game's data folder (an installed game's
    // may be read-only).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "data"))
        EXPECT_NE(entry.path().extension(), ".rpl") << entry.path();

    // Played to its end, the replay's race is the race: the same riders'
    // lines, one for one.
    const std::vector<std::string> raced = RaceLines(run, race);
    ASSERT_FALSE(raced.empty()) << Log(run);
    EXPECT_EQ(RaceLines(run, played), raced) << Log(run);
    // The race's own replay was left ten seconds before its end, where the
    // riders' estimated races are others.
    EXPECT_NE(RaceLines(run, watched), raced) << Log(run);
    EXPECT_EQ(Find(run, "error.*"), -1) << Log(run);
}

} // namespace
