#include "screens/weekend_screens.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/game_app.h"
#include "app/game_error.h"
#include "app/registry_settings.h"
#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "champ/racing_teams.h"
#include "champ/save_slots.h"
#include "champ/track_records.h"
#include "champ/weather_table.h"
#include "input/input_manager.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/image.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/menu_states.h"
#include "menu/run_menu.h"
#include "net/net_session.h"
#include "platform/clock.h"
#include "platform/directory_listing.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"
#include "race/race.h"
#include "screens/front_screens.h"
#include "screens/form_controls.h"
#include "screens/multi_screens.h"
#include "screens/navigation.h"
#include "screens/results_screens.h"
#include "screens/race_commands.h"
#include "screens/screen_binding.h"
#include "screens/screen_text.h"
#include "screens/setup_screens.h"
#include "sim/bike.h"

namespace {

// The first page of the page browser for a racing team's riders.
constexpr std::int32_t kRiderInfoPage = 63;
// The first track-information page (one per event).
constexpr std::int32_t kTrackInfoPage = 51;

// The name the rider-rename dialogue edits.
std::string g_RenameText;
// The rider renamed on the team screens since the game mode was chosen (-1:
// none): chosen, he rides under that name.
std::int32_t g_nRenamedRider = -1;

std::int32_t State()
{
    return NavigationManager().m_nState;
}

std::string LabelText(const Label& label)
{
    char text[256] = {};
    label.GetText(text, sizeof text);
    return text;
}

// Fills the screen again and has it drawn anew.
void Refill(Form& form)
{
    ScreenPrepare(form);
    form.Invalidate();
}

// Asks the dialogue and gives false only for the answer 0.
bool NotRefused(std::int32_t dialogue)
{
    return AskDialogue(dialogue) != 0;
}

void ChooseWeather()
{
    TheWeatherTable().ChooseWeather(
        WeatherContext{TheGameApp(), TheGameSettings(), TheChampionship(), g_pNetSession, TheGameApp().NetworkGame()});
}

// The session kind of the current event and the session title from the
// label `title` (cut to the title's 49 characters).
void ChooseSession(const Form& form, std::int32_t kind, const char* title)
{
    Championship& champ = TheChampionship();
    champ.SetSessionKind(kind);
    CopyField(champ.SessionTitle, LabelText(Require<Label>(form, title)).c_str(), kSessionTitleChars);
}

// True when a timed session of the current event has no result yet (its
// first standing has no position).
bool HasNoResult(std::int32_t kind)
{
    Championship& champ = TheChampionship();
    champ.BuildStandings(champ.CurrentEventIndex, kind);
    const ChampionshipResult* first = champ.Standings[0];
    return !first || first->Position == kNoPosition;
}

// A timed session without a result is run first, straight from the menu
// command (it ends instead of pausing).
void RunIfNoResult(std::int32_t kind)
{
    if (HasNoResult(kind))
        StartSessionFromMenu(kind);
}

// Deletes the lap files of the telemetry (".\menu\save\Lap*.tlm"): those in
// the player's folder and in the game's alike, as the lap lists show them.
void DeleteLapFiles()
{
    for (const std::string& name : platform::list_files(".\\menu\\save\\Lap*.tlm", platform::ListOrder::Unsorted))
        platform::remove_file(".\\menu\\save\\" + name);
}

// The race being run, or null between races.
Race* CurrentRace()
{
    return TheGameApp().m_pRace;
}

// Ends the running session: the race is asked to end its run.
void EndRunningSession()
{
    if (Race* race = CurrentRace())
        race->LiveFlags() |= kRaceFlagEnding;
}

// Saves the championship and tells so; a save that failed is shown and
// the player stays on the screen.
bool SaveAndTell(std::int32_t dialogue)
{
    if (!SaveChampionship(TheChampionship(), TheGameSettings()))
        return false;
    AskDialogue(dialogue);
    return true;
}

} // namespace

// ---- Sessions ----

std::int32_t SessionKindOfState(std::int32_t state)
{
    switch (state) {
    case kWeekendPractice1State: case kChampionshipPractice1State: return kSessionKindPractice1;
    case kWeekendQualifying1State: case kChampionshipQualifying1State: return kSessionKindQualifying1;
    case kWeekendPractice2State: case kChampionshipPractice2State: return kSessionKindPractice2;
    case kWeekendQualifying2State: case kChampionshipQualifying2State: return kSessionKindQualifying2;
    case kWeekendWarmUpState: case kChampionshipWarmUpState: return kSessionKindWarmUp;
    case kWeekendRace1State: case kChampionshipRace1State: case kMultiRace1State: case kMultiChampRace1State: return kSessionKindRace1;
    case kWeekendRace2State: case kChampionshipRace2State: case kMultiRace2State: case kMultiChampRace2State: return kSessionKindRace2;
    default: return -1;
    }
}

std::int32_t TeamRowOfState(std::int32_t state)
{
    // The same pattern on each group of five team screens.
    for (const std::int32_t first : {kWeekendTeamsState, kPracticeTeamsState, kChampionshipTeamsState, kMultiTeamsState,
                                      kMultiWeekendTeamsState, kMultiChampionshipTeamsState})
        if (state >= first && state < first + 5) {
            constexpr std::int32_t kRows[5] = {2, 1, 4, 3, 5}; // k, d, h, y, s
            return kRows[state - first];
        }
    return 0;
}

std::int32_t TeamRowOfScreen(const char* name)
{
    const std::pair<const char*, std::int32_t> rows[] = {
        {"Sim5d", 1}, {"Sim5k", 2}, {"Sim5y", 3}, {"Sim5h", 4}, {"Sim5s", 5}};
    for (const auto& [screen, row] : rows)
        if (platform::equals_ignoring_case(name, screen))
            return row;
    return 0;
}

// ---- Prepare ----

void GameModePrepare(Form& form)
{
    g_nRenamedRider = -1;
    const bool alone = !TheGameApp().NetworkGame();
    for (const char* name : {"practice", "replay", "records"})
        SetButtonEnabled(form, name, alone);
}

void GameTypePrepare(Form& form)
{
    bool game = true, realism = true;
    if (!TheGameApp().NetworkGame())
        game = realism = State() != kInSessionOptionsState;
    else if (TheGameApp().JoinedNetworkGame())
        game = false;
    SetButtonEnabled(form, "game", game);
    if (!TheGameApp().NetworkGame() || !TheGameApp().JoinedNetworkGame())
        SetButtonEnabled(form, "realism", realism);
    // Called from a session, the race holds the display (a driver cannot be
    // tried) and a replay would start a race in the middle of the session.
    const bool between_races = State() != kInSessionOptionsState;
    for (const char* name : {"display", "replays"})
        SetButtonEnabled(form, name, between_races);
}

void ArcadeGameTypePrepare(Form& form)
{
    SetButtonEnabled(form, "Game", !TheGameApp().JoinedNetworkGame());
}

void ChampionshipStartPrepare(Form& /*form*/)
{
    Championship& champ = TheChampionship();
    if (State() != kChampionshipStartKeepState) {
        champ.Reset("default");
        // A new championship is a simulation championship, its first
        // weekend not begun.
        champ.GameMode = 4;
        champ.SetSessionKind(-1);
    }
    champ.LoadRiders();
}

void TeamPrepare(Form& form)
{
    const std::int32_t row = TeamRowOfScreen(form.Name());
    if (row == 0)
        return;
    const Championship& champ = TheChampionship();
    if (Label* names = Find<Label>(form, "label_name")) {
        const std::int32_t shown = names->CurrentPage();
        // One page per rider of the team, as many as the label has (a team
        // has five places; pages beyond them keep their text).
        const auto& riders = TeamRiders(row);
        for (std::int32_t page = 0; page < names->PageCount() && page < 5; ++page) {
            names->SetPage(page);
            names->SetText(champ.FindRider(riders[static_cast<std::size_t>(page)]).Name);
        }
        names->SetPage(shown);
        names->Invalidate();
    }
    SetFrameIfPresent(form, "sprite_bike", row - 1);
}

void TrackInfoPrepare(Form& form)
{
    Championship& champ = TheChampionship();
    if (TheGameApp().JoinedNetworkGame()) // network row: the host's event
        if (const std::int32_t hostEvent = MultiHostEvent(); hostEvent >= 0)
            champ.CurrentEventIndex = hostEvent;
    const std::int32_t event = champ.CurrentEventIndex;
    if (event < 0 || event >= kChampEvents)
        throw GameError("out of range");
    SetFrameIfPresent(form, "Sprite_round", event);
    ShowIfPresent(form, "Sprite_round_back", true);
    SetPageIfPresent(form, "LBL_Nation", event);
    SetPageIfPresent(form, "LBL_Circuit_info", event);
    SetTextIfPresent(form, "LBL_record", MenuTimeText(TheSimRecords().Track(event).LapRecord));
    // The way on to the host's next race is a joined player's only.
    ShowIfPresent(form, "to_race", TheGameApp().JoinedNetworkGame());
}

void SessionsPrepare(Form& form)
{
    const Championship& champ = TheChampionship();
    const std::int32_t event = champ.CurrentEventIndex;
    SetFrameIfPresent(form, "Sprite_TVN", event);
    for (const char* name : {"lbl_practice_1", "lbl_practice_2", "lbl_qualify_1", "lbl_qualify_2", "lbl_race_1",
                             "lbl_race_2", "lbl_warm_up"})
        SetPageIfPresent(form, name, event);
    static const char* const kButtons[7] = {"Practice_1", "Qualify_1", "Practice_2", "Qualify_2",
                                            "Warm_up",    "Race_1",    "Race_2"};
    const std::int32_t kind = champ.GetSessionKind();
    // The sessions up to and including the last one run are done.
    std::int32_t done = 0;
    if (kind >= 0) {
        done = -1;
        for (std::size_t i = 0; i < kWeekendOrder.size(); ++i)
            if (kWeekendOrder[i] == kind)
                done = static_cast<std::int32_t>(i) + 1;
        if (done < 0)
            throw GameError("undef session");
    }
    // The sessions after the last one run may be chosen, a practice, a
    // qualifying or the warm-up skipped so; a race not yet run may not be
    // skipped: the sessions after it wait for it (Race 2 after Race 1).
    bool raceBefore = false;
    for (std::int32_t i = 0; i < 7; ++i) {
        SetButtonEnabled(form, kButtons[i], i >= done && !raceBefore);
        if (const std::int32_t k = kWeekendOrder[static_cast<std::size_t>(i)];
            i >= done && IsRaceKind(k))
            raceBefore = true;
    }
}

void InSessionPrepare(Form& form)
{
    if (TheGameApp().JoinedNetworkGame()) // network row: the host's session word
        if (const std::int32_t word = MultiSessionWord(); word >= 0)
            TheChampionship().SetSessionKind(word);
    if (TheGameApp().NetworkGame()) {
        // The race starts from the lobby: "race" says so (its row 1).
        SetPageIfPresent(form, "race", 1);
        MultiClearStartWord(); // network row: a host's start word other than 1 is cleared
    }
    const GameApp& app = TheGameApp();
    const Championship& champ = TheChampionship();
    const GameSettings& settings = TheGameSettings();
    const std::int32_t state = State();
    const std::int32_t event = champ.CurrentEventIndex;
    if (TheGameApp().JoinedNetworkGame()) {
        // network row: a joined player chose no session on the sessions
        // screen; his title is the race's, from the same labels (paged by
        // the event) the host's sessions screen takes it from.
        const std::int32_t race = SessionKindOfState(state);
        if (Label* title = Find<Label>(form, race == kSessionKindRace1   ? "lbl_race_1"
                                             : race == kSessionKindRace2 ? "lbl_race_2"
                                                                         : "")) {
            title->SetPage(event);
            CopyField(TheChampionship().SessionTitle, LabelText(*title).c_str(), kSessionTitleChars);
        }
    }
    SetFrameIfPresent(form, "sprite_track_name", event);
    SetFrameIfPresent(form, "Sprite_Weather_Icon", app.m_nWeather);
    SetFrameIfPresent(form, "sprite_logo_icon", champ.PlayerRider() >= 0 ? champ.FindRider(champ.PlayerRider()).Team : 0);
    SetTextIfPresent(form, "LBL_round_data", std::to_string(event + 1));
    const std::int32_t kind = SessionKindOfState(state);
    SetTextIfPresent(form, "LBL_race_data", kind == kSessionKindRace1 ? "1" : kind == kSessionKindRace2 ? "2" : "");
    SetTextIfPresent(form, "LBL_setting_data", settings.SetupName);
    const bool inSessionStates = state >= kPracticeSessionState && state <= kChampionshipWarmUpState;
    ShowIfPresent(form, "LBL_warmup", inSessionStates && kind == kSessionKindWarmUp);
    ShowIfPresent(form, "LBL_practice", inSessionStates && (state == kPracticeSessionState || kind == kSessionKindPractice1 ||
                                                            kind == kSessionKindPractice2));
    const bool quick = (state >= kPracticeSessionState && state <= kWeekendRace2State) || state == kMultiRace1State ||
                       state == kMultiRace2State;
    for (const char* name : {"sprite_dot_1", "LBL_Round_data", "LBL_Round", "LBL_Day"})
        ShowIfPresent(form, name, !quick);
    SetTextIfPresent(form, "LBL_rider_name", champ.PlayerName);
    SetTextIfPresent(form, "LBL_Day", champ.SessionTitle);
    for (const auto& [name, value] : {std::pair{"LBL_temp_data_1", app.m_fTemperature1},
                                      std::pair{"LBL_temp_data_2", app.m_fTemperature2}}) {
        char text[32];
        std::snprintf(text, sizeof text, "%i%c", static_cast<int>(value), 38);
        SetTextIfPresent(form, name, text);
    }
    // The laps of the session just ridden (screens/setup_screens.h).
    SplitSessionTelemetry();
}

void PlayerNamePrepare(Form& form)
{
    Label& name = Require<Label>(form, "label_name");
    char text[kPlayerNameReadBytes] = {};
    LoadPlayerName(text);
    name.SetText(text);
    // The name shown is selected: typing replaces it, Enter keeps it. The
    // field has the focus: the keys that type a character type it.
    name.EditRowSelected(0);
    name.Invalidate();
    if (name.CanTakeFocus())
        form.m_nFocus = name.m_nElement;
}

void NetworkEntryPrepare(Form& form)
{
    SetButtonEnabled(form, "exit", false);
}

// ---- Each pass ----

bool CheckTimeUp(Form& form)
{
    Race* race = CurrentRace();
    InputManager* input = TheInputManager();
    MenuManager* manager = form.m_pOwner;
    if (!race || !input || !manager)
        return false;
    if (!(kTimedSessionLength - input->m_fRaceClock < 0.0f) || manager->m_nNextState == kMenuEndState)
        return false;
    AskDialogue(kTimeUpDialogue);
    race->LiveFlags() |= kRaceFlagEnding;
    // The menus come back after the session where its in-session screen
    // leads: a called screen (the timing screen) hands over the state it
    // was called from, so that the race's resume state follows the session.
    const std::int32_t from = form.m_nPendingState >= 0 ? form.m_nPendingState : manager->m_nState;
    manager->m_nNextState = kMenuEndState;
    manager->m_nReturnState = from;
    return true;
}

namespace {

std::uint32_t g_nLastTimingRefresh = 0;
bool g_bTimingRefreshStarted = false;

} // namespace

bool TimingFrame(Form& form)
{
    Race* race = CurrentRace();
    if (!race)
        return false;
    race->UpdateSessionClock(AcceleratedTime(form));
    const std::uint32_t now = platform::time_get_time();
    if (!g_bTimingRefreshStarted) {
        g_nLastTimingRefresh = now;
        g_bTimingRefreshStarted = true;
    } else if (platform::elapsed_ms(g_nLastTimingRefresh, now) >= kTimingRefreshMs) {
        g_nLastTimingRefresh = now;
        form.ShowScreen();
    }
    CheckTimeUp(form);
    return true;
}

bool InSessionFrame(Form& form)
{
    Race* race = CurrentRace();
    if (!race)
        return false;
    race->UpdateSessionClock(false);
    CheckTimeUp(form);
    return true;
}

// ---- Commands ----

bool TrackInfoCommand(Form& /*form*/, Control& control)
{
    Championship& champ = TheChampionship();
    switch (control.m_nUserID) {
    case 0:
        if (TheGameApp().JoinedNetworkGame())
            return GoToState(kMultiJoinedWaitState);
        return champ.GameMode == 4 ? NotRefused(kAskLeaveChampionshipDialogue) : true;
    case 1:
        return CallScreen(kPageBrowserState, kTrackInfoPage + champ.CurrentEventIndex);
    case 2:
        // A joined player goes on to the race the host has chosen (its
        // session word: 2 Race 1, else Race 2), with the weather of the
        // host's draw.
        if (!TheGameApp().JoinedNetworkGame())
            return true;
        // A championship's race goes to its own menu, as the host's does
        // (the round and the session's title shown).
        ChooseWeather();
        if (champ.GameMode == 4)
            return GoToState(MultiSessionWord() == kSessionKindRace1 ? kMultiChampRace1State : kMultiChampRace2State);
        return GoToState(MultiSessionWord() == kSessionKindRace1 ? kMultiRace1State : kMultiRace2State);
    default:
        return true;
    }
}

bool GameTypeCommand(Form& /*form*/, Control& control)
{
    if (control.m_nUserID == 0 && TheGameApp().JoinedNetworkGame())
        return GoToState(kMultiJoinedWaitState);
    return true;
}

bool GameModeCommand(Form& /*form*/, Control& control)
{
    if (TheGameApp().NetworkGame())
        MultiGameModeCommand(control.m_nUserID); // network row: screens/multi_screens.h
    return true;
}

bool ChampionshipStartCommand(Form& /*form*/, Control& control)
{
    if (control.m_nUserID == 0 && TheGameApp().JoinedNetworkGame())
        return GoToState(kMultiLobbyState);
    return true;
}

bool TrackCommand(Form& /*form*/, Control& control)
{
    const std::int32_t id = control.m_nUserID;
    if (id < 1)
        return true;
    if (id > kChampEvents)
        throw GameError("out of range");
    Championship& champ = TheChampionship();
    const std::int32_t state = State();
    std::int32_t mode = 0;
    if (state == kWeekendTrackState || state == kMultiTrackState)
        mode = 3;
    else if (state == kPracticeTrackState)
        mode = 2;
    else
        throw GameError("strano!");
    champ.CurrentEventIndex = id - 1;
    champ.GameMode = mode;
    // A circuit chosen here begins a new weekend on it, a championship of
    // its own: nothing of an earlier race (an arcade race, a weekend
    // before) counts, the riders entered keep their places with no points,
    // and every session of it is open.
    for (ChampionshipEvent& event : champ.Events)
        event.ClearResults();
    for (ChampionshipRider& rider : champ.Riders)
        if (rider.Points >= 0) {
            rider.Points = 0;
            rider.Scores = 0;
        }
    champ.StandingsSorted = 0;
    champ.SetSessionKind(-1);
    // Nor is it the save of a championship loaded or a weekend saved
    // before: its first save takes a file of its own (overwriting none of
    // theirs), listed under the weekend's own name ("Island weekend").
    champ.FileName[0] = '\0';
    std::snprintf(champ.Name, sizeof champ.Name, "%s weekend", kTrackNames[static_cast<std::size_t>(id - 1)]);
    if (TheGameApp().NetworkGame())
        MultiChooseTrack(id - 1); // network row: the lobby's track
    return true;
}

bool TeamCommand(Form& form, Control& control)
{
    const std::int32_t id = control.m_nUserID;
    if (id < 1 || id > 3)
        return true;
    const std::int32_t row = TeamRowOfState(State());
    if (row == 0)
        throw GameError("strange!");
    Label& names = Require<Label>(form, "Label_name");
    // The rider of the page shown. A team has five places: a label with
    // more pages has no rider on the others.
    const auto shownRider = [&] {
        const std::int32_t page = names.CurrentPage();
        if (page < 0 || page >= 5)
            throw GameError("out of range");
        return TeamRiders(row)[static_cast<std::size_t>(page)];
    };
    switch (id) {
    case 1: {
        const std::int32_t rider = shownRider();
        if (TheGameApp().NetworkGame())
            return MultiChooseRider(rider); // network row: the host arbitrates (screens/multi_screens.h)
        Championship& champ = TheChampionship();
        GameSettings& settings = TheGameSettings();
        champ.SetPlayerRider(rider);
        // The player keeps his own name (the one he typed), else takes the
        // rider's; a rider he renamed on this screen rides under the new
        // name (the race names the player's rider after the player).
        char name[kPlayerNameReadBytes] = {};
        LoadPlayerName(name);
        const bool renamed = rider == g_nRenamedRider;
        settings.SetPlayerName(champ, name[0] && !renamed ? name : champ.FindRider(rider).Name, false);
        settings.SetDefaults();
        Refill(form);
        return true;
    }
    case 2:
        return CallScreen(kPageBrowserState, kRiderInfoPage);
    case 3: {
        const std::int32_t rider = shownRider();
        const std::string old = LabelText(names);
        // The dialogue edits a copy; only its answer 1 with a name keeps
        // what was typed.
        g_RenameText = old;
        std::string typed;
        if (Confirmed(kRenameRiderDialogue))
            typed = g_RenameText.substr(0, kRiderNameChars);
        if (typed.empty()) {
            names.SetText(old.c_str());
            names.Invalidate();
            return true;
        }
        names.SetText(typed.c_str());
        Championship& champ = TheChampionship();
        champ.RestoreRiderName();
        champ.RenameRider(rider, typed.c_str());
        g_nRenamedRider = rider;
        Refill(form);
        return true;
    }
    default:
        return true;
    }
}

void RenameDialoguePrepare(Form& form)
{
    ShowDialogueMessagePage(form);
    if (Label* name = Find<Label>(form, "DLG_data")) {
        name->SetText(g_RenameText.c_str());
        // The old name is selected: what is typed replaces it.
        name->EditRowSelected(0);
        name->Invalidate();
    }
}

bool RenameDialogueCommand(Form& form, Control& control)
{
    if (control.m_nUserID == 1)
        if (const Label* name = Find<Label>(form, "DLG_data"))
            g_RenameText = LabelText(*name);
    return true;
}

bool PlayerNameCommand(Form& form, Control& /*control*/)
{
    const std::string name = LabelText(Require<Label>(form, "Label_name"));
    TheGameSettings().SetPlayerName(TheChampionship(), name.c_str(), true);
    if (TheGameApp().NetworkGame())
        MultiSendOwnRecord(); // network row
    return true;
}

// Leaving the arcade menu by Esc (command 0 with no button pressed) threw
// the name typed away: the next race, its replay and its records took the
// one stored before. A name typed (other than the one stored) is kept as
// the buttons keep it. A field no longer being typed in (the screen reset)
// has nothing typed.
bool PlayerNameRelease(Form& form)
{
    const Label* field = Find<Label>(form, "Label_name");
    if (!field || !field->m_bEditing)
        return true;
    const std::string name = LabelText(*field);
    char stored[kPlayerNameReadBytes] = {};
    LoadPlayerName(stored);
    if (name == stored)
        return true;  // nothing typed: nothing changes (the championship's name may be a rider's)
    TheGameSettings().SetPlayerName(TheChampionship(), name.c_str(), true);
    if (TheGameApp().NetworkGame())
        MultiSendOwnRecord(); // network row
    return true;
}

namespace {

// The sessions' state serves a network weekend and a network championship
// alike: a championship's race goes to its own in-session menu (as a
// local championship's does), a weekend's follows the transitions.
bool NetworkChampionshipRace(std::int32_t state)
{
    if (TheGameApp().NetworkGame() && TheChampionship().GameMode == 4)
        return GoToState(state);
    return true;
}

} // namespace

bool SessionsCommand(Form& form, Control& control)
{
    Championship& champ = TheChampionship();
    // In the in-race menu a session is running: its screen is the only one
    // to go to (choosing another would file its results under that one).
    const std::int32_t id = control.m_nUserID;
    if (CurrentRace() && id >= 1 && id <= 7) {
        const std::int32_t running = InSessionStateOf(champ.GameMode, champ.GetSessionKind());
        return running >= 0 ? GoToState(running) : false;
    }
    switch (id) {
    case 1:
        ChooseSession(form, kSessionKindPractice1, "LBL_Practice_1");
        return true;
    case 2:
        ChooseSession(form, kSessionKindQualifying1, "LBL_Qualify_1");
        return true;
    case 3:
        ChooseSession(form, kSessionKindPractice2, "LBL_Practice_2");
        return true;
    case 4:
        RunIfNoResult(kSessionKindQualifying1);
        ChooseSession(form, kSessionKindQualifying2, "LBL_Qualify_2");
        return true;
    case 5:
        ChooseSession(form, kSessionKindWarmUp, "LBL_Warm_up");
        return true;
    case 6:
        if (!TheGameApp().NetworkGame()) {
            RunIfNoResult(kSessionKindQualifying1);
            RunIfNoResult(kSessionKindQualifying2);
        }
        ChooseSession(form, kSessionKindRace1, "LBL_Race_1");
        ChooseWeather();
        MultiSetSessionWord(kSessionKindRace1); // network row: the host's session word
        return NetworkChampionshipRace(kMultiChampRace1State);
    case 7:
        ChooseSession(form, kSessionKindRace2, "LBL_Race_2");
        ChooseWeather();
        MultiSetSessionWord(kSessionKindRace2); // network row: the host's session word
        return NetworkChampionshipRace(kMultiChampRace2State);
    case 8:
        return SaveAndTell(kSavedDialogue);
    case 9:
        if (champ.GameMode == 2 || champ.GameMode == 3)
            return NotRefused(kAskLeaveWeekendDialogue);
        if (champ.GameMode == 4)
            return NotRefused(kAskLeaveChampionshipDialogue);
        return true;
    default:
        return true;
    }
}

namespace {

// The dialogue that ends the session of an in-session state, and whether
// its answer 1 also clears the telemetry's lap files.
struct EndQuestion {
    std::int32_t dialogue = -1;
    bool clearLaps = false;
    bool endsRun = true;
};
EndQuestion EndQuestionOf(std::int32_t state)
{
    switch (state) {
    case kPracticeSessionState:
    case kWeekendPractice1State: case kWeekendPractice2State:
    case kChampionshipPractice1State: case kChampionshipPractice2State: return {kAskEndPracticeDialogue, true};
    case kWeekendQualifying1State: case kWeekendQualifying2State:
    case kChampionshipQualifying1State: case kChampionshipQualifying2State: return {kAskEndQualifyingDialogue, true};
    case kWeekendWarmUpState: case kChampionshipWarmUpState: return {kAskEndWarmUpDialogue, false};
    case kWeekendRace1State: case kChampionshipRace1State: return {kAskEndRace1Dialogue, false, false};
    case kWeekendRace2State: case kChampionshipRace2State: return {kAskEndRace2Dialogue, false, false};
    default: return {};
    }
}

// Ends the session of the in-session menu (UserID 0, and 1 after the
// session kind has been set).
bool EndSession()
{
    // A joined player of a network game goes back to the lobby.
    if (TheGameApp().JoinedNetworkGame())
        return GoToState(kMultiLobbyState);
    // Before the session has started there is nothing to end: back to the
    // weekend's sessions.
    if (!CurrentRace())
        return GoToState(SessionsStateOf(State()));
    if (TheGameApp().NetworkGame())
        return Confirmed(kAskEndNetworkSessionDialogue) ? GoToState(kMultiLobbyState) : false;
    const EndQuestion question = EndQuestionOf(State());
    if (question.dialogue < 0)
        return true;
    if (!Confirmed(question.dialogue))
        return false;
    if (question.endsRun) {
        EndRunningSession();
        if (question.clearLaps)
            DeleteLapFiles();
    }
    return true;
}

} // namespace

std::int32_t SessionsStateOf(std::int32_t state)
{
    if (state == kPracticeSessionState)
        return kPracticeTrackState;
    if (state >= kWeekendPractice1State && state <= kWeekendRace2State)
        return kWeekendSessionsState;
    if (state >= kChampionshipPractice1State && state <= kChampionshipRace2State)
        return kChampionshipSessionsState;
    if (state == kMultiRace1State || state == kMultiRace2State || state == kMultiChampRace1State ||
        state == kMultiChampRace2State)
        return kMultiSessionsWeekendState;
    return state;
}

std::int32_t InSessionStateOf(std::int32_t gameMode, std::int32_t kind)
{
    if (gameMode == 2)
        return kPracticeSessionState;
    // The in-session states follow the weekend's order.
    for (std::size_t i = 0; i < kWeekendOrder.size(); ++i)
        if (kWeekendOrder[i] == kind) {
            if (gameMode == 3)
                return kWeekendPractice1State + static_cast<std::int32_t>(i);
            if (gameMode == 4)
                return kChampionshipPractice1State + static_cast<std::int32_t>(i);
        }
    return -1;
}

bool InSessionCommand(Form& /*form*/, Control& control)
{
    switch (control.m_nUserID) {
    case 0:
        return EndSession();
    case 1: {
        const std::int32_t kind = SessionKindOfState(State());
        if (kind >= 0)
            TheChampionship().SetSessionKind(kind);
        return EndSession();
    }
    case 2:
        return CallScreen(kInSessionOptionsState, 0);
    case 3:
        return CallScreen(kTimingState, 0);
    case 4:
        return CallScreen(kSetupState, 0);
    default:
        return true;
    }
}

bool NetworkEntryCommand(Form& /*form*/, Control& control)
{
    switch (control.m_nUserID) {
    case 2:
        return Confirmed(kQuitDialogue);
    default:
        return true;
    }
}

bool ArcadeEntryCommand(Form& /*form*/, Control& control)
{
    if (control.m_nUserID == 1) {
        Championship& champ = TheChampionship();
        champ.Reset("default");
        champ.LoadRiders();
    }
    return true;
}
