/*
 * Checks how the input manager turns keyboard, mouse and joystick state into a target's control
 * record, one read per frame. Most tests call the fixture's StartRace to create the devices, add
 * the record as the local target and begin race input. They then inject platform events and call
 * Frame, which advances the test clock and calls ReadControls. Expectations read the record's
 * fields: throttle and brake from 0 to 127, steering from -127 to 127, hang on, look behind, and a
 * shift request that fires once per press. Other cases cover control ramps, cubed steering, sticks
 * that come and go, focus loss, targets without controls, reset and binding validation.
 */
#include <gtest/gtest.h>

#include "tests/input/input_fixture.h"

using namespace input_test;

namespace {

// Key numbers of the default bindings.
constexpr int kKeyA = 30, kKeyZ = 44, kKeyComma = 51, kKeyPeriod = 52, kKeySpace = 57, kKeyLeftAlt = 56, kKeyX = 45,
              kKeyC = 46;

using ControlsTest = InputFixture;

TEST_F(ControlsTest, DefaultKeysBecomeTheControlRecord)
{
    ControlRecord rec;
    StartRace(&rec);

    struct Case {
        const char* what;
        std::vector<int> keys;
        // `hang` is what HangOn() reports; a held hang-on key gives 31, not 127.
        int throttle, brake, steer, hang;
        bool look;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0, 0, 0, false},
        {"accelerator", {kKeyA}, 127, 0, 0, 0, false},
        {"brake", {kKeyZ}, 0, 127, 0, 0, false},
        {"steer right", {kKeyPeriod}, 0, 0, 127, 0, false},
        {"steer left", {kKeyComma}, 0, 0, -127, 0, false},
        {"both steering keys cancel", {kKeyComma, kKeyPeriod}, 0, 0, 0, 0, false},
        {"hang on", {kKeyX}, 0, 0, 0, 31, false},
        {"look behind", {kKeyC}, 0, 0, 0, 0, true},
        {"throttle, brake and right together", {kKeyA, kKeyZ, kKeyPeriod}, 127, 127, 127, 0, false},
    };
    // Each case presses its keys, reads one frame and checks the whole record, so keys pressed
    // together must combine exactly as listed.
    for (const Case& c : cases) {
        for (int k : c.keys)
            Key(k, true);
        EXPECT_TRUE(Frame()) << c.what;
        EXPECT_EQ(rec.Throttle, c.throttle) << c.what;
        EXPECT_EQ(rec.Brake, c.brake) << c.what;
        EXPECT_EQ(rec.SteerInput, c.steer) << c.what;
        EXPECT_EQ(rec.HangOn(), c.hang) << c.what;
        EXPECT_EQ(rec.LookBehind(), c.look) << c.what;
        // No case presses a shift key, so no shift request may appear.
        EXPECT_EQ(rec.ShiftRequest(), 0) << c.what;
        for (int k : c.keys)
            Key(k, false);
        // Reads the releases so that the next case starts from a frame with every key up.
        Frame();
    }
}

TEST_F(ControlsTest, AShiftGoesOutOnceAndAgainAfterARelease)
{
    ControlRecord rec;
    StartRace(&rec);

    Key(kKeySpace, true);
    Frame();
    EXPECT_EQ(rec.ShiftRequest(), 1);
    // The shift request sits in the top two bits of Posture: an up-shift is 1 there.
    EXPECT_EQ(rec.Posture >> 6, 1);
    Frame();
    // The request is edge-triggered: a key still held from the last frame gives 0.
    EXPECT_EQ(rec.ShiftRequest(), 0) << "held: no second up-shift";
    Key(kKeySpace, false);
    Frame();
    EXPECT_EQ(rec.ShiftRequest(), 0);
    Key(kKeySpace, true);
    Frame();
    EXPECT_EQ(rec.ShiftRequest(), 1) << "pressed again";
    // Space goes up without a frame in between; the next frame sees only Left Alt newly down.
    Key(kKeySpace, false);

    Key(kKeyLeftAlt, true);
    Frame();
    EXPECT_EQ(rec.Posture >> 6, 3) << "down-shift is -1 in two bits";
    EXPECT_EQ(rec.ShiftRequest(), -1);
    Frame();
    EXPECT_EQ(rec.ShiftRequest(), 0);
}

TEST_F(ControlsTest, AKeyTappedBetweenTwoFramesIsSeenOnce)
{
    ControlRecord rec;
    StartRace(&rec);
    // Press and release land in the queue before one read, and the shift still counts once.
    Key(kKeySpace, true);
    Key(kKeySpace, false);
    Frame();
    EXPECT_EQ(rec.ShiftRequest(), 1);
    Frame();
    EXPECT_EQ(rec.ShiftRequest(), 0);
}

TEST_F(ControlsTest, RiseRateRampsAndZeroFallDropsAtOnce)
{
    // At 5 per second, each 50 ms frame adds 0.25: 0.25, 0.5, 0.75, 1.0, then it holds at 1.0.
    DefaultControlBlock().Rise[kControlAccelerator] = 5; // 5 per second
    ControlRecord rec;
    StartRace(&rec);
    // Targets()[0] is the record that StartRace added; its Block holds the unscaled control values
    // from 0 to 1.
    const InputManager::Target& target = input.Targets()[0];

    Key(kKeyA, true);
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float v : expected) {
        Frame(50);
        EXPECT_FLOAT_EQ(target.Block->Value[kControlAccelerator], v);
    }
    EXPECT_EQ(rec.Throttle, 127);
    Key(kKeyA, false);
    // Fall was left at 0, and the value drops to 0 in one frame instead of ramping.
    Frame(50);
    EXPECT_EQ(target.Block->Value[kControlAccelerator], 0.0f);
    EXPECT_EQ(rec.Throttle, 0);
}

TEST_F(ControlsTest, StoredRatesAboveNineStillMoveTowardTheSource)
{
    DefaultControlBlock().Rise[kControlAccelerator] = 200;
    DefaultControlBlock().Fall[kControlAccelerator] = 255;
    ControlRecord rec;
    StartRace(&rec);
    // A reference, so each read below sees the value after the latest frame.
    const float& value = input.Targets()[0].Block->Value[kControlAccelerator];

    Key(kKeyA, true);
    Frame(500);
    // Rise 200 acts as rate 9, which moves by 1 per second: 500 ms gives 0.5, and the next 600 ms
    // would give 1.1 but stops at 1.0.
    EXPECT_FLOAT_EQ(value, 0.5f) << "taken as rate 9: one per second";
    Frame(600);
    EXPECT_FLOAT_EQ(value, 1.0f);
    Key(kKeyA, false);
    Frame(250);
    // Fall 255 also acts as rate 9: 250 ms takes 0.25 off, so 1.0 becomes 0.75.
    EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST_F(ControlsTest, HalfSteeringIsCubed)
{
    // Right steering from the mouse: 100 counts of a 200-count range is 0.5.
    DefaultControlBlock().Type[kControlSteerRight] = kBindMouseX;
    // Both steering controls read mouse X; the negative flag makes steer left take the leftward
    // half.
    DefaultControlBlock().Type[kControlSteerLeft] = kBindMouseX | kBindNegative;
    ControlRecord rec;
    StartRace(&rec);

    MouseMove(100, 0);
    Frame();
    // 0.5 cubed is 0.125; times 127 that is 15.875, truncated to 15.
    EXPECT_EQ(rec.SteerInput, 15) << "trunc(0.5^3 x 127)";
    // Moves are relative: -200 from +0.5 brings the position to -0.5.
    MouseMove(-200, 0);
    Frame();
    EXPECT_EQ(rec.SteerInput, -15);
    MouseMove(-1000, 0);
    Frame();
    EXPECT_EQ(rec.SteerInput, -127) << "the mouse position stops at -1";
    EXPECT_FLOAT_EQ(input.m_fMouseX, -1.0f);
    // The mouse mode is on because the bindings now name the mouse.
    EXPECT_TRUE(input.m_dwMode & kInputModeMouse);
}

TEST_F(ControlsTest, MouseButtonsAndWheel)
{
    // SDL button 1 maps to kBindMouseButton0, 3 to +1 and 4 to +3, as the fixture's MouseButton
    // comment lists.
    DefaultControlBlock().Type[kControlAccelerator] = kBindMouseButton0;     // left
    DefaultControlBlock().Type[kControlBrake] = kBindMouseButton0 + 1;       // right
    DefaultControlBlock().Type[kControlHangOn] = kBindMouseButton0 + 3;      // side
    DefaultControlBlock().Type[kControlLookBehind] = kBindMouseWheel;
    ControlRecord rec;
    StartRace(&rec);

    MouseButton(1, true);
    MouseButton(3, true);
    MouseButton(4, true);
    MouseWheel(5);
    Frame();
    EXPECT_EQ(rec.Throttle, 127);
    EXPECT_EQ(rec.Brake, 127);
    EXPECT_EQ(rec.HangOn(), 31);
    EXPECT_FALSE(rec.LookBehind()) << "the wheel reads neutral";
    MouseButton(1, false);
    MouseButton(3, false);
    MouseButton(4, false);
    Frame();
    EXPECT_EQ(rec.Throttle, 0);
    EXPECT_EQ(rec.Brake, 0);
    EXPECT_EQ(rec.HangOn(), 0);
}

TEST_F(ControlsTest, JoystickDefaultsDriveTheBike)
{
    // Stick axes run from 0 to 65535 with the centre at 32768; y = 0 is pushed forward.
    const int id = platform::attach_test_joystick(Stick("Pad", 2, 4));
    DefaultControlBlock() = JoystickDefaults();
    ControlRecord rec;
    StartRace(&rec);
    ASSERT_EQ(input.JoystickCount(), 1);

    struct Case {
        const char* what;
        int x, y;
        int throttle, brake, steer;
    };
    const Case cases[] = {
        {"centred", 32768, 32768, 0, 0, 0},
        {"pushed forward", 32768, 0, 127, 0, 0},
        {"pulled back", 32768, 65535, 0, 127, 0},
        {"full right", 65535, 32768, 0, 0, 127},
        {"full left", 0, 32768, 0, 0, -127},
        // (32768 + 14745.6 - 32768) / 29491.2 = 0.5, cubed and scaled: 15.
        {"half right", 32768 + 14746, 32768, 0, 0, 15},
    };
    for (const Case& c : cases) {
        platform::test_joystick_axis(id, 0, c.x);
        platform::test_joystick_axis(id, 1, c.y);
        Frame();
        EXPECT_EQ(rec.Throttle, c.throttle) << c.what;
        EXPECT_EQ(rec.Brake, c.brake) << c.what;
        EXPECT_EQ(rec.SteerInput, c.steer) << c.what;
    }

    // Buttons 0, 2 and 3 give the up-shift, hang on and look behind, as the expectations show.
    platform::test_joystick_button(id, 0, true);
    platform::test_joystick_button(id, 2, true);
    platform::test_joystick_button(id, 3, true);
    Frame();
    EXPECT_EQ(rec.ShiftRequest(), 1);
    EXPECT_EQ(rec.HangOn(), 31);
    EXPECT_TRUE(rec.LookBehind());
    platform::test_joystick_button(id, 0, false);
    // Button 0 goes up and button 1 goes down in the same frame; the new press gives a down-shift
    // of -1.
    platform::test_joystick_button(id, 1, true);
    Frame();
    EXPECT_EQ(rec.ShiftRequest(), -1);
}

TEST_F(ControlsTest, AnUnpluggedStickReadsCentredAndTakesItsPlaceWhenBack)
{
    const int first = platform::attach_test_joystick(Stick("Wheel", 2, 4));
    const int second = platform::attach_test_joystick(Stick("Pad", 2, 4));
    DefaultControlBlock() = JoystickDefaults();
    // Right steering reads the second stick, so its value does not depend on the first stick.
    DefaultControlBlock().Index[kControlSteerRight] = 1; // right steering on the second stick
    ControlRecord rec;
    StartRace(&rec);

    // Axis 1 of the first stick pushed forward gives full throttle, and axis 0 of the second at
    // 65535 gives full right.
    platform::test_joystick_axis(first, 1, 0);
    platform::test_joystick_axis(second, 0, 65535);
    Frame();
    EXPECT_EQ(rec.Throttle, 127);
    EXPECT_EQ(rec.SteerInput, 127);

    platform::detach_test_joystick(first);
    // A detached stick does not stop the read, and its bindings read as centred.
    EXPECT_TRUE(Frame()) << "the race goes on";
    EXPECT_EQ(rec.Throttle, 0) << "a missing stick reads centred";
    EXPECT_EQ(rec.SteerInput, 127);

    const int back = platform::attach_test_joystick(Stick("Wheel", 2, 4));
    Frame();
    // The stick that comes back takes slot 0 again instead of adding a third record.
    ASSERT_EQ(input.JoystickCount(), 2) << "the stick took its old record";
    EXPECT_EQ(input.Joystick(0).Device->Id(), back);
    platform::test_joystick_axis(back, 1, 0);
    Frame();
    EXPECT_EQ(rec.Throttle, 127);

    // A stick plugged in during the race gets a record of its own.
    platform::attach_test_joystick(Stick("Another", 3, 8));
    Frame();
    EXPECT_EQ(input.JoystickCount(), 3);
    EXPECT_STREQ(input.Joystick(2).Name, "Another");
}

TEST_F(ControlsTest, WithoutAMainWindowTheDevicesWorkInTheBackground)
{
    ControlRecord rec;
    StartRace(&rec);
    // Called with no MainWindow present, so focus loss below leaves the devices working.
    input.SetWindow(); // no main window: the devices keep working without focus
    Key(kKeyA, true);
    Focus(false);
    EXPECT_TRUE(Frame());
    EXPECT_FALSE(input.m_bDevicesLost);
}

// The devices follow the main window's focus: without it a read fails, the
// controls freeze with every key up and the frame reports no time; the
// clock still measures. With the focus back, the next read acquires again.
TEST_F(ControlsTest, WithoutFocusTheDevicesAreLostUntilItComesBack)
{
    MainWindow window;
    ControlRecord rec;
    StartRace(&rec);
    input.SetWindow();
    Key(kKeyA, true);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(rec.Throttle, 127);

    Focus(false);
    // While the focus is away, ReadControls returns false and every key reads up.
    EXPECT_FALSE(Frame(40));
    EXPECT_TRUE(input.m_bDevicesLost);
    EXPECT_EQ(input.m_KeyState[kKeyA], 0);
    EXPECT_EQ(rec.Throttle, 127) << "the record keeps the last controls";
    EXPECT_FALSE(Frame(40));

    Focus(true);
    EXPECT_TRUE(Frame(40));
    EXPECT_FALSE(input.m_bDevicesLost);
    EXPECT_EQ(rec.Throttle, 0) << "the key went up while the focus was away";
    // The frame time is this frame's 40 ms, not the 120 ms since the last frame that reported
    // time.
    EXPECT_FLOAT_EQ(input.m_fFrameTime, 0.04f);
    Key(kKeyA, true);
    Frame();
    EXPECT_EQ(rec.Throttle, 127);
}

TEST_F(ControlsTest, ATargetWithoutControlsIsLeftAlone)
{
    ControlRecord local, remote;
    remote.Throttle = 99;
    remote.SteerInput = -5;
    StartRace(&local);
    // A kTargetNoBlock target has no control block; the frames leave its record as it is.
    ASSERT_TRUE(input.AddTarget(&remote, InputManager::kTargetNoBlock, 2));
    EXPECT_FALSE(input.AddTarget(&remote, 0, 3)) << "an object is a target once";
    EXPECT_EQ(input.TargetCount(), 2);
    // ResetTarget leaves this target's fields as they were too; the expectations below check that.
    input.ResetTarget(&remote);
    Key(kKeyA, true);
    Frame();
    EXPECT_EQ(local.Throttle, 127);
    EXPECT_EQ(remote.Throttle, 99);
    EXPECT_EQ(remote.SteerInput, -5);

    input.ResetTarget(&local);
    EXPECT_EQ(local.Throttle, 0);
    input.RemoveTarget(&local);
    EXPECT_EQ(input.TargetCount(), 1);
    // With nullptr, the one remaining target is removed as well.
    input.RemoveTarget(nullptr);
    EXPECT_EQ(input.TargetCount(), 0);
}

TEST_F(ControlsTest, ResetTargetKeepsTheLowSixBitsOfByteFive)
{
    ControlRecord rec;
    StartRace(&rec);
    rec.Throttle = 10;
    rec.Brake = 20;
    rec.SteerInput = -30;
    rec.Posture = 0xFF;
    input.ResetTarget(&rec);
    EXPECT_EQ(rec.Throttle, 0);
    EXPECT_EQ(rec.Brake, 0);
    EXPECT_EQ(rec.SteerInput, 0);
    // Reset clears throttle, brake and steering, and only the top two bits of Posture: 0xFF
    // becomes 0x3F.
    EXPECT_EQ(rec.Posture, 0x3F);
}

TEST_F(ControlsTest, BeginRaceKeepsOnlyTheLeftBitOfTheStatus)
{
    ControlRecord rec;
    rec.Status = 0xFFFF;
    StartRace(&rec);
    EXPECT_EQ(rec.Status, ControlRecord::kControlStatusLeft);
    // Each record is 10 bytes.
    EXPECT_EQ(input.m_nInputRecordSize, 10);
    EXPECT_TRUE(input.m_dwMode & kInputModeStarted);
    EXPECT_FALSE(input.m_dwMode & kInputModeMouse) << "keyboard bindings only";
}

TEST_F(ControlsTest, BindingsToAbsentSticksAreCleared)
{
    platform::attach_test_joystick(Stick("Pad", 2, 4));
    // One stick is attached, so only stick index 0 exists.
    ASSERT_EQ(input.Create(), kInputOk);
    ControlBlock block = JoystickDefaults();
    block.Index[kControlBrake] = 1;    // a second stick
    block.Rise[kControlBrake] = 4;
    block.Type[kControlHangOn] = 16 | kBindNegative; // a button code with the axis bit: still a stick
    block.Index[kControlHangOn] = 2;
    input.ValidateBindings(block);
    EXPECT_EQ(block.Type[kControlBrake], 0);
    EXPECT_EQ(block.Index[kControlBrake], 0);
    // A cleared binding loses its rise rate as well as its type and index.
    EXPECT_EQ(block.Rise[kControlBrake], 0);
    EXPECT_EQ(block.Type[kControlHangOn], 0);
    // 73 and 14 are bindings on stick 0, which is present, so they stay.
    EXPECT_EQ(block.Type[kControlAccelerator], 73) << "joystick 0 is there";
    EXPECT_EQ(block.Type[kControlShiftUp], 14);
}

TEST_F(ControlsTest, CreateWithoutJoystickSupportStillGivesKeyboardAndMouse)
{
    platform::attach_test_joystick(Stick("Pad", 2, 4));
    // Joystick start-up fails, but Create still succeeds with no sticks, and keyboard and mouse
    // bindings still work.
    platform::fail_next(platform::Fault::JoystickInit);
    DefaultControlBlock().Type[kControlBrake] = kBindMouseButton0;
    ControlRecord rec;
    StartRace(&rec);
    EXPECT_EQ(input.JoystickCount(), 0);
    Key(kKeyA, true);
    MouseButton(1, true);
    Frame();
    EXPECT_EQ(rec.Throttle, 127);
    EXPECT_EQ(rec.Brake, 127);
}

} // namespace
