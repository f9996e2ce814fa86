// Plays the shipped list screens with the built headless player, as a
// player picks a row: with the keys (Down into the list, Down to the second
// row) and, in a separate play, with a click on the second row; the
// screen's action then acts on that row. Two arcade championship saves:
// the second is loaded (its round's circuit is raced) and deleted (the
// other stays); two replays: the second plays; two set-up files: the
// second is ridden; the display modes: 800 x 600 is kept and the next
// start's race is drawn 800 wide.
#include <gtest/gtest.h>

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

// Esc on the main menu asks before the game ends: Enter answers yes.
// From the main menu (its first button focused): the arcade menu, then its
// "Load" (4) or "Delete" (5) of a saved championship.
const std::string kToArcadeLoad = "wait:6 Enter wait:1 4 wait:1 ";
const std::string kToArcadeDelete = "wait:6 Enter wait:1 5 wait:1 ";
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

// A list screen's shot with its second row picked: the second row of the
// table (rows of 21 pixels from 150) shows the highlight, the first none;
// the picture is compared with its golden file (TORVANE_UPDATE_GOLDEN=1
// writes it).
void ExpectSecondRowHighlighted(const PlayRun& run, const std::string& golden)
{
    const torvane_test::PngImage image = LastShot(run);
    ASSERT_EQ(image.width, 640);
    ASSERT_FALSE(image.indexed);
    EXPECT_GT(HighlightPixels(image, 40, 171, 600, 192), 100) << "the second row is not highlighted";
    EXPECT_EQ(HighlightPixels(image, 40, 150, 600, 171), 0) << "the first row is highlighted";
    torvane_test::expect_rgb_golden(std::string(TORVANE_RACE_FRAMES_GOLDEN_DIR) + "/" + golden, image, 8, 200);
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
                                     kToArcadeDelete + pick.steps + "Enter wait:1 Y wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Enter");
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
                                                   "' wait:6 Enter wait:1 2 wait:1 W W W wait:0.5 shot Esc wait:1 "
                                                   "Esc wait:1 Esc wait:1 Enter");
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
    "E wait:1 Y wait:3 Esc wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Enter";

// A set-up file: its description, rider and circuit (21 bytes each, zero
// padded) and the kit's default set-up's 27 words with the rear crown's
// teeth (the seventh word) changed.
std::vector<std::uint8_t> SetupFile(const std::string& description, std::uint32_t crown)
{
    std::vector<std::uint8_t> bytes(63, 0);
    for (std::size_t i = 0; i < description.size() && i < 20; ++i)
        bytes[i] = static_cast<std::uint8_t>(description[i]);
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
        const PlayRun run = Play(NewHome(std::string("setup-") + pick.how),
                                 kToSetupFiles + pick.steps + "Enter wait:1 Esc wait:1 " + kRidePractice);
        ASSERT_EQ(run.status, 0) << Log(run);
        ASSERT_GE(Find(run, "screen set=menu state=97 name=game05"), 0) << Log(run);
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
        const PlayRun chosen =
            Play(home, "--time-limit 20 " + ToOptions(kOptionsGraphics) + pick.steps + "Enter wait:1");
        ASSERT_GE(Find(chosen, "screen set=menu state=113 name=Opt0204"), 0) << Log(chosen);

        const fs::path shots = dir_ / (std::string("shots-") + pick.how);
        const PlayRun raced =
            Play(home, "--shots '" + shots.string() +
                           "' wait:6 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 shot "
                           "wait:1 Esc wait:2 Esc wait:1 Left wait:0.5 Enter wait:0.5 Enter wait:20 Esc wait:2 "
                           "Esc wait:2 Esc wait:1 Enter");
        ASSERT_GE(Find(raced, "race track=.*"), 0) << Log(raced);
        const int shot = Find(raced, "shot file=.*");
        ASSERT_GE(shot, 0) << Log(raced);
        torvane_test::PngImage image;
        std::string error;
        const std::string file = raced.lines[static_cast<std::size_t>(shot)].substr(std::strlen("shot file="));
        ASSERT_TRUE(torvane_test::read_png(file, image, &error)) << error;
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
        const PlayRun chosen = Play(home, "--time-limit 20 " + ToOptions(kOptionsDisplay) + pick.steps + "Enter wait:2");
        ASSERT_GE(Find(chosen, "screen set=menu state=115 name=Opt02d"), 0) << Log(chosen);

        const fs::path shots = dir_ / (std::string("driver-shots-") + pick.how);
        const PlayRun raced =
            Play(home, "--shots '" + shots.string() +
                           "' wait:6 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 Esc wait:3 "
                           "shot wait:1 Esc wait:1 Left wait:0.5 Enter wait:0.5 Enter wait:20 Esc wait:2 Esc wait:2 "
                           "Esc wait:1 Enter");
        ASSERT_GE(Find(raced, "race track=.*"), 0) << Log(raced);
        const int shot = Find(raced, "shot file=.*");
        ASSERT_GE(shot, 0) << Log(raced);
        torvane_test::PngImage image;
        std::string error;
        const std::string file = raced.lines[static_cast<std::size_t>(shot)].substr(std::strlen("shot file="));
        ASSERT_TRUE(torvane_test::read_png(file, image, &error)) << error;
        // A shot of a palettised frame may be kept with its palette.
        std::set<std::uint32_t> colours;
        for (std::size_t p = 0; !image.indexed && p + 2 < image.pixels.size(); p += 3)
            colours.insert(std::uint32_t{image.pixels[p]} << 16 | std::uint32_t{image.pixels[p + 1]} << 8 |
                           image.pixels[p + 2]);
        EXPECT_LE(colours.size(), 256u) << file;
    }
}

} // namespace
