// Scripted plays through the built headless player: the demo data as
// shipped (a copy), the settings of a fresh home folder that make races one
// lap long with few riders, the program run with its steps, its log read
// back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/demo_data.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"
#include "tools/datakit/demo_circuits.h"

namespace {

using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
        // Attract races of one lap with two riders (a race the player
        // starts has the field and the laps the race preparation sets).
        torvane_test::ScopedHome home("play-home");
        home_ = home.path();
        platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
        ASSERT_TRUE(key.set_dword("NumArcadeLaps", 1)) << key.last_error();
        ASSERT_TRUE(key.set_dword("NumArcadeRiders", 2)) << key.last_error();
        ASSERT_TRUE(key.set_dword("NumSimulationLaps", 1)) << key.last_error();
        ASSERT_TRUE(key.set_dword("NumSimulationRiders", 2)) << key.last_error();
    }

    PlayRun Play(const std::string& arguments) { return torvane_test::RunPlay(dir_, home_, arguments); }

    std::filesystem::path dir_;
    std::filesystem::path home_;
};


int Count(const PlayRun& run, const std::string& pattern)
{
    const std::regex re(pattern);
    return static_cast<int>(std::count_if(run.lines.begin(), run.lines.end(),
                                          [&](const std::string& line) { return std::regex_match(line, re); }));
}

const char* const kMainMenu = "screen set=menu state=19 name=start01";
const char* const kTrackMenu = "screen set=menu state=53 name=Arcade04";

} // namespace

// A bad command line is refused with status 2 before the game starts.
TEST_F(PlayTest, ABadCommandLineIsRefused)
{
    const PlayRun run = Play("Return");
    EXPECT_EQ(run.status, 2) << Log(run);
    EXPECT_TRUE(run.lines.empty()) << Log(run);
    EXPECT_NE(run.errors.find("Return"), std::string::npos) << run.errors;
}

// Start-up: the title card comes up and ends by itself, then the main menu
// with "Arcade race" focused; Esc there ends the game with status 0. A shot
// is the menu's picture.
TEST_F(PlayTest, TheStartUpScreensEndAndEscOnTheMainMenuEndsTheGame)
{
    const std::filesystem::path shots = dir_ / "shots";
    const PlayRun run = Play("--shots '" + shots.string() + "' wait:6 shot Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.front(), "screen set=startvid state=1 name=copyrigh") << Log(run);
    const int menu = Find(run, kMainMenu);
    ASSERT_GT(menu, 0) << Log(run);
    EXPECT_EQ(run.lines[static_cast<std::size_t>(menu) + 1], "focus name=arcade") << Log(run);
    const int shot = Find(run, "shot file=.*shot001\\.png", menu);
    ASSERT_GT(shot, menu) << Log(run);
    EXPECT_EQ(run.lines.back(), "exit status=0") << Log(run);
    EXPECT_EQ(Count(run, "race .*|error .*"), 0) << Log(run);

    torvane_test::PngImage picture;
    std::string error;
    ASSERT_TRUE(torvane_test::read_png((shots / "shot001.png").string(), picture, &error)) << error;
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    EXPECT_FALSE(picture.indexed);
    // The menu's picture, not a blank frame: many colours.
    std::vector<bool> seen(1 << 12, false);
    int colours = 0;
    for (std::size_t p = 0; p + 2 < picture.pixels.size(); p += 3) {
        const int key = (picture.pixels[p] >> 4) << 8 | (picture.pixels[p + 1] >> 4) << 4 | picture.pixels[p + 2] >> 4;
        if (!seen[static_cast<std::size_t>(key)]) {
            seen[static_cast<std::size_t>(key)] = true;
            ++colours;
        }
    }
    EXPECT_GT(colours, 50);
}

// A settings file that cannot be read is said at start, naming it and
// where its bytes were kept, before the main menu; every setting then
// starts from its default (the laps set by the fixture are gone). As first
// written the settings went back to their defaults without a word (the
// reason only on stderr).
TEST_F(PlayTest, ADamagedSettingsFileIsSaidAtStart)
{
    const std::filesystem::path key = home_ / "software.corvantis.tvndemo.key";
    ASSERT_TRUE(std::filesystem::exists(key));
    { std::ofstream(key, std::ios::binary | std::ios::trunc) << "garbage"; }
    const PlayRun run = Play("wait:6 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int said = Find(run, "error The settings file \".*/software\\.corvantis\\.tvndemo\\.key\" could not be "
                               "read \\(.+\\): every setting starts from its default\\. The damaged file is kept as "
                               "\".*/software\\.corvantis\\.tvndemo\\.key\\.damaged\"\\.");
    ASSERT_GE(said, 0) << Log(run);
    EXPECT_LT(said, Find(run, kMainMenu)) << Log(run);
    EXPECT_EQ(torvane_test::ReadFile(home_ / "software.corvantis.tvndemo.key.damaged"), "garbage");
    EXPECT_EQ(Count(run, "error .*"), 1) << Log(run);
}

// "Arcade race", "Single race", Right twice, Enter, then the bike the
// carousel shows and automatic gears (Enter, Enter): the race on the
// strip's third circuit, an arcade session (6) with the field and the laps
// the race preparation sets. The player ends it from the pause menu after
// half a minute (Esc skips the start, Esc pauses, Left and Enter choose to
// quit, Left and Enter confirm (the question opens on "No"), and on the
// race-over menu Left and Enter choose to
// leave), and the race's classification is logged. The
// race's results come up and no second race starts; Esc goes on to the
// arcade menu, Esc back to the main menu and Esc there ends the game.
TEST_F(PlayTest, AnArcadeRaceFromTheMenusRunsOnceAndTheMenusComeBack)
{
    const PlayRun run = Play("wait:6 Enter wait:1 Enter wait:1 Right wait:0.5 Right wait:0.5 Enter "
                             "wait:1 Enter wait:0.5 Enter "
                             "wait:2 Esc wait:30 Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter "
                             "wait:2 Left wait:0.5 Enter wait:20 Esc wait:2 Esc wait:2 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int track = Find(run, kTrackMenu, Find(run, kMainMenu));
    ASSERT_GT(track, 0) << Log(run);
    const int race = Find(run, "race .*", track);
    ASSERT_GT(race, track) << Log(run);
    std::smatch m;
    const std::regex raceLine(std::string("race track=") + datakit::kDemoCircuitNames[2] +
                              " session=6 riders=(\\d+) laps=3");
    ASSERT_TRUE(std::regex_match(run.lines[static_cast<std::size_t>(race)], m, raceLine)) << Log(run);
    const int riders = std::stoi(m[1]);
    EXPECT_GE(riders, 2);
    const int end = Find(run, "race end", race);
    ASSERT_EQ(end, race + riders + 1) << "a line per rider: " << Log(run);
    // Every computer rider is classified in standing order, its race
    // estimated to the three laps; the player (the first rider of the
    // team whose bike was taken), who never left the grid and quit, is
    // last and out.
    const std::regex riderLine("pos=(\\d+) rider=\\d+ laps=3 time=\\d+\\.\\d{3} best=- status=(classified|dnf) "
                               "incidents=\\d+");
    for (int i = 1; i < riders; ++i) {
        const std::string& line = run.lines[static_cast<std::size_t>(race + i)];
        ASSERT_TRUE(std::regex_match(line, m, riderLine)) << line;
        EXPECT_EQ(std::stoi(m[1]), i) << line;
    }
    EXPECT_EQ(run.lines[static_cast<std::size_t>(race + riders)],
              "pos=" + std::to_string(riders) + " rider=1 laps=-1 time=- best=- status=dnf incidents=0");
    EXPECT_EQ(Count(run, "race track=.*"), 1) << "one race: " << Log(run);
    const int back = Find(run, "screen set=menu state=101 name=game0702", end);
    EXPECT_EQ(back, end + 1) << Log(run);
    EXPECT_GT(Find(run, "screen set=menu state=2 name=Arcade01", back), back) << Log(run);
    EXPECT_GT(Find(run, kMainMenu, back), back) << Log(run);
    EXPECT_EQ(run.lines.back(), "exit status=0") << Log(run);
    EXPECT_EQ(Count(run, "error .*"), 0) << Log(run);
}

// The arcade menu's name field has the focus as the menu comes up, the
// name shown selected: a name typed over it and Esc, back to the main
// menu, keep it. The menu entered again shows it, and so does the next
// game (the name is stored). Esc threw the name typed away: the menu
// showed the old one, which the races, replays and records then took.
TEST_F(PlayTest, TheNameTypedOnTheArcadeMenuIsKeptWhenItIsLeftByEsc)
{
    const PlayRun run = Play("wait:6 Enter wait:1 hold:Shift Z E D let:Shift wait:0.5 text:label_name Esc wait:1 "
                             "Enter wait:1 text:label_name Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int typed = Find(run, "text label_name=ZED");
    ASSERT_GE(typed, 0) << Log(run);
    const int back = Find(run, kMainMenu, typed);
    ASSERT_GT(back, typed) << Log(run);
    const int again = Find(run, "screen set=menu state=2 name=Arcade01", back);
    ASSERT_GT(again, back) << Log(run);
    EXPECT_GT(Find(run, "text label_name=ZED", again), again) << Log(run);

    const PlayRun next = Play("wait:6 Enter wait:1 text:label_name Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(next.status, 0) << Log(next);
    EXPECT_GE(Find(next, "text label_name=ZED"), 0) << Log(next);
}

// The arcade race's circuit screen, stepped through the season with Right:
// the card of each of the twelve circuits shows a map of its own. The
// maps' boxes (the top right of the card) of any two circuits differ in
// many pixels: the line of each is drawn from its own circuit.
TEST_F(PlayTest, TheCircuitScreenShowsTwelveDifferentMaps)
{
    const std::filesystem::path shots = dir_ / "shots";
    std::string steps = "--shots '" + shots.string() + "' wait:6 Enter wait:1 Enter wait:1";
    for (int i = 0; i < 12; ++i)
        steps += " shot Right wait:0.5";
    const PlayRun run = Play(steps + " Esc wait:1 Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    ASSERT_GT(Find(run, kTrackMenu), 0) << Log(run);
    // The map's box on the card, in the 640 x 480 screen.
    constexpr int kLeft = 358, kTop = 118, kRight = 466, kBottom = 198;
    std::vector<std::vector<std::uint8_t>> maps;
    for (int i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "shot%03d.png", i);
        torvane_test::PngImage shot;
        std::string error;
        ASSERT_TRUE(torvane_test::read_png((shots / name).string(), shot, &error)) << error;
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.pixels.size(), static_cast<std::size_t>(shot.width * shot.height * 3));
        std::vector<std::uint8_t> map;
        int light = 0;
        for (int y = kTop; y < kBottom; ++y)
            for (int x = kLeft; x < kRight; ++x) {
                const std::size_t at = static_cast<std::size_t>((y * shot.width + x) * 3);
                const bool line = shot.pixels[at] > 200 && shot.pixels[at + 1] > 200 && shot.pixels[at + 2] > 200;
                map.push_back(line ? 1 : 0);
                light += line ? 1 : 0;
            }
        EXPECT_GT(light, 150) << "no circuit line in the map of " << name;
        maps.push_back(std::move(map));
    }
    for (std::size_t a = 0; a < maps.size(); ++a)
        for (std::size_t b = a + 1; b < maps.size(); ++b) {
            int differ = 0;
            for (std::size_t p = 0; p < maps[a].size(); ++p)
                differ += maps[a][p] != maps[b][p] ? 1 : 0;
            EXPECT_GT(differ, 100) << datakit::kDemoCircuitNames[a] << " and " << datakit::kDemoCircuitNames[b];
        }
}

// "Quit" asks dialogue 10; its "Yes" ends the game with status 0: by the
// keyboard (Down to "Quit", Enter, Up from the focused "No" to "Yes", Enter) and by the
// pointer (a click on each button).
TEST_F(PlayTest, QuitAsksAndYesEndsTheGame)
{
    // "Quit" is the main menu's last button (after the modes and "Options").
    for (const char* steps : {"wait:6 Down wait:0.5 Down wait:0.5 Down wait:0.5 Down wait:0.5 Enter wait:1 Up wait:0.5 Enter",
                              "wait:6 click:464,412 wait:1 click:230,292"}) {
        const PlayRun run = Play(steps);
        ASSERT_EQ(run.status, 0) << steps << "\n" << Log(run);
        const int menu = Find(run, kMainMenu);
        ASSERT_GE(menu, 0) << steps << "\n" << Log(run);
        const int dialogue = Find(run, "screen set=menudial state=10 name=dlg10", menu);
        ASSERT_GT(dialogue, menu) << steps << "\n" << Log(run);
        EXPECT_EQ(run.lines.back(), "exit status=0") << steps << "\n" << Log(run);
        EXPECT_EQ(Count(run, "race .*|error .*"), 0) << steps << "\n" << Log(run);
    }
}

// A minute without input on the main menu starts the attract race; Esc
// ends it, the main menu comes back, and Esc there ends the game.
TEST_F(PlayTest, AMinuteIdleOnTheMainMenuStartsTheAttractRace)
{
    const PlayRun run = Play("--frame-time 0.05 wait:75 Esc wait:3 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int menu = Find(run, kMainMenu);
    ASSERT_GE(menu, 0) << Log(run);
    const int race = Find(run, "race track=.* session=6 riders=\\d+ laps=\\d+", menu);
    ASSERT_GT(race, menu) << Log(run);
    const int end = Find(run, "race end", race);
    ASSERT_GT(end, race) << Log(run);
    EXPECT_EQ(Find(run, kMainMenu, end), end + 1) << Log(run);
    EXPECT_EQ(Count(run, "race track=.*"), 1) << Log(run);
    EXPECT_EQ(run.lines.back(), "exit status=0") << Log(run);
}

// Left alone the game never ends (the attract races come one after the
// other): after 600 s of test clock the play says so and ends with status 3.
TEST_F(PlayTest, TheTestClockRunsOut)
{
    const PlayRun run = Play("--frame-time 0.5 --race-frame-time 0.5");
    EXPECT_EQ(run.status, 3) << Log(run);
    EXPECT_EQ(Count(run, "timeout s=600"), 1) << Log(run);
    EXPECT_GE(Count(run, "race track=.*"), 2) << Log(run);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "exit status=3") << Log(run);
}
