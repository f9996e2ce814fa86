// The overlay's menus: what its draw records and the update carries out,
// the entries a raised menu steps through, the in-race menu's commands and
// the joystick stepping and activating the menus.
#include <gtest/gtest.h>

#include "tests/race/hud_draw_fixture.h"

using namespace hud_draw_test;

namespace {

// What acts on the race is only recorded while the overlay is drawn: the
// entry activated, the chequered flag's end; the update that follows
// carries it out, once, and an update with no frame drawn before it does
// nothing.
TEST_F(HudDraw, TheDrawRecordsAndTheUpdateActs)
{
    Open(8);
    Racing(4);
    race->m_Camera.m_fFrameTime = 0.02f;
    hud().Raise(kHudPauseMenu);
    OverlayFrame(); // no activation: the latch opens
    hud().SelectEntry(2); // restart
    PressKey(0x1C);
    input.m_nRaceCommand = kRaceCommandNone;
    hud().DrawFrame();
    EXPECT_EQ(input.m_nRaceCommand, kRaceCommandNone) << "the draw runs no entry";
    EXPECT_TRUE(hud().Update());
    EXPECT_EQ(input.m_nRaceCommand, kRaceCommandRestart);
    input.m_nRaceCommand = kRaceCommandNone;
    EXPECT_FALSE(hud().Update()) << "no frame drawn since";
    EXPECT_EQ(input.m_nRaceCommand, kRaceCommandNone);

    // The chequered flag of a qualifying (session 2): its time runs out in
    // the draw, the session ends in the update.
    race.reset();
    Racing(2);
    input.m_nRaceCommand = kRaceCommandNone;
    hud().ShowFlag(2);
    race->m_Camera.m_fFrameTime = 0.1f;
    for (int i = 0; i < 100 && hud().FlagFrame() == 2; ++i) {
        hud().DrawFrame();
        if (hud().FlagFrame() == 2)
            hud().Update();
    }
    ASSERT_EQ(hud().FlagFrame(), -1);
    EXPECT_EQ(input.m_nRaceCommand, kRaceCommandNone);
    hud().Update();
    EXPECT_EQ(input.m_nRaceCommand, kRaceCommandEnd);
}

// The menus: a raised menu selects its first entry; the arrow keys step
// through the entries and wrap; Enter carries out the selected one once.
TEST_F(HudDraw, MenuEntriesReachTheRace)
{
    Open(8);
    Racing(4);
    hud().Raise(kHudPauseMenu);
    EXPECT_EQ(hud().SelectedEntry(), 1);
    race->m_Camera.m_fFrameTime = 0.02f;
    const auto press = [&](int key) {
        PressKey(key);
        OverlayFrame();
        input.m_PrevKeyState[key] = input.m_KeyState[key];
        input.m_KeyState[key] = 0;
    };
    press(0xCD); // right
    EXPECT_EQ(hud().SelectedEntry(), 2);
    press(0xCB); // left
    press(0xCB); // left: wraps to the last
    EXPECT_EQ(hud().SelectedEntry(), 3);
    // Entry 3: the confirmation instead of the pause menu, on its "No"
    // (entry 2), so that a second Enter keeps the race; Left to "Yes".
    press(0x1C);
    EXPECT_FALSE(hud().Messages() & kHudPauseMenu);
    EXPECT_TRUE(hud().Messages() & kHudConfirm);
    EXPECT_EQ(hud().SelectedEntry(), 2);
    OverlayFrame(); // no activation: the latch opens
    press(0xCB); // left
    EXPECT_EQ(hud().SelectedEntry(), 1);
    input.m_nRaceCommand = kRaceCommandNone;
    press(0x1C);
    // A single race quit is over as at a finish: the race menu (restart,
    // replay, leave) over the race held still, no command yet.
    EXPECT_EQ(input.m_nRaceCommand, kRaceCommandNone);
    EXPECT_FALSE(hud().Messages() & (kHudConfirm | kHudPauseMenu));
    EXPECT_TRUE(hud().Messages() & kHudRaceMenu);
    EXPECT_EQ(input.m_bPaused, 1);
    EXPECT_EQ(hud().m_fDimTarget, 1.0f);
    EXPECT_EQ(hud().SelectedEntry(), 1);

    // Pause menu entry 2 restarts a race, parks the rider in practice.
    for (const auto& [session, command] : {std::pair{4, kRaceCommandRestart}, std::pair{1, kRaceCommandPark}}) {
        race.reset();
        Racing(session);
        input.m_nRaceCommand = kRaceCommandNone;
        hud().Raise(kHudPauseMenu);
        hud().RunEntry(2, 2);
        EXPECT_EQ(input.m_nRaceCommand, command) << session;
    }
    // The pointer: a mouse movement shows it (three times the movement);
    // over an entry's button it selects the entry, and the left button
    // activates it.
    const OverlayElement& pause = hud().Content()->def.elements[2];
    const OverlaySprite* second = nullptr;
    for (const OverlaySprite& sp : pause.sprites)
        if (sp.code == 21)
            second = &sp;
    ASSERT_NE(second, nullptr);
    race->m_Camera.m_fFrameTime = 0.02f;
    input.m_MouseState.lX = 1;
    input.m_MouseState.lY = 0;
    OverlayFrame();
    EXPECT_FALSE(hud().Content()->pointerShown) << "a movement below 2 does not show it";
    EXPECT_EQ(hud().SelectedEntry(), 1);
    input.m_MouseState.lX = (second->x + 2) / 3;
    input.m_MouseState.lY = (second->y + 2) / 3;
    input.m_nRaceCommand = kRaceCommandNone;
    OverlayFrame();
    EXPECT_TRUE(hud().Content()->pointerShown);
    EXPECT_EQ(hud().Content()->pointerX, 3 * input.m_MouseState.lX);
    EXPECT_EQ(hud().SelectedEntry(), 2);
    input.m_MouseState.lX = input.m_MouseState.lY = 0;
    input.m_MouseState.rgbButtons[0] = 0x80;
    OverlayFrame();
    input.m_MouseState.rgbButtons[0] = 0;
    EXPECT_EQ(input.m_nRaceCommand, kRaceCommandPark); // free practice
    // The race menu's page entries: within 0 and riders - 16.
    for (const auto& [riders, entries, page] :
         {std::tuple{20, std::vector<int>{7}, 4}, std::tuple{20, std::vector<int>{7, 5}, 3},
          std::tuple{20, std::vector<int>{6, 6, 4}, 0}, std::tuple{10, std::vector<int>{7, 6}, 0}}) {
        race.reset();
        Racing(4, riders);
        hud().Raise(kHudRaceMenu);
        for (int entry : entries)
            hud().RunEntry(3, entry);
        EXPECT_EQ(hud().ListPage(), page) << riders << " riders, " << entries.size() << " entries";
        // Drawing the menu keeps the page.
        race->m_Camera.m_fFrameTime = 0.1f;
        for (int i = 0; i < 50; ++i)
            OverlayFrame();
        EXPECT_EQ(hud().ListPage(), page);
    }
    // Entry 1 resumes.
    input.m_bPaused = 1;
    hud().m_fDimTarget = 1.0f;
    hud().RunEntry(2, 1);
    EXPECT_FALSE(hud().Messages() & kHudPauseMenu);
    EXPECT_EQ(input.m_bPaused, 0);
    EXPECT_EQ(hud().m_fDimTarget, 0.0f);
}

// The pointer moved to rest over no entry (as a click back into the window
// paused by the focus loss does) leaves the pause menu's entry selected: a
// click there presses nothing, and Enter resumes the race. (The pointer's
// move dropped the selection, so that Enter did nothing.)
TEST_F(HudDraw, ThePointerOverNothingKeepsTheMenusEntry)
{
    Open(8);
    Racing(4);
    input.m_bPaused = 1;
    hud().m_fDimTarget = 1.0f;
    hud().Raise(kHudPauseMenu);
    race->m_Camera.m_fFrameTime = 0.02f;
    OverlayFrame();
    ASSERT_EQ(hud().SelectedEntry(), 1);
    // To the bottom right corner, clear of the menu's entries.
    input.m_MouseState.lX = 400;
    input.m_MouseState.lY = 400;
    OverlayFrame();
    input.m_MouseState.lX = input.m_MouseState.lY = 0;
    ASSERT_TRUE(hud().Content()->pointerShown);
    EXPECT_EQ(hud().SelectedEntry(), 1);
    input.m_MouseState.rgbButtons[0] = 0x80;
    OverlayFrame();
    input.m_MouseState.rgbButtons[0] = 0;
    OverlayFrame();
    EXPECT_TRUE(hud().Messages() & kHudPauseMenu) << "a click over nothing pressed an entry";
    EXPECT_EQ(input.m_bPaused, 1);
    EXPECT_EQ(hud().SelectedEntry(), 1);
    PressKey(0x1C);
    OverlayFrame();
    EXPECT_FALSE(hud().Messages() & kHudPauseMenu);
    EXPECT_EQ(input.m_bPaused, 0);
}

// Every command entry of the in-race menus, chosen and activated with Enter
// on the drawn menu, reaches the race on the next update: its flags and
// fade (or the parked rider) as the command sets them.
TEST_F(HudDraw, InRaceMenuCommandsReachTheRace)
{
    constexpr std::uint32_t kEnd = kRaceFlagEnding;
    constexpr std::uint32_t kRerun = kRaceFlagEnding | kRaceFlagRunAgain;
    constexpr std::uint32_t kReplayAgain = kRaceFlagEnding | kRaceFlagRunAgain | kRaceRestart;
    constexpr std::uint32_t kWatched = kRaceFlagEnding | kRaceFlagRunAgain | kRaceRestart;
    struct Case {
        const char* what;
        int session;
        std::uint32_t menu;
        int entry;
        std::uint32_t inputMode;
        std::uint32_t flags; // of kWatched after the command (kBikeParked: the viewed rider parked instead)
        bool parked;
    };
    const Case cases[] = {
        {"pause: restart", 4, kHudPauseMenu, 2, 0, kRerun, false},
        {"pause: park in practice", 1, kHudPauseMenu, 2, 0, 0, true},
        {"race menu: restart", 4, kHudRaceMenu, 1, 0, kRerun, false},
        {"race menu: replay", 4, kHudRaceMenu, 2, 0, kReplayAgain, false},
        {"race menu: end", 4, kHudRaceMenu, 3, 0, kEnd, false},
        {"results: restart", 6, kHudResultsMenu, 1, 0, kRerun, false},
        {"results: replay", 6, kHudResultsMenu, 2, 0, kReplayAgain, false},
        {"results: end", 6, kHudResultsMenu, 3, 0, kEnd, false},
        {"confirmation: end a championship's race", 4, kHudConfirm, 1, 0, kEnd, false},
        {"confirmation: end a practice", 1, kHudConfirm, 1, 0, kEnd, false},
        {"replay panel: leave a loaded replay", 4, kHudReplayPanel, 17, kInputModeLoaded, kEnd, false},
    };
    Open(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Racing(c.session);
        race->LiveFlags() |= kRaceRestart; // a restart asked for before: the ending commands drop it
        if (c.menu == kHudConfirm && c.session >= 4)
            race->LiveFlags() |= kRaceFlagChampionship;
        input.m_dwMode |= c.inputMode;
        hud().Raise(c.menu);
        Frame(); // the menu drawn without a key: it may now be activated
        hud().SelectEntry(c.entry);
        PressKey(0x1C);
        Frame();
        if (c.parked) {
            EXPECT_TRUE(race->ViewedBike()->IsOut());
        } else {
            EXPECT_EQ(flags() & kWatched, c.flags);
            EXPECT_EQ(hud().m_fFadeTarget, 1.0f);
        }
        input.m_dwMode &= ~c.inputMode;
        race.reset();
    }

    // Leaving the race's own replay: playing stops, the race menu returns.
    Racing(4);
    input.m_dwMode |= kInputModePlaying;
    hud().Raise(kHudReplayPanel);
    hud().RunEntry(6, 17);
    EXPECT_FALSE(input.m_dwMode & kInputModePlaying);
    EXPECT_FALSE(hud().Messages() & kHudReplayPanel);
    EXPECT_TRUE(hud().Messages() & kHudRaceMenu);
    EXPECT_EQ(input.m_nRaceCommand, kRaceCommandNone);

    // The transport entries: 5 plays and pauses, 6 plays from the start,
    // 7-12 step back (3, 0.3, 1 frames) and on (1, 0.3, 3 frames).
    hud().RunEntry(6, 5);
    EXPECT_TRUE(input.m_dwMode & kInputModePlaying);
    input.m_fLastFrameTime = 0.1f;
    input.m_fSeekAmount = 0.0f;
    hud().RunEntry(6, 7);
    EXPECT_NEAR(input.m_fSeekAmount, 0.3f, 1e-6f);
    EXPECT_FALSE(input.m_dwMode & kInputModePlaying);
    const float before = input.m_fReplayTime;
    hud().RunEntry(6, 12);
    EXPECT_NEAR(input.m_fReplayTime, before + 0.3f, 1e-6f);
    hud().RunEntry(6, 6);
    EXPECT_EQ(input.m_nRaceCommand, kRaceCommandEndReplay);
    // 14 saves; a save that fails (here without a race description to
    // save) or is refused (a replay kept already) is told to the player.
    struct SaveCase {
        std::uint32_t mode;
        const char* name;
        const char* told;
    };
    for (const SaveCase& c :
         {SaveCase{0, "", "The replay could not be saved in the folder \"replay\"."},
          SaveCase{kInputModeLoaded, "Sug2", "This replay is kept already, as \"Sug2\"."},
          SaveCase{kInputModeSaved, "Sug1", "This replay is kept already, as \"Sug1\"."}}) {
        SCOPED_TRACE(c.told);
        input.m_dwMode = (input.m_dwMode & ~(kInputModeLoaded | kInputModeSaved)) | c.mode;
        std::snprintf(input.m_szReplayName, sizeof input.m_szReplayName, "%s", c.name);
        platform::clear_recorded_message_boxes();
        hud().RunEntry(6, 14);
        EXPECT_FALSE(hud().Messages() & kHudReplaySaved);
        const auto boxes = platform::recorded_message_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.told);
    }
}

// The first joystick steps a menu when its stick is pushed beyond 0.3, at
// most once every half second while held (the arrow keys step at once), and
// its first button activates the selected entry; with mouse controls the
// stick is left alone.
TEST_F(HudDraw, TheJoystickStepsAndActivatesMenus)
{
    Open(8);
    Racing();
    platform::JoystickInfo pad;
    pad.name = "Pad";
    pad.axes = 2;
    pad.buttons = 4;
    pad.state.centre();
    const int id = platform::attach_test_joystick(pad);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(FramesUntil([&] { return input.JoystickCount() == 1; }, 10));
    hud().Raise(kHudPauseMenu);
    ASSERT_EQ(hud().SelectedEntry(), 1);

    // The joystick's changes reach the input on the video thread's time:
    // the input is polled until it has them (at once, unless the machine is
    // slow and busy: the bound is generous). Then the overlay alone runs
    // its frames of 20 ms.
    const auto polledUntil = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            input.Poll();
        }
        return done();
    };
    const auto stickAt = [&](std::int32_t x) {
        platform::test_joystick_axis(id, 0, x);
        return polledUntil([&] { return input.Joystick(0).State.axis[0] == x; });
    };
    const auto overlayFrames = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            platform::advance_test_clock(20);
            race->m_Camera.m_fFrameTime = 0.02f;
            OverlayFrame();
        }
    };
    struct Step {
        const char* what;
        std::int32_t x;
        int frames; // of 20 ms
        int selected;
    };
    const Step steps[] = {
        {"a small push does not step", kJoystickCentre + 6000, 40, 1},
        {"full right steps once at once", 65535, 1, 2},
        {"held: no further step within half a second", 65535, 24, 2},
        {"held for half a second: the next", 65535, 1, 3},
        {"and round to the first", 65535, 25, 1},
        {"full left: round to the last", 0, 25, 3},
        {"centred: it stays", kJoystickCentre, 50, 3},
    };
    for (const Step& st : steps) {
        ASSERT_TRUE(stickAt(st.x)) << st.what;
        overlayFrames(st.frames);
        EXPECT_EQ(hud().SelectedEntry(), st.selected) << st.what;
    }

    // With mouse controls the stick does not step.
    input.m_dwMode |= kInputModeMouse;
    ASSERT_TRUE(stickAt(65535));
    overlayFrames(60);
    EXPECT_EQ(hud().SelectedEntry(), 3);
    input.m_dwMode &= ~kInputModeMouse;
    ASSERT_TRUE(stickAt(kJoystickCentre));

    // The first button: entry 3 brings up the confirmation.
    platform::test_joystick_button(id, 0, true);
    ASSERT_TRUE(polledUntil([&] { return (input.Joystick(0).State.button[0] & 0x80) != 0; }));
    overlayFrames(1);
    EXPECT_FALSE(hud().Messages() & kHudPauseMenu);
    EXPECT_TRUE(hud().Messages() & kHudConfirm);
    platform::test_joystick_button(id, 0, false);
    platform::detach_test_joystick(id);
}

} // namespace
