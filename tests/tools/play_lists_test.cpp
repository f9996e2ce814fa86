// Plays the shipped list screens with the built headless player, as a
// player picks a row: with the keys (Down into the list, Down to the second
// row) and, in a separate play, with a click on the second row; the
// screen's action then acts on that row. Two arcade championship saves:
// the second is loaded (its round's circuit is raced) and deleted (the
// other stays); two replays: the second plays; two set-up files: the
// second is ridden; two telemetry laps: the second is plotted; the
// display modes: 800 x 600 is kept and the next start's race is drawn 800
// wide; the display drivers: the software one draws the next start's race.
// Each list with its row picked by the keys is compared with a golden
// picture (golden/list_*.png), its picked row checked against the kit's
// highlight colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"
#include "tools/datakit/champ_files_writer.h"
#include "tools/datakit/replay_writer.h"

namespace {

namespace fs = std::filesystem;
using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

// The second row of the file screens' tables (rows of 21 pixels from 150).
const char* const kSecondTableRow = "click:120,181";

// Esc on the main menu asks before the game ends: Y answers yes.
// From the main menu (its first button focused): the arcade menu, then its
// "Load" (4) or "Delete" (5) of a saved championship (Down from the name
// field first, where a digit is typed).
const std::string kToArcadeLoad = "wait:6 Enter wait:1 Down wait:0.3 4 wait:1 ";
const std::string kToArcadeDelete = "wait:6 Enter wait:1 Down wait:0.3 5 wait:1 ";
// The main menu's "Options" (after the three modes), then a button of the
// options' list (a click on its centre: the list does not open on its
// first button).
std::string ToOptions(const char* button)
{
    return std::string("wait:6 Down wait:0.3 Down wait:0.3 Down wait:0.3 Enter wait:1 ") + button + " wait:1 ";
}
const char* const kOptionsGraphics = "click:320,248";
const char* const kOptionsDisplay = "click:320,328";
const char* const kOptionsReplays = "click:320,368";
// The second row picked: with the keys, Up moves the focus from the
// screen's first button back into the list (which opens on its first row)
// and Down steps to the second row.
const std::string kSecondRowByKeys = "Up wait:0.3 Down wait:0.3 ";
const std::string kSecondRowByClick = std::string(kSecondTableRow) + " wait:0.3 ";

// The kit's highlight, the colour of a list's current row and of a row
// being typed (the tables' font's "_" look), as the data kit paints it.
constexpr int kHighlight[3] = {255, 196, 72};
// The 16-bit menu surface moves a channel by a few units at most.
constexpr int kHighlightTolerance = 10;

// Pixels of the highlight's colour in the rows y0..y1 - 1, x0..x1 - 1.
int HighlightPixels(const torvane_test::PngImage& image, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1 && y < image.height; ++y)
        for (int x = x0; x < x1 && x < image.width; ++x) {
            const std::size_t p = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                       static_cast<std::size_t>(x));
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(int(image.pixels[p + static_cast<std::size_t>(c)]) - kHighlight[c]) <=
                                   kHighlightTolerance;
            count += near ? 1 : 0;
        }
    return count;
}

// The file of the last shot of a play ("" without one).
std::string LastShotFile(const PlayRun& run)
{
    int shot = -1;
    for (int at = Find(run, "shot file=.*"); at >= 0; at = Find(run, "shot file=.*", at + 1))
        shot = at;
    return shot < 0 ? std::string() : run.lines[static_cast<std::size_t>(shot)].substr(std::strlen("shot file="));
}

// The last shot of a play, read.
torvane_test::PngImage LastShot(const PlayRun& run)
{
    torvane_test::PngImage image;
    int shot = -1;
    for (int at = Find(run, "shot file=.*"); at >= 0; at = Find(run, "shot file=.*", at + 1))
        shot = at;
    if (shot < 0) {
        ADD_FAILURE() << "no shot: " << Log(run);
        return image;
    }
    std::string error;
    const std::string file = run.lines[static_cast<std::size_t>(shot)].substr(std::strlen("shot file="));
    EXPECT_TRUE(torvane_test::read_png(file, image, &error)) << error;
    return image;
}

// Where a list's rows stand on the screen.
struct ListRows {
    int left, right;  // x
    int top;          // y of the first row
    int height;       // of a row
    int count;        // rows shown
};
// The file screens' tables: rows of 21 pixels from 150.
constexpr ListRows kTableRows{40, 600, 150, 21, 10};
// The graphics screen's display modes (rows of 22 pixels from 96) and
// the display drivers' list (rows of 13 pixels from 96, in the fine font).
constexpr ListRows kModeRows{300, 600, 96, 22, 3};
constexpr ListRows kDriverRows{300, 600, 96, 13, 4};
// The telemetry browser's laps: rows of 21 pixels from 90, eight shown.
constexpr ListRows kLapRows{40, 320, 90, 21, 8};

// A list screen's shot with the row `row` picked: that row shows the
// highlight and no other row of the list does; the picture is compared
// with its golden file (TORVANE_UPDATE_GOLDEN=1 writes it).
void ExpectRowHighlighted(const PlayRun& run, const std::string& golden, const ListRows& list, int row)
{
    const torvane_test::PngImage image = LastShot(run);
    ASSERT_EQ(image.width, 640);
    ASSERT_FALSE(image.indexed);
    const int top = list.top + row * list.height;
    EXPECT_GT(HighlightPixels(image, list.left, top, list.right, top + list.height), 100)
        << "row " << row << " is not highlighted";
    EXPECT_EQ(HighlightPixels(image, list.left, list.top, list.right, top), 0) << "a row above is highlighted";
    EXPECT_EQ(HighlightPixels(image, list.left, top + list.height, list.right, list.top + list.count * list.height),
              0)
        << "a row below is highlighted";
    torvane_test::expect_rgb_golden(std::string(TORVANE_RACE_FRAMES_GOLDEN_DIR) + "/" + golden, image, 8, 200);
}

void ExpectSecondRowHighlighted(const PlayRun& run, const std::string& golden)
{
    ExpectRowHighlighted(run, golden, kTableRows, 1);
}

struct Pick {
    const char* how;
    std::string steps;
};
const Pick kPicks[] = {{"keys", kSecondRowByKeys}, {"click", kSecondRowByClick}};

class PlayLists : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-lists");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }

    fs::path NewHome(const std::string& name)
    {
        const fs::path home = dir_ / name;
        fs::create_directories(home);
        return home;
    }

    PlayRun Play(const fs::path& home, const std::string& arguments)
    {
        return torvane_test::RunPlay(dir_, home, arguments);
    }

    fs::path Saves() const { return dir_ / "data" / "menu" / "save"; }

    // An arcade championship save at round `event`, written `age` seconds
    // before now (the list shows the newest first).
    void WriteArcadeSave(const std::string& name, int event, int age)
    {
        datakit::ChampionshipSave save = datakit::demo_championship();
        save.file_name = name + ".ahp";
        save.name = name;
        save.game_mode = 1;
        save.current_event = event;
        const fs::path file = Saves() / (name + ".ahp");
        const std::vector<std::uint8_t> bytes = datakit::championship_save_bytes(save);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    }

    fs::path dir_;
};

// Two saves: "OLDER" at round 4 (Hocken) and "NEWER" at round 6 (Laguna);
// the list shows NEWER first. The second row loaded leads to OLDER's race
// screen, whose Enter races Hocken; the second row deleted (and the
// question answered Yes) removes OLDER only.
TEST_F(PlayLists, TheSecondChampionshipSaveIsLoadedAndDeletedByKeysAndByClick)
{
    for (const Pick& pick : kPicks) {
        SCOPED_TRACE(pick.how);
        WriteArcadeSave("OLDER", 3, 120);
        WriteArcadeSave("NEWER", 5, 60);
        // The race is left at the play's time limit: the load is what counts.
        const fs::path shots = dir_ / (std::string("saves-") + pick.how);
        const PlayRun loaded =
            Play(NewHome(std::string("load-") + pick.how), "--time-limit 40 --shots '" + shots.string() + "' " +
                                                              kToArcadeLoad + pick.steps +
                                                              "shot Enter wait:1 Enter wait:30");
        const int list = Find(loaded, "screen set=menu state=41 name=Arcade06");
        ASSERT_GE(list, 0) << Log(loaded);
        const int race = Find(loaded, "race track=.*", list);
        ASSERT_GT(race, list) << Log(loaded);
        EXPECT_EQ(loaded.lines[static_cast<std::size_t>(race)].rfind("race track=Hocken ", 0), 0u) << Log(loaded);
        // (The keys' shot has no pointer over the list.)
        if (std::string(pick.how) == "keys")
            ExpectSecondRowHighlighted(loaded, "list_saves.png");

        const PlayRun deleted = Play(NewHome(std::string("delete-") + pick.how),
                                     kToArcadeDelete + pick.steps + "Enter wait:1 Y wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Y");
        ASSERT_GE(Find(deleted, "screen set=menu state=42 name=Arcade06"), 0) << Log(deleted);
        EXPECT_EQ(Find(deleted, "error .*"), -1) << Log(deleted);
        EXPECT_FALSE(fs::exists(Saves() / "OLDER.ahp")) << Log(deleted);
        EXPECT_TRUE(fs::exists(Saves() / "NEWER.ahp")) << Log(deleted);
        fs::remove(Saves() / "NEWER.ahp");
    }
}

// A new arcade championship's name typed on its list's first row: the
// typed letters show in the highlight on the dark panel.
TEST_F(PlayLists, ATypedNameShowsInTheHighlight)
{
    const fs::path shots = dir_ / "typed";
    const PlayRun run = Play(NewHome("typed"), "--shots '" + shots.string() +
                                                   "' wait:6 Enter wait:1 Down wait:0.3 2 wait:1 W W W wait:0.5 shot Esc wait:1 "
                                                   "Esc wait:1 Esc wait:1 Y");
    ASSERT_GE(Find(run, "screen set=menu state=40 name=Arcade06"), 0) << Log(run);
    const torvane_test::PngImage image = LastShot(run);
    ASSERT_EQ(image.width, 640);
    ASSERT_FALSE(image.indexed);
    EXPECT_GT(HighlightPixels(image, 40, 150, 600, 171), 100) << "the typed name is not in the highlight";
}

// Two replays, listed by name: "Misano1" and "Monza1". The second row
// played runs the replay of Monza.
TEST_F(PlayLists, TheSecondReplayPlaysByKeysAndByClick)
{
    fs::create_directories(dir_ / "data" / "Replay");
    for (const auto& [name, track] : {std::pair{"Misano1.rpl", "Misano"}, {"Monza1.rpl", "Monza"}}) {
        datakit::ReplayFileWriter writer;
        writer.track = track;
        writer.length = 1.0f;
        writer.steps = std::vector<float>(20, 0.05f);
        const std::vector<std::uint8_t> bytes = writer.build();
        std::ofstream(dir_ / "data" / "Replay" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const Pick& pick : kPicks) {
        SCOPED_TRACE(pick.how);
        // The replay is left at the play's time limit.
        const fs::path shots = dir_ / (std::string("replays-") + pick.how);
        const PlayRun run = Play(NewHome(std::string("replay-") + pick.how),
                                 "--time-limit 40 --shots '" + shots.string() + "' " + ToOptions(kOptionsReplays) +
                                     pick.steps + "shot Enter wait:30");
        const int list = Find(run, "screen set=menu state=80 name=option03");
        ASSERT_GE(list, 0) << Log(run);
        const int race = Find(run, "race track=.*", list);
        ASSERT_GT(race, list) << Log(run);
        EXPECT_EQ(run.lines[static_cast<std::size_t>(race)].rfind("race track=Monza ", 0), 0u) << Log(run);
        if (std::string(pick.how) == "keys")
            ExpectSecondRowHighlighted(run, "list_replays.png");
    }
}

// Practice alone on the first circuit with the first team's rider, up to
// its in-session menu; its set-up screen and the set-up's "Load" (the
// set-up screens are reached by clicks, as their own tests reach them).
const std::string kToSetupFiles =
    "wait:6 click:176,316 wait:1 click:320,260 wait:1 Enter wait:1 click:190,120 wait:1 click:170,427 wait:1 "
    "click:196,422 wait:1 ";
// The practice ridden out of the pits with the bike logged, brought in
// through the pause menu's "Pits", the session ended and out.
const std::string kRidePractice =
    "Enter wait:2 Enter wait:2 hold:A wait:5 bike let:A wait:2 Esc wait:1 Right wait:0.5 Enter wait:3 "
    "E wait:1 Y wait:3 Esc wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Y";

// A set-up file: its description, rider ("PLAYER") and circuit ("Island")
// (21 bytes each, zero padded) and the kit's default set-up's 27 words with
// the rear crown's teeth (the seventh word) changed.
std::vector<std::uint8_t> SetupFile(const std::string& description, std::uint32_t crown)
{
    std::vector<std::uint8_t> bytes(63, 0);
    const std::string fields[3] = {description, "PLAYER", "Island"};
    for (std::size_t f = 0; f < 3; ++f)
        for (std::size_t i = 0; i < fields[f].size() && i < 20; ++i)
            bytes[21 * f + i] = static_cast<std::uint8_t>(fields[f][i]);
    std::array<std::uint32_t, 27> words = datakit::default_setup_words();
    words[6] = crown;
    for (std::uint32_t word : words)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
    return bytes;
}

// Two set-up files, listed by name: "bike1.stp" (crown 37) and
// "bike2.stp" (crown 41). The second row loaded ("OK", Enter) gives the
// practice ridden then the crown of 41.
TEST_F(PlayLists, TheSecondSetUpFileIsLoadedAndRiddenByKeysAndByClick)
{
    for (const auto& [name, description, crown] :
         {std::tuple{"bike1.stp", "FIRST", 37u}, std::tuple{"bike2.stp", "SECOND", 41u}}) {
        const std::vector<std::uint8_t> bytes = SetupFile(description, crown);
        ASSERT_EQ(bytes.size(), 171u);
        std::ofstream(Saves() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const Pick& pick : kPicks) {
        SCOPED_TRACE(pick.how);
        const fs::path shots = dir_ / (std::string("setups-") + pick.how);
        const PlayRun run = Play(NewHome(std::string("setup-") + pick.how),
                                 "--shots '" + shots.string() + "' " + kToSetupFiles + pick.steps +
                                     "shot Enter wait:1 Esc wait:1 " + kRidePractice);
        ASSERT_EQ(run.status, 0) << Log(run);
        ASSERT_GE(Find(run, "screen set=menu state=97 name=game05"), 0) << Log(run);
        if (std::string(pick.how) == "keys")
            ExpectSecondRowHighlighted(run, "list_setups.png");
        static const std::regex bike(R"(bike speed=([0-9.]+) laps=-?\d+ out=[01] sprocket=\d+ crown=(\d+) .*)");
        std::smatch m;
        const int ridden = Find(run, "bike speed=.*");
        ASSERT_GE(ridden, 0) << Log(run);
        ASSERT_TRUE(std::regex_match(run.lines[static_cast<std::size_t>(ridden)], m, bike)) << Log(run);
        EXPECT_EQ(m[2].str(), "41") << Log(run);
        EXPECT_GT(std::stod(m[1].str()), 5.0) << Log(run);
    }
}

// Twelve set-up files, more than the table's ten rows show: Down steps
// from the first to the twelfth ("bike12.stp", crown 40; the others 37),
// and the table scrolls with it, so that the chosen row is the last one
// shown, highlighted; loaded, it gives the practice its crown of 40.
TEST_F(PlayLists, AListLongerThanItsTableScrollsToTheRowTheKeysChoose)
{
    for (int n = 1; n <= 12; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "bike%02d.stp", n);
        const std::vector<std::uint8_t> bytes = SetupFile("ROW " + std::to_string(n), n == 12 ? 40u : 37u);
        std::ofstream(Saves() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string downs;
    for (int n = 0; n < 11; ++n)
        downs += "Down wait:0.3 ";
    const fs::path shots = dir_ / "long-list";
    const PlayRun run = Play(NewHome("long-list"), "--shots '" + shots.string() + "' " + kToSetupFiles +
                                                       "Up wait:0.3 " + downs + "shot Enter wait:1 Esc wait:1 " +
                                                       kRidePractice);
    ASSERT_EQ(run.status, 0) << Log(run);
    ASSERT_GE(Find(run, "screen set=menu state=97 name=game05"), 0) << Log(run);
    const torvane_test::PngImage image = LastShot(run);
    ASSERT_EQ(image.width, 640);
    // The table's tenth row (rows of 21 pixels from 150) is the chosen one.
    EXPECT_GT(HighlightPixels(image, 40, 339, 600, 360), 100) << "the chosen row is not shown";
    EXPECT_EQ(HighlightPixels(image, 40, 150, 600, 339), 0) << "another row is highlighted";
    static const std::regex bike(R"(bike speed=[0-9.]+ laps=-?\d+ out=[01] sprocket=\d+ crown=(\d+) .*)");
    std::smatch m;
    const int ridden = Find(run, "bike speed=.*");
    ASSERT_GE(ridden, 0) << Log(run);
    ASSERT_TRUE(std::regex_match(run.lines[static_cast<std::size_t>(ridden)], m, bike)) << Log(run);
    EXPECT_EQ(m[1].str(), "40") << Log(run);
}

// A telemetry lap file of the first circuit and the first team's bike
// (model 3), with the kit's default set-up and temperatures of 20 and 30
// degrees: `samples` samples a tenth of a second and 10 metres apart, every
// channel at 128 but the speed, `speed` (byte = m/s x 2.7).
std::vector<std::uint8_t> LapFile(int samples, std::uint8_t speed)
{
    std::vector<std::uint8_t> bytes;
    const auto word = [&](std::uint32_t w) {
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    };
    const auto real = [&](float f) {
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        word(w);
    };
    const char track[9] = "Island";
    bytes.insert(bytes.end(), track, track + 9);
    word(3);
    for (std::uint32_t w : datakit::default_setup_words())
        word(w);
    real(20.0f);
    real(30.0f);
    word(0);  // the weather: sunny
    word(static_cast<std::uint32_t>(samples));
    for (int i = 0; i < samples; ++i) {
        real(0.1f * static_cast<float>(i));
        real(10.0f * static_cast<float>(i));
        for (int c = 0; c < 12; ++c)
            bytes.push_back(c == 3 ? speed : 128);
    }
    return bytes;
}

// Two laps of the first circuit, listed by name: "LAPA" (at 50 / 2.7 m/s
// all the way) and "LAPB" (at 100 / 2.7 m/s). The second row, chosen as
// the first lap ("As 1") and plotted with its speed, draws LAPB's speed,
// with the keys (Down; Right to "As 1", Enter; Down, Down, Enter
// "Plot"; Down four times to "Speed", Enter) and with clicks. The list
// with its second row picked is compared with its golden picture.
TEST_F(PlayLists, TheSecondLapIsPlottedByKeysAndByClick)
{
    for (const auto& [name, speed] : {std::pair{"LAPA.tlm", 50}, std::pair{"LAPB.tlm", 100}}) {
        const std::vector<std::uint8_t> bytes = LapFile(50, static_cast<std::uint8_t>(speed));
        std::ofstream(Saves() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Practice on the first circuit, before its session: "Bike set-up"
    // (four Downs from "Ride"), then its "Telemetry" (nine Downs).
    std::string to_laps = "wait:6 Down wait:0.3 Enter wait:1 Down wait:0.3 Down wait:0.3 Enter wait:1 Enter wait:1 "
                          "Enter wait:1 ";
    for (int n = 0; n < 4; ++n)
        to_laps += "Down wait:0.3 ";
    to_laps += "Enter wait:1 ";
    for (int n = 0; n < 9; ++n)
        to_laps += "Down wait:0.3 ";
    to_laps += "Enter wait:1 ";
    const Pick picks[] = {
        {"keys", "Down wait:0.3 shot Right wait:0.3 Enter wait:0.5 Down wait:0.3 Down wait:0.3 Enter wait:2 "
                 "Down wait:0.3 Down wait:0.3 Down wait:0.3 Down wait:0.3 Enter wait:1 shot "},
        {"click", "click:100,121 wait:0.3 click:100,400 wait:0.5 click:352,400 wait:2 click:175,176 wait:1 shot "}};
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.how);
        const fs::path shots = dir_ / (std::string("laps-") + pick.how);
        const PlayRun run = Play(NewHome(std::string("laps-") + pick.how),
                                 "--time-limit 40 --shots '" + shots.string() + "' " + to_laps + pick.steps);
        ASSERT_GE(Find(run, "screen set=menu state=84 name=game08"), 0) << Log(run);
        ASSERT_GE(Find(run, "screen set=menu state=83 name=game09"), 0) << Log(run);
        EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
        torvane_test::PngImage plot;
        std::string error;
        ASSERT_TRUE(torvane_test::read_png(LastShotFile(run), plot, &error)) << error;
        // The speed's curve (the first lap's pen, red) across the plot: the
        // second lap's speed, 100 / 2.7 m/s (133 km/h), lies between the
        // plot's 100 and 200 km/h grid lines (rows 281 and 203), where the
        // first lap's 67 km/h would lie below the 100 line.
        int pixels = 0, top = 480, bottom = -1;
        for (int x = 280; x < 620; ++x)
            for (int y = 94; y < 356; ++y) {
                const std::size_t p = 3 * (static_cast<std::size_t>(y) * 640u + static_cast<std::size_t>(x));
                if (plot.pixels[p] > 180 && plot.pixels[p + 1] < 90 && plot.pixels[p + 2] < 90) {
                    ++pixels;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        EXPECT_GT(pixels, 200) << shots;
        EXPECT_GT(top, 203) << "the curve runs over the rows " << top << ".." << bottom << " (" << shots << ")";
        EXPECT_LT(bottom, 281) << "the curve runs over the rows " << top << ".." << bottom << " (" << shots << ")";
        if (std::string(pick.how) == "keys") {
            const int list_shot = Find(run, "shot file=.*");
            PlayRun list = run;
            list.lines.resize(static_cast<std::size_t>(list_shot) + 1);
            ExpectRowHighlighted(list, "list_laps.png", kLapRows, 1);
        }
    }
}

// The graphics' display modes: the list opens on the current resolution
// (640 x 480 on a first start, its first row), the next row down is 800 x
// 600; "OK" keeps
// it, and the game started again draws its menus' next race 800 pixels
// wide (an arcade race from the main menu, its first frame shot).
TEST_F(PlayLists, EightHundredBySixHundredChosenIsTheNextStartsRaceSize)
{
    // The modes' rows from the top of the list (rows of 22 pixels from 96):
    // the display the tests run on offers 640 x 480 and 800 x 600, so 800 x
    // 600 is the second row.
    const Pick picks[] = {{"keys", "Down wait:0.3 Down wait:0.3 "}, {"click", "click:400,129 wait:0.3 "}};
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.how);
        const fs::path home = NewHome(std::string("graphics-") + pick.how);
        // "OK" saves the choice at once; the play ends at its time limit.
        const fs::path list_shots = dir_ / (std::string("modes-") + pick.how);
        const PlayRun chosen = Play(home, "--time-limit 20 --shots '" + list_shots.string() + "' " +
                                              ToOptions(kOptionsGraphics) + pick.steps + "shot Enter wait:1");
        ASSERT_GE(Find(chosen, "screen set=menu state=113 name=Opt0204"), 0) << Log(chosen);
        if (std::string(pick.how) == "keys")
            ExpectRowHighlighted(chosen, "list_modes.png", kModeRows, 1);

        const fs::path shots = dir_ / (std::string("shots-") + pick.how);
        const PlayRun raced =
            Play(home, "--shots '" + shots.string() +
                           "' wait:6 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 shot "
                           "wait:1 Esc wait:2 Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:20 Esc wait:2 "
                           "Esc wait:2 Esc wait:1 Y");
        ASSERT_GE(Find(raced, "race track=.*"), 0) << Log(raced);
        ASSERT_GE(Find(raced, "shot file=.*"), 0) << Log(raced);
        const std::string file = LastShotFile(raced);
        const torvane_test::PngImage image = LastShot(raced);
        ASSERT_FALSE(image.pixels.empty()) << file;
        EXPECT_EQ(image.width, 800) << Log(raced);
        EXPECT_EQ(image.height, 600) << Log(raced);
    }
}

// The display drivers: the list opens on the pair in use; the
// renderer's own "RenderSoftware" entry is its first row. Chosen, "USE"
// keeps it, and the game started again draws its races with the software
// rasteriser, whose frames are palettised: a race frame shows at most 256
// colours (the 3D device's show thousands).
TEST_F(PlayLists, TheSoftwareDriverChosenDrawsTheNextStartsRaceInTheRasteriser)
{
    const Pick picks[] = {{"keys", "Up wait:0.3 Up wait:0.3 "}, {"click", "click:400,102 wait:0.3 "}};
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.how);
        const fs::path home = NewHome(std::string("driver-") + pick.how);
        // "USE" saves the pair at once; the play ends at its time limit.
        const fs::path list_shots = dir_ / (std::string("drivers-") + pick.how);
        const PlayRun chosen = Play(home, "--time-limit 20 --shots '" + list_shots.string() + "' " +
                                              ToOptions(kOptionsDisplay) + pick.steps + "shot Enter wait:2");
        ASSERT_GE(Find(chosen, "screen set=menu state=115 name=Opt02d"), 0) << Log(chosen);
        if (std::string(pick.how) == "keys")
        {
            ExpectRowHighlighted(chosen, "list_drivers.png", kDriverRows, 0);
            // The devices' list (rows of 13 pixels from 186) shows the
            // same row, and only that one.
            const torvane_test::PngImage image = LastShot(chosen);
            EXPECT_GT(HighlightPixels(image, 300, 186, 600, 199), 100) << "the device is not highlighted";
            EXPECT_EQ(HighlightPixels(image, 300, 199, 600, 238), 0) << "another device is highlighted";
        }

        const fs::path shots = dir_ / (std::string("driver-shots-") + pick.how);
        const PlayRun raced =
            Play(home, "--shots '" + shots.string() +
                           "' wait:6 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 Esc wait:3 "
                           "shot wait:1 Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:20 Esc wait:2 Esc wait:2 "
                           "Esc wait:1 Y");
        ASSERT_GE(Find(raced, "race track=.*"), 0) << Log(raced);
        ASSERT_GE(Find(raced, "shot file=.*"), 0) << Log(raced);
        const std::string file = LastShotFile(raced);
        const torvane_test::PngImage image = LastShot(raced);
        ASSERT_FALSE(image.pixels.empty()) << file;
        // A shot of a palettised frame may be kept with its palette.
        std::set<std::uint32_t> colours;
        for (std::size_t p = 0; !image.indexed && p + 2 < image.pixels.size(); p += 3)
            colours.insert(std::uint32_t{image.pixels[p]} << 16 | std::uint32_t{image.pixels[p + 1]} << 8 |
                           image.pixels[p + 2]);
        EXPECT_LE(colours.size(), 256u) << file;
    }
}

} // namespace
