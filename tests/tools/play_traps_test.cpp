// Menus without traps, played from the start of the game by keys alone
// through the headless player: one key too many skips no championship
// round, starts no race before the one before it, quits no game and no
// race; the README's own headless example runs as it says.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/demo_data.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"

namespace {

using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

const char* const kQuitQuestion = "screen set=menudial state=10 name=dlg10";

class PlayTraps : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-traps");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
        home_ = dir_ / "home";
        std::filesystem::create_directories(home_);
    }
    // Races the play does not look at are not drawn.
    PlayRun Play(const std::string& arguments)
    {
        return torvane_test::RunPlay(dir_, home_, "--draw-races 0 " + arguments);
    }

    std::filesystem::path dir_;
    std::filesystem::path home_;
};

// A new championship (Race weekend, Championship, Start, the first team's
// rider, Go on), its Practice 1 ridden and ended (E, Y). The standings asked
// for from the sessions (R) do not go on to the next round: they open on
// "Back" (in the place of "Next", not on the table's "-" scroll button),
// whose Enter goes back to the round's sessions, as Esc does when they are
// asked for again; Practice 1 done and the focus on Qualify 1 (not on the
// disabled Practice 1). Down from Qualify 1 passes Race 1 to "Save": Race 2
// waits for Race 1.
TEST_F(PlayTraps, TheStandingsSkipNoRoundAndRace2WaitsForRace1)
{
    const PlayRun run =
        Play("wait:6 Down wait:0.5 Enter wait:1 Down wait:0.5 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:1 "
             "Enter wait:1 Enter wait:5 E wait:1 Y wait:5 R wait:1 Enter wait:1 R wait:1 Esc wait:1 "
             "text:lbl_qualify_1 Down wait:0.3 Down wait:0.3 Down wait:0.3 Down wait:0.3 Down wait:0.3 Esc wait:1 "
             "Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    int back = -1;
    for (const char* leave : {"Enter", "Esc"}) {
        SCOPED_TRACE(leave);
        const int standings = Find(run, "screen set=menu state=51 name=Sim11", back + 1);
        ASSERT_GE(standings, 0) << Log(run);
        if (std::string(leave) == "Enter") {
            const std::vector<std::string> focus = torvane_test::FocusNamesOn(run, standings);
            ASSERT_FALSE(focus.empty()) << Log(run);
            EXPECT_EQ(focus.front(), "back") << Log(run);
        }
        back = Find(run, "screen .*", standings + 1);
        ASSERT_EQ(back, Find(run, "screen set=menu state=50 name=Sim10", standings + 1)) << Log(run);
        EXPECT_EQ(Find(run, "focus .*", back + 1), Find(run, "focus name=Qualify_1", back + 1)) << Log(run);
    }
    // Still the first round's circuit.
    EXPECT_GE(Find(run, "text lbl_qualify_1=Friday - Qualifying 1 - Island", back), 0) << Log(run);
    const int race1 = Find(run, "focus name=Race_1", back);
    ASSERT_GT(race1, back) << Log(run);
    EXPECT_EQ(Find(run, "focus .*", race1 + 1), Find(run, "focus name=save", race1 + 1)) << Log(run);
    EXPECT_EQ(Find(run, "focus name=Race_2"), -1) << Log(run);
    EXPECT_EQ(Find(run, "race .*", Find(run, "screen set=menu state=51 name=Sim11")), -1)
        << "no session ran after the standings: " << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
}

// The page browser by keys alone: a new championship's first circuit
// (Race weekend, Championship, Start, the first team's rider), "Info"
// opens its page; Down passes the screen's buttons to the page's links,
// Enter on "NEXT CIRCUIT" shows the next circuit's page with the focus on
// its first link, Down and Enter on its "CONTENTS" the contents, whose
// "CIRCUITS" (Enter) the first circuit again; Esc goes back to the circuit
// (and Esc on to the main menu, whose question Y answers).
TEST_F(PlayTraps, ThePageBrowsersLinksAreFollowedByKeys)
{
    const PlayRun run =
        Play("wait:6 Down wait:0.5 Enter wait:1 Down wait:0.5 Enter wait:1 Enter wait:1 Enter wait:1 Down wait:0.3 "
             "Enter wait:1 Down wait:0.3 Down wait:0.3 Down wait:0.3 Enter wait:1 Down wait:0.3 Enter wait:1 "
             "Enter wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int circuit = Find(run, "screen set=menu state=49 name=sim09d");
    ASSERT_GE(circuit, 0) << Log(run);
    const int browser = Find(run, "screen set=menu state=900 name=Explorer", circuit);
    ASSERT_GT(browser, circuit) << Log(run);
    EXPECT_EQ(torvane_test::FocusNamesOn(run, browser),
              (std::vector<std::string>{"Contents", "Previous", "Forward", "Brows51/page_0", "Brows52/page_0",
                                        "Brows52/page_1", "Brows00/page_0", "Brows51/page_0"}))
        << Log(run);
    EXPECT_EQ(Find(run, "screen .*", browser + 1), Find(run, "screen set=menu state=49 name=sim09d", browser + 1))
        << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
}

// An Esc meant for the start-up video that comes just after it ended opens
// the quit question on "No": the Enter after it keeps the game, and Enter
// then goes on to the arcade menu. In an arcade race the pause menu's
// "Quit" asks on "No" too: Enter there goes back to the pause menu and the
// race runs on until Left and Enter answer "Yes".
TEST_F(PlayTraps, QuitQuestionsOpenOnNo)
{
    torvane_test::ScopedHome scoped("play-traps-home");
    home_ = scoped.path();
    platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
    ASSERT_TRUE(key.set_dword("NumArcadeLaps", 1)) << key.last_error();
    ASSERT_TRUE(key.set_dword("NumArcadeRiders", 2)) << key.last_error();
    const PlayRun run = Play("until:name=intro$ wait:0.1 Esc wait:0.2 Esc wait:0.2 Enter wait:1 Enter wait:1 "
                             "Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 Esc wait:4 Esc wait:1 "
                             "Left wait:0.5 Enter wait:0.5 Enter wait:2 Left wait:0.5 Enter wait:0.5 Left wait:0.5 "
                             "Enter wait:2 Left wait:0.5 Enter wait:20 Esc wait:2 Esc wait:2 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int asked = Find(run, kQuitQuestion);
    ASSERT_GE(asked, 0) << Log(run);
    EXPECT_EQ(Find(run, "focus .*", asked + 1), Find(run, "focus name=no", asked + 1)) << Log(run);
    // No screen of the main menu's set came and went: the next one is the
    // arcade menu, which the Enter after the answer chose.
    const int next = Find(run, "screen .*", asked + 1);
    ASSERT_GT(next, asked) << "the Enter after the video keeps the game: " << Log(run);
    EXPECT_EQ(next, Find(run, "screen set=menu state=2 name=Arcade01", asked + 1)) << Log(run);
    // The race: asked twice (the first Enter answered "No"), then quit.
    const int race = Find(run, "race track=.*");
    ASSERT_GT(race, next) << Log(run);
    const int end = Find(run, "race end", race);
    ASSERT_GT(end, race) << Log(run);
    EXPECT_NE(Find(run, "pos=\\d+ rider=\\d+ laps=-1 time=- best=- status=dnf incidents=0", race), -1)
        << "the player quit: " << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
}

// The quit question asked again opens on "No" again: answered "No" with
// Enter, a second Esc on the main menu asked it with "Yes" focused (the
// "No" left focused by the first showing lost the focus as the pointer,
// resting over neither, moved off it), so Esc, Enter, Esc, Enter ended the
// game.
TEST_F(PlayTraps, TheQuitQuestionAskedAgainOpensOnNoAgain)
{
    const PlayRun run = Play("until:name=start01$ wait:0.5 Esc wait:0.5 Enter wait:1 Esc wait:0.5 Enter wait:1 "
                             "Esc wait:0.5 Enter wait:1 Esc wait:0.5 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    int asked = -1;
    for (int time = 0; time < 4; ++time) {
        asked = Find(run, kQuitQuestion, asked + 1);
        ASSERT_GE(asked, 0) << "asked " << time << " times: " << Log(run);
        EXPECT_EQ(Find(run, "focus .*", asked + 1), Find(run, "focus name=no", asked + 1))
            << "showing " << time << ": " << Log(run);
    }
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
}

// `key` `times` times, a moment apart.
std::string Times(const std::string& key, int times, const char* wait = "wait:0.3 ")
{
    std::string steps;
    for (int i = 0; i < times; ++i)
        steps += key + " " + wait;
    return steps;
}

// The pixels of a rectangle of a shot that are the focused button's orange
// (red high, blue low: the panel's other buttons are blue-grey, its
// captions yellow on a dark strip).
int OrangeIn(const torvane_test::PngImage& shot, int left, int top, int width, int height)
{
    int count = 0;
    for (int y = top; y < top + height && y < shot.height; ++y)
        for (int x = left; x < left + width && x < shot.width; ++x) {
            const std::uint8_t* p = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            if (p[0] > 200 && p[1] > 80 && p[1] < 170 && p[2] < 90)
                ++count;
        }
    return count;
}

// The light pixels (the overlay's white text) of a rectangle of a shot.
int WhiteIn(const torvane_test::PngImage& shot, int left, int top, int width, int height)
{
    int count = 0;
    for (int y = top; y < top + height && y < shot.height; ++y)
        for (int x = left; x < left + width && x < shot.width; ++x) {
            const std::uint8_t* p = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            if (p[0] > 220 && p[1] > 220 && p[2] > 220)
                ++count;
        }
    return count;
}

// "Rossi46" typed on the arcade menu (the name field has the focus: the
// digits type, they are no hot keys there) is the name the player races
// under: the replay list shows it. In the race's replay (its panel comes up
// on its first entry), `|<` (five steps Right) keeps the panel's focus:
// Left then lands on PLAY (it landed on EXIT, which left the replay), and
// Enter plays it. SAVE shows "SAVED AS ISL1" for a few seconds; after it
// Right lands on HIDE (it landed on the first entry, the camera). The
// buttons' places are the demo overlay's (tools/datakit/overlay_writer.cpp).
TEST_F(PlayTraps, TheArcadeNameTypesDigitsAndTheReplayPanelKeepsItsFocus)
{
    const std::filesystem::path shots = dir_ / "replay-shots";
    const std::string steps =
        "--shots '" + shots.string() +
        "' wait:6 Enter wait:1 hold:Shift R let:Shift o s s i 4 6 wait:0.5 text:label_name Enter wait:1 Enter "
        "wait:1 Enter wait:1 Enter wait:2 Esc wait:2 hold:A wait:8 let:A wait:1 Esc wait:1 Left wait:0.5 Enter "
        "wait:0.5 Left wait:0.5 Enter wait:2 Right wait:0.5 Enter wait:3 " +
        // |< (entry 6), then Left to PLAY (shot 1) and Enter.
        Times("Right", 5) + "Enter wait:2 Left wait:0.3 shot Enter wait:3 bike wait:1 bike " +
        // From PLAY (5) on to SAVE (14): the message (shot 2); once it has
        // gone (shot 3) Right to HIDE (shot 4), Enter hides the panel (5).
        Times("Right", 8) + "Enter wait:0.5 shot wait:5 shot Right wait:0.3 shot Enter wait:1 shot " +
        // The panel back, out of the replay and the race; the arcade
        // options (6) and the replay list (two buttons down from "Sound").
        "Esc wait:1 Esc wait:1 Left wait:0.3 Enter wait:20 Esc wait:2 Down wait:0.3 6 wait:2 Down wait:0.3 "
        "Down wait:0.3 Enter wait:2 text:lbl_Rider Esc wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Y";
    const PlayRun run = torvane_test::RunPlay(dir_, home_, steps);
    ASSERT_EQ(run.status, 0) << Log(run);
    EXPECT_GE(Find(run, "text label_name=Rossi46"), 0) << Log(run);
    const int race = Find(run, "race track=Island .*");
    ASSERT_GE(race, 0) << Log(run);
    // The race's replay, then its run from the start.
    const int replay = Find(run, "race track=.*", race + 1);
    const int again = Find(run, "race track=.*", replay + 1);
    ASSERT_GT(again, replay) << Log(run);
    const int played = Find(run, "bike .*", again);
    ASSERT_GT(played, again) << Log(run);
    EXPECT_NE(run.lines[static_cast<std::size_t>(played)], run.lines[static_cast<std::size_t>(played + 1)])
        << "Left, Enter after |< plays the replay: " << Log(run);

    // The panel's buttons, 72 x 20, in two rows from x = 18 every 76 pixels.
    const auto button = [](int column, int row) { return std::array<int, 4>{18 + 76 * column, 424 + 26 * row, 72, 20}; };
    const auto orange = [&](const torvane_test::PngImage& shot, int column, int row) {
        const std::array<int, 4> r = button(column, row);
        return OrangeIn(shot, r[0], r[1], r[2], r[3]);
    };
    std::vector<torvane_test::PngImage> pictures(5);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        std::string error;
        char name[16];
        std::snprintf(name, sizeof name, "shot%03zu.png", i + 1);
        ASSERT_TRUE(torvane_test::read_png((shots / name).string(), pictures[i], &error)) << error;
    }
    EXPECT_GT(orange(pictures[0], 4, 0), 400) << "PLAY has the focus after |< and Left: " << shots;
    EXPECT_EQ(orange(pictures[0], 6, 1), 0) << "EXIT has not: " << shots;
    // (The scene behind may have light pixels of its own.)
    const int message = WhiteIn(pictures[1], 250, 160, 140, 22);
    EXPECT_GT(message, 300) << "the saved message shows: " << shots;
    EXPECT_LT(WhiteIn(pictures[2], 250, 160, 140, 22), message / 4) << "and goes: " << shots;
    EXPECT_GT(orange(pictures[3], 5, 1), 400) << "HIDE has the focus after SAVE and Right: " << shots;
    EXPECT_EQ(orange(pictures[3], 0, 0), 0) << shots;
    EXPECT_EQ(orange(pictures[4], 5, 1), 0) << "the panel is hidden: " << shots;
    EXPECT_TRUE(std::filesystem::exists(home_ / "saves" / "replay" / "Isl1.rpl")) << Log(run);

    // Listed under the name typed (the list's capitals).
    EXPECT_GE(Find(run, "text lbl_Rider=ROSSI46"), 0) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
}

// The arcade options by keys alone. Graphics: Up to "Detail", Left twice to
// 0 (custom), which unlocks the rest; Down through Smoke, Photoreal, Dark
// lines and Sky, each switched with Right; Down past "OK" round to the
// resolution list (640 x 480 and 800 x 600 offered), Down to 800 x 600 and
// on out of the list (which lets its gold row go) to the first slider,
// Right once on each of the four sliders, Down to "OK", Enter. Race options: Down from "OK" past "Default" to each slider and
// switch in turn, each changed with Left or Right, "OK". The stored
// settings are what the keys chose: the row stepped to is the resolution.
TEST_F(PlayTraps, EveryOptionIsReachedAndChangedByKeys)
{
    torvane_test::ScopedHome scoped("play-traps-options");
    home_ = scoped.path();
    const std::string down = "Down wait:0.3 ";
    const std::string right = "Right wait:0.3 ";
    const std::string graphics = "Up wait:0.3 Enter wait:2 Up wait:0.3 Left wait:0.3 Left wait:0.3 " +
                                 Times(down + right, 4, "") + down + down + down + down + right +
                                 Times(down + right, 3, "") + Times(down, 6) + "Enter wait:2 ";
    const std::string race = "Up wait:0.3 Up wait:0.3 Up wait:0.3 Enter wait:2 Down wait:0.3 Down wait:0.3 "
                             "Left wait:0.3 Down wait:0.3 Left wait:0.3 Down wait:0.3 Right wait:0.3 Down wait:0.3 "
                             "Right wait:0.3 text:Scroll_com_04_v Down wait:0.3 Right wait:0.3 Down wait:0.3 "
                             "Right wait:0.3 Down wait:0.3 Enter wait:2 ";
    const PlayRun run = Play("wait:6 Enter wait:1 Down wait:0.3 6 wait:2 " + graphics + race +
                             "Esc wait:1 Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    // The focus went through every control of each screen.
    for (const char* name : {"view_com_01", "Scroll_com_01", "Scroll_com_02", "Scroll_com_03", "Scroll_com_04",
                             "Scroll_com_10", "Com_06", "Com_07", "Com_08", "Com_09", "Ok", "Default", "com_05", "com_06"})
        EXPECT_GE(Find(run, std::string("focus name=") + name), 0) << name << "\n" << Log(run);
    EXPECT_GE(Find(run, "text Scroll_com_04_v=SUNNY.RAIN.FOG.REAL"), 0) << "the weather by its name: " << Log(run);
    platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
    const auto value = [&key](const char* name) { return key.get_dword(name).value_or(0xDEADBEEF); };
    EXPECT_EQ(value("HRes"), 800u);
    EXPECT_EQ(value("DetailLevel"), 0u);
    // Detail 1 on the way to 0 showed its preset (view distance 2, the
    // details 0, no shrink, the four switches off), which 0 keeps to be
    // changed: each slider one step up, each switch on.
    EXPECT_EQ(value("ZClipping"), 300u) << Log(run);
    EXPECT_EQ(value("Details"), 1u);
    EXPECT_EQ(value("EngineDetails"), 1u);
    EXPECT_EQ(value("Shrink"), 100u);
    // Smoke, Photoreal and Dark lines on, the sky shown.
    EXPECT_EQ(value("GfxFlags") & 0xF0u, 0xE0u) << value("GfxFlags");
    EXPECT_EQ(value("NumArcadeLaps"), 1u);
    EXPECT_EQ(value("NumArcadeRiders"), 9u);
    EXPECT_EQ(value("CpuDifficulty"), 2u);
    EXPECT_EQ(value("Weather"), 1u);
    EXPECT_EQ(value("CpuMulti"), 1u);
    EXPECT_EQ(value("Km"), 0u);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
}

// The gold pixels (the lists' chosen row, 255, 196, 72) of a rectangle of
// a shot.
int GoldIn(const torvane_test::PngImage& shot, int left, int top, int width, int height)
{
    int count = 0;
    for (int y = top; y < top + height && y < shot.height; ++y)
        for (int x = left; x < left + width && x < shot.width; ++x) {
            const std::uint8_t* p = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            if (p[0] > 220 && p[1] > 160 && p[1] < 230 && p[2] < 120)
                ++count;
        }
    return count;
}

torvane_test::PngImage Shot(const std::filesystem::path& shots, int number)
{
    torvane_test::PngImage image;
    char name[16];
    std::snprintf(name, sizeof name, "shot%03d.png", number);
    std::string error;
    EXPECT_TRUE(torvane_test::read_png((shots / name).string(), image, &error)) << error;
    return image;
}

// The graphics options' OK stores only what the screen changed. The stored
// flags 813 (sound, filter, the race's cockpits, music: running flags an
// older OK stored, and smoke): OK at the preset detail level without a
// change leaves them 813 (it stored the running flags, 32); at level 0,
// Photoreal switched on (Up three times from OK, Right) adds its bit alone.
TEST_F(PlayTraps, TheGraphicsOkStoresOnlyTheFlagsTheScreenChanged)
{
    torvane_test::ScopedHome scoped("play-traps-gfx");
    home_ = scoped.path();
    platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
    ASSERT_TRUE(key.set_dword("GfxFlags", 813)) << key.last_error();
    const std::string graphics = "wait:6 Up wait:0.3 Up wait:0.3 Enter wait:1 Enter wait:1 ";
    PlayRun run = Play(graphics + "Enter wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    ASSERT_GE(Find(run, "screen set=menu state=113 name=Opt0204"), 0) << Log(run);
    EXPECT_EQ(key.get_dword("GfxFlags").value_or(0), 813u) << "OK without a change";
    EXPECT_EQ(key.get_dword("DetailLevel").value_or(99), 2u);

    ASSERT_TRUE(key.set_dword("DetailLevel", 0)) << key.last_error();
    run = Play(graphics + "Up wait:0.3 Up wait:0.3 Up wait:0.3 Right wait:0.3 Down wait:0.3 Down wait:0.3 "
                          "Down wait:0.3 Enter wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    EXPECT_GE(Find(run, "focus name=Com_07"), 0) << Log(run);
    EXPECT_EQ(key.get_dword("GfxFlags").value_or(0), 813u | 0x40u) << "Photoreal on, nothing else";
}

// 800 x 600 stepped to with Down in the graphics' list (the second row: the
// display the tests run on offers 640 x 480 and 800 x 600), Down on out of
// the list and round to OK: the next arcade race, in the same run of the
// game, is drawn 800 x 600.
TEST_F(PlayTraps, EightHundredSteppedToIsTheNextRacesSize)
{
    torvane_test::ScopedHome scoped("play-traps-800");
    home_ = scoped.path();
    const std::filesystem::path shots = dir_ / "size-shots";
    const PlayRun run = torvane_test::RunPlay(
        dir_, home_,
        "--shots '" + shots.string() +
            "' wait:6 Up wait:0.3 Up wait:0.3 Enter wait:1 Enter wait:1 Down wait:0.3 Down wait:0.3 Down wait:0.3 "
            "Down wait:0.3 Down wait:0.3 Enter wait:2 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter "
            "wait:3 shot Esc wait:2 Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:2 Left wait:0.5 "
            "Enter wait:20 Esc wait:2 Esc wait:2 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int graphics = Find(run, "screen set=menu state=113 name=Opt0204");
    ASSERT_GE(graphics, 0) << Log(run);
    // Into the list, a row down, out of it (the detail level's slider),
    // OK, the list again; Enter is OK's.
    EXPECT_GT(Find(run, "focus name=Scroll_com_10", graphics), graphics) << Log(run);
    const int race = Find(run, "race track=.*", graphics);
    ASSERT_GT(race, graphics) << Log(run);
    const torvane_test::PngImage frame = Shot(shots, 1);
    EXPECT_EQ(frame.width, 800) << Log(run);
    EXPECT_EQ(frame.height, 600) << Log(run);
    platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
    EXPECT_EQ(key.get_dword("HRes").value_or(0), 800u);
}

// The arcade display drivers by keys (the arcade options' "Display driver",
// one below the focused "Sound"): Down from USE through UP, DOWN and the
// drivers' list and out of its last row keeps the pair in use gold while
// USE has the focus (the row was let go: no gold row, and USE took the
// first pair); Up back into the list shows that row (an invisible stop
// before), Up picks the software driver's row, and Enter (USE's) keeps it
// and goes back to the arcade options (it landed on the arcade menu).
TEST_F(PlayTraps, TheDisplayDriversKeepTheirRowAndGoBackToTheOptions)
{
    torvane_test::ScopedHome scoped("play-traps-driver");
    home_ = scoped.path();
    const std::filesystem::path shots = dir_ / "driver-shots";
    const PlayRun run = torvane_test::RunPlay(
        dir_, home_,
        "--draw-races 0 --shots '" + shots.string() +
            "' wait:6 Enter wait:1 Down wait:0.3 6 wait:2 Down wait:0.3 Enter wait:1 " + Times("Down", 4) +
            "wait:0.5 shot Up wait:0.3 wait:0.5 shot Up wait:0.3 wait:0.5 shot "
            "Enter wait:3 Esc wait:1 Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int driver = Find(run, "screen set=menu state=125 name=aOpt02d");
    ASSERT_GE(driver, 0) << Log(run);
    const std::vector<std::string> focus = FocusNamesOn(run, driver);
    const std::vector<std::string> expected = {"Ok", "Up", "Down", "lbl_render_type", "Ok", "lbl_render_type", "Ok"};
    EXPECT_EQ(focus, expected) << Log(run);
    // The drivers' rows: 13 pixels from 96; the pair in use is the second.
    const torvane_test::PngImage left = Shot(shots, 1);
    EXPECT_GT(GoldIn(left, 300, 109, 300, 13), 100) << "the pair in use is gold beside USE: " << shots;
    EXPECT_EQ(GoldIn(left, 300, 96, 300, 13), 0) << shots;
    EXPECT_GT(GoldIn(Shot(shots, 2), 300, 109, 300, 13), 100) << "the list entered again shows it: " << shots;
    const torvane_test::PngImage picked = Shot(shots, 3);
    EXPECT_GT(GoldIn(picked, 300, 96, 300, 13), 100) << shots;
    EXPECT_EQ(GoldIn(picked, 300, 109, 300, 13), 0) << shots;
    // USE: back to the arcade options.
    const int next = Find(run, "screen .*", driver + 1);
    EXPECT_EQ(next, Find(run, "screen set=menu state=130 name=Aopt01", driver + 1)) << Log(run);
    platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
    EXPECT_EQ(key.get_dword("DDrawDriver").value_or(99), 0u) << Log(run);
    EXPECT_EQ(key.get_dword("D3DDriver").value_or(99), 0u) << Log(run);
}

// A championship's team screen: R renames the rider shown; typed over the
// selected old name, "Ann" replaces "Jules Marchand" (it was appended:
// "Jules MarchandAnn"). Up from "Rename" lands on "Ride for them" (it landed
// on "< Team", whose Enter changed the team), Enter rides for her, and after
// her Practice 1 the standings list her as ANN (the race renamed the rider
// after the player).
TEST_F(PlayTraps, TheRiderRenamedByKeysKeepsHisNewName)
{
    const PlayRun run = Play(
        "wait:6 Down wait:0.5 Enter wait:1 Down wait:0.5 Enter wait:1 Enter wait:1 text:label_name Up wait:0.3 "
        "Up wait:0.3 R wait:1 hold:Shift A let:Shift n n wait:0.5 Enter wait:1 text:label_name Up wait:0.3 Enter "
        "wait:1 Enter wait:1 Enter wait:5 E wait:1 Y wait:5 R wait:1 text:lbl_rider Esc wait:1 Esc wait:1 Esc "
        "wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int team = Find(run, "screen set=menu state=44 name=Sim5k");
    ASSERT_GE(team, 0) << Log(run);
    EXPECT_GT(Find(run, "text label_name=Jules Marchand", team), team) << Log(run);
    const int renamed = Find(run, "text label_name=Ann$", team);
    ASSERT_GT(renamed, team) << Log(run);
    EXPECT_EQ(Find(run, "focus .*", renamed + 1), Find(run, "focus name=choose", renamed + 1)) << Log(run);
    EXPECT_EQ(Find(run, "focus name=prev_team", team), -1) << Log(run);
    const int standings = Find(run, "screen set=menu state=51 name=Sim11", renamed);
    ASSERT_GT(standings, renamed) << Log(run);
    EXPECT_GT(Find(run, "text lbl_rider=(.*\\|)?ANN(\\|.*)?$", standings), standings) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
}

// Every torvane-play command README.md shows in its own lines runs as it is
// written (with this build's program and data and a fresh settings folder)
// and ends by itself with status 0 after one race.
TEST_F(PlayTraps, TheReadmesHeadlessExamplesRunAsWritten)
{
#ifdef TORVANE_README_PATH
    std::ifstream readme(TORVANE_README_PATH);
    ASSERT_TRUE(readme) << TORVANE_README_PATH;
    const std::string prefix = "    build/torvane-play ";
    std::vector<std::string> commands;
    for (std::string line; std::getline(readme, line);)
        if (line.rfind(prefix, 0) == 0)
            commands.push_back(line.substr(prefix.size()));
    ASSERT_FALSE(commands.empty()) << "README.md shows no torvane-play command";
    for (std::string arguments : commands) {
        // Its --data and --home are this test's.
        arguments = std::regex_replace(arguments, std::regex("--data \\S+ "), "");
        arguments = std::regex_replace(arguments, std::regex("--home \\S+ "), "");
        const PlayRun run = torvane_test::RunPlay(dir_, home_, arguments);
        ASSERT_EQ(run.status, 0) << arguments << "\n" << Log(run);
        EXPECT_EQ(run.lines.back(), "exit status=0") << Log(run);
        const int race = Find(run, "race track=.*");
        ASSERT_GE(race, 0) << Log(run);
        EXPECT_EQ(Find(run, "race track=.*", race + 1), -1) << "one race: " << Log(run);
        EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    }
#else
    GTEST_SKIP() << "the README's path is not known";
#endif
}

} // namespace
