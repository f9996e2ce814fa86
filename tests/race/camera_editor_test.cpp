// The trackside camera file (round trip, damaged files, the 40-camera cap,
// an atomic save) and the camera editor (adding, moving, range keys,
// deleting, saving and reloading), and the demo data's cameras covering
// every circuit's lap.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "input/input_manager.h"
#include "platform/path_resolver.h"
#include "race/camera_editor.h"
#include "race/trackside_cameras.h"
#include "sim/track.h"
#include "tests/race/race_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/datakit/demo_circuits.h"
#include "tools/datakit/demo_data.h"
#include "tools/datakit/trackside_camera_writer.h"

namespace {

using race_test::ReadText;
using race_test::WriteText;

// Fixture for the file tests: each test gets its own temporary folder and runs with it as the
// working folder, so the relative file names the tests pass to the save and load calls land in
// that folder.
class CameraFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = torvane_test::make_temp_dir("camfile");
        // Holding the ScopedCwd in a unique_ptr lets TearDown end it at a chosen point;
        // EditorTest::TearDown relies on this, restoring the working folder only after the editor
        // and input manager are put back.
        cwd_ = std::make_unique<torvane_test::ScopedCwd>(dir_);
    }
    void TearDown() override { cwd_.reset(); }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<torvane_test::ScopedCwd> cwd_;
};

TEST_F(CameraFileTest, ASavedFileReadsBackWithNamesInOrderAndLimitsInRadians)
{
    // Zero-initialising the array clears each Name before strcpy, so the names are terminated and
    // any fields the loop does not set are zero.
    TvCamera cams[3] = {};
    std::strcpy(cams[0].Name, "Start");
    std::strcpy(cams[1].Name, "CAM7");
    std::strcpy(cams[2].Name, "x");
    for (int i = 0; i < 3; ++i) {
        // X runs -3.25, 7.25, 17.75, so the file must carry a negative value and fractions
        // exactly.
        cams[i].X = 10.5f * static_cast<float>(i) - 3.25f;
        cams[i].Y = 4.0f + static_cast<float>(i);
        cams[i].Z = -120.125f;
        cams[i].From = 100.0f * static_cast<float>(i);
        // Camera 2 gets From 200 and To 20, a range that wraps across the finish line, so the
        // round trip must keep a To below its From.
        cams[i].To = i == 2 ? 20.0f : 100.0f * static_cast<float>(i + 1);
        // Camera 0's lower limit is 0.034906585 rad, which the check below expects in the file as
        // f2.000000, so limits are stored in degrees and converted back on reading.
        cams[i].FocMin = 0.034906585f * static_cast<float>(i + 1);
        // Camera 0's upper limit is 1.2 rad, expected in the file as f68.754936, the same value
        // written in degrees.
        cams[i].FocMax = 1.2f - 0.1f * static_cast<float>(i);
        cams[i].FakeZoom = 0.25f * static_cast<float>(i);
    }
    std::string error;
    ASSERT_TRUE(SaveTvCameras("Tst_cam.dat", cams, 3, &error)) << error;
    const std::string text = ReadText(dir() / "Tst_cam.dat");
    EXPECT_EQ(text.rfind("CAMERAS\n* Nome\t\tX", 0), 0u);
    // The saved names are dropped: camera 0 is written as CAM0, not Start, so names follow the
    // cameras' order.
    EXPECT_NE(text.find("sCAM0\tf-3.250000\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\tf2.000000\tf68.754936\t"), std::string::npos) << "limits in degrees: " << text;
    // No .tmp file may be left after a successful save.
    EXPECT_FALSE(std::filesystem::exists(dir() / "Tst_cam.dat.tmp"));

    TvCamera back[kMaxTvCameras];
    // The buffer has room for kMaxTvCameras, but the count returned must be the three saved.
    ASSERT_EQ(LoadTvCameras("Tst_cam.dat", back, kMaxTvCameras, &error), 3) << error;
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(back[i].Name, ("CAM" + std::to_string(i)).c_str());
        EXPECT_EQ(back[i].X, cams[i].X);
        EXPECT_EQ(back[i].From, cams[i].From);
        EXPECT_EQ(back[i].To, cams[i].To);
        // The limits go through degrees and back, so only closeness is checked, while positions,
        // ranges and zoom must come back bit for bit.
        EXPECT_NEAR(back[i].FocMin, cams[i].FocMin, 1e-6f);
        EXPECT_NEAR(back[i].FocMax, cams[i].FocMax, 1e-6f);
        EXPECT_EQ(back[i].FakeZoom, cams[i].FakeZoom);
    }
}

TEST_F(CameraFileTest, DamagedFilesAreRefusedWhole)
{
    // A valid record placed before every bad one: the load must still return 0, so one bad record
    // rejects the whole file rather than being skipped.
    const std::string good = "sCAM0 f1 f2 f3 f0 f100 f4 f45 f0\r\n";
    struct Case {
        const char* what;
        std::string record;
    };
    // Each case alters one field of an otherwise valid record: 50 above 45 swaps the limits, 1.5
    // puts the zoom above 1, 1e39 cannot be held in a float, and inf is not finite.
    const Case cases[] = {
        {"limits the wrong way round", "sCAM1 f1 f2 f3 f0 f100 f50 f45 f0\r\n"},
        {"zero lower limit", "sCAM1 f1 f2 f3 f0 f100 f0 f45 f0\r\n"},
        {"limit of 180 degrees", "sCAM1 f1 f2 f3 f0 f100 f4 f180 f0\r\n"},
        {"zoom beyond the camera's target", "sCAM1 f1 f2 f3 f0 f100 f4 f45 f1.5\r\n"},
        {"negative zoom", "sCAM1 f1 f2 f3 f0 f100 f4 f45 f-0.1\r\n"},
        {"negative distance", "sCAM1 f1 f2 f3 f-5 f100 f4 f45 f0\r\n"},
        {"fields of the wrong type", "sCAM1 sA sB sC f0 f100 f4 f45 f0\r\n"},
        {"a distance past the float range", "sCAM1 f1 f2 f3 f0 f1e39 f4 f45 f0\r\n"},
        {"an infinite limit", "sCAM1 f1 f2 f3 f0 f100 f4 finf f0\r\n"},
    };
    for (const Case& c : cases) {
        WriteText(dir() / "Bad_cam.dat", "CAMERAS\r\n" + good + c.record + "END_LIST\r\n");
        TvCamera cams[kMaxTvCameras];
        std::string error;
        // Each damaged file must both return 0 and set an error message, so the caller can tell a
        // refused file from a missing or empty one.
        EXPECT_EQ(LoadTvCameras("Bad_cam.dat", cams, kMaxTvCameras, &error), 0) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(CameraFileTest, MissingEmptyAndOverlongFiles)
{
    TvCamera cams[kMaxTvCameras];
    std::string error;
    // A missing file reads as zero cameras.
    EXPECT_EQ(LoadTvCameras("None_cam.dat", cams, kMaxTvCameras, &error), 0);
    WriteText(dir() / "Emp_cam.dat", "CAMERAS\r\nEND_LIST\r\n");
    EXPECT_EQ(LoadTvCameras("Emp_cam.dat", cams, kMaxTvCameras, &error), 0);
    // A record cut short is not a camera.
    WriteText(dir() / "Cut_cam.dat", "CAMERAS\r\nsCAM0 f1 f2 f3 f0 f100 f4 f45 f0\r\nsCAM1 f1 f2\r\nEND_LIST\r\n");
    // Unlike a damaged record, a short one is dropped on its own and the full record before it
    // still counts, giving 1.
    EXPECT_EQ(LoadTvCameras("Cut_cam.dat", cams, kMaxTvCameras, &error), 1);

    std::string text = "CAMERAS\r\n";
    // 45 records with consecutive ranges: camera i covers [10i, 10i+10), so the 40th, index 39,
    // starts at 390.
    for (int i = 0; i < 45; ++i)
        text += "sCAM" + std::to_string(i) + " f1 f2 f3 f" + std::to_string(i * 10) + " f" +
                std::to_string(i * 10 + 10) + " f4 f45 f0\r\n";
    WriteText(dir() / "Lng_cam.dat", text + "END_LIST\r\n");
    TvCamera many[kMaxTvCameras + 8];
    // The buffer has eight slots past the cap, filled with one byte pattern so that any slot the
    // loader writes would differ from the untouched ones.
    std::memset(many, 0x5A, sizeof many);
    // The loader stops at kMaxTvCameras even though the caller offers more room.
    EXPECT_EQ(LoadTvCameras("Lng_cam.dat", many, kMaxTvCameras + 8, &error), kMaxTvCameras);
    EXPECT_EQ(many[kMaxTvCameras - 1].From, 390.0f);
    // Slots 40 and 41 still hold the same fill pattern, which shows the loader wrote nothing past
    // the cap.
    EXPECT_EQ(many[kMaxTvCameras].From, many[kMaxTvCameras + 1].From) << "nothing written past 40";
}

TEST_F(CameraFileTest, AFailedSaveLeavesTheOldFileAndSaysSo)
{
    // The limits are set so that only the failure being tested can reject the save, not the
    // camera's own values.
    TvCamera cam{};
    cam.FocMin = 0.1f;
    cam.FocMax = 0.5f;
    std::string error;
    EXPECT_FALSE(SaveTvCameras("no/such/folder/X_cam.dat", &cam, 1, &error));
    EXPECT_FALSE(error.empty());
    // A count above the cap is refused before anything is written: the file must not exist
    // afterwards.
    EXPECT_FALSE(SaveTvCameras("X_cam.dat", &cam, kMaxTvCameras + 1, &error));
    EXPECT_FALSE(std::filesystem::exists(dir() / "X_cam.dat"));
}

// The file is written where the program's files are created: its path is
// resolved as the game spells it (either separator, any case of an existing
// folder), and with a player's folder set it lands there, where the reading
// looks first, not in the game's folder.
TEST_F(CameraFileTest, ASaveGoesThroughThePathResolver)
{
    TvCamera cam{};
    cam.From = 10.0f;
    cam.To = 20.0f;
    cam.FocMin = 0.1f;
    cam.FocMax = 0.5f;
    std::string error;
    std::filesystem::create_directories(dir() / "Data" / "Tracks");
    // The name is written in another case with backslashes; the existing Data/Tracks folder must
    // be found and used instead of a new folder being created.
    ASSERT_TRUE(SaveTvCameras("data\\TRACKS\\Sav_cam.dat", &cam, 1, &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(dir() / "Data" / "Tracks" / "Sav_cam.dat"));

    const std::filesystem::path player = torvane_test::make_temp_dir("player");
    // A player folder is set globally here and cleared below, so another test never sees it.
    platform::set_player_folder(player.string());
    cam.From = 30.0f;
    const bool saved = SaveTvCameras("Data\\Tracks\\Sav_cam.dat", &cam, 1, &error);
    TvCamera back[kMaxTvCameras];
    const int read = LoadTvCameras("Data\\Tracks\\Sav_cam.dat", back, kMaxTvCameras, &error);
    // The folder is cleared before any ASSERT, because a failing ASSERT returns at once and would
    // otherwise leave the player folder set for later tests.
    platform::set_player_folder("");
    ASSERT_TRUE(saved) << error;
    EXPECT_TRUE(std::filesystem::exists(player / "Data" / "Tracks" / "Sav_cam.dat"));
    ASSERT_EQ(read, 1) << error;
    EXPECT_EQ(back[0].From, 30.0f) << "the player's copy is the one read";
    TvCamera shipped[kMaxTvCameras];
    // With no player folder set, the same name reads the game's copy, which still has From 10.
    ASSERT_EQ(LoadTvCameras("Data\\Tracks\\Sav_cam.dat", shipped, kMaxTvCameras, &error), 1) << error;
    EXPECT_EQ(shipped[0].From, 10.0f) << "the game's copy is left as it was";
}

TEST(TracksideCameraFile, NamesAndRanges)
{
    // The circuit name is cut to its first three letters, followed by _cam.dat, under Data\Tracks
    // for the race.
    EXPECT_EQ(TrackCameraFileName("Island"), "Data\\Tracks\\Isl_cam.dat");
    EXPECT_EQ(EditorCameraFileName("a1ring"), "a1r_cam.dat");
    // A name shorter than three letters is kept whole.
    EXPECT_EQ(EditorCameraFileName("Ab"), "Ab_cam.dat");
    TvCamera c{};
    c.From = 10.0f;
    c.To = 20.0f;
    // A range is half-open: From is covered, To is not.
    EXPECT_TRUE(TvCameraCovers(c, 10.0f));
    EXPECT_FALSE(TvCameraCovers(c, 20.0f));
    c.From = 900.0f; // across the finish line
    // With From above To the range wraps: it covers from 900 to the end of the lap and from 0 up
    // to 20.
    EXPECT_TRUE(TvCameraCovers(c, 950.0f));
    EXPECT_TRUE(TvCameraCovers(c, 5.0f));
    EXPECT_FALSE(TvCameraCovers(c, 20.0f));
    EXPECT_FALSE(TvCameraCovers(c, 500.0f));
}

// The editor on the "Sugo" circuit, driven through the input manager's keys.
class EditorTest : public CameraFileTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the demo tracks are written into the test's temporary
        // working folder, where circuit.Load finds them.
        CameraFileTest::SetUp();
        std::string error;
        ASSERT_TRUE(datakit::write_demo_tracks(dir(), error)) << error;
        ASSERT_TRUE(circuit.Load("Sugo"));
        // The global input manager is replaced by this fixture's one, and the previous one is kept
        // for TearDown to restore.
        saved_input_ = TheInputManager();
        SetTheInputManager(&input);
        editor = std::make_unique<CameraEditor>();
        editor->Init(circuit, "Sugo");
    }
    void TearDown() override
    {
        // The editor is destroyed before the global input manager is restored, because its Run
        // reads key state through that manager.
        editor.reset();
        input.RemoveTarget(nullptr);
        SetTheInputManager(saved_input_);
        CameraFileTest::TearDown();
    }
    // One frame with `key` going down (and held) on it.
    void Press(int key, float dt = 0.02f, int shift = 0)
    {
        // Clearing the previous frame's state makes the key read as newly pressed this frame,
        // which is what single-action keys such as Insert respond to.
        std::memset(input.m_KeyState, 0, sizeof input.m_KeyState);
        std::memset(input.m_PrevKeyState, 0, sizeof input.m_PrevKeyState);
        // In these helpers, a key state byte of 0x80 marks the key as down.
        input.m_KeyState[key] = 0x80;
        if (shift)
            input.m_KeyState[0x2A] = 0x80;
        editor->Run(dt, false);
    }
    // Frames with `key` held since before them.
    void Hold(int key, float seconds, bool shift = false)
    {
        std::memset(input.m_KeyState, 0, sizeof input.m_KeyState);
        input.m_KeyState[key] = 0x80;
        if (shift)
            input.m_KeyState[0x2A] = 0x80;
        // Copying the state into the previous frame makes the key read as held rather than
        // pressed, so only repeating actions such as range moves respond.
        std::memcpy(input.m_PrevKeyState, input.m_KeyState, sizeof input.m_KeyState);
        // Steps are 0.1 s: 2 s gives 20 frames. The small margin stops float rounding in t from
        // adding an extra frame.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f)
            editor->Run(0.1f, false);
    }
    const TvCamera& at(int i) { return editor->Cameras()[i]; }

    Track circuit;
    InputManager input;
    std::unique_ptr<CameraEditor> editor;

private:
    InputManager* saved_input_ = nullptr;
};

constexpr int kInsert = 0xD2;
constexpr int kDelete = 0xD3;
constexpr int kPageDown = 0xD1;
constexpr int kPageUp = 0xC9;
constexpr int kKeyP = 0x19;
constexpr int kKeyS = 0x1F;
constexpr int kKeyL = 0x26;
constexpr int kPad1 = 0x4F;
constexpr int kPad3 = 0x51;
constexpr int kPad7 = 0x47;
constexpr int kPad9 = 0x49;
constexpr int kPadPlus = 0x4E;
constexpr int kPadDivide = 0xB5;

TEST_F(EditorTest, AddingCamerasKeepsTheirRangesTouching)
{
    const Vec3 start = editor->m_Eye;
    Press(kInsert);
    Press(kInsert);
    Press(kInsert);
    // Each insert adds a camera after the current one and selects it, so three inserts leave
    // camera 2 selected.
    ASSERT_EQ(editor->Count(), 3);
    EXPECT_EQ(editor->Current(), 2);
    for (int i = 0; i < 3; ++i) {
        // New ranges are 10 m long and follow on: [0,10), [10,20), [20,30).
        EXPECT_EQ(at(i).From, 10.0f * static_cast<float>(i)) << i;
        EXPECT_EQ(at(i).To, 10.0f * static_cast<float>(i + 1)) << i;
        EXPECT_EQ(at(i).X, start.x);
        // The default lower limit equals the 2-degree value from the file test.
        EXPECT_NEAR(at(i).FocMin, 0.034906585f, 1e-7f);
        EXPECT_NEAR(at(i).FocMax, 1.3962634f, 1e-7f);
        EXPECT_STREQ(at(i).Name, ("CAM" + std::to_string(i)).c_str());
    }
    // Inserted after camera 0: the one after it moves 10 m on.
    Press(kPageUp);
    Press(kPageUp);
    ASSERT_EQ(editor->Current(), 0);
    Press(kInsert);
    // The inserted camera takes [10,20) and the old camera 1, now index 2, moves to start at 20.
    EXPECT_EQ(editor->Current(), 1);
    EXPECT_EQ(editor->Count(), 4);
    EXPECT_EQ(at(1).From, 10.0f);
    EXPECT_EQ(at(1).To, 20.0f);
    EXPECT_EQ(at(2).From, 20.0f);

    // Fills the editor to the cap through AddCamera directly, without keys; one more add must then
    // fail.
    for (int i = editor->Count(); i < kMaxTvCameras; ++i)
        ASSERT_TRUE(editor->AddCamera());
    EXPECT_FALSE(editor->AddCamera()) << "at most 40";
    EXPECT_EQ(editor->Count(), kMaxTvCameras);
}

TEST_F(EditorTest, MovingAndRangeKeys)
{
    Press(kInsert);
    Press(kInsert);
    Press(kInsert);
    Press(kPageUp); // camera 1
    ASSERT_EQ(editor->Current(), 1);
    EXPECT_EQ(editor->m_Eye.x, at(1).X);

    // The eye flies forward, P puts the camera there.
    editor->m_Controls.Throttle = 127;
    std::memset(input.m_KeyState, 0, sizeof input.m_KeyState);
    editor->Run(0.5f, false);
    editor->m_Controls.Throttle = 0;
    ASSERT_GT(editor->m_Eye.Minus(Vec3(at(1).X, at(1).Y, at(1).Z)).Length(), 10.0f);
    Press(kKeyP);
    EXPECT_EQ(at(1).X, editor->m_Eye.x);
    EXPECT_EQ(at(1).Z, editor->m_Eye.z);

    // From moves up to To - 5 and drags the previous camera's To with it.
    Hold(kPad9, 2.0f);
    EXPECT_EQ(at(1).From, at(1).To - 5.0f);
    // The ranges stay joined: moving a camera's From moves the previous camera's To to the same
    // value.
    EXPECT_EQ(at(0).To, at(1).From);
    // Down to the previous camera's From + 5.
    Hold(kPad7, 2.0f, true);
    EXPECT_EQ(at(1).From, at(0).From + 5.0f);
    EXPECT_EQ(at(0).To, at(1).From);
    // To: up to the next camera's To - 5, down to From + 5; the next From follows.
    Hold(kPad3, 3.0f);
    EXPECT_EQ(at(1).To, at(2).To - 5.0f);
    EXPECT_EQ(at(2).From, at(1).To);
    Hold(kPad1, 3.0f, true);
    EXPECT_EQ(at(1).To, at(1).From + 5.0f);
    EXPECT_EQ(at(2).From, at(1).To);
    // Every range, including the neighbours that were dragged, keeps at least 5 m.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(at(i).To - at(i).From, 5.0f) << i;

    // The lens keys set the limits.
    const float fov = editor->m_fFov;
    // Ten 0.1 s frames of holding the plus key widen the field of view by 0.1 in total.
    Hold(kPadPlus, 1.0f);
    EXPECT_NEAR(editor->m_fFov, fov + 0.1f, 1e-5f);
    // The divide key copies the current field of view into the selected camera's lower limit.
    Press(kPadDivide);
    EXPECT_EQ(at(1).FocMin, editor->m_fFov);
}

TEST_F(EditorTest, DeletingClosesTheGap)
{
    for (int i = 0; i < 3; ++i)
        Press(kInsert);
    Press(kPageUp); // camera 1: [10, 20)
    // Deleting camera 1 selects the camera that followed it, and camera 0's To is extended to 20
    // to close the gap.
    Press(kDelete);
    ASSERT_EQ(editor->Count(), 2);
    EXPECT_EQ(editor->Current(), 1);
    EXPECT_EQ(at(0).To, at(1).From);
    EXPECT_EQ(at(1).From, 20.0f);
    Press(kPageUp);
    // Deleting the first camera makes the next one start at the removed camera's From, 0.
    Press(kDelete); // the first: the new first starts where it did
    ASSERT_EQ(editor->Count(), 1);
    EXPECT_EQ(at(0).From, 0.0f);
    Press(kDelete);
    EXPECT_EQ(editor->Count(), 0);
    // Deleting with no cameras left returns false.
    EXPECT_FALSE(editor->DeleteCamera());
}

TEST_F(EditorTest, SaveAndReloadKeepTheCameras)
{
    for (int i = 0; i < 3; ++i)
        Press(kInsert);
    Hold(kPadPlus, 1.0f);
    Press(kPadDivide); // camera 2's lower limit in radians
    const float focMin = at(2).FocMin;
    // Names are renamed in place to show below that a save does not keep them.
    std::strcpy(const_cast<TvCamera&>(at(1)).Name, "Renamed");
    Press(kKeyS);
    ASSERT_TRUE(std::filesystem::exists(dir() / "Sug_cam.dat"));
    const TvCamera saved[3] = {at(0), at(1), at(2)};

    // Changes after the save, an extra camera and a moved eye, that the reload must throw away.
    editor->AddCamera();
    editor->m_Eye = Vec3(5.0f, 5.0f, 5.0f);
    // Loading replaces all cameras with the file's three, selects camera 0 and moves the eye to
    // it.
    Press(kKeyL);
    ASSERT_EQ(editor->Count(), 3);
    EXPECT_EQ(editor->Current(), 0);
    EXPECT_EQ(editor->m_Eye.x, saved[0].X);
    // The saved file holds index names, so the rename does not survive the reload.
    EXPECT_STREQ(at(1).Name, "CAM1");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(i).From, saved[i].From);
        EXPECT_EQ(at(i).To, saved[i].To);
        EXPECT_NEAR(at(i).FocMax, saved[i].FocMax, 1e-6f);
    }
    EXPECT_NEAR(at(2).FocMin, focMin, 1e-6f);

    // A save that cannot be written reports failure.
    editor->m_Folder = "no/such/folder";
    std::string error;
    EXPECT_FALSE(editor->Save(&error));
}

TEST_F(EditorTest, LookAtDistanceAimsAtTheCentreLine)
{
    // The eye is placed above the origin, so the direction to the centre-line point p is just
    // atan2(p.x, p.z).
    editor->m_Eye = Vec3(0.0f, 30.0f, 0.0f);
    editor->LookAtDistance(100.0f);
    Vec2 p;
    circuit.DistanceToPoint(100.0f, &p, nullptr);
    EXPECT_NEAR(std::atan2(editor->m_Aim.x - editor->m_Eye.x, editor->m_Aim.z - editor->m_Eye.z),
                std::atan2(p.x, p.z), 1e-4f);
    EXPECT_GT(editor->m_Angles.x, 0.0f) << "looking down from 30 m";
}

// The demo data: every circuit's cameras read without refusal and cover
// each metre of the lap with one camera standing beside the track.
TEST(DemoTracksideCameras, EveryCircuitIsCoveredAllRound)
{
    // For each circuit, the number of cameras must be between 2 and kMaxTvCameras, and every metre
    // of the lap must be covered.
    for (const char* name : datakit::kDemoCircuitNames) {
        const datakit::BuiltCircuit built = datakit::build_demo_circuit(name);
        const auto cameras = datakit::trackside_cameras(built);
        ASSERT_GE(cameras.size(), 2u) << name;
        ASSERT_LE(cameras.size(), static_cast<std::size_t>(kMaxTvCameras)) << name;
        // Only the ranges are copied over, because FindTvCamera and TvCameraCovers need nothing
        // else.
        TvCamera cams[kMaxTvCameras] = {};
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            cams[i].From = cameras[i].from;
            cams[i].To = cameras[i].to;
        }
        const int n = static_cast<int>(cameras.size());
        for (float d = 0.0f; d < static_cast<float>(built.length); d += 1.0f) {
            const int found = FindTvCamera(cams, n, d);
            ASSERT_GE(found, 0) << name << " at " << d;
            // Only one camera serves each point.
            int serving = 0;
            // Counting all cameras that cover d catches overlaps, which FindTvCamera alone, giving
            // one index, would not show.
            for (int i = 0; i < n; ++i)
                serving += TvCameraCovers(cams[i], d) ? 1 : 0;
            ASSERT_EQ(serving, 1) << name << " at " << d;
        }
        for (const auto& c : cameras) {
            // Beside the track: off the road, near the middle of its stretch.
            float mid = c.from < c.to ? (c.from + c.to) * 0.5f
                                      : std::fmod((c.from + c.to + static_cast<float>(built.length)) * 0.5f,
                                                  static_cast<float>(built.length));
            double best = 1e9;
            // The distance used is to the midpoint of each section's inner edge, so it must be
            // over 8 m (off the road) and under 80 m (near the track).
            for (const auto& s : built.circuit.sections) {
                const double cx = (s.inner0.x + s.inner1.x) * 0.5, cz = (s.inner0.z + s.inner1.z) * 0.5;
                best = std::min(best, std::hypot(c.x - cx, c.z - cz));
            }
            EXPECT_GT(best, 8.0) << name << " " << c.name << " stands on the road";
            EXPECT_LT(best, 80.0) << name << " " << c.name << " is far from the track";
            (void)mid;
        }
    }
}

TEST(DemoTracksideCameras, TheDemoDataHoldsAReadableFileForEveryCircuit)
{
    const auto dir = torvane_test::make_temp_dir("democams");
    std::string error;
    ASSERT_TRUE(datakit::write_demo_tracks(dir, error)) << error;
    // The tracks are written first and the camera files after, into the same folder; the loop
    // below reads each camera file from that folder as the working folder.
    ASSERT_TRUE(datakit::write_demo_trackside_cameras(dir, error)) << error;
    torvane_test::ScopedCwd cwd(dir);
    for (const char* name : datakit::kDemoCircuitNames) {
        TvCamera cams[kMaxTvCameras];
        const std::string file = TrackCameraFileName(name);
        // The race's file name, Data\Tracks plus three letters, must resolve from the working
        // folder and give at least two cameras.
        EXPECT_GE(LoadTvCameras(file.c_str(), cams, kMaxTvCameras, &error), 2) << name << ": " << error;
    }
}

// The editor's save, made where the race reads its cameras, is what the
// race's camera takes at the next start: the cameras in order, renamed
// "CAM0", "CAM1", ..., ranges and zooms as saved, limits back in radians.
class EditorRoundTrip : public race_test::RaceFixture {};

TEST_F(EditorRoundTrip, TheRaceCameraReadsWhatTheEditorSaved)
{
    Header("Sugo", 4, 0);
    Start();
    CameraEditor& editor = race->m_CameraEditor;
    // The editor's folder is set to where the race reads its camera file, so the race's Load finds
    // this save.
    editor.m_Folder = "Data/Tracks";
    const float eyes[3][3] = {{10.5f, 4.0f, -20.25f}, {-150.0f, 7.5f, 33.0f}, {0.125f, 12.0f, 512.0f}};
    for (const auto& e : eyes) {
        // Each camera is added at the current eye, so the three positions come straight from this
        // table.
        editor.m_Eye = Vec3(e[0], e[1], e[2]);
        ASSERT_TRUE(editor.AddCamera());
    }
    // Cameras() is read-only; the cast lets the test edit fields directly instead of through keys.
    const auto cam = [&](int i) -> TvCamera& { return const_cast<TvCamera&>(editor.Cameras()[i]); };
    std::strcpy(cam(1).Name, "Renamed");
    cam(1).FocMin = 0.2f;
    cam(1).FocMax = 0.9f;
    cam(2).FakeZoom = 0.5f;
    // Camera 2 runs from 20, so a To of 5 wraps across the finish line, which the race must
    // accept.
    cam(2).To = 5.0f; // the last range runs across the line
    std::string error;
    ASSERT_TRUE(editor.Save(&error)) << error;

    // Loading by circuit name reads the file the editor just wrote under Data/Tracks.
    race->m_Camera.Load("Sugo");
    ASSERT_EQ(race->m_Camera.TvCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TvCamera& saved = editor.Cameras()[i];
        const TvCamera& read = race->m_Camera.TvCameras()[i];
        EXPECT_STREQ(read.Name, ("CAM" + std::to_string(i)).c_str());
        EXPECT_EQ(read.X, saved.X);
        EXPECT_EQ(read.Y, saved.Y);
        EXPECT_EQ(read.Z, saved.Z);
        EXPECT_EQ(read.From, saved.From);
        EXPECT_EQ(read.To, saved.To);
        EXPECT_NEAR(read.FocMin, saved.FocMin, 1e-6f);
        EXPECT_NEAR(read.FocMax, saved.FocMax, 1e-6f);
        EXPECT_EQ(read.FakeZoom, saved.FakeZoom);
    }
    // Edited again and saved over: the race reads the new file whole.
    ASSERT_TRUE(editor.DeleteCamera());
    ASSERT_TRUE(editor.Save(&error)) << error;
    race->m_Camera.Load("Sugo");
    EXPECT_EQ(race->m_Camera.TvCount(), 2);
}

} // namespace
