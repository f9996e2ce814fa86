#include "screens/multi_screens.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/game_app.h"
#include "app/main_window.h"
#include "app/registry_settings.h"
#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "champ/race_preparation.h"
#include "champ/racing_teams.h"
#include "champ/weather_table.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/image.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/menu_states.h"
#include "menu/run_loop_seam.h"
#include "menu/run_menu.h"
#include "net/net_session.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "platform/directory_listing.h"
#include "screens/form_controls.h"
#include "screens/multi_screen_parts.h"
#include "screens/navigation.h"
#include "screens/screen_text.h"
#include "sound/sound_library.h"

using namespace multi_screens;

namespace {

constexpr std::uint32_t kSearchEveryMs = 200;
// A search of one address that has found nothing for this long says so.
constexpr std::uint32_t kNoSessionFoundMs = 3000;
// The host's player id in every session.
constexpr std::uint32_t kServerPlayerId = 1;
constexpr std::uint32_t kHostRecordEveryMs = 0;  // every frame
constexpr std::uint32_t kModemRecordEveryMs = 500;

MultiDialogueRunner g_pDialogueRunner = nullptr;

// The menu goes to a state (from the frame hook, where no button waits for
// the result).
void SetMenuState(std::int32_t state)
{
    if (Manager())
        GoToState(state);
}

// The own record takes the player's race options (and, as they are, the
// other settings words).
void CopySettingsIntoOwn(LobbyPlayerRecord& own)
{
    const RaceOptions& o = TheGameSettings().Race;
    const std::int32_t words[8] = {o.NumSimulationLaps, o.NumArcadeLaps, o.NumSimulationRiders, o.NumArcadeRiders,
                                   o.CpuDifficulty,     o.Weather,       o.CpuMulti,            o.Km};
    std::copy(std::begin(words), std::end(words), own.RaceOptions);
}

// A client races with the host's race options (laps, riders, difficulty,
// weather), so that every machine prepares the same race.
void TakeHostRaceOptions(NetSession& session)
{
    LobbyPlayerRecord host;
    if (!FindSessionHost(session, host))
        return;
    RaceOptions& o = TheGameSettings().Race;
    std::int32_t* fields[8] = {&o.NumSimulationLaps, &o.NumArcadeLaps, &o.NumSimulationRiders, &o.NumArcadeRiders,
                               &o.CpuDifficulty,     &o.Weather,       &o.CpuMulti,            &o.Km};
    for (int i = 0; i < 8; ++i)
        *fields[i] = host.RaceOptions[i];
}

// A client follows the session's game type (1..4) and its game mode.
void FollowGameType(LobbyState& lobby, std::uint32_t type)
{
    constexpr std::int32_t kModeOfType[5] = {0, 0, 1, 3, 4};
    if (type < 1 || type > 4 || lobby.GameType == static_cast<std::int32_t>(type))
        return;
    lobby.GameType = static_cast<std::int32_t>(type);
    TheChampionship().GameMode = kModeOfType[type];
}

// The riders' own names, as the session's championship was set up: a race
// renames each player's rider to his player's name, and the lobby names
// the riders the players chose.
std::vector<std::string> g_RiderNames;

void SetUpChampionship()
{
    Championship& champ = TheChampionship();
    champ.Reset("multitmp");
    champ.LoadRiders();
    g_RiderNames.assign(std::size(champ.Riders), std::string());
    for (const ChampionshipRider& rider : champ.Riders)
        if (rider.Id >= 0 && static_cast<std::size_t>(rider.Id) < g_RiderNames.size())
            g_RiderNames[static_cast<std::size_t>(rider.Id)] = std::string(rider.Name, strnlen(rider.Name, sizeof rider.Name));
    // The team screens' network row takes no name: the player's own one is
    // the championship's, for the in-session menus and the race's rider.
    LoadPlayerName(champ.PlayerName);
}

// The own record's name: the player's ("PLAYER" when none is stored).
void CopyPlayerName(LobbyPlayerRecord& own)
{
    const char* name = TheChampionship().PlayerName;
    std::snprintf(own.Name, sizeof own.Name, "%.*s", static_cast<int>(kPlayerNameChars), name[0] ? name : "PLAYER");
}

void StoreOwnRecord(NetSession& session, const LobbyState& lobby)
{
    const std::vector<std::uint8_t> bytes = BuildLobbyPlayerRecord(lobby.Own);
    session.SetPlayerData(lobby.OwnId, bytes.data(), bytes.size());
}

void SaveSerialSettings(const MultiLobby& m)
{
    platform::RegistryKey key(kSettingsKeyPath);
    for (int i = 0; i < 5; ++i)
        key.set_dword(kSerialNames[i], m.Serial[i]);
}

// Step 2 of the frame: the connection, once.
bool SelectConnection(NetSession& session, MultiLobby& m)
{
    switch (m.Kind) {
    case kNetKindIpx:
        break;
    case kNetKindTcp:
        std::snprintf(m.DialogText, sizeof m.DialogText, "%s", session.TcpAddress);
        if (RunDialogue("MultiDlg", kMultiDlgAddress) == 0)
            return false;
        std::snprintf(session.TcpAddress, sizeof session.TcpAddress, "%s", m.DialogText);
        break;
    case kNetKindSerial:
        if (RunDialogue("MultiDlg", kMultiDlgSerial) == 0)
            return false;
        SaveSerialSettings(m);
        break;
    default:
        return true;  // a modem is chosen by the commands; "none" chooses nothing
    }
    if (session.SelectConnection(m.Kind) != kNetOk)
        return false;
    m.ConnectionInit = 1;
    m.SearchStart = Now();
    m.SearchNote.clear();
    return true;
}

// A host or a join that failed, with the reason, before the connection
// screen comes back.
void ShowNetFailure(const std::string& text)
{
    platform::message_box(text, "Network game", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// Step 5: the session hosted, or joined.
bool FinishHosting(NetSession& session, MultiLobby& m)
{
    LobbyState& lobby = m.Lobby;
    if (!session.SessionOpen()) {
        m.DialogResult = 0;
        m.WaitStart = Now();
        RunDialogue("MultiDlg", kMultiDlgWaiting);
        if (!session.SessionOpen()) {
            // Given up (not cancelled): the transport's reason.
            if (!session.LastError().empty())
                ShowNetFailure("The session could not be hosted: " + session.LastError() + ".");
            return false;
        }
    }
    m.Step = 0;
    m.SessionIndex = session.SessionCount() - 1;
    lobby.Own = LobbyPlayerRecord{};
    lobby.Own.SlotIndex = 0;
    lobby.Own.Rider = -1;
    lobby.Own.State = kLobbyStateHost;
    CopySettingsIntoOwn(lobby.Own);
    // The host is a player like the others: its record and its chat lines
    // carry the player's own name.
    SetUpChampionship();
    CopyPlayerName(lobby.Own);
    const std::vector<std::uint8_t> bytes = BuildLobbyPlayerRecord(lobby.Own);
    lobby.OwnId = session.CreatePlayer(lobby.Own.Name, bytes.data(), bytes.size(), kNetPlayerServer);
    if (lobby.OwnId == 0)
        return false;
    lobby.Own.PlayerId = lobby.OwnId;
    StoreOwnRecord(session, lobby);
    lobby.GameType = static_cast<std::int32_t>(m.User[1]);
    TheGameApp().EnterNetworkGame(true);
    return true;
}

bool FinishJoining(NetSession& session, MultiLobby& m)
{
    LobbyState& lobby = m.Lobby;
    if (session.Join(m.SessionIndex) != kNetOk) {
        ShowNetFailure("The session could not be joined: " +
                       (session.LastError().empty() ? std::string("it is not there any more") : session.LastError()) +
                       ".");
        return false;
    }
    // A session whose race has started takes nobody until it is over: the
    // lobby a player joined then would stay empty.
    if (const NetSessionEntry* joined = session.SessionAt(m.SessionIndex); joined && joined->Desc.User[0] == 1) {
        ShowNetFailure("The session could not be joined: the race has started. Join it when the race is over.");
        return false;
    }
    SetUpChampionship();
    m.Step = 0;
    const NetSessionEntry* entry = session.SessionAt(m.SessionIndex);
    lobby.GameType = 0;
    if (entry)
        FollowGameType(lobby, entry->Desc.User[1]);
    lobby.Own = LobbyPlayerRecord{};
    lobby.Own.SlotIndex = -1;
    lobby.Own.Rider = -1;
    lobby.Own.State = kLobbyStateJoined;
    CopySettingsIntoOwn(lobby.Own);
    CopyPlayerName(lobby.Own);
    const std::vector<std::uint8_t> bytes = BuildLobbyPlayerRecord(lobby.Own);
    lobby.OwnId = session.CreatePlayer(lobby.Own.Name, bytes.data(), bytes.size(), 0);
    if (lobby.OwnId == 0)
        return false;
    lobby.Own.PlayerId = lobby.OwnId;
    StoreOwnRecord(session, lobby);
    TheGameApp().EnterNetworkGame(false);
    LobbySend(session, lobby, kLobbyJoined);
    return true;
}

// The rider shown on a team screen ("Sim5" and the team's letter): its
// group by the screen, its place by the frame of "sprite_rider" (else the
// page of "label_name"); -1 when the screen shows none of the table.
std::int32_t ShownRider(const Form& form)
{
    if (const Image* sprite = Find<Image>(form, "sprite_rider"))
        return MultiTeamScreenRider(form.Name(), sprite->m_Strip.m_nCurrent, sprite->m_Strip.Count());
    if (const Label* names = Find<Label>(form, "label_name"))
        return MultiTeamScreenRider(form.Name(), names->CurrentPage(), names->PageCount());
    return -1;
}

void ShowForbidden(const Form& form)
{
    // Only the team screens: the bike choice's own draw hook shows its notice.
    if (MultiTeamScreenRider(form.Name(), 0, 1) < 0)
        return;
    const std::int32_t rider = ShownRider(form);
    const bool held = rider >= 0 && MultiRiderHeldByOther(rider);
    ShowIfPresent(form, "multi_forbidden_sprite", held);
    ShowIfPresent(form, "multi_forbidden_text", held);
}

void Notice(LobbyState& lobby, const std::string& text)
{
    lobby.Chat.push_back(LobbyChatLine{0, text});
}

// How long the host waits for every machine's prepared race at the start
// (a client waits twice as long for the host's verdict).
constexpr std::uint32_t kStartCheckMs = 5000;

// The race this machine has prepared, as the start check compares it.
LobbyRaceKey PreparedRaceKey(const NetSession& session)
{
    const GameApp& app = TheGameApp();
    const Championship& champ = TheChampionship();
    LobbyRaceKey key;
    key.Event = champ.CurrentEventIndex;
    key.Session = champ.GetSessionKind();
    key.GameMode = champ.GameMode;
    key.RaceSession = app.m_nSession;
    key.Laps = app.m_nLaps;
    key.Riders = app.m_nRiders;
    key.Weather = app.m_nWeather;
    // The circuit's name and every player's rider, by player id (the
    // machines list the players in different orders).
    std::vector<std::pair<std::uint32_t, std::int32_t>> riders;
    for (int i = 0; const NetPlayer* p = session.PlayerAt(i); ++i) {
        LobbyPlayerRecord r;
        riders.emplace_back(p->Id, ReadLobbyPlayerRecord(p->Data, r) ? r.Rider : -1);
    }
    std::sort(riders.begin(), riders.end());
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](std::uint32_t v) {
        for (int b = 0; b < 4; ++b) {
            hash ^= (v >> (8 * b)) & 0xFFu;
            hash *= 16777619u;
        }
    };
    for (std::size_t i = 0; i < sizeof app.m_szTrack && app.m_szTrack[i]; ++i)
        mix(static_cast<unsigned char>(app.m_szTrack[i]));
    for (const auto& [id, rider] : riders) {
        mix(id);
        mix(static_cast<std::uint32_t>(rider));
    }
    key.Entry = hash;
    return key;
}

// The screens a joined player may be on when the host's race starts: the
// lobbies, and the race's own screens (its menus, the host's circuit, the
// results and the standings), where the start reaches him as well. On any
// other screen a started race sends him to the lobby.
bool RaceStartReaches(std::int32_t state)
{
    switch (state) {
    case kMultiSessionsState:
    case kMultiLobbyState:
    case kMultiRiderTakenState:
    case kMultiChampLobbyState:
    case kMultiRace1State:
    case kMultiRace2State:
    case kMultiChampRace1State:
    case kMultiChampRace2State:
    case kMultiTrackInfoState:
    case kMultiJoinedWaitState:
    case kMultiWeekendResultsState:
    case kMultiStandingsState:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace multi_screens {

MultiLobby g_Multi;
std::uint32_t g_AppliedUser[4] = {};
bool g_bDescriptionApplied = false;

std::int32_t RunDialogue(const char* set, std::int32_t state)
{
    return g_pDialogueRunner ? g_pDialogueRunner(set, state) : RunScreen(set, state);
}

std::uint32_t Now()
{
    return platform::time_get_time();
}

MenuManager* Manager()
{
    return CurrentMenuManager();
}

bool LobbyWaitPass()
{
    if (MenuManager* manager = Manager(); manager && manager->DrawScreen(true))
        manager->PresentScreen();
    platform::dispatch_waiting_messages();
    WaitForMenuFrame();
    return !g_bQuit;
}

std::int32_t MenuState()
{
    const MenuManager* manager = Manager();
    return manager ? manager->m_nState : -1;
}

void RemoveFrameHook()
{
    if (MenuManager* manager = MainMenuManager())
        manager->SetFrameHook(nullptr);
}

void InstallSystemHandler(NetSession& session)
{
    session.SetSystemHandler(&OnNetSystemMessage);
}

void StartNetworkRace(NetSession& session)
{
    MultiLobby& m = g_Multi;
    LobbyState& lobby = m.Lobby;
    GameApp& app = TheGameApp();
    if (!MultiStartRace(session, lobby, app))
        return;  // no host record: the ended notice comes next frame
    m.RacePlayers.clear();
    for (int i = 0; const NetPlayer* p = session.PlayerAt(i); ++i)
        m.RacePlayers.emplace_back(p->Id, p->Name);
    Championship& champ = TheChampionship();
    if (lobby.GameType == 1)
        champ.CurrentEventIndex = lobby.EventIndex;
    if (lobby.GameType == 1 || lobby.GameType == 2)
        champ.GameMode = lobby.GameMode;
    if (!lobby.IsHost) {
        // Every machine races the host's event, session and race options,
        // whatever screen it was on when the start came.
        if (const std::int32_t event = MultiHostEvent(); event >= 0)
            champ.CurrentEventIndex = event;
        if (lobby.GameType == 3 || lobby.GameType == 4)
            if (const std::int32_t word = MultiSessionWord(); word >= 0)
                champ.SetSessionKind(word);
        TakeHostRaceOptions(session);
    }
    // A weekend's races take their weather from the start's random value,
    // on every machine alike (the menus drew it from an earlier one, or
    // not at all on a client that stayed in the lobby).
    if (lobby.GameType == 3 || lobby.GameType == 4)
        TheWeatherTable().ChooseWeather(WeatherContext{app, TheGameSettings(), champ, &session, true});
    PrepareRace();
    lobby.RaceStart = 0;
    // Every machine compares the race it prepared with the host's before
    // any loads it: a race they disagree on is not run, and every machine
    // says so in the lobby.
    std::string refusal;
    const LobbyRaceKey key = PreparedRaceKey(session);
    const bool agreed = lobby.IsHost ? LobbyHostStartCheck(session, lobby, key, kStartCheckMs, refusal)
                                     : LobbyClientStartCheck(session, lobby, key, kStartCheckMs * 2, refusal);
    if (!agreed) {
        Notice(lobby, refusal);
        lobby.InRace = 0;
        if (lobby.IsHost)
            m.User[0] = 0;
        InstallSystemHandler(session);
        return;
    }
    g_bMenuRaceStart = true;
    RemoveFrameHook();
    SetMenuState(kMenuEndState);
}

std::string RiderName(std::int32_t rider)
{
    if (rider < 0)
        return "no rider yet";
    if (static_cast<std::size_t>(rider) < g_RiderNames.size() && !g_RiderNames[static_cast<std::size_t>(rider)].empty())
        return g_RiderNames[static_cast<std::size_t>(rider)];
    try {
        return TheChampionship().FindRider(rider).Name;
    } catch (...) {
        return "rider " + std::to_string(rider);
    }
}

void ApplyDescription(NetSession& session, const MultiLobby& m)
{
    if (g_bDescriptionApplied && std::equal(std::begin(m.User), std::end(m.User), g_AppliedUser))
        return;
    if (session.Host(m.SessionName, kMaxSessionPlayers, m.User[0], m.User[1], m.User[2], 0,
                     kSessionFlagsClientServer) == kNetOk) {
        std::copy(std::begin(m.User), std::end(m.User), g_AppliedUser);
        g_bDescriptionApplied = true;
    }
}

} // namespace multi_screens

MultiLobby& TheMultiLobby()
{
    return g_Multi;
}

void SetMultiDialogueRunner(MultiDialogueRunner runner)
{
    g_pDialogueRunner = runner;
}

std::int32_t MultiRiderOf(std::int32_t group, std::int32_t frame)
{
    if (group < 0 || group >= 5 || frame < 0 || frame >= 5)
        return -1;
    // The groups are the team screens' rows 1..5 in the same order.
    return TeamRiders(group + 1)[static_cast<std::size_t>(frame)];
}

std::int32_t MultiTeamScreenRider(const char* screen, std::int32_t place, std::int32_t places)
{
    const std::string_view name = screen ? screen : "";
    if (name.size() != 5 || !platform::equals_ignoring_case(name.substr(0, 4), "Sim5"))
        return -1;
    constexpr std::pair<char, std::int32_t> kGroups[] = {{'d', 0}, {'k', 1}, {'y', 2}, {'h', 3}, {'s', 4}};
    std::int32_t group = -1;
    for (const auto& [letter, g] : kGroups)
        if (std::tolower(static_cast<unsigned char>(name[4])) == letter)
            group = g;
    if (place < 0 || place >= places)
        return -1;
    return MultiRiderOf(group, place);
}

bool MultiRiderHeldByOther(std::int32_t rider)
{
    const NetSession* session = g_pNetSession;
    if (!session || rider < 0)
        return false;
    for (int i = 0; const NetPlayer* p = session->PlayerAt(i); ++i) {
        LobbyPlayerRecord r;
        if (p->Id != g_Multi.Lobby.OwnId && ReadLobbyPlayerRecord(p->Data, r) && r.Rider == rider)
            return true;
    }
    return false;
}

// ---- The session ----

void LeaveSession()
{
    MultiLobby& m = g_Multi;
    if (NetSession* session = g_pNetSession) {
        if (m.Lobby.IsHost && session->SessionOpen())
            LobbySend(*session, m.Lobby, kLobbyHostLeft);
        session->SetSystemHandler(nullptr);
        session->ReleaseInterfaces();
    }
    RemoveFrameHook();
    const std::uint32_t kind = m.Kind;
    const std::uint32_t serial[5] = {m.Serial[0], m.Serial[1], m.Serial[2], m.Serial[3], m.Serial[4]};
    m = MultiLobby{};
    m.Kind = kind;
    std::copy(std::begin(serial), std::end(serial), m.Serial);
    g_bDescriptionApplied = false;
    TheGameApp().LeaveNetworkGame();
}

void OnNetSystemMessage(NetSession& session, const std::uint8_t* data, std::size_t size)
{
    LobbyState& lobby = g_Multi.Lobby;
    std::uint32_t type = 0, id = 0;
    if (size >= 8) {
        std::memcpy(&type, data, 4);
        std::memcpy(&id, data + 4, 4);
    }
    if (type == platform::kNetSysDestroyPlayer && session.FindPlayer(id) && id != lobby.OwnId) {
        const std::string name = session.PlayerNameById(id);
        if (lobby.IsHost) {
            LobbyPlayerGone(session, lobby, id);
        } else {
            LobbyPlayerRecord r;
            const NetPlayer* p = session.FindPlayer(id);
            if ((lobby.GameType == 2 || lobby.GameType == 4) && p && ReadLobbyPlayerRecord(p->Data, r) &&
                r.Rider >= 0 && lobby.ReleaseRider)
                lobby.ReleaseRider(r.Rider);
            session.RemovePlayer(id);
        }
        Notice(lobby, name + " has left the session.");
        return;
    }
    // Another player renamed himself: the lobby says so under both names.
    if (type == platform::kNetSysSetPlayerName && id != lobby.OwnId) {
        const char* listed = session.PlayerNameById(id);
        const std::string before = listed ? listed : "";
        session.OnSystemMessage(data, size);
        const char* after = session.PlayerNameById(id);
        if (listed && after && before != after)
            Notice(lobby, before + " is now called " + after + ".");
        return;
    }
    const bool created = type == platform::kNetSysCreatePlayer && !session.FindPlayer(id);
    session.OnSystemMessage(data, size);
    if (created && id != lobby.OwnId)
        if (const char* name = session.PlayerNameById(id))
            Notice(lobby, std::string(name) + " has joined the session.");
}

void MultiScreenUpdate()
{
    NetSession* session = g_pNetSession;
    if (!session)
        return;
    MultiLobby& m = g_Multi;
    LobbyState& lobby = m.Lobby;
    const std::uint32_t now = Now();

    // The selected session, and the own record's settings.
    if (m.SessionIndex >= 0)
        session->SessionAt(m.SessionIndex);
    if ((lobby.IsHost || lobby.Joined) && session->SessionOpen() && lobby.OwnId != 0) {
        CopySettingsIntoOwn(lobby.Own);
        // The host's record carries the event the players race next.
        if (const std::int32_t event = TheChampionship().CurrentEventIndex;
            lobby.IsHost && event >= 0 && event < kChampEvents)
            lobby.Own.EventIndex = event;
    }

    // The connection, once.
    if (!m.ConnectionInit && m.Kind != 0 && m.Kind != kMultiKindNone && m.Kind != kNetKindModem) {
        if (!SelectConnection(*session, m)) {
            LeaveSession();
            SetMenuState(kMultiConnectionState);
            return;
        }
    }

    // The results of a race lead to the screen the game goes on at
    // (MultiMenuStart), not to the kit's sessions.
    if (m.AfterResults != 0) {
        const std::int32_t state = MenuState();
        if (state != kMultiWeekendResultsState && state != kMenuEndState) {
            const std::int32_t after = m.AfterResults;
            m.AfterResults = 0;
            if (state == kMultiSessionsWeekendState && after != state) {
                SetMenuState(after);
                return;
            }
        }
    }

    // The session has ended for this player: the notice, then the session
    // list (the lobby of an ended session would stay empty).
    if (lobby.Ended) {
        // The reason when it is known (the host ended the session, the
        // connection was lost), else the kit's notice.
        if (!lobby.EndReason.empty())
            ShowNetFailure(lobby.EndReason);
        else
            RunDialogue("menudial", kSavedDialogue);
        LeaveSession();
        SetMenuState(kMultiSessionsState);
        return;
    }

    if (lobby.StartFlag && lobby.ListMessages >= session->PlayerCount()) {
        StartNetworkRace(*session);
        return;
    }

    if (m.Step == 1) {
        if (!FinishHosting(*session, m)) {
            LeaveSession();
            SetMenuState(kMultiConnectionState);
            return;
        }
    } else if (m.Step == 2) {
        if (!FinishJoining(*session, m)) {
            LeaveSession();
            SetMenuState(kMultiConnectionState);
            return;
        }
    }

    if (lobby.IsHost && session->SessionOpen()) {
        ApplyDescription(*session, m);
    } else if (lobby.Joined && session->SessionOpen()) {
        const NetSessionEntry* entry = session->SessionAt(m.SessionIndex);
        // The host may choose the game after the client has joined.
        if (entry)
            FollowGameType(lobby, entry->Desc.User[1]);
        const std::int32_t state = MenuState();
        if (entry && entry->Desc.User[0] == 1 && !RaceStartReaches(state))
            SetMenuState(kMultiLobbyState);
    } else if (!lobby.IsHost && !lobby.Joined && m.ConnectionInit &&
               platform::elapsed_ms(m.LastEnum, now) >= kSearchEveryMs) {
        m.LastEnum = now;
        const std::uint32_t result = session->EnumSessions(m.Kind == kNetKindModem);
        // The list says why it finds nothing: an address that names no
        // session at once, and a host that does not answer after a few
        // seconds (it said "Looking for sessions..." for ever).
        const std::string address(session->TcpAddress, strnlen(session->TcpAddress, sizeof session->TcpAddress));
        if (result != kNetOk)
            m.SearchNote = session->LastError().empty() ? "no session can be looked for" : session->LastError();
        else if (session->SessionCount() > 0)
            m.SearchNote.clear();
        else if (!address.empty() && platform::elapsed_ms(m.SearchStart, now) >= kNoSessionFoundMs)
            m.SearchNote = "no session found at " + address;
        // A search that fails leaves a modem connection; on the others the
        // next search comes in a moment (the list says it is looking).
        if (result != kNetOk && m.Kind == kNetKindModem) {
            LeaveSession();
            SetMenuState(kMultiConnectionState);
            return;
        }
    }

    if (session->SessionOpen() && lobby.OwnId != 0) {
        const std::uint32_t every = m.Kind == kNetKindModem ? kModemRecordEveryMs : kHostRecordEveryMs;
        if (lobby.IsHost && platform::elapsed_ms(m.LastSend, now) >= every) {
            m.LastSend = now;
            LobbySend(*session, lobby, kLobbyRecord);
        }
        const std::uint32_t type = LobbyPoll(*session, lobby);
        if (type == kLobbyStart && lobby.StartFlag && lobby.ListMessages >= session->PlayerCount()) {
            StartNetworkRace(*session);
            return;
        }
        if (lobby.Joined) {
            // The description a client joined with may still count the host
            // alone until the one that counts the client arrives: only a
            // count that falls below 2 after that ends the session.
            const NetSessionEntry* entry = session->SessionAt(m.SessionIndex);
            if (entry && entry->Desc.CurrentPlayers >= 2)
                m.CountedIn = 1;
            else if (entry && m.CountedIn)
                lobby.Ended = 1;
        }
    } else if (lobby.Joined && lobby.OwnId != 0 && !session->SessionOpen()) {
        lobby.Ended = 1;  // the session was lost
        // What came before the close is read first: the host's leaving
        // gives the reason (its player is gone from the list by now, so
        // the lobby's own reading would drop it).
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        for (std::uint32_t from; (from = session->Receive(data, size)) != 0;)
            if (from == kServerPlayerId && size >= 4 && data[0] == (kLobbyHostLeft & 0xFFu) &&
                data[1] == ((kLobbyHostLeft >> 8) & 0xFFu) && data[2] == 0 && data[3] == 0)
                lobby.EndReason = "The host has ended the session.";
        if (lobby.EndReason.empty())
            lobby.EndReason = "The connection to the host was lost.";
    }

    const Form* shown = Manager() ? Manager()->CurrentScreen() : nullptr;
    if (shown) {
        const bool warn = (platform::time_get_time() & 0x100) != 0;
        ShowIfPresent(*shown, "multi_warn_text", warn);
        ShowIfPresent(*shown, "multi_warn_sprite", warn);
        ShowForbidden(*shown);
    }
}

void MultiMenuStart(MenuManager& manager)
{
    MultiLobby& m = g_Multi;
    LobbyState& lobby = m.Lobby;
    NetSession* session = g_pNetSession;
    if (!session || !lobby.LobbyActive)
        return;
    lobby.InRace = 0;
    // Back from the race: the screens hear of players that come and go.
    InstallSystemHandler(*session);
    // A player the session lost during the race (the race heard of it, not
    // the lobby) has left: the host tells the others as in the lobby.
    for (const auto& [id, name] : m.RacePlayers) {
        if (id == lobby.OwnId || session->FindPlayer(id))
            continue;
        if (lobby.IsHost && session->SessionOpen())
            LobbyPlayerGone(*session, lobby, id);
        Notice(lobby, name + " has left the session.");
    }
    m.RacePlayers.clear();
    // The race is over: the session is open again (a joined player on the
    // race's screens is no longer sent to the lobby).
    if (lobby.IsHost)
        m.User[0] = 0;
    m.AfterResults = 0;
    std::int32_t state = kMultiLobbyState;
    switch (lobby.GameType) {
    case 2:
        if (session->SessionOpen()) {
            manager.SetFrameHook(&MultiScreenUpdate);
            state = kMultiChampLobbyState;
        }
        break;
    case 3:
    case 4:
        // Every machine shows the race's results first; they lead on to
        // the standings after a championship's Race 2, else to the
        // sessions (the host of a championship), Race 2's menu (a joined
        // player of one: the championship's, with the round and the
        // session's title, as the host's) or the lobby.
        manager.SetFrameHook(&MultiScreenUpdate);
        state = kMultiWeekendResultsState;
        if (lobby.GameType == 4 && TheChampionship().GetSessionKind() == 3)
            m.AfterResults = kMultiStandingsState;
        else if (lobby.GameType == 4)
            m.AfterResults = lobby.IsHost ? kMultiSessionsWeekendState : kMultiChampRace2State;
        else
            m.AfterResults = kMultiLobbyState;
        break;
    default:
        break;
    }
    manager.m_nReturnState = manager.m_nState;
    manager.m_nState = manager.m_nNextState = state;
}

bool MultiTakeRider(std::int32_t rider)
{
    NetSession* session = g_pNetSession;
    MultiLobby& m = g_Multi;
    LobbyState& lobby = m.Lobby;
    if (!session || !session->SessionOpen() || lobby.OwnId == 0)
        return false;
    if (lobby.IsHost) {
        // The host answers every request: it takes no rider another player holds.
        if (MultiRiderHeldByOther(rider)) {
            Notice(lobby, RiderName(rider) + " rides for another player.");
            return false;
        }
        lobby.Own.Rider = rider;
        StoreOwnRecord(*session, lobby);
    } else {
        LobbyAskRider(*session, lobby, rider);
        const std::uint32_t start = platform::real_time_get_time();
        for (;;) {
            if (LobbyPoll(*session, lobby) == kLobbyRider || lobby.Ended || !session->SessionOpen())
                break;
            if (platform::elapsed_ms(start, platform::real_time_get_time()) >= kMultiAnswerMs || !LobbyWaitPass())
                break;
        }
        // Refused: the rider screen stays, with the notice over the rider
        // and a line in the lobby's messages.
        if (lobby.Own.Rider != rider) {
            Notice(lobby, RiderName(rider) + " rides for another player.");
            return false;
        }
    }
    TheChampionship().SetPlayerRider(rider);
    LobbySend(*session, lobby, kLobbyRecord);
    return true;
}

bool MultiChooseRider(std::int32_t rider)
{
    if (!MultiTakeRider(rider))
        return false;
    const LobbyState& lobby = g_Multi.Lobby;
    if (!lobby.IsHost || lobby.GameType == 4)
        return GoToState(kMultiRiderTakenState);
    return true;
}

std::int32_t MultiGameType()
{
    return g_Multi.Lobby.GameType;
}

void MultiChooseTrack(std::int32_t event)
{
    LobbyState& lobby = g_Multi.Lobby;
    lobby.Own.EventIndex = event;
    lobby.EventIndex = event;
    if (NetSession* session = g_pNetSession; session && lobby.OwnId != 0)
        StoreOwnRecord(*session, lobby);
}

void MultiGameModeCommand(std::int32_t userId)
{
    MultiLobby& m = g_Multi;
    Championship& champ = TheChampionship();
    if (userId == 1 || userId == 3) {
        const std::int32_t mode = userId == 1 ? 3 : 4;
        champ.GameMode = mode;
        m.Lobby.GameMode = mode;
        if (m.Lobby.IsHost) {
            m.User[1] = static_cast<std::uint32_t>(mode);
            m.Lobby.GameType = mode;
        }
    }
    SetUpChampionship();
}

void MultiSendOwnRecord()
{
    MultiLobby& m = g_Multi;
    NetSession* session = g_pNetSession;
    if (!session || !session->SessionOpen() || m.Lobby.OwnId == 0)
        return;
    // The player's name as it is now: the record carries it, and the
    // session's player is renamed on every machine. (The record alone went
    // out, and the session, whose names the lobby lists, the chat and the
    // races show, kept the old one.)
    CopyPlayerName(m.Lobby.Own);
    const char* listed = session->PlayerNameById(m.Lobby.OwnId);
    if (listed && std::strcmp(listed, m.Lobby.Own.Name) != 0)
        session->SetPlayerNameAt(session->PlayerIndex(m.Lobby.OwnId), m.Lobby.Own.Name);
    StoreOwnRecord(*session, m.Lobby);
    LobbySend(*session, m.Lobby, kLobbyRecord);
}

std::string MultiOwnName()
{
    const LobbyPlayerRecord& own = g_Multi.Lobby.Own;
    if (own.Name[0])
        return std::string(own.Name, strnlen(own.Name, sizeof own.Name));
    LobbyPlayerRecord named;
    CopyPlayerName(named);
    return named.Name;
}

bool MultiRenamePlayer(const std::string& name)
{
    if (name.size() > kPlayerNameChars || !platform::net_player_name_valid(name))
        return false;
    TheGameSettings().SetPlayerName(TheChampionship(), name.c_str(), true);
    MultiSendOwnRecord();
    return true;
}

void MultiSetSessionWord(std::int32_t kind)
{
    MultiLobby& m = g_Multi;
    if (m.Lobby.IsHost && kind >= 0)
        m.User[2] = static_cast<std::uint32_t>(kind);
}

void MultiClearStartWord()
{
    MultiLobby& m = g_Multi;
    if (m.Lobby.IsHost && m.User[0] != 1)
        m.User[0] = 0;
}

std::int32_t MultiSessionWord()
{
    NetSession* session = g_pNetSession;
    const MultiLobby& m = g_Multi;
    const NetSessionEntry* entry = session ? session->SessionAt(m.SessionIndex) : nullptr;
    if (!entry || entry->Desc.User[2] > 6)
        return -1;
    return static_cast<std::int32_t>(entry->Desc.User[2]);
}

std::int32_t MultiHostEvent()
{
    const NetSession* session = g_pNetSession;
    LobbyPlayerRecord host;
    if (!session || !FindSessionHost(*session, host))
        return -1;
    return host.EventIndex;
}
