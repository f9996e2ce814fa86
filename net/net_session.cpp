/*
 * Wraps a platform network transport in a session object. It lists connection kinds, finds, hosts
 * and joins sessions, keeps its own list of players with each player's data bytes, and sends and
 * receives messages. A connection is chosen first, then a session hosted or joined; only after
 * that do CreatePlayer and Send do anything. Receive is the single path for incoming traffic: it
 * first returns messages put back by KeepForLater, then drains the transport, passing system
 * messages (sender 0) to an installed handler or to OnSystemMessage, which updates the player and
 * session lists. The file also writes and reads the lobby's player record field by field and finds
 * the host's record among the players' data.
 */
#include "net/net_session.h"

#include <algorithm>
#include <cstring>

#include "net/lobby_player_record.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "platform/message_box.h"

NetSession* g_pNetSession = nullptr;

namespace {

// How long a join waits for the host's welcome.
constexpr std::uint32_t kJoinWaitMs = 5000;

// Zero-fills the whole buffer, then copies at most size-1 bytes. The result is therefore always
// terminated, and a null name leaves it empty. Size must be at least 1.
void CopyName(char* out, std::size_t size, const char* name)
{
    std::memset(out, 0, size);
    if (name)
        std::memcpy(out, name, strnlen(name, size - 1));
}

} // namespace

NetSession::NetSession() : m_pTransport(std::make_unique<platform::NetTransport>())
{
    // TCP/IP runs over the platform's sockets; IPX, modem and serial links
    // do not exist on this system, so their probes find them unavailable.
    m_dwUnavailable = kNetKindIpx | kNetKindModem | kNetKindSerial;
    // A network library that cannot start is said, and leaves the session
    // with no connection at all (the multiplayer screens disable every kind).
    if (!platform::net_library_ready()) {
        // Marking TCP unavailable as well keeps any later AddConnection of it out of the list, so
        // the list stays empty.
        m_dwUnavailable |= kNetKindTcp;
        platform::message_box("Failed to initialize COM library", "Corvantis Multiplayer Library",
                              platform::MB_OK | platform::MB_ICONHAND);
        return;
    }
    AddConnection(kNetKindTcp, "Internet TCP/IP Connection");
}

NetSession::~NetSession() = default;

void NetSession::AddConnection(std::uint32_t kind, const char* name)
{
    // Unavailable kinds and kinds already listed are skipped, so each kind appears at most once.
    if (kind & m_dwUnavailable)
        return;
    for (const NetConnection& c : m_Connections)
        if (c.Kind == kind)
            return;
    NetConnection c;
    c.Kind = kind;
    CopyName(c.Name, sizeof c.Name, name);
    m_Connections.push_back(c);
}

const char* NetSession::ConnectionNameAt(int index) const
{
    if (index < 0 || index >= ConnectionCount())
        return nullptr;
    return m_Connections[static_cast<std::size_t>(index)].Name;
}

// Only a listed kind can be chosen. Choosing again first closes the transport and clears
// everything through ReleaseInterfaces. The kind itself is not stored; only the chosen flag is.
std::uint32_t NetSession::SelectConnection(std::uint32_t kind)
{
    const bool listed = std::any_of(m_Connections.begin(), m_Connections.end(),
                                    [kind](const NetConnection& c) { return c.Kind == kind; });
    if (!listed)
        return kNetErrNoConnection;
    if (m_bConnectionChosen)
        ReleaseInterfaces();
    m_bConnectionChosen = 1;
    return kNetOk;
}

void NetSession::ReleaseInterfaces()
{
    // Closes the transport and forgets sessions, players and kept messages, so both a connection
    // and a session must be set up again.
    m_pTransport->Close();
    m_Sessions.clear();
    m_Players.clear();
    m_Kept.clear();
    m_bConnectionChosen = 0;
    m_bSessionOpen = 0;
}

std::uint32_t NetSession::EnumSessions(bool)
{
    // While a session is open the found list is left untouched.
    if (m_bSessionOpen)
        return kNetOk;
    m_Sessions.clear();
    std::string host;
    std::uint16_t port = Port;
    // The address text is read only up to its buffer size, even without a terminator. The port
    // starts as Port and is passed for parse_host_port to fill.
    if (!platform::parse_host_port(std::string(TcpAddress, strnlen(TcpAddress, sizeof TcpAddress)), host, port)) {
        m_LastError = "the address names no port from 1 to 65535";
        return kNetErrNoSessions;
    }
    std::vector<platform::FoundSession> found;
    std::string error;
    // On failure the transport's error text is kept in m_LastError for the screens, and the list
    // stays empty.
    if (!platform::find_net_sessions(host, port, FindWaitMs, found, error)) {
        m_LastError = error;
        return kNetErrNoSessions;
    }
    m_LastError.clear();
    for (const platform::FoundSession& f : found) {
        NetSessionEntry entry;
        entry.Desc = f.Desc;
        CopyName(entry.Name, sizeof entry.Name, f.Desc.Name);
        entry.Host = f.Host;
        entry.Port = f.Port;
        m_Sessions.push_back(entry);
    }
    return kNetOk;
}

const NetSessionEntry* NetSession::SessionAt(int index)
{
    if (index < 0 || index >= SessionCount())
        return nullptr;
    NetSessionEntry& entry = m_Sessions[static_cast<std::size_t>(index)];
    // While a session is open, the entry with the same instance is refreshed from the transport's
    // current description before it is returned.
    if (m_bSessionOpen) {
        const platform::NetSessionDesc desc = m_pTransport->SessionDesc();
        if (desc.Instance == entry.Desc.Instance)
            entry.Desc = desc;
    }
    return &entry;
}

const char* NetSession::SessionNameAt(int index) const
{
    if (index < 0 || index >= SessionCount())
        return nullptr;
    return m_Sessions[static_cast<std::size_t>(index)].Name;
}

std::uint32_t NetSession::Host(const char* name, std::uint32_t maxPlayers, std::uint32_t user1, std::uint32_t user2,
                               std::uint32_t user3, std::uint32_t user4, std::uint32_t flags)
{
    platform::NetSessionDesc desc;
    CopyName(desc.Name, sizeof desc.Name, name);
    desc.MaxPlayers = maxPlayers;
    desc.Flags = flags;
    desc.User[0] = user1;
    desc.User[1] = user2;
    desc.User[2] = user3;
    desc.User[3] = user4;
    // With a session already open, only its description is replaced: name, player limit, flags and
    // the four user words.
    if (m_bSessionOpen) {
        m_pTransport->SetSessionDesc(desc);
        return kNetOk;
    }
    std::string error;
    if (!m_pTransport->Host(Port, desc, error)) {
        m_LastError = error;
        return kNetErrGeneric;
    }
    m_LastError.clear();
    NetSessionEntry entry;
    entry.Desc = m_pTransport->SessionDesc();
    CopyName(entry.Name, sizeof entry.Name, desc.Name);
    entry.Host = "127.0.0.1";
    entry.Port = m_pTransport->Port();
    m_Sessions.push_back(entry);
    m_bSessionOpen = 1;
    return kNetOk;
}

std::uint32_t NetSession::Join(int index)
{
    if (index < 0 || index >= SessionCount())
        return kNetErrBadSession;
    const NetSessionEntry& entry = m_Sessions[static_cast<std::size_t>(index)];
    std::string error;
    // Joining waits up to kJoinWaitMs (5000 ms) for the host's welcome. On failure the session
    // stays closed.
    if (!m_pTransport->Join(entry.Host, entry.Port, entry.Desc.Instance, kJoinWaitMs, error)) {
        m_LastError = error;
        return kNetErrGeneric;
    }
    m_LastError.clear();
    m_bSessionOpen = 1;
    return kNetOk;
}

const NetPlayer* NetSession::PlayerAt(int index) const
{
    if (index < 0 || index >= PlayerCount())
        return nullptr;
    return &m_Players[static_cast<std::size_t>(index)];
}

const NetPlayer* NetSession::FindPlayer(std::uint32_t id) const
{
    for (const NetPlayer& p : m_Players)
        if (p.Id == id)
            return &p;
    return nullptr;
}

int NetSession::PlayerIndex(std::uint32_t id) const
{
    for (int i = 0; i < PlayerCount(); ++i)
        if (m_Players[static_cast<std::size_t>(i)].Id == id)
            return i;
    return -1;
}

const char* NetSession::PlayerNameById(std::uint32_t id) const
{
    const NetPlayer* p = FindPlayer(id);
    return p ? p->Name : nullptr;
}

// For an id already listed, only the first word of its data is overwritten: at most 4 bytes,
// limited by size and by the data it already holds. With a 232-byte record held and 232 bytes
// given, only 4 are copied, and the name stays as it is. A new id is appended with its name and a
// full copy of the data.
void NetSession::AddPlayer(const char* name, std::uint32_t id, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (NetPlayer& player : m_Players) {
        if (player.Id != id)
            continue;
        const std::size_t word = bytes ? std::min<std::size_t>({4, size, player.Data.size()}) : 0;
        if (word > 0)
            std::memcpy(player.Data.data(), bytes, word);
        return;
    }
    NetPlayer player;
    player.Id = id;
    if (name)
        std::strncpy(player.Name, name, sizeof player.Name - 1);
    if (bytes && size > 0)
        player.Data.assign(bytes, bytes + size);
    m_Players.push_back(std::move(player));
}

void NetSession::RemovePlayer(std::uint32_t id)
{
    // Every entry with that id is removed; an unknown id changes nothing.
    std::erase_if(m_Players, [id](const NetPlayer& p) { return p.Id == id; });
}

void NetSession::RenamePlayer(std::uint32_t id, const char* name)
{
    for (NetPlayer& p : m_Players)
        if (p.Id == id)
            CopyName(p.Name, sizeof p.Name, name);
}

bool NetSession::SetPlayerNameAt(int index, const char* name)
{
    // A player is renamed only when the session is open and the transport accepts the new name.
    // The local list follows only after that.
    const NetPlayer* player = PlayerAt(index);
    if (!player || !m_bSessionOpen || !m_pTransport->SetPlayerName(player->Id, name))
        return false;
    RenamePlayer(player->Id, name);
    return true;
}

void NetSession::SetPlayerData(std::uint32_t id, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Replaces the whole data of that id; an unknown id is ignored.
    for (NetPlayer& p : m_Players)
        if (p.Id == id)
            p.Data.assign(bytes, bytes + size);
}

std::uint32_t NetSession::CreatePlayer(const char* name, const void* data, std::size_t size, std::uint32_t flags)
{
    // Returns 0 when no session is open or the transport refuses. Otherwise the player is added
    // locally and becomes LocalPlayerId. kNetPlayerServer asks the transport for the server
    // player.
    if (!m_bSessionOpen)
        return 0;
    const std::uint32_t id = m_pTransport->CreatePlayer(name, data, size, (flags & kNetPlayerServer) != 0);
    if (id == 0)
        return 0;
    AddPlayer(name, id, data, size);
    LocalPlayerId = id;
    return id;
}

bool NetSession::Send(std::uint32_t from, std::uint32_t to, const void* data, std::size_t size, std::uint32_t flags)
{
    // The transport refuses a send only when it cannot go out at all (no
    // session, a message too large), so a refused send is not tried again.
    return m_bSessionOpen && m_pTransport->Send(from, to, data, size, (flags & kNetSendGuaranteed) != 0);
}

// The returned pointer points into m_Received, so it stays valid only until the next Receive. Kept
// messages are moved into m_Received for the same reason.
std::uint32_t NetSession::Receive(const std::uint8_t*& data, std::size_t& size)
{
    data = nullptr;
    size = 0;
    if (!m_Kept.empty()) {
        Kept& kept = m_Kept.front();
        m_Received.From = kept.From;
        m_Received.Data = std::move(kept.Data);
        m_Kept.pop_front();
        data = m_Received.Data.data();
        size = m_Received.Data.size();
        return m_Received.From;
    }
    while (m_pTransport->Receive(m_Received)) {
        // Messages from sender 0 are system messages. They are handled here and never returned,
        // and those under 4 bytes are skipped.
        if (m_Received.From == 0) {
            if (m_Received.Data.size() < 4)
                continue;
            if (m_Handler)
                m_Handler(*this, m_Received.Data.data(), m_Received.Data.size());
            else
                OnSystemMessage(m_Received.Data.data(), m_Received.Data.size());
            continue;
        }
        // A player message under 4 bytes makes this call return 0, as if nothing came. Later calls
        // go on reading.
        if (m_Received.Data.size() < 4)
            return 0;
        data = m_Received.Data.data();
        size = m_Received.Data.size();
        return m_Received.From;
    }
    return 0;
}

void NetSession::KeepForLater(std::vector<Kept> messages)
{
    // Pushing in reverse onto the front keeps the given messages in order and ahead of older kept
    // ones. Giving [A,B] while [C] waits leaves [A,B,C].
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        m_Kept.push_front(std::move(*it));
}

bool NetSession::WaitForMessage(std::uint32_t ms)
{
    // True at once while kept messages wait, so callers do not sleep on messages they already
    // have.
    return !m_Kept.empty() || m_pTransport->WaitForMessage(ms);
}

void NetSession::SetSystemHandler(SystemHandler handler)
{
    m_Handler = std::move(handler);
}

// The default handler for system messages when no handler is installed.
void NetSession::OnSystemMessage(const std::uint8_t* data, std::size_t size)
{
    platform::ByteReader in(data, size);
    const std::uint32_t type = in.u32();
    switch (type) {
    case platform::kNetSysSessionLost:
        // After this, Send refuses and LinkOpen reports false.
        m_bSessionOpen = 0;
        break;
    case platform::kNetSysCreatePlayer: {
        // The layout is id, a word skipped, the fixed-size name, the data length, then the data.
        // The player is added only when the stated length fits in what remains.
        const std::uint32_t id = in.u32();
        in.u32();
        const std::string name = in.fixed_string(platform::kNetPlayerNameBytes);
        const std::uint32_t length = in.u32();
        if (in.ok() && id != 0 && length <= in.remaining())
            AddPlayer(name.c_str(), id, data + in.position(), length);
        break;
    }
    case platform::kNetSysDestroyPlayer: {
        const std::uint32_t id = in.u32();
        if (in.ok())
            RemovePlayer(id);
        break;
    }
    case platform::kNetSysSetPlayerName: {
        const std::uint32_t id = in.u32();
        bool terminated = false;
        const std::string name = in.fixed_string(platform::kNetPlayerNameBytes, &terminated);
        // The new name is applied only when it is terminated within its field and passes the
        // platform's name check.
        if (in.ok() && terminated && platform::net_player_name_valid(name))
            RenamePlayer(id, name.c_str());
        break;
    }
    case platform::kNetSysSetSessionDesc: {
        platform::NetSessionDesc desc;
        // The description follows the 4-byte type word, and every entry with its instance is
        // updated.
        if (!platform::read_session_desc(data + 4, size - 4, desc))
            break;
        for (NetSessionEntry& entry : m_Sessions)
            if (entry.Desc.Instance == desc.Instance) {
                entry.Desc = desc;
                CopyName(entry.Name, sizeof entry.Name, desc.Name);
            }
        break;
    }
    default:
        break;
    }
}

bool NetSession::SendFrame(std::uint32_t from, std::uint32_t to, const void* data, std::size_t size, bool guaranteed)
{
    return Send(from, to, data, size, guaranteed ? kNetSendGuaranteed : 0);
}

std::uint32_t NetSession::ReceiveFrame(const std::uint8_t*& data, std::size_t& size)
{
    return Receive(data, size);
}

bool NetSession::WaitForFrame(std::uint32_t ms)
{
    return WaitForMessage(ms);
}

bool NetSession::WaitForFrameUs(std::uint64_t us)
{
    // The microsecond form of WaitForFrame, with the same shortcut for kept messages.
    return !m_Kept.empty() || m_pTransport->WaitForMessageUs(us);
}

bool NetSession::PlayerPresent(std::uint32_t id) const
{
    // Asks the transport rather than the local list, so a departure counts even before the destroy
    // message is handled.
    return m_pTransport->HasPlayer(id);
}

bool NetSession::LinkOpen() const
{
    // Both the session flag and the transport must report open.
    return m_bSessionOpen && m_pTransport->IsOpen();
}

std::string NetSession::PlayerName(std::uint32_t id) const
{
    // The session's list, else the transport's (a machine that joined
    // knows the players already there from its welcome).
    const char* name = PlayerNameById(id);
    return name ? std::string(name) : m_pTransport->PlayerName(id);
}

std::vector<std::uint8_t> BuildLobbyPlayerRecord(const LobbyPlayerRecord& r)
{
    std::vector<std::uint8_t> bytes;
    // Writes the fields in a fixed order, with the name padded to its full buffer.
    // ReadLobbyPlayerRecord reads back the same order.
    platform::ByteWriter out(bytes);
    out.u32(r.MessageType);
    out.u32(r.PlayerId);
    out.u32(r.RandomSeed);
    out.i32(r.SlotIndex);
    out.i32(r.Rider);
    out.i32(r.EventIndex);
    out.u32(r.State);
    out.fixed_string(std::string_view(r.Name, strnlen(r.Name, sizeof r.Name)), sizeof r.Name);
    out.u32(r.BikeFlags);
    out.bytes(r.BikeSettings, sizeof r.BikeSettings);
    for (std::int32_t option : r.RaceOptions)
        out.i32(option);
    return bytes;
}

bool ReadLobbyPlayerRecord(std::span<const std::uint8_t> bytes, LobbyPlayerRecord& record)
{
    platform::ByteReader in(bytes);
    // At least kLobbyPlayerRecordBytes are needed; extra bytes are ignored.
    if (!in.has(kLobbyPlayerRecordBytes))
        return false;
    LobbyPlayerRecord r;
    r.MessageType = in.u32();
    r.PlayerId = in.u32();
    r.RandomSeed = in.u32();
    r.SlotIndex = in.i32();
    r.Rider = in.i32();
    r.EventIndex = in.i32();
    r.State = in.u32();
    in.bytes(r.Name, sizeof r.Name);
    // The last name byte is forced to 0, so the name is always terminated.
    r.Name[sizeof r.Name - 1] = '\0';
    r.BikeFlags = in.u32();
    in.bytes(r.BikeSettings, sizeof r.BikeSettings);
    for (std::int32_t& option : r.RaceOptions)
        option = in.i32();
    // The caller's record is written only on success. Range checks are left to
    // ValidLobbyPlayerRecord.
    if (!in.ok())
        return false;
    record = r;
    return true;
}

const NetPlayer* FindSessionHost(const NetSession& session, LobbyPlayerRecord& record)
{
    // The host is the first player in list order whose data reads as a record with slot 0. Its
    // record is copied out and the player returned; null when none matches.
    for (int i = 0; const NetPlayer* player = session.PlayerAt(i); ++i) {
        LobbyPlayerRecord r;
        if (ReadLobbyPlayerRecord(player->Data, r) && r.SlotIndex == 0) {
            record = r;
            return player;
        }
    }
    return nullptr;
}
