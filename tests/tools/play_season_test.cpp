// The end of an arcade championship played through the shipped menus with
// the built headless player, keys only: the season's last round ridden from
// a save the data kit writes (the player leads the standings), then the
// podium, the credits and the main menu, whose buttons look as they did
// before the season ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
const std::string kLastRound = "Enter wait:1 4 wait:1 Up wait:0.3 Enter wait:1 Enter wait:3 Esc wait:4 Esc wait:1 "
                               "Left wait:0.5 Enter wait:0.5 Enter wait:3 Enter wait:2 ";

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
    // raced: the player's rider (3) leads the standings by so much that a
    // last place keeps him first; riders 0 and 2 follow.
    void WriteLastRoundSave(const std::string& name)
    {
        datakit::ChampionshipSave save = datakit::demo_championship();
        save.file_name = name + ".ahp";
        save.name = name;
        save.game_mode = 1;
        save.current_event = 11;
        for (int e = 0; e < 11; ++e)
            save.events[static_cast<std::size_t>(e)].session_kind = 3;
        save.events[11].session_kind = -1;
        const int points[8] = {180, 90, 160, 250, 70, 60, 50, 40};
        for (std::size_t id = 0; id < 8; ++id) {
            save.riders[id].points = points[id];
            save.riders[id].scores = 11;
        }
        save.standings_sorted = 0;
        save.player_standing = 1;
        save.player_points = 250;
        const std::vector<std::uint8_t> bytes = datakit::championship_save_bytes(save);
        fs::create_directories(dir_ / "data" / "menu" / "save");
        std::ofstream(dir_ / "data" / "menu" / "save" / (name + ".ahp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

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

// The last round ridden (the player last), its results and standings; the
// standings' "Next" ends the season: the podium's end-of-season scene, the
// credits once it has played, their "Back" to the main menu, Esc and yes
// out. The main menu after the season is the same, pixel for pixel, as
// before it: the podium's small "Next" button no longer decides how the
// menus' wide buttons are cut.
TEST_F(PlaySeason, TheLastRoundEndsOnThePodiumThenTheCreditsThenTheMainMenu)
{
    WriteLastRoundSave("LAST");
    const fs::path shots = dir_ / "shots";
    const PlayRun run = Play("--time-limit 900 --shots '" + shots.string() + "' wait:6 shot " + kLastRound +
                             "Enter wait:4 shot wait:9 shot Enter wait:2 shot Esc wait:1 Enter");
    ASSERT_EQ(run.status, 0) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    const int race = Find(run, "race track=Sentul .*");
    ASSERT_GE(race, 0) << Log(run);
    int at = race;
    for (const char* screen : {"screen set=menu state=99 name=game0702", "screen set=menu state=100 name=Arcade09",
                               "screen set=menu state=105 name=olescene", "screen set=menu state=109 name=Credits",
                               "screen set=menu state=19 name=start01"}) {
        const int next = Find(run, screen, at);
        ASSERT_GT(next, at) << screen << "\n" << Log(run);
        at = next;
    }
    // Shots: the main menu, the podium, the credits, the main menu again.
    const torvane_test::PngImage before = Shot(shots, 1);
    const torvane_test::PngImage podium = Shot(shots, 2);
    const torvane_test::PngImage after = Shot(shots, 4);
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(before.height, 480);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    ASSERT_EQ(after.indexed, before.indexed);
    EXPECT_TRUE(before.pixels == after.pixels) << "the main menu after the season differs: " << shots;
    EXPECT_FALSE(podium.pixels == before.pixels) << shots;
}

} // namespace
