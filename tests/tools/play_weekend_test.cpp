// Race weekends and a championship played through the shipped menus with
// the built headless player, keys only, as a player plays them: a weekend
// begun on the circuit of an arcade race just ridden, and an unnamed
// championship's round saved, the game started again and the save loaded
// from the list, the game's data folder read-only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <regex>
#include <string>
#include <vector>

#ifdef TORVANE_PLAY_PATH
#include "champ/championship_file.h"
#endif
#include "tests/support/demo_data.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"

namespace {

using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

// From the main menu (its first button focused): an arcade race on the
// first circuit, the start skipped, quit from the pause menu, back to the
// main menu (a quit single race is over with the race-over menu: LEAVE).
const std::string kArcadeRace = "Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 Esc wait:4 "
                                "Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:2 Left wait:0.5 Enter "
                                "wait:20 Esc wait:2 Esc wait:2 ";
// The sessions of a weekend from its sessions screen, each chosen with
// Enter on the first session still open: a practice or warm-up ended in the
// in-race menu, a qualifying ended by the timing screen's fast clock, a
// race quit from the pause menu once the field has finished.
const std::string kEndInMenu = "Enter wait:1 Enter wait:5 E wait:1 Y wait:5 ";
const std::string kEndByClock = "Enter wait:1 Enter wait:5 T wait:1 F wait:185 Enter wait:3 Enter wait:1 ";
const std::string kQuitRace = "Enter wait:1 Enter wait:3 Esc wait:150 Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:10 ";
// A race of a single weekend (no championship) quit so is over with the
// race-over menu, left with LEAVE.
const std::string kQuitWeekendRace = "Enter wait:1 Enter wait:3 Esc wait:150 Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 "
                                     "Enter wait:2 Left wait:0.5 Enter wait:10 ";
const std::string kFiveSessions = kEndInMenu + kEndByClock + kEndInMenu + kEndByClock + kEndInMenu;
const std::string kSixSessions = kFiveSessions + kQuitRace;

// The session type of each race line, in the order the log has them.
std::vector<int> Sessions(const PlayRun& run)
{
    static const std::regex re(R"(race track=(\w+) session=(\d+) .*)");
    std::vector<int> sessions;
    std::smatch m;
    for (const std::string& line : run.lines)
        if (std::regex_match(line, m, re))
            sessions.push_back(std::stoi(m[2]));
    return sessions;
}

// The weekend's seven sessions as the race header types them: practice 1,
// qualifying 2, practice 1, qualifying 2, warm-up 2, race 1 4, race 2 5.
const std::vector<int> kWeekendSessions = {1, 2, 1, 2, 2, 4, 5};

class PlayWeekend : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-weekend");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }
    std::filesystem::path NewHome(const std::string& name)
    {
        const std::filesystem::path home = dir_ / name;
        std::filesystem::create_directories(home);
        return home;
    }
    PlayRun Play(const std::filesystem::path& home, const std::string& arguments)
    {
        return torvane_test::RunPlay(dir_, home, arguments);
    }
    // The save folder of the player whose settings folder is `home`: the
    // game writes into the player's folder, not into its data.
    static std::filesystem::path Saves(const std::filesystem::path& home) { return home / "saves" / "menu" / "save"; }

    std::filesystem::path dir_;
};

// An arcade race on the first circuit leaves its event with the race's
// kind; the weekend begun there next ("Race weekend", the first team's
// rider, the first circuit) opens on Practice 1, and its seven sessions
// are ridden one after the other.
TEST_F(PlayWeekend, AWeekendOnTheCircuitOfAnArcadeRaceRidesAllItsSessions)
{
    const PlayRun run =
        Play(NewHome("weekend"), "--time-limit 1800 wait:6 " + kArcadeRace +
                                     "Down wait:0.5 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:1 " +
                                     kFiveSessions + kQuitWeekendRace + kQuitWeekendRace + "Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int sessions = Find(run, "screen set=menu state=29 name=Sim10");
    ASSERT_GE(sessions, 0) << Log(run);
    EXPECT_EQ(Find(run, "focus name=Practice_1", sessions), sessions + 1) << Log(run);
    std::vector<int> expected = {6};  // the arcade race
    expected.insert(expected.end(), kWeekendSessions.begin(), kWeekendSessions.end());
    EXPECT_EQ(Sessions(run), expected) << Log(run);
    EXPECT_EQ(Find(run, "race track=Island .*", sessions), Find(run, "race track=.*", sessions)) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
}

// A single weekend's "Results" (R on its sessions screen) after its first
// qualifying shows that session's results: the same table, pixel for
// pixel, as the results shown when the session ended; Enter goes back to
// the sessions.
TEST_F(PlayWeekend, ResultsOnTheSessionsShowTheLastSessionsResults)
{
    const std::filesystem::path shots = dir_ / "results-shots";
    const std::string endByClockShot = "Enter wait:1 Enter wait:5 T wait:1 F wait:185 Enter wait:3 shot Enter wait:1 ";
    const PlayRun run = Play(NewHome("results"), "--time-limit 900 --shots '" + shots.string() +
                                                     "' wait:6 Down wait:0.5 Enter wait:1 Enter wait:1 Enter wait:1 "
                                                     "Enter wait:1 Enter wait:1 " +
                                                     kEndInMenu + endByClockShot +
                                                     "R wait:1 shot Enter wait:1 Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    EXPECT_EQ(Sessions(run), (std::vector<int>{1, 2})) << Log(run);
    const int ended = Find(run, "screen set=menu state=85 name=game0702");
    ASSERT_GE(ended, 0) << Log(run);
    const int asked = Find(run, "screen set=menu state=87 name=game0702", ended);
    ASSERT_GT(asked, ended) << Log(run);
    EXPECT_EQ(Find(run, "screen .*", asked + 1), Find(run, "screen set=menu state=29 name=Sim10", asked + 1))
        << Log(run);

    torvane_test::PngImage atEnd, onAsking;
    std::string error;
    ASSERT_TRUE(torvane_test::read_png((shots / "shot001.png").string(), atEnd, &error)) << error;
    ASSERT_TRUE(torvane_test::read_png((shots / "shot002.png").string(), onAsking, &error)) << error;
    EXPECT_TRUE(atEnd.pixels == onAsking.pixels) << "the results asked for differ from the session's: " << shots;
}

// Two single weekends saved one after the other from their sessions (S),
// the first on Island, the second on Misano (Down on the circuits): each
// has a save of its own (the second no longer overwrites the first), named
// after its circuit, as the load list ("Load championship", L) shows them.
TEST_F(PlayWeekend, EachSingleWeekendsSaveIsKeptUnderItsOwnName)
{
    const std::filesystem::path home = NewHome("named");
    const std::filesystem::path shots = dir_ / "named-shots";
    const std::string toWeekend = "Down wait:0.5 Enter wait:1 Enter wait:1 Enter wait:1 ";
    const std::string saveAndLeave = "Enter wait:1 S wait:1 Enter wait:1 Esc wait:1 ";
    const PlayRun run = Play(home, "--shots '" + shots.string() + "' wait:6 " + toWeekend + "Enter wait:1 " +
                                       saveAndLeave + toWeekend + "Down wait:0.5 Enter wait:1 " + saveAndLeave +
                                       "Down wait:0.5 Enter wait:1 L wait:1 shot Esc wait:1 Esc wait:1 Esc wait:1 "
                                       "Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    EXPECT_GE(Find(run, "screen set=menu state=7 name=Sim03"), 0) << Log(run);
#ifdef TORVANE_PLAY_PATH
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Saves(home))) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SaveHeader header;
        std::string error;
        ASSERT_TRUE(ParseSaveHeader(bytes, header, error)) << entry.path() << ": " << error;
        EXPECT_EQ(entry.path().extension(), ".shp");
        names.insert(header.Name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Island weekend", "Misano weekend"})) << Log(run);
#endif
}

// A single weekend on Island, its Practice 1 ridden and ended, saved from
// its sessions (S) and left. Started again, the game loads it ("Load
// championship", L, Enter) into the single weekend's own sessions (29),
// not the championship's (50): Practice 1 is over, so Enter chooses
// Qualify 1, whose in-session menu is the single weekend's (65); Esc goes
// back to the weekend's sessions.
TEST_F(PlayWeekend, ASingleWeekendsSaveLoadsIntoTheWeekendsOwnSessions)
{
    const std::filesystem::path home = NewHome("single");
    const PlayRun saved = Play(home, "wait:6 Down wait:0.5 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:1 "
                                     "Enter wait:1 " + kEndInMenu + "S wait:1 Enter wait:1 Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(saved.status, 0) << Log(saved);
    EXPECT_EQ(Find(saved, "error .*"), -1) << Log(saved);
    ASSERT_GE(Find(saved, "screen set=menu state=29 name=Sim10"), 0) << Log(saved);
    EXPECT_EQ(Sessions(saved), (std::vector<int>{1})) << Log(saved);

    const PlayRun loaded = Play(home, "wait:6 Down wait:0.5 Enter wait:1 L wait:1 Enter wait:1 Enter wait:1 "
                                      "Esc wait:1 Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(loaded.status, 0) << Log(loaded);
    EXPECT_EQ(Find(loaded, "error .*"), -1) << Log(loaded);
    const int list = Find(loaded, "screen set=menu state=7 name=Sim03");
    ASSERT_GE(list, 0) << Log(loaded);
    const int sessions = Find(loaded, "screen .*", list + 1);
    ASSERT_GT(sessions, list) << Log(loaded);
    EXPECT_EQ(loaded.lines[static_cast<std::size_t>(sessions)], "screen set=menu state=29 name=Sim10") << Log(loaded);
    EXPECT_EQ(Find(loaded, "focus name=Qualify_1", sessions), sessions + 1) << Log(loaded);
    const int qualifying = Find(loaded, "screen .*", sessions + 1);
    ASSERT_GT(qualifying, sessions) << Log(loaded);
    EXPECT_EQ(loaded.lines[static_cast<std::size_t>(qualifying)], "screen set=menu state=65 name=Game03b")
        << Log(loaded);
    EXPECT_EQ(Find(loaded, "screen .*", qualifying + 1), Find(loaded, "screen set=menu state=29 name=Sim10", qualifying))
        << Log(loaded);
    EXPECT_EQ(Find(loaded, "screen set=menu state=(50|51) .*"), -1) << Log(loaded);
}

// A championship begun with "Start" (no name), its first round ridden, its
// standings saved (S) and taken a picture of; the next round's warm-up is
// chosen and shown. Started again, the game lists the save ("Load
// championship", L), loads it (Enter) and shows the same standings, pixel
// for pixel; "Quit" (Q, yes) leaves them. The game's data folder is
// read-only throughout, as an installed game's is: the save and the track
// records go to the player's folder, no message comes up at any exit, and
// nothing in the data changes (checked by its listing too, since root may
// write where the permissions say no).
TEST_F(PlayWeekend, AnUnnamedChampionshipIsSavedAndLoadedAfterARestart)
{
    const std::filesystem::path home = NewHome("champ");
    const std::filesystem::path shots = dir_ / "shots";
    const std::filesystem::path data = dir_ / "data";
    const std::vector<std::string> data_before = torvane_test::TreeOf(data);
    std::optional<torvane_test::ReadOnlyTree> read_only(std::in_place, data);
    const PlayRun saved = Play(
        home, "--time-limit 1800 --shots '" + shots.string() + "' wait:6 Down wait:0.5 Enter wait:1 Down wait:0.5 " +
                  "Enter wait:1 Enter wait:1 Right wait:0.5 Enter wait:1 Enter wait:1 " + kSixSessions +
                  "Enter wait:1 " + kQuitRace + "Enter wait:1 shot S wait:1 Enter wait:1 Enter wait:1 " +
                  "Down wait:0.5 Down wait:0.5 Down wait:0.5 Down wait:0.5 Enter wait:1 shot Esc wait:1 Esc wait:1 " +
                  "Y wait:1 Esc wait:1 Y");
    ASSERT_EQ(saved.status, 0) << Log(saved);
    EXPECT_EQ(Sessions(saved), kWeekendSessions) << Log(saved);
    const int standings = Find(saved, "screen set=menu state=51 name=Sim11");
    ASSERT_GE(standings, 0) << Log(saved);
    EXPECT_GT(Find(saved, "screen set=menudial state=34 name=dlg06", standings), standings) << Log(saved);
    // The next round's warm-up, titled with its own circuit (a picture).
    EXPECT_GE(Find(saved, "screen set=menu state=75 name=Game03b", standings), 0) << Log(saved);
    EXPECT_EQ(Find(saved, "error .*"), -1) << Log(saved);
    // Saved as a championship save of its own.
    EXPECT_TRUE(std::filesystem::exists(Saves(home) / "f0.shp"));
    EXPECT_FALSE(std::filesystem::exists(Saves(home) / "default"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "menu" / "save" / "f0.shp"));
    EXPECT_TRUE(std::filesystem::exists(home / "saves" / "BSim.bin"));
    EXPECT_TRUE(std::filesystem::exists(home / "saves" / "BArc.bin"));

    const std::filesystem::path shotsAgain = dir_ / "shots-again";
    const PlayRun loaded = Play(home, "--shots '" + shotsAgain.string() +
                                          "' wait:6 Down wait:0.5 Enter wait:1 L wait:1 Enter wait:1 shot Q wait:1 "
                                          "Y wait:1 Esc wait:1 Y");
    ASSERT_EQ(loaded.status, 0) << Log(loaded);
    const int list = Find(loaded, "screen set=menu state=7 name=Sim03");
    ASSERT_GE(list, 0) << Log(loaded);
    ASSERT_GT(Find(loaded, "screen set=menu state=51 name=Sim11", list), list) << Log(loaded);
    EXPECT_EQ(Find(loaded, "error .*"), -1) << Log(loaded);
    read_only.reset();
    EXPECT_EQ(torvane_test::TreeOf(data), data_before);

    torvane_test::PngImage before, after;
    std::string error;
    ASSERT_TRUE(torvane_test::read_png((shots / "shot001.png").string(), before, &error)) << error;
    ASSERT_TRUE(torvane_test::read_png((shotsAgain / "shot001.png").string(), after, &error)) << error;
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    // The table, down to the buttons (the panel's frame under them is
    // drawn a little differently after another screen).
    constexpr std::size_t kTableRows = 400;
    const std::size_t bytes = kTableRows * (before.pixels.size() / static_cast<std::size_t>(before.height));
    ASSERT_LE(bytes, before.pixels.size());
    EXPECT_TRUE(std::equal(before.pixels.begin(), before.pixels.begin() + static_cast<std::ptrdiff_t>(bytes),
                           after.pixels.begin()))
        << "the standings loaded differ from those saved: " << shots << ", " << shotsAgain;
}

// The rows of a "text" line of the log ("text NAME=ROW|ROW|..."), or none
// when the log has no line for the label.
std::vector<std::string> TextRows(const PlayRun& run, const std::string& label)
{
    std::vector<std::string> rows;
    const std::string head = "text " + label + "=";
    for (const std::string& line : run.lines)
        if (line.rfind(head, 0) == 0) {
            std::string rest = line.substr(head.size()) + "|";
            for (std::size_t at = rest.find('|'); at != std::string::npos; at = rest.find('|')) {
                rows.push_back(rest.substr(0, at));
                rest.erase(0, at + 1);
            }
            break;
        }
    return rows;
}

// A weekend's Practice 1 begun (the player in the pits) and its timing
// screen (T) run on the fast clock (F) for a minute: the computer riders'
// laps fill its list as a qualifying's fill, each with his best lap, the
// fastest first, the player without a time last.
TEST_F(PlayWeekend, APracticesTimingListFillsWithTheRidersLaps)
{
    const PlayRun run = Play(NewHome("practice"),
                             "wait:6 Down wait:0.5 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:1 "
                             "Enter wait:1 Enter wait:5 T wait:1 F wait:60 text:lbl_Rider text:lbl_time Esc wait:1 "
                             "E wait:1 Y wait:5 Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int timing = Find(run, "screen set=menu state=81 name=game07");
    ASSERT_GE(timing, 0) << Log(run);
    EXPECT_GE(Find(run, "race track=Island session=1 .*"), 0) << Log(run);
    const std::vector<std::string> riders = TextRows(run, "lbl_Rider"), times = TextRows(run, "lbl_time");
    ASSERT_EQ(riders.size(), 8u) << Log(run);
    ASSERT_EQ(times.size(), riders.size()) << Log(run);
    EXPECT_EQ(riders.back(), "PLAYER") << Log(run);
    EXPECT_EQ(times.back(), "-:-:-") << Log(run);
    for (std::size_t k = 0; k + 1 < times.size(); ++k) {
        EXPECT_FALSE(riders[k].empty()) << k;
        EXPECT_TRUE(std::regex_match(times[k], std::regex(R"(\d\d:\d\d:\d\d)"))) << k << ": " << times[k];
        if (k > 0) {
            EXPECT_LE(times[k - 1], times[k]) << Log(run);  // the same width: text order is time order
        }
    }
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
}

} // namespace
