#include "app/game_app.h"
#include "engine/render/render_device.h"
#include "input/input_manager.h"
#include "race/race.h"

// The race keys, once per frame: Escape skips the start sequence, pauses,
// acknowledges the finish, leaves a replay or asks a joined player whether
// he leaves a network race; any key ends a demonstration race; F11 switches
// the engine's option and F12 saves a screenshot.

namespace {

// Key numbers of the main keyboard.
constexpr int kKeyEscape = 0x01;
constexpr int kKeyF11 = 0x57;
constexpr int kKeyF12 = 0x58;

// While any of these messages is up (pause, race menu, confirmation),
// Escape belongs to the overlay's menus.
constexpr std::uint32_t kHudMenus = kHudRaceMenu | kHudStartSequence | kHudConfirm;

// F12 saves the frame just drawn (the scene and the overlay, before it is
// presented), in every kind of race, paused or not.
void SaveScreenshotOnKey(const InputManager& input)
{
    if (!input.KeyPressed(kKeyF12))
        return;
    if (render_device* renderer = installed_render_device())
        renderer->save_screenshot();
}

// Whether the game's window had the focus at the last frame.
bool g_bHadFocus = true;

bool AnyKeyOrClick(const InputManager& input)
{
    for (int code = 1; code < 256; ++code)
        if (input.KeyPressed(code))
            return true;
    for (const std::uint8_t button : input.m_MouseState.rgbButtons)
        if (button & 0x80)
            return true;
    return false;
}

} // namespace

void Race::HandleKeys()
{
    InputManager* input = TheInputManager();
    if (!input)
        return;
    SaveScreenshotOnKey(*input);
    Hud& hud = GetHud();
    const bool escape = input->KeyPressed(kKeyEscape);
    Bike* viewed = ViewedBike();

    if (AttractRun()) {
        // The demonstration ends after a lap, or as soon as the player
        // presses any key or clicks.
        if ((viewed && viewed->Laps >= 1) || AnyKeyOrClick(*input))
            input->QueueRaceCommand(kRaceCommandEnd);
        return;
    }
    if (escape && !NetworkGame() && (input->m_dwMode & kInputModePlayback)) {
        // Watching a replay, Escape leaves it (also after the viewed bike's
        // finish); with the panel hidden it first brings the panel back.
        // While the race menu is up, Escape belongs to it.
        if (hud.Test(kHudMenus))
            return;
        if (hud.Messages() & kHudReplayPanel)
            hud.LeaveReplay();
        else
            hud.Raise(kHudReplayPanel);
        return;
    }
    if (viewed && (viewed->Status & kBikeFinished) && NetworkGame() && !(m_uRunFlags & kAppFlagNetworkHost)) {
        // A joined player's race ends when the host ends it: his Escape
        // opens no menu (its entries would restart or replay the race on
        // his machine alone), it says so.
        if (escape)
            input->ShowNetNotice("the host ends the race");
        return;
    }
    if (viewed && (viewed->Status & kBikeFinished)) {
        // Escape acknowledges the finish standings and opens the results.
        if (escape && hud.Test(kHudFinishStandings)) {
            hud.Raise(kHudResultsMenu);
            hud.Clear(kHudFinishStandings);
        }
        return;
    }
    if (!NetworkGame() && hud.Test(kHudStartSequence)) {
        const bool go = input->TargetCount() > 0 && input->Targets()[0].Block &&
                        input->Targets()[0].Block->Value[kControlAccelerator] > 0.5f;
        if (go || escape) {
            hud.Clear(kHudStartSequence);
            hud.EnableMessages(kHudOnboard | kHudTrackside);
            const bool distant = AttractRun() || (LiveFlags() & kRaceRestart);
            m_Camera.SetMode(distant ? kCameraTelevision : m_nCameraSetting);
            input->m_fRaceClock = kRaceClockCountdown;
            return;
        }
    }

    // The window losing the focus pauses the race and shows the pause menu,
    // as Escape does (a click elsewhere would otherwise leave the bike
    // riding unseen); a network race runs on for the others.
    const bool focused = input->HasFocus();
    const bool focusLost = g_bHadFocus && !focused;
    g_bHadFocus = focused;
    if (focusLost && !NetworkGame() && !input->m_bPaused && !hud.Test(kHudMenus | kHudPauseMenu) &&
        !(input->m_dwMode & kInputModePlayback)) {
        input->m_bPaused = 1;
        hud.m_fDimTarget = 1.0f;
        hud.DisableMessages(kHudOnboard | kHudTrackside);
        hud.Raise(kHudPauseMenu);
        return;
    }

    if (escape) {
        bool togglePause = false;
        if (NetworkGame()) {
            if (!(LiveFlags() & kRaceRacing))
                return;
            if (!(m_uRunFlags & kAppFlagNetworkHost)) {
                // A joined player is asked before he leaves the race; Esc
                // again takes the question away.
                if (hud.Test(kHudConfirm))
                    hud.Clear(kHudConfirm);
                else
                    hud.Raise(kHudConfirm);
                return;
            }
            togglePause = true;
        } else if (hud.Test(kHudMenus)) {
            return;
        } else {
            togglePause = true;
        }
        if (!togglePause)
            return;
        input->m_bPaused = input->m_bPaused ? 0 : 1;
        if (input->m_bPaused) {
            hud.m_fDimTarget = 1.0f;
            hud.DisableMessages(kHudOnboard | kHudTrackside);
            hud.Raise((input->m_dwMode & kInputModePlayback) ? kHudRaceMenu : kHudPauseMenu);
        } else {
            hud.m_fDimTarget = 0.0f;
            hud.EnableMessages(kHudOnboard | kHudTrackside);
            hud.Clear(kHudPauseMenu | kHudRaceMenu);
        }
        return;
    }

    // F11 switches the engine's option (the race's engine context takes it
    // with the 3D data).
    if (input->KeyPressed(kKeyF11))
        m_uEngineOption ^= 1u;
}

