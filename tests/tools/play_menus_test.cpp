// Plays through the shipped option, set-up and telemetry screens with the
// built headless player, as a player would: a key bound by capture on the
// controls screen drives the next race (and after a restart), and a practice
// session's ride that completed no lap adds none while a lap of an earlier
// session is browsed, renamed and plotted, the plot compared with its golden
// picture (golden/telemetry_plot.png; TORVANE_UPDATE_GOLDEN=1 writes it from
// the play's shot).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "sim/telemetry_file.h"
#include "tests/support/demo_data.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"

namespace {

using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;
using torvane_test::ReadFile;


// The player's bike as a "bike" step logged it.
struct BikeSeen {
    double speed = -1.0;
    int laps = 0, sprocket = 0, crown = 0;
};
std::vector<BikeSeen> Bikes(const PlayRun& run)
{
    static const std::regex re(R"(bike speed=([0-9.]+) laps=(-?\d+) out=[01] sprocket=(\d+) crown=(\d+) .*)");
    std::vector<BikeSeen> seen;
    std::smatch m;
    for (const std::string& line : run.lines)
        if (std::regex_match(line, m, re))
            seen.push_back({std::stod(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])});
    return seen;
}

// Pointer positions of the shipped buttons (the centre of each).
const char* const kMainOptions = "click:176,412";
const char* const kMainWeekend = "click:176,316";
const char* const kOptionsControls = "click:320,208";
const char* const kSetAccelerator = "click:385,128";
const char* const kGameModePractice = "click:320,260";
const char* const kFirstCircuit = "click:190,120";
const char* const kSessionSetup = "click:170,427";
const char* const kSetupTelemetry = "click:444,422";
const char* const kBrowserRename = "click:225,436";
const char* const kBrowserPlot = "click:355,403";
const char* const kBrowserAs1 = "click:100,400";
const char* const kPlotThrottle = "click:175,104";
const char* const kPlotSpeed = "click:175,176";
// The set-up screen's gearing page, its crown slider, right of its thumb
// (a click there is one tooth up), and its buttons; the set-up files' "Ok".
const char* const kSetupGearing = "click:230,108";
const char* const kCrownUp = "click:440,194";
const char* const kSetupStore = "click:72,422";
const char* const kSetupLoad = "click:196,422";
const char* const kSetupSave = "click:320,422";
const char* const kFilesOk = "click:100,416";

// An arcade race from the main menu (its first button focused): single
// race, the first circuit, the bike shown, automatic gears; the start
// skipped.
const std::string kArcadeRace = "Enter wait:1 Enter wait:1 Enter wait:1 Enter wait:0.5 Enter wait:2 Esc wait:2 ";
// Quit from the pause menu and leave from the race-over menu, the results,
// the arcade menu, the main menu (and Yes to its question).
const std::string kQuitArcadeRace = "wait:2 Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:2 Left wait:0.5 Enter "
                                    "wait:20 Esc wait:2 Esc wait:2 Esc wait:1 Y";
// Practice alone on the first circuit with the first team's rider, up to
// its in-session menu (before the session).
const std::string kToPractice = std::string("wait:6 ") + kMainWeekend + " wait:1 " + kGameModePractice +
                                " wait:1 Enter wait:1 " + kFirstCircuit + " wait:1 ";
// From an in-session menu of the practice (the session started): the
// session ended, then back to the main menu and out.
const std::string kEndPractice = "E wait:1 Y wait:3 Esc wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Y";

constexpr int kChannelTolerance = 8;
// The plotted lap is the same on every run (the player's folder holds it);
// a few pixels may move where a rounding changes.
constexpr int kStrayPixels = 64;

class PlayMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-menus");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }

    // A fresh settings folder, for a first start of the game.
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
    std::filesystem::path Saves(const std::string& home) const { return dir_ / home / "saves" / "menu" / "save"; }

    std::filesystem::path dir_;
};

// Options, Controls, "SET" of the accelerator, Q pressed, OK: an arcade
// race ridden on Q takes the bike off the grid. Started again, the game
// keeps the binding: A (the accelerator's default, which drove the bike
// before) leaves it standing, Q still drives it.
TEST_F(PlayMenus, AKeyCapturedOnTheControlsScreenDrivesTheNextRaceAndAfterARestart)
{
    const std::filesystem::path home = NewHome("capture");
    const PlayRun before = Play(NewHome("default"), "wait:6 " + kArcadeRace + "hold:A wait:8 bike let:A " + kQuitArcadeRace);
    ASSERT_EQ(before.status, 0) << Log(before);
    ASSERT_EQ(Bikes(before).size(), 1u) << Log(before);
    EXPECT_GT(Bikes(before)[0].speed, 10.0) << Log(before);

    const PlayRun captured = Play(home, std::string("wait:6 ") + kMainOptions + " wait:1 " + kOptionsControls +
                                            " wait:1 " + kSetAccelerator + " wait:0.5 Q wait:0.5 Enter wait:1 " +
                                            kArcadeRace + "hold:Q wait:8 bike let:Q " + kQuitArcadeRace);
    ASSERT_EQ(captured.status, 0) << Log(captured);
    const int controls = Find(captured, "screen set=menu state=111 name=Opt0202");
    ASSERT_GE(controls, 0) << Log(captured);
    EXPECT_GT(Find(captured, "race track=.*", controls), controls) << Log(captured);
    ASSERT_EQ(Bikes(captured).size(), 1u) << Log(captured);
    EXPECT_GT(Bikes(captured)[0].speed, 10.0) << Log(captured);

    const PlayRun restarted = Play(home, "wait:6 " + kArcadeRace +
                                             "hold:A wait:8 bike let:A hold:Q wait:8 bike let:Q " + kQuitArcadeRace);
    ASSERT_EQ(restarted.status, 0) << Log(restarted);
    const std::vector<BikeSeen> bikes = Bikes(restarted);
    ASSERT_EQ(bikes.size(), 2u) << Log(restarted);
    EXPECT_LT(bikes[0].speed, 0.5) << "A still drives: " << Log(restarted);
    EXPECT_EQ(bikes[0].laps, -1) << Log(restarted);
    EXPECT_GT(bikes[1].speed, 10.0) << "Q no longer drives: " << Log(restarted);
}

// From the practice's in-session menu before the session: Enter starts
// the session (the rider in the pits, the in-session menu up again), Enter
// rides out; the accelerator held, the bike logged; brought in through the
// pause menu's "Pits", the session ended and out.
const std::string kRidePractice = "Enter wait:2 Enter wait:2 hold:A wait:5 bike let:A wait:2 Esc wait:1 Right "
                                  "wait:0.5 Enter wait:3 " +
                                  kEndPractice;

// The crown three teeth up on the set-up screen (36 to 39), "Store", "Save"
// as FAST, back to the in-session menu: the practice ridden then has the
// crown of 39, the gears as they were (Store changes no value the player
// did not move). Started again with the default set-up, the file loaded
// on the same screen gives the next practice its crown again.
TEST_F(PlayMenus, ASetUpTunedOnTheScreenIsRiddenInTheNextSessionAndRoundTripsThroughItsFile)
{
    const PlayRun tuned = Play(NewHome("tuned"), kToPractice + kSessionSetup + " wait:1 " + kSetupGearing + " wait:0.5 " + kCrownUp + " wait:0.5 " +
                                                     kCrownUp + " wait:0.5 " + kCrownUp + " wait:0.5 " + kSetupStore +
                                                     " wait:0.5 " + kSetupSave + " wait:1 hold:Shift F A S T let:Shift wait:0.5 " +
                                                     kFilesOk + " wait:1 Esc wait:1 " + kRidePractice);
    ASSERT_EQ(tuned.status, 0) << Log(tuned);
    const int files = Find(tuned, "screen set=menu state=98 name=game05");
    ASSERT_GE(files, 0) << Log(tuned);
    // "Ok" went back to the set-up, Esc to the in-session menu.
    const int back = Find(tuned, "screen set=menu state=82 name=game04.*", files);
    ASSERT_GT(back, files) << Log(tuned);
    EXPECT_GT(Find(tuned, "screen set=menu state=63 name=Game03a", back), back) << Log(tuned);
    EXPECT_EQ(Find(tuned, "error .*"), -1) << Log(tuned);
    const int ridden = Find(tuned, "bike speed=.*");
    ASSERT_GE(ridden, 0) << Log(tuned);
    EXPECT_TRUE(std::regex_match(tuned.lines[static_cast<std::size_t>(ridden)],
                                 std::regex(".* out=0 sprocket=15 crown=39 gear1=2\\.8600 .*")))
        << Log(tuned);
    EXPECT_GT(Bikes(tuned).at(0).speed, 5.0) << Log(tuned);
    const std::string file = ReadFile(Saves("tuned") / "bike1.stp");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "menu" / "save" / "bike1.stp"));
    ASSERT_EQ(file.size(), 171u);
    EXPECT_EQ(file.substr(0, 5), std::string("FAST\0", 5));
    EXPECT_EQ(static_cast<unsigned char>(file[63 + 24]), 39);

    // Another start with fresh settings and the player's files.
    const std::filesystem::path loaded_home = NewHome("loaded");
    std::filesystem::copy(dir_ / "tuned" / "saves", loaded_home / "saves", std::filesystem::copy_options::recursive);
    const PlayRun loaded = Play(loaded_home, kToPractice + kSessionSetup + " wait:1 " + kSetupLoad +
                                                       " wait:1 " + kFilesOk + " wait:1 Esc wait:1 " + kRidePractice);
    ASSERT_EQ(loaded.status, 0) << Log(loaded);
    ASSERT_EQ(Bikes(loaded).size(), 1u) << Log(loaded);
    EXPECT_EQ(Bikes(loaded)[0].crown, 39) << Log(loaded);
    EXPECT_GT(Bikes(loaded)[0].speed, 5.0) << Log(loaded);
}

// The same with the keys alone. From the main menu to the practice's
// set-up (Down to "Set-up" in the in-session menu, Enter); Down to the
// "Gearing" page's button and Enter; Down past the page buttons to the
// crown and Right three times (36 to 39, as its value reads); Down to
// "Save" (which stores the sliders) and Enter; the name typed into the
// list's new row, Enter ("Ok"): the file holds the crown, and the practice
// ridden then has it. Started again with fresh settings and the player's
// files: Down to "Load", Enter, Enter on the listed file; the set-up is
// named after it, its crown reads 39, and the practice is ridden with it.
TEST_F(PlayMenus, ASetUpTunedWithTheKeysIsSavedLoadedAfterARestartAndRidden)
{
    const std::string down = "Down wait:0.3 ";
    const std::string right = "Right wait:0.3 ";
    const std::string to_setup = "wait:6 " + down + "Enter wait:1 " + down + down + "Enter wait:1 Enter wait:1 Enter wait:1 " +
                                 down + down + down + down + "Enter wait:1 ";
    std::string to_save, to_load = down + down + down;  // past the page buttons
    for (int i = 0; i < 9; ++i)  // the crown's six gears, "Store", "Load", "Save"
        to_save += down;
    to_load += down + down + down + down;  // the frame's two sliders, "Store", "Load"
    const PlayRun tuned =
        Play(NewHome("keys-tuned"), to_setup + "text:scroll03_v " + down + "Enter wait:1 " + down + down + down + down +
                                        right + right + right + "text:scroll03_v " + to_save +
                                        "Enter wait:1 hold:Shift K E Y S let:Shift wait:0.5 Enter wait:1 "
                                        "text:lbl_setting Esc wait:1 " + kRidePractice);
    ASSERT_EQ(tuned.status, 0) << Log(tuned);
    EXPECT_EQ(Find(tuned, "error .*"), -1) << Log(tuned);
    const int setup = Find(tuned, "screen set=menu state=82 name=game04k");
    ASSERT_GE(setup, 0) << Log(tuned);
    const int before = Find(tuned, "text scroll03_v=36", setup);
    ASSERT_GT(before, setup) << Log(tuned);
    const int moved = Find(tuned, "text scroll03_v=39", before);
    ASSERT_GT(moved, before) << Log(tuned);
    const int saved = Find(tuned, "screen set=menu state=98 name=game05", moved);
    ASSERT_GT(saved, moved) << Log(tuned);
    EXPECT_GT(Find(tuned, "text lbl_setting=KEYS", saved), saved) << Log(tuned);
    ASSERT_EQ(Bikes(tuned).size(), 1u) << Log(tuned);
    EXPECT_EQ(Bikes(tuned)[0].crown, 39) << Log(tuned);
    EXPECT_EQ(Bikes(tuned)[0].sprocket, 15) << Log(tuned);
    EXPECT_GT(Bikes(tuned)[0].speed, 5.0) << Log(tuned);
    const std::string file = ReadFile(Saves("keys-tuned") / "bike1.stp");
    ASSERT_EQ(file.size(), 171u);
    EXPECT_EQ(file.substr(0, 5), std::string("KEYS\0", 5));
    EXPECT_EQ(static_cast<unsigned char>(file[63 + 24]), 39);

    const std::filesystem::path loaded_home = NewHome("keys-loaded");
    std::filesystem::copy(dir_ / "keys-tuned" / "saves", loaded_home / "saves", std::filesystem::copy_options::recursive);
    const PlayRun loaded = Play(loaded_home, to_setup + "text:scroll03_v " + to_load +
                                                 "Enter wait:1 text:lbl_file Enter wait:1 text:scroll03_v "
                                                 "text:lbl_setting Esc wait:1 " + kRidePractice);
    ASSERT_EQ(loaded.status, 0) << Log(loaded);
    EXPECT_EQ(Find(loaded, "error .*"), -1) << Log(loaded);
    const int fresh = Find(loaded, "text scroll03_v=36");
    ASSERT_GE(fresh, 0) << Log(loaded);
    const int files = Find(loaded, "screen set=menu state=97 name=game05", fresh);
    ASSERT_GT(files, fresh) << Log(loaded);
    EXPECT_GT(Find(loaded, "text lbl_file=KEYS", files), files) << Log(loaded);
    const int back = Find(loaded, "text scroll03_v=39", files);
    ASSERT_GT(back, files) << Log(loaded);
    EXPECT_GT(Find(loaded, "text lbl_setting=KEYS", back), back) << Log(loaded);
    ASSERT_EQ(Bikes(loaded).size(), 1u) << Log(loaded);
    EXPECT_EQ(Bikes(loaded)[0].crown, 39) << Log(loaded);
    EXPECT_GT(Bikes(loaded)[0].speed, 5.0) << Log(loaded);
}

// A lap of the first circuit the player rode in an earlier session, as the
// splitter leaves it in his folder ("Lap<n>.tlm"): `count` samples a tenth
// of a second and 3.2 m apart from the line on (950: round to the line),
// for the bike model `model`.
void WriteCompletedLap(const std::filesystem::path& path, std::uint32_t model, int count = 950)
{
    TelemetryHeader header;
    header.SetTrackName("Island");
    header.Model = model;
    header.AirTemperature = 24.0f;
    header.TrackTemperature = 31.0f;
    std::vector<TelemetrySample> samples;
    for (int i = 0; i < count; ++i) {
        TelemetrySample s;
        s.Time = static_cast<float>(i) * 0.1f;
        s.Distance = static_cast<float>(i) * 3.2f;
        const double phase = 2.0 * 3.14159265 * i / 190.0;
        s.Channel[kTelemetryThrottle] = static_cast<std::uint8_t>(std::sin(phase) > -0.3 ? 250 : 20);
        s.Channel[kTelemetryBrake] = static_cast<std::uint8_t>(std::sin(phase) > -0.3 ? 0 : 200);
        s.Channel[kTelemetrySpeed] = static_cast<std::uint8_t>(150 + 80 * std::sin(phase - 0.6));
        s.Channel[kTelemetryGear] = static_cast<std::uint8_t>(128 + 100 * std::sin(phase - 0.6));
        samples.push_back(s);
    }
    std::string error;
    ASSERT_TRUE(WriteTelemetryFile(path.string(), header, samples, &error)) << error;
}

// A practice ridden out of the pits for 15 s and brought in from the pause
// menu ("Pits" writes the bike's "telem.dat"): that ride completed no lap,
// so its in-session menu cuts none. The player's folder holds the completed
// laps of an earlier session, one for each bike model: the set-up's
// "Telemetry" lists the player's bike's alone, "Rename" names it FAST, "As 1"
// and "Plot" show it, with the throttle and the speed. Ending the practice
// (yes) deletes the lap files ("Lap*.tlm") in the player's folder; the
// renamed lap is no longer one of them.
TEST_F(PlayMenus, APracticeLapIsBrowsedRenamedAndPlottedAndARideWithoutALapAddsNone)
{
    const std::filesystem::path shots = dir_ / "shots";
    const std::filesystem::path home = NewHome("telemetry");
    std::filesystem::create_directories(Saves("telemetry"));
    for (std::uint32_t model = 0; model < 5; ++model)
        WriteCompletedLap(Saves("telemetry") / ("Lap" + std::to_string(model) + ".tlm"), model);
    const PlayRun run = Play(
        home,
        "--shots '" + shots.string() + "' " + kToPractice + "Enter wait:2 Enter wait:2 hold:A wait:15 let:A " +
            "wait:2 Esc wait:1 Right wait:0.5 Enter wait:3 " + kSessionSetup + " wait:1 " + kSetupTelemetry +
            " wait:1 text:LBL_Telemetry " + kBrowserRename + " wait:1 Backspace Backspace Backspace Backspace hold:Shift F A S T let:Shift wait:0.5 " +
            "Enter wait:1 " + kBrowserAs1 + " wait:0.5 " + kBrowserPlot + " wait:2 " + kPlotThrottle + " wait:0.5 " + kPlotSpeed +
            " wait:0.5 shot Esc wait:1 Esc wait:1 Esc wait:1 " + kEndPractice);
    ASSERT_EQ(run.status, 0) << Log(run);
    const int browser = Find(run, "screen set=menu state=84 name=game08");
    ASSERT_GE(browser, 0) << Log(run);
    const int rename = Find(run, "screen set=menudial state=40 name=dlg07", browser);
    ASSERT_GT(rename, browser) << Log(run);
    const int plot = Find(run, "screen set=menu state=83 name=game09", rename);
    ASSERT_GT(plot, rename) << Log(run);
    EXPECT_GT(Find(run, "shot file=.*shot001\\.png", plot), plot) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    // One lap listed, the player's bike's; the ride added none (no "Lap5").
    const int listed = Find(run, "text LBL_Telemetry=Lap[0-4]");
    EXPECT_GT(listed, browser) << Log(run);
    EXPECT_EQ(Find(run, "text LBL_Telemetry=.*"), listed) << Log(run);
    EXPECT_TRUE(std::filesystem::exists(Saves("telemetry") / "FAST.tlm"));
    int laps = 0;
    for (std::uint32_t model = 0; model <= 5; ++model)
        laps += std::filesystem::exists(Saves("telemetry") / ("Lap" + std::to_string(model) + ".tlm"));
    EXPECT_EQ(laps, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "telemetry" / "saves" / "telem.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "telem.dat"));

    torvane_test::PngImage shot;
    std::string error;
    ASSERT_TRUE(torvane_test::read_png((shots / "shot001.png").string(), shot, &error)) << error;
    const std::string golden_path = std::string(TORVANE_RACE_FRAMES_GOLDEN_DIR) + "/telemetry_plot.png";
    if (std::getenv("TORVANE_UPDATE_GOLDEN")) {
        std::filesystem::copy_file(shots / "shot001.png", golden_path,
                                   std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "golden picture written: " << golden_path;
    }
    torvane_test::PngImage golden;
    ASSERT_TRUE(torvane_test::read_png(golden_path, golden, &error)) << error;
    ASSERT_EQ(shot.width, golden.width);
    ASSERT_EQ(shot.height, golden.height);
    ASSERT_EQ(shot.pixels.size(), golden.pixels.size());
    int stray = 0;
    for (std::size_t p = 0; p + 2 < shot.pixels.size(); p += 3) {
        bool off = false;
        for (std::size_t c = 0; c < 3; ++c)
            off = off || std::abs(int(shot.pixels[p + c]) - int(golden.pixels[p + c])) > kChannelTolerance;
        stray += off ? 1 : 0;
    }
    EXPECT_LE(stray, kStrayPixels) << "the plot screen differs from " << golden_path << " (shot: " << shots << ")";
}

// The columns of the plot (x 280..619, its curves' rows) where the first
// lap's pen of the first channel shown (red) is drawn: the first and the
// last, or -1, -1.
std::pair<int, int> RedCurveColumns(const torvane_test::PngImage& image)
{
    int first = -1, last = -1;
    for (int x = 280; x < 620 && x < image.width; ++x)
        for (int y = 94; y < 356 && y < image.height; ++y) {
            const std::size_t p = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                       static_cast<std::size_t>(x));
            if (image.pixels[p] > 180 && image.pixels[p + 1] < 90 && image.pixels[p + 2] < 90) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

// With the keys alone from the main menu, the player's folder holding two
// laps of an earlier session for each bike model, a short one (6 s of
// samples) and a long one (a whole lap): a practice ridden out twice, a
// short outing (15 s of throttle from the box, a moment past the pit lane)
// and a longer one (30 s), each brought in through the pause menu's "Pits"
// (neither completes a lap, so neither adds one); the session's set-up
// screen, its "Telemetry": the list holds the player's bike's two laps,
// Down picks the second, Right passes to "As 1" keeping it, Enter chooses
// it, Down, Down and Enter "Plot"; the speed shown (Down four times to its
// button, Enter). The second lap, the long one, is drawn over a long stretch
// of the lap; back in the list, its first row plotted the same way draws a
// short stretch.
TEST_F(PlayMenus, TheSecondLapChosenWithTheKeysIsPlotted)
{
    const std::string down = "Down wait:0.3 ";
    const std::string pits = "let:A wait:2 Esc wait:1 Right wait:0.5 Enter wait:3 ";
    const std::string to_practice =
        "wait:6 " + down + "Enter wait:1 " + down + down + "Enter wait:1 Enter wait:1 Enter wait:1 ";
    const std::string rides = "Enter wait:2 Enter wait:2 hold:A wait:15 " + pits + "Enter wait:2 hold:A wait:30 " + pits;
    const std::string to_laps = down + down + down + down + "Enter wait:1 " + down + down + down + down + down + down +
                                down + down + down + "Enter wait:1 ";
    const std::string plot_speed = down + down + "Enter wait:2 " + down + down + down + down + "Enter wait:1 shot ";
    const std::filesystem::path shots = dir_ / "laps";
    const std::filesystem::path home = NewHome("laps");
    std::filesystem::create_directories(Saves("laps"));
    for (std::uint32_t model = 0; model < 5; ++model) {
        WriteCompletedLap(Saves("laps") / ("Lap" + std::to_string(2 * model) + ".tlm"), model, 60);
        WriteCompletedLap(Saves("laps") / ("Lap" + std::to_string(2 * model + 1) + ".tlm"), model);
    }
    const PlayRun run =
        Play(home, "--shots '" + shots.string() + "' " + to_practice + rides + to_laps + down +
                                  "Right wait:0.3 Enter wait:0.5 " + plot_speed + "Esc wait:1 Right wait:0.3 Enter wait:0.5 " +
                                  plot_speed + "Esc wait:1 Esc wait:1 Esc wait:1 " + kEndPractice);
    ASSERT_EQ(run.status, 0) << Log(run);
    const int browser = Find(run, "screen set=menu state=84 name=game08");
    ASSERT_GE(browser, 0) << Log(run);
    ASSERT_GT(Find(run, "screen set=menu state=83 name=game09", browser), browser) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    EXPECT_FALSE(std::filesystem::exists(Saves("laps") / "Lap10.tlm")) << Log(run);

    torvane_test::PngImage second, first;
    std::string error;
    ASSERT_TRUE(torvane_test::read_png((shots / "shot001.png").string(), second, &error)) << error;
    ASSERT_TRUE(torvane_test::read_png((shots / "shot002.png").string(), first, &error)) << error;
    const auto [second_from, second_to] = RedCurveColumns(second);
    const auto [first_from, first_to] = RedCurveColumns(first);
    ASSERT_GE(second_from, 0) << "no curve for the second lap: " << shots;
    ASSERT_GE(first_from, 0) << "no curve for the first lap: " << shots;
    EXPECT_GT(second_to - second_from, first_to - first_from + 100)
        << "the second lap's curve runs over " << second_from << ".." << second_to << ", the first's over "
        << first_from << ".." << first_to << " (" << shots << ")";
}

// The foot of a 640 x 480 screen below its lowest buttons' pictures (y 456
// on), where the key hint is painted into the background.
constexpr int kFootTop = 456;

// The 4 x 4 blocks of the two shots' feet whose mean colours differ by more
// than 16 in a channel. (Each background is dithered as a whole picture, so
// single pixels of one scene differ between two pictures; their means
// barely do, while a different text changes them by far more.)
int FootDifferences(const torvane_test::PngImage& a, const torvane_test::PngImage& b)
{
    constexpr int kBlock = 4;
    int differ = 0;
    for (int by = kFootTop; by + kBlock <= 480; by += kBlock)
        for (int bx = 0; bx + kBlock <= 640; bx += kBlock) {
            bool off = false;
            for (int ch = 0; ch < 3 && !off; ++ch) {
                int sum = 0;
                for (int y = by; y < by + kBlock; ++y)
                    for (int x = bx; x < bx + kBlock; ++x) {
                        const std::size_t at = 3 * (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x));
                        sum += int(a.pixels[at + ch]) - int(b.pixels[at + ch]);
                    }
                off = std::abs(sum) > 16 * kBlock * kBlock;
            }
            differ += off;
        }
    return differ;
}

// The telemetry browser and its plot say at their foot what the keys do
// there: Enter presses the focused control (the list's row, "As 1", a
// channel of the plot) and the screen stays; Esc goes back. With the keys,
// from the practice's set-up: "Load" and a shot of the set-up files, whose
// foot says "Enter OK" (Enter loads the row there), and Esc back;
// "Telemetry", Enter on the laps list, Right to "As 1" and Enter (the
// browser stays), Down to "Plot" and Enter, Enter on the first channel (the
// plot stays), then Esc twice back to the set-up. Each telemetry screen's
// foot is the set-up files' foot; before, it was the plain screens' one,
// which says "Enter back".
TEST_F(PlayMenus, TheTelemetryScreensFootSaysWhatEnterAndEscDo)
{
    const std::string down = "Down wait:0.3 ";
    const std::filesystem::path shots = dir_ / "foot";
    const std::filesystem::path home = NewHome("foot");
    std::filesystem::create_directories(Saves("foot"));
    for (std::uint32_t model = 0; model < 5; ++model)
        WriteCompletedLap(Saves("foot") / ("Lap" + std::to_string(model) + ".tlm"), model);
    const std::string to_setup = "wait:6 " + down + "Enter wait:1 " + down + down +
                                 "Enter wait:1 Enter wait:1 Enter wait:1 " + down + down + down + down + "Enter wait:1 ";
    std::string to_load, to_telemetry;
    for (int i = 0; i < 7; ++i)  // from "Frame" to "Load"
        to_load += down;
    for (int i = 0; i < 9; ++i)  // from "Frame" to "Telemetry"
        to_telemetry += down;
    const PlayRun run =
        Play(home, "--shots '" + shots.string() + "' " + to_setup + to_load + "Enter wait:1 shot Esc wait:1 " +
                       to_telemetry + "Enter wait:1 Enter wait:0.5 Right wait:0.3 Enter wait:0.5 shot " + down + down +
                       "Enter wait:1 Enter wait:0.5 shot Esc wait:1 Esc wait:1 Esc wait:1 " + kEndPractice);
    ASSERT_EQ(run.status, 0) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    ASSERT_GE(Find(run, "screen set=menu state=97 name=game05"), 0) << Log(run);
    const int browser = Find(run, "screen set=menu state=84 name=game08");
    ASSERT_GE(browser, 0) << Log(run);
    const int plot = Find(run, "screen set=menu state=83 name=game09", browser);
    ASSERT_GT(plot, browser) << Log(run);
    // Enter on the list and on "As 1" left the browser where it was, Enter
    // on the plot's first channel the plot; Esc went back each time.
    EXPECT_EQ(Find(run, "screen .*", browser + 1), plot) << Log(run);
    const int back = Find(run, "screen set=menu state=84 name=game08", plot);
    ASSERT_GT(back, plot) << Log(run);
    EXPECT_EQ(Find(run, "screen .*", plot + 1), back) << Log(run);
    EXPECT_GT(Find(run, "screen set=menu state=82 name=game04.*", back), back) << Log(run);

    std::vector<torvane_test::PngImage> feet(3);
    for (std::size_t k = 0; k < feet.size(); ++k) {
        std::string error;
        const std::filesystem::path file = shots / ("shot00" + std::to_string(k + 1) + ".png");
        ASSERT_TRUE(torvane_test::read_png(file.string(), feet[k], &error)) << error;
        ASSERT_EQ(feet[k].width, 640);
        ASSERT_EQ(feet[k].height, 480);
    }
    EXPECT_EQ(FootDifferences(feet[1], feet[0]), 0)
        << "the browser's foot is not the set-up files' (\"Enter OK\"): " << shots;
    EXPECT_EQ(FootDifferences(feet[2], feet[0]), 0)
        << "the plot's foot is not the set-up files' (\"Enter OK\"): " << shots;
}

} // namespace


// An installed game's data folder is read-only. The records the game saves
// at its end go to the player's folder ($TORVANE_HOME/saves), nothing in
// the data changes (checked by its listing too, since root may write where
// the permissions say no), no message comes up, and the next start reads
// them back from there without a message either.
TEST_F(PlayMenus, AReadOnlyDataFolderLeavesThePlayersFilesInHisFolder)
{
    const std::filesystem::path data = dir_ / "data";
    const std::filesystem::path home = NewHome("installed");
    const std::vector<std::string> before = torvane_test::TreeOf(data);
    {
        torvane_test::ReadOnlyTree read_only(data);
        const PlayRun first = Play(home, "wait:6 Esc wait:1 Y");
        ASSERT_EQ(first.status, 0) << Log(first);
        EXPECT_EQ(Find(first, "error .*"), -1) << Log(first);
        EXPECT_TRUE(std::filesystem::exists(home / "saves" / "BSim.bin"));
        EXPECT_TRUE(std::filesystem::exists(home / "saves" / "BArc.bin"));
        EXPECT_FALSE(std::filesystem::exists(home / "saves" / "BSim.bin.tmp"));

        const PlayRun second = Play(home, "wait:6 Esc wait:1 Y");
        ASSERT_EQ(second.status, 0) << Log(second);
        EXPECT_EQ(Find(second, "error .*"), -1) << Log(second);
    }
    EXPECT_EQ(torvane_test::TreeOf(data), before);
}
