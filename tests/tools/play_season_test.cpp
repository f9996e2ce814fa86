// An arcade championship played through the shipped menus with the built
// headless player, keys only: the season's last round ridden from a save the
// data kit writes (the player leads the standings), then the podium, the
// credits and the main menu, whose buttons look as they did before the
// season ended; and a whole season from the main menu, every round ridden,
// to the credits and the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "champ/championship.h"
#include "platform/registry.h"
#include "tests/support/demo_data.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"
#include "tools/datakit/champ_files_writer.h"

namespace {

namespace fs = std::filesystem;
using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

// The arcade menu's "Load" (4), the list's only row (Up from the buttons)
// loaded: its race screen. Its race (Enter) with the start skipped and
// quit from the pause menu, the results (Enter), the standings.
const std::string kLastRound = "Enter wait:1 Down wait:0.3 4 wait:1 Up wait:0.3 Enter wait:1 Enter wait:3 Esc wait:4 Esc wait:1 "
                               "Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:3 Enter wait:2 ";

class PlaySeason : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-season");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }

    PlayRun Play(const std::string& arguments)
    {
        const fs::path home = dir_ / "home";
        fs::create_directories(home);
        return torvane_test::RunPlay(dir_, home, arguments);
    }

    // An arcade championship at its last round (Sentul), eleven rounds
    // raced, the riders (by id) with `points`; the player rides rider 3.
    void WriteLastRoundSave(const std::string& name, const std::array<int, 8>& points)
    {
        datakit::ChampionshipSave save = datakit::demo_championship();
        save.file_name = name + ".ahp";
        save.name = name;
        save.game_mode = 1;
        save.current_event = 11;
        for (int e = 0; e < 11; ++e)
            save.events[static_cast<std::size_t>(e)].session_kind = 3;
        save.events[11].session_kind = -1;
        for (std::size_t id = 0; id < 8; ++id) {
            save.riders[id].points = points[id];
            save.riders[id].scores = 11;
        }
        save.standings_sorted = 0;
        save.player_points = points[3];
        save.player_standing = 1 + static_cast<int>(std::count_if(points.begin(), points.end(),
                                                                  [&](int p) { return p > points[3]; }));
        const std::vector<std::uint8_t> bytes = datakit::championship_save_bytes(save);
        fs::create_directories(dir_ / "data" / "menu" / "save");
        std::ofstream(dir_ / "data" / "menu" / "save" / (name + ".ahp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The last round of a save written with `points`, played to the main
    // menu (below).
    void PlayLastRound(const std::array<int, 8>& points, bool podium);

    fs::path dir_;
};

torvane_test::PngImage Shot(const fs::path& shots, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "shot%03d.png", number);
    torvane_test::PngImage image;
    std::string error;
    EXPECT_TRUE(torvane_test::read_png((shots / name).string(), image, &error)) << error;
    return image;
}

// The main menu shot `before` the season and `after` it are the same,
// pixel for pixel; the shot `between` (the season's end) differs from it.
void ExpectTheSameMainMenu(const fs::path& shots, int before_number, int after_number, int between_number)
{
    const torvane_test::PngImage before = Shot(shots, before_number);
    const torvane_test::PngImage between = Shot(shots, between_number);
    const torvane_test::PngImage after = Shot(shots, after_number);
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(before.height, 480);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    ASSERT_EQ(after.indexed, before.indexed);
    EXPECT_TRUE(before.pixels == after.pixels) << "the main menu after the season differs: " << shots;
    EXPECT_FALSE(between.pixels == before.pixels) << shots;
}

// Finds the lines `patterns` match, each after the one before, from the
// line after `from`: the last one's index, or -1 with a failure naming the
// first one missing.
int FindInOrder(const PlayRun& run, int from, std::initializer_list<std::string> patterns)
{
    int at = from;
    for (const std::string& pattern : patterns) {
        const int next = Find(run, pattern, at);
        if (next <= at) {
            ADD_FAILURE() << "no line " << pattern << " after line " << at << "\n" << Log(run);
            return -1;
        }
        at = next;
    }
    return at;
}

// The last round ridden (the player last), its results and standings; the
// standings' "Next" ends the season: the podium's end-of-season scene when
// the player stands in the first three (`podium`), the credits once it has
// played (at once when he does not), their "Back" to the main menu, Esc and
// yes out. The main menu after the season is the same, pixel for pixel, as
// before it: the podium's small "Next" button no longer decides how the
// menus' wide buttons are cut.
void PlaySeason::PlayLastRound(const std::array<int, 8>& points, bool podium)
{
    WriteLastRoundSave("LAST", points);
    const fs::path shots = dir_ / "shots";
    const PlayRun run = Play("--time-limit 900 --shots '" + shots.string() + "' wait:6 shot " + kLastRound +
                             (podium ? "Enter wait:4 shot wait:9 " : "Enter wait:4 ") +
                             "shot Enter wait:2 shot Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    const int race = Find(run, "race track=Sentul .*");
    ASSERT_GE(race, 0) << Log(run);
    ASSERT_GE(FindInOrder(run, race,
                          {"screen set=menu state=99 name=game0702", "screen set=menu state=100 name=Arcade09",
                           "screen set=menu state=109 name=Credits", "screen set=menu state=19 name=start01"}),
              0);
    // The podium's scene between the standings and the credits, or none.
    const int standings = Find(run, "screen set=menu state=100 name=Arcade09", race);
    const int credits = Find(run, "screen set=menu state=109 name=Credits", race);
    const int scene = Find(run, "screen set=menu state=105 name=olescene", standings);
    EXPECT_EQ(scene >= 0 && scene < credits, podium) << Log(run);
    // Shots: the main menu, the podium (or the credits), (the credits,) the
    // main menu again.
    ExpectTheSameMainMenu(shots, 1, podium ? 4 : 3, 2);
}

TEST_F(PlaySeason, TheLastRoundEndsOnThePodiumThenTheCreditsThenTheMainMenu)
{
    // The player leads by so much that a last place keeps him first.
    PlayLastRound({180, 90, 160, 250, 70, 60, 50, 40}, true);
}

TEST_F(PlaySeason, TheLastRoundOffThePodiumGoesFromTheStandingsToTheCreditsThenTheMainMenu)
{
    // The player is fourth and stays so.
    PlayLastRound({180, 90, 160, 75, 30, 20, 10, 5}, false);
}

// One round of a season from its race screen: the race (Enter) with the
// start skipped; the player rides it by the race's keys ("ride", the
// headless player's rider) to his finish and waits until every computer
// rider has finished too; Esc brings the race-over menu, whose "Leave"
// (Left from its first entry) ends the race; the results (Enter), the
// standings.
const std::string kRound = "Enter until:^race.track wait:2 Esc wait:1 ride until:^finish until:^rivals.finished "
                           "wait:1 Esc wait:1 Left wait:0.5 Enter until:name=game0702 wait:1 Enter "
                           "until:name=Arcade09 wait:1 ";

// The player's race time of a track in a records file ("BArc.bin",
// "BSim.bin"), read by its layout: a 260-byte name, then 12 track records
// of 3192 bytes, each starting with 5 columns (1, 3, 5, 10, other laps) of
// 10 time rows of 52 bytes, a row's time an f32 (-1 empty). None without
// the file.
std::optional<float> RecordedRaceTime(const fs::path& file, int track, int column)
{
    const std::string bytes = torvane_test::ReadFile(file);
    const std::size_t at = 260 + static_cast<std::size_t>(track) * 3192 + static_cast<std::size_t>(column) * 10 * 52;
    if (bytes.size() != 260 + 12 * 3192 || at + 4 > bytes.size())
        return std::nullopt;
    float time = 0.0f;
    std::memcpy(&time, bytes.data() + at, sizeof time);
    return time;
}

// The last round, Sentul, from the menus: an arcade race (session 6; the
// circuit once had no pit lane, which made it a race on the simulation
// model), ridden by keys to the finish; the player's time is filed in the
// arcade records, in the column of the three laps raced, and the
// simulation's records hold none.
TEST_F(PlaySeason, TheLastRoundAtSentulIsAnArcadeRaceFiledInTheArcadeRecords)
{
    WriteLastRoundSave("LAST", {180, 90, 160, 75, 30, 20, 10, 5});
    const PlayRun run = Play("--time-limit 900 --seed 1 --draw-races 0 wait:6 Enter wait:1 Down wait:0.3 4 wait:1 Up wait:0.3 "
                             "Enter wait:1 " + kRound + "Enter wait:4 Enter wait:2 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int race = Find(run, "race track=Sentul session=6 riders=8 laps=3");
    ASSERT_GE(race, 0) << Log(run);
    ASSERT_GT(Find(run, "finish pos=\\d+ laps=3.*", race), race) << Log(run);
    const fs::path saves = dir_ / "home" / "saves";
    const std::optional<float> arcade = RecordedRaceTime(saves / "BArc.bin", 11, 1);
    ASSERT_TRUE(arcade.has_value()) << Log(run);
    EXPECT_GT(*arcade, 100.0f) << "three laps of Sentul";
    EXPECT_LT(*arcade, 600.0f);
    for (int column : {0, 2, 3, 4})
        EXPECT_EQ(RecordedRaceTime(saves / "BArc.bin", 11, column), -1.0f) << column;
    const std::optional<float> simulation = RecordedRaceTime(saves / "BSim.bin", 11, 1);
    EXPECT_TRUE(!simulation || *simulation == -1.0f) << "a time in the simulation's records";
}

// The arcade options' "Race options" from the main menu (the pointer rests
// on "Sound": Up three times to "Race options"), Down twice from "OK" (past
// "Default") to "Race length", Left four times to its least, one lap, "OK" (Enter), Esc
// back to the arcade menu.
const std::string kOneLap = "Enter wait:1 Down wait:0.3 6 wait:1 Up wait:0.3 Up wait:0.3 Up wait:0.3 Enter wait:1 Down wait:0.3 "
                            "Down wait:0.3 Left wait:0.3 Left wait:0.3 Left wait:0.3 "
                            "Left wait:0.3 Enter wait:1 Esc wait:1 ";

// The lines from `from` up to `to` that match `pattern`.
int CountLines(const PlayRun& run, int from, int to, const std::string& pattern)
{
    int count = 0;
    for (int at = Find(run, pattern, from); at >= 0 && at < to; at = Find(run, pattern, at + 1))
        ++count;
    return count;
}

// A dword of the game's settings key in the settings folder `home`.
std::optional<std::int32_t> SettingOf(const fs::path& home, const std::string& name)
{
    const std::optional<std::string> file = platform::registry_file_name("Software\\Corvantis\\TVNDemo");
    if (!file)
        return std::nullopt;
    const std::string text = torvane_test::ReadFile(home / *file);
    std::vector<platform::RegistryValue> values;
    std::string reason;
    if (!platform::decode_registry_file(std::vector<std::uint8_t>(text.begin(), text.end()), values, reason))
        return std::nullopt;
    for (const platform::RegistryValue& v : values)
        if (v.name == name && v.type == platform::RegistryType::Dword && v.data.size() == 4)
            return static_cast<std::int32_t>(v.data[0] | v.data[1] << 8 | v.data[2] << 16 |
                                             static_cast<std::uint32_t>(v.data[3]) << 24);
    return std::nullopt;
}

// A new arcade championship from the main menu, keys only, the race length
// first set to its least in the arcade options: its name typed, the bike
// shown, automatic gears; the twelve rounds in the season's order, each
// ridden by keys over three laps (the options' race length governs the
// demonstration races only), each with its results and standings; the last
// standings have the player in the first three, and their "Next" ends the
// season: the podium's end-of-season scene, the credits once it has
// played, their "Back" to the main menu, the same, pixel for pixel, as
// before the season; Esc and yes out. The races are not drawn (only the
// menus are looked at) and the seed keeps the season the same on every
// run.
// Its own suite: the suites named in tests/tools/CMakeLists.txt as long
// are labelled "long" and started first.
using PlayWholeSeason = PlaySeason;

TEST_F(PlayWholeSeason, AWholeArcadeChampionshipRiddenByKeysEndsOnThePodiumThenTheCreditsAndTheSameMainMenu)
{
    const fs::path shots = dir_ / "season-shots";
    std::string rounds;
    for (std::size_t round = 0; round < kTrackNames.size(); ++round)
        rounds += kRound + (round + 1 < kTrackNames.size() ? "Enter wait:2 " : "text:lbl_rider shot Enter wait:2 ");
    const PlayRun run = Play("--time-limit 7200 --seed 1 --draw-races 0 --shots '" + shots.string() +
                             "' wait:6 shot " + kOneLap +
                             "Down wait:0.3 2 wait:1 hold:Shift S E A S O N let:Shift wait:0.5 Enter wait:2 Enter wait:1 Enter "
                             "wait:2 " + rounds + "wait:3 shot wait:10 shot Enter wait:2 shot Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    EXPECT_EQ(Find(run, "ride error.*"), -1) << Log(run);
    EXPECT_EQ(SettingOf(dir_ / "home", "NumArcadeLaps"), 1);

    int at = Find(run, "screen set=menu state=40 name=Arcade06");
    ASSERT_GE(at, 0) << Log(run);
    for (const char* track : kTrackNames) {
        SCOPED_TRACE(track);
        const int race = Find(run, std::string("race track=") + track + " session=\\d+ riders=8 laps=3", at);
        ASSERT_GT(race, at) << Log(run);
        at = FindInOrder(run, race,
                         {"race end", "screen set=menu state=99 name=game0702", "screen set=menu state=100 name=Arcade09"});
        ASSERT_GE(at, 0);
        // The player rode to his finish, and every rider finished on the
        // track.
        const int end = Find(run, "race end", race);
        EXPECT_EQ(CountLines(run, race, end, "finish pos=\\d+ .*"), 1) << Log(run);
        EXPECT_EQ(CountLines(run, race, end, "rivals finished"), 1) << Log(run);
        EXPECT_EQ(CountLines(run, race, end, "pos=.* status=finished .*"), 8) << Log(run);
    }
    // The last standings: the player (his row named after him, "PLAYER")
    // in the first three.
    const int table = Find(run, "text lbl_rider=.*", at);
    ASSERT_GT(table, at) << Log(run);
    const std::string rows = run.lines[static_cast<std::size_t>(table)].substr(std::string("text lbl_rider=").size());
    std::vector<std::string> riders;
    for (std::size_t from = 0, bar; from <= rows.size(); from = bar + 1) {
        bar = std::min(rows.find('|', from), rows.size());
        riders.push_back(rows.substr(from, bar - from));
    }
    ASSERT_EQ(riders.size(), 8u) << rows;
    const auto player = std::find(riders.begin(), riders.end(), "PLAYER");
    ASSERT_NE(player, riders.end()) << rows;
    EXPECT_LT(player - riders.begin(), 3) << rows;

    // After the last standings: no further race, the podium, the credits,
    // the main menu.
    EXPECT_EQ(Find(run, "race track=.*", at), -1) << Log(run);
    EXPECT_GE(FindInOrder(run, at,
                          {"screen set=menu state=105 name=olescene", "screen set=menu state=109 name=Credits",
                           "screen set=menu state=19 name=start01"}),
              0);

    // Shots: the main menu, the season's last standings, the podium, the
    // credits, the main menu again.
    ExpectTheSameMainMenu(shots, 1, 5, 3);
}

} // namespace
