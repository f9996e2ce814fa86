#include "screens/multi_screens.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/registry_settings.h"
#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "champ/race_preparation.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/image.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/menu_states.h"
#include "menu/run_menu.h"
#include "net/net_session.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/directory_listing.h"
#include "screens/form_controls.h"
#include "screens/multi_screen_parts.h"
#include "screens/navigation.h"
#include "screens/screen_text.h"
#include "sound/sound_library.h"

using namespace multi_screens;

namespace {

constexpr std::uint32_t kAll = 0;
constexpr std::int32_t kDialogueSound = 11;
constexpr std::uint32_t kClientHeartbeatMs = 500;
constexpr std::uint32_t kFirstHeartbeatMs = 1000;
constexpr std::size_t kChatInputChars = 96;
// The lobby's name field.
constexpr const char* kNameField = "multi_name_input";
// The chat lines shown when the chat label's height is not known yet.
constexpr std::size_t kChatRowsShown = 8;
constexpr std::uint32_t kBaudRates[6] = {9600, 14400, 19200, 38400, 57600, 115200};

// A label's text, set only when it changed (so a list keeps its rows and
// the row the player picked).
void SetLabelText(const Form& form, const char* name, const std::string& text)
{
    Label* label = Find<Label>(form, name);
    if (!label)
        return;
    const Label::Page* page = label->CurrentPageRecord();
    if (page && page->text == text)
        return;
    label->SetText(text.c_str(), static_cast<std::int32_t>(text.size()) + 1);
    label->Invalidate();
}

// An editable label's first row, set to `text` and open for typing with at
// most `capacity` characters. A text offered in a dialogue (the session's
// name, the last address) is shown selected: the first key typed replaces
// it, Enter keeps it. (The address used to be kept and typed after:
// "127.0.0.1:29555127.0.0.1".)
void StartEdit(const Form& form, const char* name, const char* text, std::size_t capacity, bool offered = false)
{
    Label* label = Find<Label>(form, name);
    if (!label)
        return;
    std::string start(text, strnlen(text, capacity));
    // The page holds `capacity` characters (its row one more, for the end).
    label->SetText(start.c_str(), static_cast<std::int32_t>(capacity));
    if (offered && !start.empty())
        label->EditRowSelected(0);
    else
        label->EditRow(0);
    // A text longer than the box scrolls in it, up to its capacity.
    label->m_bScrollEdit = true;
    label->Invalidate();
}

// What an editable label holds (its first row), at most `size` - 1 characters.
void EditedText(const Form& form, const char* name, char* buffer, std::size_t size)
{
    buffer[0] = 0;
    if (const Label* label = Find<Label>(form, name)) {
        const std::string row = label->RowText(0);
        std::snprintf(buffer, size, "%s", row.c_str());
    }
}

// The row the player picked in a list, else -1.
std::int32_t PickedRow(const Form& form, const char* name)
{
    const Label* label = Find<Label>(form, name);
    if (!label)
        return -1;
    if (label->m_nSelectedRow >= 0)
        return label->m_nSelectedRow;
    return label->m_nCurrentRow;
}

void PlayDialogueSound()
{
    if (SoundLibrary* sounds = TheSoundLibrary())
        sounds->Play(kDialogueSound, 0, kSoundKeep, kSoundKeepF, kSoundKeep, kPlayRestartOwn);
}

void InstallFrameHook()
{
    if (MenuManager* manager = Manager())
        manager->SetFrameHook(&MultiScreenUpdate);
}

std::string PlayerLine(const NetPlayer& player, LobbyPlayerRecord& record, bool& hasRecord)
{
    hasRecord = ReadLobbyPlayerRecord(player.Data, record);
    return player.Name;
}

const char* StateName(std::uint32_t state)
{
    switch (state) {
    case kLobbyStateHost:
        return "host";
    case kLobbyStateJoined:
        return "choosing";
    default:
        return "ready";
    }
}

std::string GameTypeName(std::uint32_t type)
{
    switch (type) {
    case 1:
        return "Arcade race";
    case 2:
        return "Arcade championship";
    case 3:
        return "Race weekend";
    case 4:
        return "Championship";
    default:
        return "-";
    }
}

void ReadSerialSettings(MultiLobby& m)
{
    platform::RegistryKey key(kSettingsKeyPath);
    constexpr std::uint32_t kDefaults[5] = {2, 57600, 0, 0, 4};
    for (int i = 0; i < 5; ++i)
        m.Serial[i] = key.get_dword(kSerialNames[i]).value_or(kDefaults[i]);
}

// In a race weekend or a championship (game types 3 and 4) the lobby leads
// the host to the weekend's sessions and a joined player to the circuit of
// the host's next race.
void ShowWeekendButtons(const Form& form, const LobbyState& lobby)
{
    const bool weekend = lobby.GameType == 3 || lobby.GameType == 4;
    ShowIfPresent(form, "multi_button_sessions", weekend && lobby.IsHost);
    ShowIfPresent(form, "multi_button_circuit", weekend && lobby.Joined);
}

} // namespace

// ---- "Multi01": the connection ----

void PrepareMulti01(Form& form)
{
    MultiLobby& m = g_Multi;
    if (g_pNetSession && (m.Lobby.IsHost || m.Lobby.Joined || g_pNetSession->ConnectionChosen()))
        LeaveSession();
    m = MultiLobby{};
    g_bDescriptionApplied = false;
    RemoveFrameHook();
    const std::uint32_t unavailable = g_pNetSession ? g_pNetSession->UnavailableMask() : ~0u;
    const std::pair<const char*, std::uint32_t> buttons[] = {{"multi_button_ipx", kNetKindIpx},
                                                             {"multi_button_tcp", kNetKindTcp},
                                                             {"multi_button_modem", kNetKindModem},
                                                             {"multi_button_serial", kNetKindSerial}};
    for (const auto& [name, kind] : buttons) {
        const bool available = (unavailable & kind) == 0;
        SetButtonEnabled(form, name, available);
        // The reason beside a disabled button ("multi_button_ipx" ->
        // "multi_reason_ipx").
        const std::string reason = std::string("multi_reason_") + (name + std::strlen("multi_button_"));
        ShowIfPresent(form, reason.c_str(), !available);
    }
    ReadSerialSettings(m);
}

bool CommandMulti01(Form& /*form*/, Control& control)
{
    constexpr std::uint32_t kKinds[5] = {kMultiKindNone, kNetKindIpx, kNetKindTcp, kNetKindModem, kNetKindSerial};
    const std::int32_t id = control.m_nUserID;
    if (id >= 1 && id <= 5)
        g_Multi.Kind = kKinds[id - 1];
    return true;
}

// ---- "Multi02": the sessions ----

void PrepareMulti02(Form& form)
{
    LeaveSession();
    MultiLobby& m = g_Multi;
    m.Lobby.LobbyActive = 1;
    for (const char* name : {"multi_session_data", "multi_players_data", "multi_gametype_data", "multi_status_data"})
        SetLabelText(form, name, "");
    if (g_pNetSession)
        InstallSystemHandler(*g_pNetSession);
    SetButtonEnabled(form, "multi_button_join", true);
    InstallFrameHook();
}

bool DrawMulti02(Form& form)
{
    NetSession* session = g_pNetSession;
    if (!session)
        return true;
    std::string names;
    for (int i = 0; i < session->SessionCount(); ++i) {
        if (i)
            names += '\n';
        names += session->SessionNameAt(i);
    }
    SetLabelText(form, "multi_session_data", names);
    std::int32_t row = PickedRow(form, "multi_session_data");
    if (row < 0 && session->SessionCount() > 0)
        row = 0;
    const NetSessionEntry* entry = row >= 0 && row < session->SessionCount() ? session->SessionAt(row) : nullptr;
    if (!entry) {
        SetLabelText(form, "multi_players_data", "");
        SetLabelText(form, "multi_gametype_data", "");
        const std::string& note = g_Multi.SearchNote;
        SetLabelText(form, "multi_status_data",
                     !session->ConnectionChosen() ? "" : note.empty() ? "Looking for sessions..." : note);
        return true;
    }
    SetLabelText(form, "multi_players_data",
                 std::to_string(entry->Desc.CurrentPlayers) + " of " + std::to_string(entry->Desc.MaxPlayers) +
                     " players");
    SetLabelText(form, "multi_gametype_data", GameTypeName(entry->Desc.User[1]));
    SetLabelText(form, "multi_status_data", entry->Desc.User[0] == 1 ? "Racing" : "Open");
    return true;
}

bool CommandMulti02(Form& form, Control& control)
{
    MultiLobby& m = g_Multi;
    NetSession* session = g_pNetSession;
    if (!session)
        return false;
    switch (control.m_nUserID) {
    case 4: {
        std::snprintf(m.SessionName, sizeof m.SessionName, "SESSION %d", session->SessionCount() + 1);
        if (RunDialogue("MultiDlg", kMultiDlgSessionName) == 0)
            return false;
        m.Lobby.IsHost = 1;
        m.Lobby.LobbyActive = 1;
        m.User[0] = 2;
        m.Step = 1;
        return true;
    }
    case 3: {
        std::int32_t row = PickedRow(form, "multi_session_data");
        if (row < 0)
            row = 0;
        if (row >= session->SessionCount())
            return false;  // nothing to join
        m.SessionIndex = row;
        m.Lobby.Joined = 1;
        m.Lobby.LobbyActive = 1;
        m.Step = 2;
        return true;
    }
    default:
        return true;
    }
}

// ---- "Multi03": the lobby ----

// A chat line as the rows of the chat label `label` (none: one row), each
// no wider than the label: broken at the last blank that fits, or where
// the row is full when no blank does. The lines were cut at the label's
// edge (about 45 of the 96 characters a line may have showed).
namespace {

std::vector<std::string> ChatRows(Label* label, const std::string& line)
{
    std::vector<std::string> rows;
    const auto fits = [label](const std::string& text) {
        try {
            return label->TextExtent(text) <= label->m_nWidth;
        } catch (const std::exception&) {
            return true;  // a label without a font: one row
        }
    };
    std::string rest = line;
    while (label && label->m_nWidth > 0 && !fits(rest)) {
        std::size_t length = 1;
        while (length < rest.size() && fits(rest.substr(0, length + 1)))
            ++length;
        std::size_t cut = length;
        if (const std::size_t blank = rest.rfind(' ', length); blank != std::string::npos && blank > 0)
            cut = blank;
        rows.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
    }
    rows.push_back(rest);
    return rows;
}

// The addressee list shows whom Enter sends the chat line to, and only
// that row gold. A row the keys or the pointer pick becomes the addressee;
// keys that leave the list (Down past its last row, Up past its first)
// keep the one picked, as does a change of the list; an addressee who has
// left gives way to everybody. The list used to draw the row the keys were
// on and the row picked, and none at all once the keys had left it (the
// line then went to everybody).
void ShowAddressee(const Form& form, MultiLobby& m)
{
    Label* list = Find<Label>(form, "multi_message_type");
    const std::int32_t picked = list ? list->m_nSelectedRow : -1;
    if (picked >= 0 && static_cast<std::size_t>(picked) < m.Addressees.size())
        m.Addressee = m.Addressees[static_cast<std::size_t>(picked)];
    const auto at = std::find(m.Addressees.begin(), m.Addressees.end(), m.Addressee);
    if (at == m.Addressees.end())
        m.Addressee = kAll;
    const auto row = static_cast<std::int32_t>(at == m.Addressees.end() ? 0 : at - m.Addressees.begin());
    if (list && (list->m_nSelectedRow != row || list->m_nCurrentRow != row)) {
        list->SelectRow(row);
        list->Invalidate();
    }
}

// The lobby's name field: the name typed there becomes the player's once
// he has left the field (the focus gone from it: Down, Up, Enter, the
// pointer), or when a button of the lobby is pressed (`always`); he is
// renamed on every machine (MultiRenamePlayer). A name a player may not
// take (empty, blanks alone) gives the field his name back.
void TakeTypedName(const Form& form, bool always)
{
    const Label* field = Find<Label>(form, kNameField);
    if (!field || !field->m_bEditing || (!always && form.m_nFocus == field->m_nElement))
        return;
    const std::string row = field->RowText(0);
    std::string typed = row;
    typed.erase(0, std::min(typed.find_first_not_of(' '), typed.size()));
    typed.erase(typed.find_last_not_of(' ') + 1);
    if (typed != MultiOwnName())
        MultiRenamePlayer(typed);
    // The field shows the name he has now (the one refused gives way).
    if (const std::string name = MultiOwnName(); row != name)
        StartEdit(form, kNameField, name.c_str(), kPlayerNameChars, true);
}

} // namespace

void PrepareMulti03(Form& form)
{
    MultiLobby& m = g_Multi;
    if (m.Lobby.IsHost) {
        m.User[0] = 0;
        m.Lobby.InRace = 0;
    }
    InstallFrameHook();
    for (const char* name :
         {"multi_player_data", "multi_bike_data", "multi_status_data", "multi_messages_data", "multi_message_type"})
        SetLabelText(form, name, "");
    // The chat and the players' names show what the players typed, an
    // underscore too (the game font drew it as a blank).
    for (const char* name : {"multi_player_data", "multi_messages_data", "multi_message_type"})
        if (Label* label = Find<Label>(form, name))
            label->m_bTypedText = true;
    StartEdit(form, "multi_message_input", "", kChatInputChars);
    // The player's name, selected: what he types there replaces it.
    StartEdit(form, kNameField, MultiOwnName().c_str(), kPlayerNameChars, true);
    if (Label* field = Find<Label>(form, kNameField))
        field->m_bTypedText = true;
    // The lobby opens on "Send", whatever had the focus when it was left:
    // what is typed goes to the chat line, the name only once the player
    // has gone to its field (a field being typed in that had the focus, or
    // comes first, would otherwise keep it).
    if (const Control* send = form.FindElement("multi_button_send"))
        form.m_nFocus = send->m_nElement;
    m.Addressee = kAll;
    m.LastSend = Now() + kFirstHeartbeatMs - kClientHeartbeatMs;
    ShowIfPresent(form, "multi_button_race", !m.Lobby.Joined);
    ShowWeekendButtons(form, m.Lobby);
}

bool DrawMulti03(Form& form)
{
    NetSession* session = g_pNetSession;
    MultiLobby& m = g_Multi;
    LobbyState& lobby = m.Lobby;
    if (!session)
        return true;
    if (session->SessionOpen() && lobby.OwnId != 0)
        TakeTypedName(form, false);
    const std::uint32_t now = Now();
    if (lobby.Joined && session->SessionOpen() && lobby.OwnId != 0 &&
        static_cast<std::int32_t>(now - m.LastSend) > static_cast<std::int32_t>(kClientHeartbeatMs)) {
        m.LastSend = now;
        lobby.Own.State = kLobbyStateReady;
        LobbySend(*session, lobby, kLobbyRecord);
    }
    std::string players, bikes, states, addressees = "ALL";
    m.Addressees.assign(1, kAll);
    for (int i = 0; const NetPlayer* p = session->PlayerAt(i); ++i) {
        LobbyPlayerRecord r;
        bool has = false;
        const std::string name = PlayerLine(*p, r, has);
        if (i) {
            players += '\n';
            bikes += '\n';
            states += '\n';
        }
        players += name + (p->Id == lobby.OwnId ? " (you)" : "") + " - " + (has ? RiderName(r.Rider) : "?");
        bikes += has ? RiderName(r.Rider) : "?";
        states += has ? StateName(r.State) : "?";
        if (p->Id != lobby.OwnId) {
            addressees += '\n' + name;
            m.Addressees.push_back(p->Id);
        }
    }
    SetLabelText(form, "multi_player_data", players);
    SetLabelText(form, "multi_bike_data", bikes);
    SetLabelText(form, "multi_status_data", states);
    SetLabelText(form, "multi_message_type", addressees);
    ShowAddressee(form, m);
    // The newest rows, as many as the chat label shows (more would push
    // the newest below its last row); a line wider than the label goes on
    // over the next rows.
    auto* messages = dynamic_cast<Label*>(form.FindElement("multi_messages_data"));
    std::size_t shown = kChatRowsShown;
    if (messages && messages->m_nRowHeight > 0)
        shown = static_cast<std::size_t>(std::max(1, messages->m_nHeight / messages->m_nRowHeight));
    std::vector<std::string> rows;
    for (std::size_t i = lobby.Chat.size(); i-- > 0 && rows.size() < shown;) {
        std::vector<std::string> wrapped = ChatRows(messages, lobby.Chat[i].Text);
        rows.insert(rows.begin(), wrapped.begin(), wrapped.end());
    }
    if (rows.size() > shown)
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rows.size() - shown));
    std::string chat;
    for (std::size_t i = 0; i < rows.size(); ++i)
        chat += (i ? "\n" : "") + rows[i];
    SetLabelText(form, "multi_messages_data", chat);
    // A client learns the game type as the host chooses it.
    ShowWeekendButtons(form, lobby);
    return true;
}

bool CommandMulti03(Form& form, Control& control)
{
    NetSession* session = g_pNetSession;
    MultiLobby& m = g_Multi;
    LobbyState& lobby = m.Lobby;
    if (!session || !session->SessionOpen())
        return true;
    if (control.m_nUserID != 0 && lobby.OwnId != 0)
        TakeTypedName(form, true);
    switch (control.m_nUserID) {
    case 0: {
        // The host's leaving ends the session for every player: he is
        // asked first (Esc used to end it at once).
        if (!lobby.Joined)
            return session->PlayerCount() < 2 ||
                   platform::message_box("Leaving ends the session for every player. Leave it?", "Network game",
                                         platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
        // The host confirms the leave; it may instead end the session or
        // start the race meanwhile. A host that does not answer is left
        // after a while all the same; the screen is drawn meanwhile.
        std::uint8_t bytes[12] = {};
        const std::uint32_t words[3] = {kLobbyLeave, lobby.OwnId, 0};
        std::memcpy(bytes, words, sizeof bytes);
        session->Send(lobby.OwnId, 1, bytes, sizeof bytes, kNetSendGuaranteed);
        const std::uint32_t start = platform::real_time_get_time();
        while (platform::elapsed_ms(start, platform::real_time_get_time()) < kMultiAnswerMs &&
               session->SessionOpen()) {
            const std::uint32_t type = LobbyPoll(*session, lobby);
            if (type == kLobbyLeave && !lobby.Ended)
                break;
            if (type == kLobbyHostLeft || lobby.Ended)
                break;
            if (type == kLobbyStart && lobby.StartFlag && lobby.ListMessages >= session->PlayerCount()) {
                StartNetworkRace(*session);
                return false;
            }
            if (!LobbyWaitPass())
                break;
        }
        lobby.Ended = 0;
        return true;  // the button's own command leads to the session list, which leaves the session
    }
    case 1: {
        char text[kChatInputChars + 1] = {};
        EditedText(form, "multi_message_input", text, sizeof text);
        if (!text[0])
            return false;
        ShowAddressee(form, m);
        LobbyChat(*session, lobby, m.Addressee, text);
        StartEdit(form, "multi_message_input", "", kChatInputChars);
        return false;
    }
    case 2: {
        if (!lobby.IsHost)
            return false;
        m.User[0] = 1;
        // A weekend's or a championship's session word says the session the
        // host races, whatever screen the others are on: they take it at
        // the start (the description goes out before the start messages).
        if (lobby.GameType == 3 || lobby.GameType == 4)
            if (const std::int32_t kind = TheChampionship().GetSessionKind(); kind >= 0 && kind <= 6)
                m.User[2] = static_cast<std::uint32_t>(kind);
        ApplyDescription(*session, m);
        LobbyHostStart(*session, lobby, static_cast<std::uint32_t>(platform::rand()));
        StartNetworkRace(*session);
        return false;
    }
    default:
        return true;
    }
}

// ---- "MultiDlg" ----

void PrepareDlg00(Form& form)
{
    PlayDialogueSound();
    StartEdit(form, "multi_dlg_data", g_Multi.SessionName, sizeof g_Multi.SessionName - 1, true);
}

bool DrawDlg00(Form& form)
{
    EditedText(form, "multi_dlg_data", g_Multi.SessionName, sizeof g_Multi.SessionName);
    return true;
}

void PrepareDlg01(Form& form)
{
    PlayDialogueSound();
    StartEdit(form, "multi_dlg_data", g_Multi.DialogText, 64, true);
}

bool DrawDlg01(Form& form)
{
    EditedText(form, "multi_dlg_data", g_Multi.DialogText, 65);
    return true;
}

void PrepareDlg02(Form& form)
{
    PlayDialogueSound();
    const MultiLobby& m = g_Multi;
    auto pick = [&](const char* name, std::int32_t row) {
        if (Label* list = Find<Label>(form, name))
            list->SetCurrentRow(row);
    };
    pick("multi_dlg_data_1", static_cast<std::int32_t>(m.Serial[0]) - 1);
    std::int32_t baud = -1;
    for (int i = 0; i < 6; ++i)
        if (kBaudRates[i] == m.Serial[1])
            baud = i;
    pick("multi_dlg_data_2", baud);
    pick("multi_dlg_data_3", static_cast<std::int32_t>(m.Serial[2]));
    pick("multi_dlg_data_4", static_cast<std::int32_t>(m.Serial[3]));
    pick("multi_dlg_data_5", static_cast<std::int32_t>(m.Serial[4]));
}

bool DrawDlg02(Form& form)
{
    MultiLobby& m = g_Multi;
    const std::int32_t limits[5] = {255, 6, 3, 4, 5};
    const char* names[5] = {"multi_dlg_data_1", "multi_dlg_data_2", "multi_dlg_data_3", "multi_dlg_data_4",
                            "multi_dlg_data_5"};
    for (int i = 0; i < 5; ++i) {
        const std::int32_t row = PickedRow(form, names[i]);
        if (row < 0 || row >= limits[i])
            continue;  // no row chosen: the value stays
        m.Serial[i] = i == 0 ? static_cast<std::uint32_t>(row + 1)
                             : i == 1 ? kBaudRates[row] : static_cast<std::uint32_t>(row);
    }
    return true;
}

void PrepareDlg03(Form& form)
{
    PlayDialogueSound();
    ShowIfPresent(form, "multi_dlg_data_2", g_Multi.Lobby.IsHost != 0);
    ShowIfPresent(form, "Multi_DLG_Message_2", g_Multi.Lobby.IsHost != 0);
    SetLabelText(form, "multi_dlg_data", "");
}

bool DrawDlg03(Form& form)
{
    MultiLobby& m = g_Multi;
    const std::int32_t row = PickedRow(form, "multi_dlg_data");
    if (row >= 0)
        m.Modem = row;
    if (m.Lobby.IsHost)
        EditedText(form, "multi_dlg_data_2", m.SessionName, sizeof m.SessionName);
    return true;
}

bool Dlg04Frame(Form& form)
{
    NetSession* session = g_pNetSession;
    MultiLobby& m = g_Multi;
    MenuManager* manager = form.m_pOwner;
    if (!session || !manager)
        return true;
    if (platform::elapsed_ms(m.WaitStart, Now()) >= kMultiWaitingMs) {
        manager->m_nNextState = kMenuEndState;  // given up: the dialogue ends without a result
        return true;
    }
    const std::uint32_t result =
        m.Lobby.IsHost ? session->Host(m.SessionName, kMaxSessionPlayers, m.User[0], m.User[1], m.User[2], 0,
                                       kSessionFlagsClientServer)
                       : session->EnumSessions(true);
    // A session that cannot be hosted (its port is taken, say) will not
    // be hosted a moment later either: the dialogue ends at once and the
    // reason is shown (it used to try every frame for 10 s).
    if (result != kNetOk && m.Lobby.IsHost) {
        manager->m_nNextState = kMenuEndState;
        return true;
    }
    if (result == kNetOk) {
        if (m.Lobby.IsHost) {
            std::copy(std::begin(m.User), std::end(m.User), g_AppliedUser);
            g_bDescriptionApplied = true;
        }
        m.DialogResult = 1;
        manager->m_nNextState = kMenuEndState;
    }
    return true;
}

// ---- The network entry screens ----

void PrepareStart09(Form& form)
{
    const bool fromEntry = Manager() && Manager()->m_nReturnState == kMultiEntryState;
    SetButtonEnabled(form, "History", !fromEntry);
    ShowIfPresent(form, "Quit", fromEntry);
}

bool CommandStart09(Form& /*form*/, Control& /*control*/)
{
    return true;
}

void PrepareArcade02(Form& form)
{
    const bool fromEntry = MenuState() == kMultiArcadeEntryState;
    SetButtonEnabled(form, "Replay", !fromEntry);
    SetButtonEnabled(form, "Records", !fromEntry);
}

bool CommandArcade02(Form& /*form*/, Control& control)
{
    const std::int32_t id = control.m_nUserID;
    if (id == 1 || id == 2) {
        g_Multi.User[1] = static_cast<std::uint32_t>(id);
        g_Multi.Lobby.GameType = id;
    }
    return true;
}

// ---- The network rows of the other screens ----
