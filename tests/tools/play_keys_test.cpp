// The keyboard as a player uses it, from the start of the game through the
// headless player: keys that end a video or a screen stay there, Esc on the
// main menu asks, the menus of a session still open keep to it, every
// button is reached by the arrows, the race's menus step with Up and Down,
// F12 saves a screenshot in a race and any key ends a demonstration race.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/demo_data.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"
#include "tests/tools/screenshot_reader.h"

namespace {

using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

const char* const kMainMenu = "screen set=menu state=19 name=start01";
const char* const kQuitQuestion = "screen set=menudial state=10 name=dlg10";

int Count(const PlayRun& run, const std::string& pattern)
{
    const std::regex re(pattern);
    return static_cast<int>(std::count_if(run.lines.begin(), run.lines.end(),
                                          [&](const std::string& line) { return std::regex_match(line, re); }));
}

class PlayKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-keys");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
        torvane_test::ScopedHome home("play-keys-home");
        home_ = home.path();
        platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
        ASSERT_TRUE(key.set_dword("NumArcadeLaps", 1)) << key.last_error();
        ASSERT_TRUE(key.set_dword("NumArcadeRiders", 2)) << key.last_error();
    }

    PlayRun Play(const std::string& arguments) { return torvane_test::RunPlay(dir_, home_, arguments); }

    std::filesystem::path dir_;
    std::filesystem::path home_;
};

} // namespace

// Esc stops the start-up video on its key-down; its release is not the
// main menu's "back": the main menu stays. Esc there asks; Esc on the
// question answers No and the menu stays; Esc and Y ("Yes") end the game.
TEST_F(PlayKeys, EscDuringTheStartUpVideoLandsOnTheMainMenuWhichAsksBeforeQuitting)
{
    const PlayRun run = Play("until:name=intro$ wait:0.1 Esc wait:3 Esc wait:1 Esc wait:2 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int video = Find(run, "screen set=startvid state=2 name=intro");
    ASSERT_GE(video, 0) << Log(run);
    const int menu = Find(run, kMainMenu, video);
    ASSERT_GT(menu, video) << Log(run);
    const int first = Find(run, kQuitQuestion, menu);
    ASSERT_GT(first, menu) << "the main menu stayed until its own Esc: " << Log(run);
    const int second = Find(run, kQuitQuestion, first + 1);
    ASSERT_GT(second, first) << "No keeps the game: " << Log(run);
    EXPECT_EQ(Count(run, "screen .*"), 5) << Log(run);
    EXPECT_EQ(Count(run, "race .*|error .*"), 0) << Log(run);
    EXPECT_EQ(run.lines.back(), "exit status=0") << Log(run);
}

// A practice from the menus (the weekend's game mode, the first team and
// circuit); Enter starts the session (the rider in the pits, its menu up).
// Esc four times there, which once led back through the circuit and team
// screens to the main menu with the session still open (where Enter on
// "Arcade race" ended the game): the session's menu stays. Enter rides, the
// pause menu's "Pits" brings the rider in, E and Y end the session; then
// the menus lead back and out.
TEST_F(PlayKeys, TheMenusOfASessionStillOpenKeepToIt)
{
    const PlayRun run = Play("wait:6 click:176,316 wait:1 click:320,260 wait:1 Enter wait:1 click:190,120 wait:1 "
                             "Enter wait:2 Esc wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Enter wait:3 "
                             "Esc wait:1 Right wait:0.5 Enter wait:3 E wait:1 Y wait:3 "
                             "Esc wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int race = Find(run, "race track=.* session=0 .*");
    ASSERT_GE(race, 0) << Log(run);
    const int end = Find(run, "race end", race);
    ASSERT_GT(end, race) << Log(run);
    for (int i = race; i < end; ++i) {
        const std::string& line = run.lines[static_cast<std::size_t>(i)];
        EXPECT_TRUE(line.rfind("screen", 0) != 0 || line.find("name=Game03a") != std::string::npos ||
                    line.find("set=menudial") != std::string::npos)
            << "only the session's menu and its questions while it is open: " << line << "\n" << Log(run);
    }
    EXPECT_EQ(Count(run, "race track=.*"), 1) << Log(run);
    EXPECT_GT(Find(run, kMainMenu, end), end) << Log(run);
    EXPECT_EQ(Count(run, "error .*"), 0) << Log(run);
    EXPECT_EQ(run.lines.back(), "exit status=0") << Log(run);
}

// An arcade race (drawn): F12 saves the race's frame; the pause menu steps
// with Down (to its third entry, quit), Enter, and Left to the question's
// "Yes" (it opens on "No") and Enter quits; the race-over
// menu steps with Up (from its first entry round to its third, leave) and
// Enter leaves: the player classified last and out. F12 on the main menu
// before it saves the menu's frame: both pictures are in the player's folder
// itself, numbered on, and none is in the game's data.
TEST_F(PlayKeys, F12SavesTheRaceAndDownStepsItsPauseMenu)
{
    const std::filesystem::path shots = dir_ / "shots";
    const PlayRun run = Play("--shots '" + shots.string() +
                             "' wait:6 F12 wait:1 Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 Esc "
                             "wait:3 F12 wait:1 Esc wait:1 Down wait:0.5 Down wait:0.5 Enter wait:0.5 Left wait:0.5 Enter "
                             "wait:2 Up wait:0.5 Enter wait:20 Esc wait:2 Esc wait:2 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int race = Find(run, "race track=.* session=6 riders=(\\d+) laps=\\d+");
    ASSERT_GE(race, 0) << Log(run);
    const int end = Find(run, "race end", race);
    ASSERT_GT(end, race) << Log(run);
    EXPECT_TRUE(std::regex_match(run.lines[static_cast<std::size_t>(end - 1)],
                                 std::regex("pos=\\d+ rider=\\d+ laps=-1 time=- best=- status=dnf incidents=0")))
        << "quit from the pause menu: " << Log(run);

    // Two screenshots, the menu's and then the race's (many colours, not a
    // blank frame), in the player's folder.
    std::vector<std::filesystem::path> found;
    for (const std::filesystem::path& root : {home_, dir_ / "data"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().filename().string().rfind("scre", 0) == 0 && entry.path().extension() == ".bmp")
                found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, (std::vector<std::filesystem::path>{home_ / "saves" / "scre000.bmp",
                                                         home_ / "saves" / "scre001.bmp"}))
        << Log(run);
    torvane_test::Screenshot shot;
    std::string error;
    ASSERT_TRUE(torvane_test::read_screenshot(found[1].string(), shot, error)) << error;
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
    std::set<int> colours;
    for (std::size_t p = 0; p + 2 < shot.rgb.size(); p += 3)
        colours.insert((shot.rgb[p] >> 4) << 8 | (shot.rgb[p + 1] >> 4) << 4 | shot.rgb[p + 2] >> 4);
    EXPECT_GT(colours.size(), 50u);
    EXPECT_TRUE(torvane_test::write_png((dir_ / "race-screenshot.png").string(), shot.Png(), &error)) << error;
}

// A minute idle starts the demonstration race; M (a key it once
// swallowed) ends it and the main menu comes back at once.
TEST_F(PlayKeys, AnyKeyEndsTheDemonstrationRace)
{
    const PlayRun run = Play("--frame-time 0.05 wait:75 M wait:3 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int race = Find(run, "race track=.* session=6 .*", Find(run, kMainMenu));
    ASSERT_GT(race, 0) << Log(run);
    const int end = Find(run, "race end", race);
    ASSERT_GT(end, race) << Log(run);
    EXPECT_EQ(Find(run, kMainMenu, end), end + 1) << Log(run);
    EXPECT_EQ(Find(run, kQuitQuestion, end), end + 3) << "Esc was the main menu's: " << Log(run);
    EXPECT_EQ(Count(run, "race track=.*"), 1) << Log(run);
    EXPECT_EQ(run.lines.back(), "exit status=0") << Log(run);
}

// With the keys alone: the main menu's "Options" (Up twice: "Quit" is
// the last button, "Options" before it), "Controls" (Up),
// the accelerator's SET (Down three times from OK, past DEFAULT and
// UNDO), Enter, Q captured; Up three times to OK and Enter keep it.
TEST_F(PlayKeys, ABindingIsCapturedWithTheKeysAlone)
{
    const PlayRun run = Play("wait:6 Up wait:0.3 Up wait:0.3 Enter wait:1 Up wait:0.3 Enter wait:1 Down wait:0.3 "
                             "Down wait:0.3 "
                             "Down wait:0.3 Enter wait:0.5 Q wait:0.5 Up wait:0.3 Up wait:0.3 Up wait:0.3 Enter "
                             "wait:1 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int controls = Find(run, "screen set=menu state=111 name=Opt0202");
    ASSERT_GE(controls, 0) << Log(run);
    for (const char* name : {"Default", "Undo", "Set1"})
        EXPECT_GT(Find(run, std::string("focus name=") + name, controls), controls) << Log(run);
    EXPECT_GT(Find(run, kMainMenu, controls), controls) << "OK left the screen: " << Log(run);
    torvane_test::ScopedHome home("unused");
    setenv("TORVANE_HOME", home_.c_str(), 1);
    platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
    EXPECT_EQ(key.get_dword("Accelerator_I"), 16u) << "Q's key number";
}

// The display driver screen with the keys alone (the main menu's "Options",
// its "Display driver" two below the focused "Graphics"): Down steps from
// USE through UP, DOWN and the drivers' list, Up back the same way (the
// focus once stayed on USE); Up into the list picks the software driver's
// row above the one in use, and Enter with the focus on USE keeps it.
TEST_F(PlayKeys, TheDisplayDriverScreensButtonsAreReachedByTheArrows)
{
    const PlayRun run =
        Play("wait:6 Up wait:0.3 Up wait:0.3 Enter wait:1 Down wait:0.3 Down wait:0.3 Enter wait:1 Down wait:0.3 "
             "Down wait:0.3 Down wait:0.3 Up wait:0.3 Up wait:0.3 Up wait:0.3 Up wait:0.3 Up wait:0.3 Enter wait:2 "
             "Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    const int driver = Find(run, "screen set=menu state=115 name=Opt02d");
    ASSERT_GE(driver, 0) << Log(run);
    const std::vector<std::string> focus = FocusNamesOn(run, driver);
    const std::vector<std::string> expected = {"Ok", "Up", "Down", "lbl_render_type", "Down", "Up",
                                               "Ok", "lbl_render_type", "Ok"};
    EXPECT_EQ(focus, expected) << Log(run);
    EXPECT_GT(Find(run, kMainMenu, driver), driver) << "USE reloads the menus: " << Log(run);
    torvane_test::ScopedHome home("unused");
    setenv("TORVANE_HOME", home_.c_str(), 1);
    platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
    EXPECT_EQ(key.get_dword("DDrawDriver"), 0u) << Log(run);
    EXPECT_EQ(key.get_dword("D3DDriver"), 0u) << Log(run);
}
