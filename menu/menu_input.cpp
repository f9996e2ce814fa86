/*
 * Turns polled keyboard, stick and mouse state into menu key and mouse events. Keys and the stick
 * each latch one key at a time and report it as a down event, then an up event. The file-level
 * latches carry this state between polls, and ReadMenuKey, ReadJoystickKey and ReadMouseEvent read
 * and advance them on each call. When a new set of menus begins, HoldBackHeldInput records what is
 * already held, so that input stays silent until it is let go. SaveMenuInputLatches and
 * RestoreMenuInputLatches carry one set's latches across another.
 */
#include "menu/menu_input.h"

#include <bitset>
#include <vector>

#include "input/input_manager.h"
#include "menu/menu_manager.h"

namespace {

// The keys the menus read, in the order they are looked at.
const std::vector<std::int32_t>& MenuKeyOrder()
{
    // Built once, on first use. When several keys are down, the first one in this order is
    // latched: with Escape and Q both down, Escape wins.
    static const std::vector<std::int32_t> order = [] {
        std::vector<std::int32_t> keys = {kMenuKeyEscape,     kMenuKeyUpArrow,     kMenuKeyDownArrow,
                                          kMenuKeyLeftArrow,  kMenuKeyRightArrow, kMenuKeyEnter,
                                          kMenuKeyBackspace};
        const auto run = [&keys](std::int32_t first, std::int32_t last) {
            for (std::int32_t k = first; k <= last; ++k)
                keys.push_back(k);
        };
        run(16, 25);  // Q .. P
        run(30, 38);  // A .. L
        run(44, 50);  // Z .. M
        run(2, 11);   // 1 .. 0
        keys.push_back(57);  // Space
        keys.push_back(52);  // '.'
        keys.push_back(53);  // '/'
        return keys;
    }();
    return order;
}

// A stick pushed this far from the centre counts as an arrow.
constexpr std::int32_t kStickThreshold = 10000;
// A button byte of 128 or more counts as pressed.
constexpr std::uint8_t kButtonDown = 128;

// The key reported down and not yet reported up. It is 0 when no key is latched, and only then can
// another key latch.
std::int32_t g_nLatchedKey = 0;
// False from a stick down event until its up event; true while no stick direction or button is
// latched.
bool g_bJoystickReleased = true;
// The key that the latched stick push reported, given again with its up event.
std::int32_t g_nJoystickKey = 0;
// The left button as the last ReadMouseEvent saw it, compared with the new state to find presses
// and releases.
bool g_bMouseButtonDown = false;

// Keys, a stick position and a mouse button that were already down when
// the current set began (or came back): they belong to whatever was
// running before, so neither their going down nor their release is
// reported until they have been let go.
std::bitset<256> g_HeldBefore;
bool g_bMouseHeldBefore = false;
// Set by BeginMenuInput so that the next HoldBackHeldInputIfDue call takes the snapshot.
bool g_bHeldPending = false;

// Does nothing without a menu manager. Key input hides the pointer and mouse events show it.
void SetPointerVisible(std::uint8_t visible)
{
    if (MenuManager* manager = CurrentMenuManager())
        manager->m_bPointerVisible = visible;
}

} // namespace

void ReadMenuKey(std::int32_t& key, std::int32_t& event)
{
    const InputManager* input = TheInputManager();
    if (!input)
        return;
    // Codes are masked to the 256 entries of the key state.
    const auto down = [input](std::int32_t code) { return (input->m_KeyState[code & 0xFF] & kInputDown) != 0; };
    // A held-back key is freed once it is let go, so its next press is reported.
    for (std::size_t code = 0; code < g_HeldBefore.size(); ++code)
        if (g_HeldBefore[code] && !down(static_cast<std::int32_t>(code)))
            g_HeldBefore[code] = false;
    // While a key is latched, no other key is looked at. Its release gives an up event with the
    // latched code and clears the latch. While it stays down, event is set to down below, but key
    // keeps whatever the caller passed in.
    if (g_nLatchedKey != 0) {
        if (!down(g_nLatchedKey)) {
            key = g_nLatchedKey;
            event = kMenuKeyUp;
            g_nLatchedKey = 0;
        }
    } else {
        for (const std::int32_t code : MenuKeyOrder())
            if (down(code) && !g_HeldBefore[static_cast<std::size_t>(code & 0xFF)]) {
                g_nLatchedKey = code;
                key = code;
                break;
            }
    }
    if (g_nLatchedKey != 0) {
        event = kMenuKeyDown;
        SetPointerVisible(0);
    }
}

void ReadJoystickKey(const JoystickRecord* joystick, std::int32_t& key, std::int32_t& event)
{
    if (!joystick)
        return;
    // Only the first two axes and the first button are read, as offsets from the centre.
    const std::int32_t dx = joystick->State.axis[0] - platform::kJoystickAxisCentre;
    const std::int32_t dy = joystick->State.axis[1] - platform::kJoystickAxisCentre;
    const bool button = joystick->State.button[0] >= kButtonDown;
    // When several are pushed, right or left comes first, then down or up, then the button. A push
    // must exceed the threshold: a dx of 10001 gives the right arrow, while 10000 gives nothing.
    if (g_bJoystickReleased) {
        std::int32_t pushed = 0;
        if (dx > kStickThreshold)
            pushed = kMenuKeyRightArrow;
        else if (dx < -kStickThreshold)
            pushed = kMenuKeyLeftArrow;
        else if (dy > kStickThreshold)
            pushed = kMenuKeyDownArrow;
        else if (dy < -kStickThreshold)
            pushed = kMenuKeyUpArrow;
        else if (button)
            pushed = kMenuKeyEnter;
        if (pushed != 0) {
            key = pushed;
            event = kMenuKeyDown;
            g_nJoystickKey = pushed;
            g_bJoystickReleased = false;
        }
        return;
    }
    // The bounds are inclusive, so an axis exactly 10000 from the centre already counts as
    // centred. The button must also be up before the up event is given.
    const bool centred = dx <= kStickThreshold && dx >= -kStickThreshold && dy <= kStickThreshold &&
                         dy >= -kStickThreshold;
    if (centred && !button) {
        key = g_nJoystickKey;
        event = kMenuKeyUp;
        g_bJoystickReleased = true;
    }
}

void ReadMouseEvent(std::int32_t& message, std::int32_t& keys)
{
    keys = 0;
    message = 0;
    const InputManager* input = TheInputManager();
    if (!input)
        return;
    const bool down = input->m_MouseState.rgbButtons[0] >= kButtonDown;
    const float dx = static_cast<float>(input->m_MouseState.lX);
    const float dy = static_cast<float>(input->m_MouseState.lY);
    if (g_bMouseHeldBefore && !down) {
        // The release of a press that the set before took.
        g_bMouseHeldBefore = false;
        g_bMouseButtonDown = false;
    }
    // Presses and releases come from comparing with the last call. A move is reported only when
    // neither happened and the reported motion is not near zero.
    if (down && !g_bMouseButtonDown)
        message = kMenuMouseLeftDown;
    else if (!down && g_bMouseButtonDown)
        message = kMenuMouseLeftUp;
    else if (dx * dx >= 0.001f || dy * dy >= 0.001f)
        message = kMenuMouseMove;
    g_bMouseButtonDown = down;
    if (message != 0)
        SetPointerVisible(1);
}

int FindActiveJoystick()
{
    const InputManager* input = TheInputManager();
    if (!input)
        return -1;
    // Returns the index of the first usable joystick whose device is attached, or -1 when there is
    // none.
    for (int i = 0; i < input->JoystickCount(); ++i) {
        const JoystickRecord& record = input->Joystick(i);
        if (record.Usable && record.Device && record.Device->Attached())
            return i;
    }
    return -1;
}

const JoystickRecord* ActiveJoystickRecord(int number)
{
    const InputManager* input = TheInputManager();
    // The -1 from FindActiveJoystick gives null here.
    if (!input || number < 0 || number >= input->JoystickCount())
        return nullptr;
    return &input->Joystick(number);
}

MenuInputLatches SaveMenuInputLatches()
{
    // The held-back keys and mouse button are not saved; RestoreMenuInputLatches takes a fresh
    // snapshot instead.
    MenuInputLatches saved;
    saved.key = g_nLatchedKey;
    saved.joystickReleased = g_bJoystickReleased;
    saved.joystickKey = g_nJoystickKey;
    saved.mouseButtonDown = g_bMouseButtonDown;
    return saved;
}

void BeginMenuInput()
{
    // Drops the latched key without an up event. The snapshot of held input waits for
    // HoldBackHeldInputIfDue.
    g_nLatchedKey = 0;
    g_bHeldPending = true;
}

void HoldBackHeldInput()
{
    g_bHeldPending = false;
    g_HeldBefore.reset();
    g_nLatchedKey = 0;
    const InputManager* input = TheInputManager();
    if (!input)
        return;
    for (std::size_t code = 0; code < g_HeldBefore.size(); ++code)
        g_HeldBefore[code] = (input->m_KeyState[code] & kInputDown) != 0;
    g_bMouseHeldBefore = input->m_MouseState.rgbButtons[0] >= kButtonDown;
    // With the button taken as already down, ReadMouseEvent reports no press for it and swallows
    // its release.
    g_bMouseButtonDown = g_bMouseHeldBefore;
    // A stick already pushed (or its button held) reports nothing: its
    // return to the centre ends a key that was never given.
    g_bJoystickReleased = true;
    g_nJoystickKey = 0;
    const int number = FindActiveJoystick();
    // A stick pushed now latches inside ReadJoystickKey. Its down event is thrown away with these
    // locals.
    if (const JoystickRecord* joystick = ActiveJoystickRecord(number)) {
        std::int32_t key = 0, event = 0;
        ReadJoystickKey(joystick, key, event);
        if (!g_bJoystickReleased)
            g_nJoystickKey = 0;
    }
}

void HoldBackHeldInputIfDue()
{
    if (g_bHeldPending)
        HoldBackHeldInput();
}

void RestoreMenuInputLatches(const MenuInputLatches& saved)
{
    // The keys held now were pressed in the set that ended, or before it:
    // the set that goes on reports only the release of its own latched key.
    HoldBackHeldInput();
    // The saved key is freed from the snapshot, so its release is reported as this set's key-up.
    // Other held keys stay silent.
    g_nLatchedKey = saved.key;
    if (saved.key != 0)
        g_HeldBefore[static_cast<std::size_t>(saved.key & 0xFF)] = false;
    if (!saved.joystickReleased) {
        g_bJoystickReleased = false;
        g_nJoystickKey = saved.joystickKey;
    }
    // The saved press stays a press of this set, so its release gives a left-up event instead of
    // being swallowed.
    if (saved.mouseButtonDown) {
        g_bMouseButtonDown = true;
        g_bMouseHeldBefore = false;
    }
}

// Unlike HoldBackHeldInput, this takes no snapshot, so keys and the mouse button already held are
// reported as pressed at the next poll.
void ResetMenuInputLatches()
{
    g_HeldBefore.reset();
    g_bMouseHeldBefore = false;
    g_bHeldPending = false;
    g_nLatchedKey = 0;
    g_bJoystickReleased = true;
    g_nJoystickKey = 0;
    g_bMouseButtonDown = false;
}
