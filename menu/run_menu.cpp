#include "menu/run_menu.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop_pointer.h"
#include "app/game_app.h"
#include "app/main_window.h"
#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "champ/race_preparation.h"
#include "engine/render/render_device.h"
#include "input/binding_names.h"
#include "input/input_manager.h"
#include "menu/control.h"
#include "menu/form.h"
#include "menu/label.h"
#include "menu/menu_display.h"
#include "menu/menu_input.h"
#include "menu/menu_manager.h"
#include "menu/menu_states.h"
#include "menu/run_loop_parts.h"
#include "menu/run_loop_seam.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/directory_listing.h"
#include "platform/window.h"

namespace {

NetworkMenuStart g_pNetworkStart = nullptr;

// The pointer moves three menu pixels per mouse count.
constexpr std::int32_t kPointerSpeed = 3;

// Moves the manager to a state of its own choosing: the state it was in
// becomes the return state.
void EnterState(MenuManager& manager, std::int32_t state)
{
    manager.m_nReturnState = manager.m_nState;
    manager.m_nState = manager.m_nNextState = state;
}

// The state the in-race menu starts in: where the game mode and the session
// just run lead (-1: where the set stands).
std::int32_t RaceResultState(std::int32_t gameMode, std::int32_t sessionKind)
{
    switch (gameMode) {
    case 2:
        return kPracticeSessionState;
    case 3:
        switch (sessionKind) {
        case 0: return kWeekendQualifying1State;
        case 1: return kWeekendQualifying2State;
        case 4: return kWeekendPractice1State;
        case 5: return kWeekendPractice2State;
        case 6: return kWeekendWarmUpState;
        default: return -1;
        }
    case 4:
        switch (sessionKind) {
        case 0: return kChampionshipQualifying1State;
        case 1: return kChampionshipQualifying2State;
        case 4: return kChampionshipPractice1State;
        case 5: return kChampionshipPractice2State;
        case 6: return kChampionshipWarmUpState;
        default: return -1;
        }
    default:
        return -1;
    }
}

// The state the menus come back to after the race a state started, and
// the return state that goes with it (-1: the state it was in); -1 when the
// menus stay where they are.
struct ResumeState {
    std::int32_t state = -1;
    std::int32_t returnState = -1;
};
ResumeState ResumeAfterRace(std::int32_t from, std::int32_t sessionKind)
{
    const bool timed = sessionKind == 0 || sessionKind == 1;
    if (from == kArcadeBikeRaceState)
        return {kArcadeRaceResultsState, kArcadeMenuState};
    if (from == kArcadeRaceState)
        return {kArcadeChampionshipResultsState};
    if (from == kArcadeTrackState)
        return {kArcadeTrackState};
    if (from == kPracticeSessionState)
        return {kPracticeTrackState};
    if (from >= kWeekendPractice1State && from <= kWeekendRace2State)
        return {timed ? kWeekendTimedResultsState : kWeekendSessionsState};
    // The championship's in-session states, and the two numbers after
    // them, which no state uses.
    if (from >= kChampionshipPractice1State && from <= kChampionshipRace2State + 2) {
        if (timed)
            return {kChampionshipTimedResultsState};
        if (sessionKind == 2)
            return {kChampionshipRace1ResultsState};
        if (sessionKind == 3)
            return {kChampionshipRace2ResultsState};
        return {kChampionshipSessionsState};
    }
    // The replay lists: the menus come back to the list the replay was
    // chosen from.
    if (from == kReplayListState || from == kArcadeReplayListState)
        return {from};
    return {};
}

std::int32_t CurrentSessionKind()
{
    try {
        return TheChampionship().GetSessionKind();
    } catch (const std::logic_error&) {
        return -1;
    }
}

std::int32_t CurrentGameMode()
{
    try {
        return TheChampionship().GameMode;
    } catch (const std::logic_error&) {
        return -1;
    }
}

// In a window, where the desktop's pointer is over the picture (menu
// pixels; the menus' window is as large as the picture): true with `x`,
// `y` when it has moved since the last look. False in full screen (where
// the pointer is held on the picture and moves by the mouse's motion) and
// while the window system has not told where the pointer is.
bool DesktopPointerMoved(std::int32_t& x, std::int32_t& y)
{
    static DesktopPointerWatch s_Watch;
    platform::Point client;
    bool moved = false;
    if (!s_Watch.Look(client, moved, true) || !moved)
        return false;
    x = client.x;
    y = client.y;
    return true;
}

// The pointer follows the mouse, inside the menu space. In a window it is
// where the desktop's pointer is (as first written it moved by three menu
// pixels per mouse count from where it was, so that in a window it drifted
// away from the desktop's pointer and clicks landed elsewhere); in full
// screen it moves so. The button or move that goes to the screen, with its
// keys (0: none).
void ReadPointer(const InputManager& input, std::int32_t& message, std::int32_t& keys)
{
    g_nPreviousPointerX = g_nPointerX;
    g_nPreviousPointerY = g_nPointerY;
    std::int32_t x = 0, y = 0;
    if (DesktopPointerMoved(x, y)) {
        g_nPointerX = std::clamp(x, 0, kMenuWidth - 1);
        g_nPointerY = std::clamp(y, 0, kMenuHeight - 1);
    } else {
        g_nPointerX = std::clamp(g_nPointerX + kPointerSpeed * input.m_MouseState.lX, 0, kMenuWidth - 1);
        g_nPointerY = std::clamp(g_nPointerY + kPointerSpeed * input.m_MouseState.lY, 0, kMenuHeight - 1);
    }
    ReadMouseEvent(message, keys);
}

// Characters typed (the window system's text input, which gives what the
// keyboard's layout and Shift make of a key), taken from the window's
// messages in one pass and handed to the screen in the next, after that
// pass's keys: a key's down is always read before the character it types.
std::vector<std::int32_t> g_Typed;
// The key whose down went to a control's hot key: the character it types
// is not typed as well.
std::int32_t g_nHotKeyCode = 0;
// The keys pressed since the set began (their first key-down, not an
// auto-repeat), and whether the last key-down was the auto-repeat of a key
// held since before: its character is not typed (a key held when a race
// ended typed "aaaa..." into the lobby's chat).
std::vector<bool> g_KeysPressed(256, false);
bool g_bRepeatOfOldKey = false;
// At most this many messages from before a set began are handed on at its
// start.
constexpr int kStaleMessages = 1024;

// The typed characters go to the screen's controls; the one of a key taken
// as a hot key is dropped. Whether there was one.
bool TypeWaitingCharacters(MenuManager& manager)
{
    std::vector<std::int32_t> typed;
    typed.swap(g_Typed);
    for (const std::int32_t character : typed) {
        if (g_nHotKeyCode != 0) {
            const std::int32_t plain = ScanCodeToChar(g_nHotKeyCode);
            const std::int32_t upper = character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
            if (upper == plain || character == ScanCodeToChar(g_nHotKeyCode, true)) {
                g_nHotKeyCode = 0;
                continue;
            }
        }
        if (const Form* screen = manager.CurrentScreen(); screen && screen->m_nKeyLock == 0)
            manager.TypeChar(character);
    }
    return !typed.empty();
}

// The control the arrows last put the focus on, and its screen.
struct ArrowFocus {
    const Form* screen = nullptr;
    std::int32_t element = -1;
};
ArrowFocus g_ArrowFocus;

// Whether the focused control is a text field being typed in.
bool TypingInFocusedField(const MenuManager& manager)
{
    const Form* screen = manager.CurrentScreen();
    if (!screen)
        return false;
    const auto* field = dynamic_cast<const Label*>(screen->Element(screen->m_nFocus));
    return field && field->m_bEditing;
}

// A key goes to the control its hot key names, else it moves the focus,
// presses the focused control or goes back; other keys are typed.
void HandleKey(MenuManager& manager, std::int32_t key, std::int32_t event)
{
    const bool down = event == kMenuKeyDown;
    const bool up = event == kMenuKeyUp;
    if (down)
        g_nHotKeyCode = 0;
    std::int32_t hot = manager.FindHotKey(key);
    // While a text field has the focus, a key that types a character types
    // it ("Rossi46": the digits are the arcade menu's hot keys otherwise);
    // Enter, Esc and the arrows keep their work.
    if (hot >= 0 && key != kMenuKeyEnter && ScanCodeToChar(key) != 0 && TypingInFocusedField(manager))
        hot = -1;
    // Enter presses the button the arrows have put the focus on; with the
    // focus on any other control (a text field, a list), or put on a button
    // by its own hot key or the pointer, it is the screen's Enter button's.
    if (key == kMenuKeyEnter && hot >= 0)
        if (const Form* screen = manager.CurrentScreen();
            screen && screen == g_ArrowFocus.screen && screen->m_nFocus == g_ArrowFocus.element)
            if (const Control* focused = screen->Element(screen->m_nFocus);
                focused && screen->m_nFocus != hot && focused->m_nType == kControlCommandButton &&
                focused->CanTakeFocus())
                hot = -1;
    if (hot >= 0) {
        if (down) {
            g_nHotKeyCode = key;
            manager.SetFocus(hot);
            manager.PressFocused();
        } else if (up) {
            manager.ReleaseFocused();
        }
        return;
    }
    switch (key) {
    case kMenuKeyEscape:
        if (up && !manager.m_bEditLock)
            manager.ExecuteCommand(0);
        break;
    case kMenuKeyEnter:
        if (down)
            manager.PressFocused();
        else if (up)
            manager.ReleaseFocused();
        break;
    case kMenuKeyUpArrow:
    case kMenuKeyDownArrow:
        if (up) {
            if (key == kMenuKeyUpArrow)
                manager.FocusPrevious();
            else
                manager.FocusNext();
            const Form* screen = manager.CurrentScreen();
            g_ArrowFocus = {screen, screen ? screen->m_nFocus : kFocusNothing};
        }
        break;
    case kMenuKeyLeftArrow:
    case kMenuKeyRightArrow:
        if (up) {
            const Form* screen = manager.CurrentScreen();
            const std::int32_t before = screen ? screen->m_nFocus : kFocusNothing;
            if (key == kMenuKeyLeftArrow)
                manager.KeyLeft();
            else
                manager.KeyRight();
            // A list passing the focus on: as the arrows' focus, Enter
            // presses the button it reached.
            if (screen && screen == manager.CurrentScreen() && screen->m_nFocus != before)
                g_ArrowFocus = {screen, screen->m_nFocus};
        }
        break;
    case kMenuKeyBackspace:
        // The edit keys act on their key-downs; the characters come as text.
        if (down)
            manager.BroadcastChar(key);
        break;
    default:
        break;
    }
}

// Hands the waiting window messages to their window (a bounded number a
// pass, so that a flood cannot hold the menus); the printable characters
// among them are kept for the next pass. Whether there was one.
bool DispatchWaitingMessages()
{
    constexpr int kMessagesPerPass = 64;
    platform::Message message;
    bool any = false;
    for (int i = 0; i < kMessagesPerPass && platform::peek_message(message, true); ++i) {
        if (message.message == platform::WM_KEYDOWN) {
            const std::size_t key = static_cast<std::size_t>(message.wParam) & 0xFFu;
            const bool repeat = (static_cast<std::uint64_t>(message.lParam) & (1u << 30)) != 0;
            if (!repeat)
                g_KeysPressed[key] = true;
            g_bRepeatOfOldKey = repeat && !g_KeysPressed[key];
        }
        if (message.message == platform::WM_CHAR && message.wParam >= 32 && message.wParam <= 255 &&
            !g_bRepeatOfOldKey)
            g_Typed.push_back(static_cast<std::int32_t>(message.wParam));
        platform::translate_message(message);
        platform::dispatch_message(message);
        any = true;
    }
    return any;
}

// A reload request (state -1): the set is left and loaded again with its
// display, and goes back where it came from (its screen updated, to be
// drawn: `screen` says whether there is one). False when the display
// cannot be set up again.
bool ReloadSet(MenuManager& manager, const char* name, bool& screen)
{
    manager.m_bRunning = 1;
    const std::string copy = name;
    const bool restart = g_bMenuMusicRestart;
    manager.LeaveShownScreen();
    LeaveMenu(kReloadFlags);
    ForgetMenuDisplay();
    if (!LoadMenuScreens(copy.c_str(), kReloadFlags))
        return false;
    g_bMenuMusicRestart = restart;
    manager.m_nState = manager.m_nNextState = manager.m_nReturnState;
    manager.m_nReturnState = -1;
    manager.ExecuteCommand(0);
    screen = manager.UpdateScreen();
    return true;
}

// What a pass of the run loop read: the pointer's button or move for the
// screen, a key (or the joystick's stand-in for one), F12.
struct MenuInput {
    std::int32_t message = 0, mouseKeys = 0;
    std::int32_t key = 0, event = 0;
    bool screenshot = false;
    bool pointerMoved = false;
};

// What the update leaves to the draw: whether there is a screen to draw,
// and whether it is drawn whatever (a pass that brought input, or a screen
// set up again after a race or a reload).
struct MenuFrame {
    bool screen = false;
    bool always = false;
};

// Reads the pass's input: the devices polled (what was held as the set
// began held back), the pointer moved, its button, a key of the keyboard
// or the joystick, F12.
MenuInput ReadMenuInput(const MenuManager& manager, InputManager* input, int joystick)
{
    MenuInput in;
    if (input)
        input->Poll();
    HoldBackHeldInputIfDue();
    const std::int32_t pointerX = g_nPointerX, pointerY = g_nPointerY;
    if (input && !manager.m_bEditLock)
        ReadPointer(*input, in.message, in.mouseKeys);
    in.pointerMoved = g_nPointerX != pointerX || g_nPointerY != pointerY;
    ReadMenuKey(in.key, in.event);
    ReadJoystickKey(ActiveJoystickRecord(joystick), in.key, in.event);
    in.screenshot = input && input->KeyPressed(kMenuKeyF12);
    return in;
}

// Acts on the pass's input (the pointer's button, F12 on the frame shown,
// the key, the characters typed in the pass before), hands the window's
// waiting messages on, and updates the set's state and screen. After a
// minute without input on the main menu the demonstration race runs, and
// a reload request loads the set again. False when the display could not
// be set up again.
bool UpdateMenu(MenuManager& manager, const MenuInput& in, const char* name, std::uint32_t& lastInput,
                MenuFrame& frame)
{
    if (in.message != 0)
        manager.RouteMouse(g_nPointerX, g_nPointerY, in.message, in.mouseKeys);
    if (in.screenshot)
        if (render_device* renderer = installed_render_device())
            renderer->save_screenshot();
    const std::uint32_t now = platform::time_get_time();
    if (in.key != 0 || in.message != 0)
        lastInput = now;
    if (in.key != 0)
        if (const Form* screen = manager.CurrentScreen(); screen && screen->m_nKeyLock == 0)
            HandleKey(manager, in.key, in.event);
    const bool typed = TypeWaitingCharacters(manager);
    const bool dispatched = DispatchWaitingMessages();
    // A pass that brought nothing in draws only what changes by itself.
    frame.always = in.key != 0 || in.message != 0 || in.pointerMoved || dispatched || typed || in.screenshot;
    frame.screen = manager.UpdateScreen();

    if (platform::elapsed_ms(lastInput, platform::time_get_time()) > kAttractIdleMs) {
        if (manager.m_nState == kMainMenuState) {
            if (!AttractMode(name))
                return false;
            // The key or click that ended the race is the race's.
            HoldBackHeldInput();
            frame.screen = manager.UpdateScreen();
            frame.always = true;
        }
        lastInput = platform::time_get_time();
    }
    if (manager.m_nState == -1) {
        if (!ReloadSet(manager, name, frame.screen))
            return false;
        frame.always = true;
    }
    return true;
}

// Draws the set's screen into the back buffer (when the update left one
// and its picture may have changed).
bool DrawMenu(MenuManager& manager, const MenuFrame& frame)
{
    return frame.screen && manager.DrawScreen(frame.always);
}

// Shows the frame drawn.
void PresentMenu(MenuManager& manager)
{
    manager.PresentScreen();
}

// After the race a set's state started, the state it comes back to.
void ChooseResumeState(MenuManager& manager)
{
    const ResumeState resume = ResumeAfterRace(manager.m_nReturnState, CurrentSessionKind());
    if (resume.state < 0)
        return;
    EnterState(manager, resume.state);
    if (resume.returnState >= 0)
        manager.m_nReturnState = resume.returnState;
}

} // namespace

bool g_bMenuEndedWithCommand = false;
bool g_bMenuRaceStart = false;
std::int32_t g_nPreviousPointerX = 0, g_nPreviousPointerY = 0;

void SetNetworkMenuStart(NetworkMenuStart start)
{
    g_pNetworkStart = start;
}

std::int32_t RunMenu(const char* name, std::uint32_t flags, std::int32_t startState)
{
    if (g_bQuit)
        return 0;
    if (!LoadMenuScreens(name, flags))
        return 0;
    MenuManager& manager = *CurrentMenuManager();
    if (startState >= 0)
        EnterState(manager, startState);
    const GameApp& app = TheGameApp();
    if ((app.Flags & kAppFlagNetwork) && !manager.m_bDialogue && g_pNetworkStart)
        g_pNetworkStart(manager);
    if (flags & kRunRaceResult)
        if (const std::int32_t state = RaceResultState(CurrentGameMode(), CurrentSessionKind()); state >= 0)
            EnterState(manager, state);
    // The menus of a race still open keep to its session's menu and the
    // screens called from it: "back" does not leave it, so that no screen
    // that starts another race (or the main menu, with its demonstration
    // races) can be reached from inside this one.
    struct RootState {
        MenuManager& manager;
        std::int32_t previous;
        ~RootState() { manager.m_nRootState = previous; }
    } root{manager, manager.m_nRootState};
    if (flags & kRunRaceResult)
        manager.m_nRootState = manager.m_nState;

    InputManager* input = TheInputManager();
    const int joystick = FindActiveJoystick();
    std::uint32_t lastInput = platform::time_get_time();
    // The set's own keys: what is down as it begins is not its own, and the
    // set it runs inside gets its latches back afterwards.
    struct OwnKeys {
        MenuInputLatches outer = SaveMenuInputLatches();
        OwnKeys() { BeginMenuInput(); Forget(); }
        ~OwnKeys() { RestoreMenuInputLatches(outer); Forget(); }
        // Characters typed for the set before (or after) are not its own.
        static void Forget()
        {
            g_Typed.clear();
            g_nHotKeyCode = 0;
            g_KeysPressed.assign(256, false);
            g_bRepeatOfOldKey = false;
            // What waits in the window's queue came before: handed on, its
            // characters not typed.
            platform::dispatch_waiting_messages(kStaleMessages);
        }
    } ownKeys;
    manager.Update();
    // Each pass: read the input, update, draw, present; then the frame's
    // rest (the display's next refresh).
    bool displayed = true;
    while (manager.m_bRunning && !g_bQuit) {
        const MenuInput in = ReadMenuInput(manager, input, joystick);
        MenuFrame frame;
        displayed = UpdateMenu(manager, in, name, lastInput, frame);
        if (!displayed)
            break;
        if (DrawMenu(manager, frame))
            PresentMenu(manager);
        if (!manager.m_bRunning)
            break;
        WaitForMenuFrame();
    }

    if (displayed && (flags & kRunRedrawBusy)) {
        manager.m_nPointerFrame = 1;
        manager.RedrawPrevious();
        manager.m_nPointerFrame = 0;
    }
    if (flags & kRunResume)
        ChooseResumeState(manager);
    LeaveMenu(flags);
    // The lobby's race start ends the main set whatever its last command.
    const bool raceStart = !manager.m_bDialogue && std::exchange(g_bMenuRaceStart, false);
    if (!displayed || (manager.m_nLastCommand == 0 && !raceStart) || g_bQuit)
        return 0;
    g_bMenuEndedWithCommand = true;
    if (manager.m_bDialogue || (app.Flags & kAppFlagNetwork) || flags == kInRaceMenuFlags)
        return 1;
    PrepareRace();
    return 1;
}

std::int32_t RunScreen(const char* name, std::int32_t startState)
{
    MenuManager* previous = CurrentMenuManager();
    std::unique_ptr<MenuManager> own;
    MenuManager* manager = nullptr;
    if (platform::equals_ignoring_case(name, "menudial")) {
        manager = DialogueMenuManager();
    } else {
        own = std::make_unique<MenuManager>();
        manager = own.get();
    }
    if (!manager)
        return 0;
    // The screen set runs on its manager; the one before is current again
    // afterwards, also when the set fails.
    struct Back {
        MenuManager* manager;
        ~Back() { SetCurrentMenuManager(manager); }
    } back{previous};
    Form* overlay = nullptr;
    if (previous && previous != manager && !platform::equals_ignoring_case(name, "startvid"))
        overlay = previous->Screen(previous->m_nShownScreen);
    SetCurrentMenuManager(manager);
    manager->m_bDialogue = 1;
    manager->m_pOverlay = overlay;
    RunMenu(name, kScreenSetFlags, startState);
    const std::int32_t result = manager->m_nLastCommand;
    manager->m_pOverlay = nullptr;
    if (own)
        own->Free();
    return result;
}

void ResetMenuRunLoop()
{
    g_ArrowFocus = {};
    ResetMenuInputLatches();
    ResetMenuLoadState();
    SetAttractTrackCounter(0);
    g_bMenuEndedWithCommand = false;
    g_bMenuRaceStart = false;
}
