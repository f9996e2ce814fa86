#include <cstring>
#include <string>

#include "input/input_manager.h"
#include "platform/message_box.h"
#include "app/game_app.h"
#include "race/hud.h"
#include "race/race.h"
#include "sim/session_type.h"

// What the replay panel does with the replay itself: leave it and save it;
// and the quit that leads to the race's replay.

// A single race quit is over as a finished one is: the race menu comes up
// over the race held still (restart, replay, quit). A championship's race,
// a practice-type session and a network race end at once, as before.
void Hud::QuitRace()
{
    InputManager* input = TheInputManager();
    const bool single = IsLapRace(m_race.m_nSessionType) && !(m_race.LiveFlags() & kRaceFlagChampionship) &&
                        !m_race.NetworkGame() && !m_race.AttractRun() && input &&
                        !(input->m_dwMode & kInputModePlayback);
    if (!single) {
        if (input)
            input->QueueRaceCommand(kRaceCommandEnd);
        return;
    }
    Clear(kHudConfirm | kHudPauseMenu);
    m_bRaceQuit = true;
    OfferRaceMenu();
}

void Hud::LeaveReplay()
{
    InputManager* input = TheInputManager();
    if (!input)
        return;
    if (input->m_dwMode & kInputModeLoaded) {
        input->QueueRaceCommand(kRaceCommandEnd);
        return;
    }
    input->m_dwMode &= ~kInputModePlaying;
    Clear(kHudReplayPanel);
    Raise(kHudRaceMenu);
}

void Hud::SaveReplay()
{
    InputManager* input = TheInputManager();
    if (!input)
        return;
    if (input->SaveReplay()) {
        Raise(kHudReplaySaved);
        return;
    }
    // A replay is kept once: one loaded or saved already has its file.
    const std::string name(input->m_szReplayName, strnlen(input->m_szReplayName, sizeof input->m_szReplayName));
    const std::string text = (input->m_dwMode & (kInputModeLoaded | kInputModeSaved)) && !name.empty()
                                 ? "This replay is kept already, as \"" + name + "\"."
                                 : std::string("The replay could not be saved in the folder \"replay\".");
    platform::message_box(text, "Error", platform::MB_ICONEXCLAMATION);
}
