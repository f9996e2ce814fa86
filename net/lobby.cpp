/*
 * Carries the lobby of a network game: host and clients exchange fixed-size messages that start
 * with a 32-bit type word, and each player's lobby record is kept as his data in the session.
 * LobbyPoll drains the received messages through LobbyHandle, which checks size and origin and
 * passes each to the host's or the client's handler. The host owns the records: it stores and
 * relays them, relays chat, grants riders and renumbers slots when a player goes. Clients store
 * what the host sends. LobbySend, LobbyChat and LobbyAskRider build the outgoing messages;
 * LobbyHostStart sends the start list and then the start, and MultiStartRace moves the app into
 * the race.
 */
#include "net/lobby.h"

#include <cstring>

#include "app/game_app.h"
#include "net/net_session.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"

namespace {

// Messages for the host are sent to id 1; id 0 sends to every player, and a client accepts
// messages only from id 1.
constexpr std::uint32_t kServer = 1;
constexpr std::uint32_t kAll = 0;
// -1 stands for no slot and for no rider, and the record check accepts it beside the real values.
constexpr std::int32_t kNobody = -1;
// Upper bounds used by ValidLobbyPlayerRecord: event 0..11, the first two race options 1..99,
// rider counts 1..33, difficulty and weather 0..3.
constexpr std::int32_t kLastEvent = 11;
constexpr std::int32_t kTrackDefaultRiders = 33;
constexpr std::int32_t kMaxLaps = 99;
constexpr std::int32_t kMaxDifficulty = 3;
constexpr std::int32_t kMaxWeather = 3;

// A short message is three 32-bit words (type and two values). A joined message puts type and
// sender before the record, a list message type, addressee and slot, and a chat message type,
// addressee and sender before the fixed text field.
constexpr std::size_t kShortBytes = 12;
constexpr std::size_t kJoinedBytes = 8 + kLobbyPlayerRecordBytes;
constexpr std::size_t kListBytes = 12 + kLobbyPlayerRecordBytes;
constexpr std::size_t kChatBytes = 12 + kLobbyChatTextBytes;

// The size each type has; 0 for a type the lobby does not know.
std::size_t SizeOf(std::uint32_t type)
{
    switch (type) {
    // A record message has no header: the record itself begins with its MessageType word, so it is
    // read from offset 0.
    case kLobbyRecord:
        return kLobbyPlayerRecordBytes;
    case kLobbyJoined:
        return kJoinedBytes;
    case kLobbyPlayerList:
    case kLobbyStartList:
        return kListBytes;
    case kLobbyChat:
        return kChatBytes;
    case kLobbyHostLeft:
    case kLobbyStart:
    case kLobbyRider:
    case kLobbyLeave:
        return kShortBytes;
    default:
        return 0;
    }
}

// Both ends are inclusive, so InRange(v, -1, 3) accepts -1 through 3.
bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return v >= lo && v <= hi;
}

std::vector<std::uint8_t> Short(std::uint32_t type, std::uint32_t a, std::uint32_t b)
{
    std::vector<std::uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.u32(type);
    out.u32(a);
    out.u32(b);
    return bytes;
}

// The addressee learns `slot` as his own place (ClientHandles acts on it only when it equals its
// own id); kNobody tells no one.
std::vector<std::uint8_t> ListMessage(std::uint32_t type, std::int32_t addressee, std::int32_t slot,
                                      const LobbyPlayerRecord& record)
{
    std::vector<std::uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.u32(type);
    out.i32(addressee);
    out.i32(slot);
    const std::vector<std::uint8_t> r = BuildLobbyPlayerRecord(record);
    out.bytes(r.data(), r.size());
    return bytes;
}

// Sent from the own id; `guaranteed` selects kNetSendGuaranteed, else no flags.
bool Send(NetSession& session, const LobbyState& lobby, std::uint32_t to, const std::vector<std::uint8_t>& bytes,
          bool guaranteed)
{
    return session.Send(lobby.OwnId, to, bytes.data(), bytes.size(), guaranteed ? kNetSendGuaranteed : 0);
}

// A listed player's record, when his data hold a valid one.
bool PlayerRecordOf(const NetSession& session, std::uint32_t id, LobbyPlayerRecord& record)
{
    const NetPlayer* p = session.FindPlayer(id);
    return p && ReadLobbyPlayerRecord(p->Data, record) && ValidLobbyPlayerRecord(record);
}

// Replaces the player's session data with the serialized record; the list loops and PlayerRecordOf
// read it back from there.
void StoreRecord(NetSession& session, std::uint32_t id, const LobbyPlayerRecord& record)
{
    const std::vector<std::uint8_t> bytes = BuildLobbyPlayerRecord(record);
    session.SetPlayerData(id, bytes.data(), bytes.size());
}

// A record from the network: whole, in range; false otherwise.
bool ReadRecordAt(std::span<const std::uint8_t> bytes, std::size_t offset, LobbyPlayerRecord& record)
{
    // The size test comes first, so subspan is never asked for an offset past the end.
    return bytes.size() >= offset && ReadLobbyPlayerRecord(bytes.subspan(offset), record) &&
           ValidLobbyPlayerRecord(record);
}

std::string ChatText(platform::ByteReader& in)
{
    return in.fixed_string(kLobbyChatTextBytes);
}

// A line to one player, marked so on both sides: its receiver shows
// "NAME (to you): TEXT", its sender "NAME (to OTHER): TEXT" (a line to
// oneself is shown once, as the sender's).
void PrivateLine(NetSession& session, LobbyState& lobby, const std::string& text, std::uint32_t sender,
                 std::uint32_t addressee)
{
    const char* from = session.PlayerNameById(sender);
    const char* to = session.PlayerNameById(addressee);
    // With sender A and addressee B, B's machine shows "A (to you): hi" and A's shows "A (to B):
    // hi"; a line A sends to himself gets " (to A)".
    const std::string mark = addressee == lobby.OwnId && sender != lobby.OwnId
                                 ? std::string(" (to you)")
                                 : " (to " + std::string(to ? to : "?") + ")";
    lobby.Chat.push_back(LobbyChatLine{sender, std::string(from ? from : "?") + mark + ": " + text});
}

bool RiderHeldByAnother(const NetSession& session, std::uint32_t requester, std::int32_t rider)
{
    // PlayerAt returns null past the last player, which ends the walk.
    for (int i = 0; const NetPlayer* p = session.PlayerAt(i); ++i) {
        LobbyPlayerRecord r;
        // The requester's own record is skipped, so asking again for the rider he holds succeeds;
        // players whose data cannot be read hold nothing.
        if (p->Id != requester && ReadLobbyPlayerRecord(p->Data, r) && r.Rider == rider)
            return true;
    }
    return false;
}

// ---- The host ----

std::uint32_t HostHandles(NetSession& session, LobbyState& lobby, std::uint32_t from,
                          std::span<const std::uint8_t> bytes)
{
    platform::ByteReader in(bytes);
    const std::uint32_t type = in.u32();
    switch (type) {
    case kLobbyRecord: {
        LobbyPlayerRecord r;
        // The record must be the sender's own and have a slot; the same bytes then go on to
        // everyone without guarantee.
        if (!ReadRecordAt(bytes, 0, r) || r.PlayerId != from || r.SlotIndex == kNobody)
            return 0;
        StoreRecord(session, from, r);
        session.Send(lobby.OwnId, kAll, bytes.data(), bytes.size(), 0);
        return type;
    }
    case kLobbyJoined: {
        const std::uint32_t sender = in.u32();
        LobbyPlayerRecord r;
        if (sender != from || !ReadRecordAt(bytes, 8, r))
            return 0;
        // The host stores its own record before listing, so the joiner hears of the host too.
        StoreRecord(session, lobby.OwnId, lobby.Own);
        // The host sets the joiner's id and slot itself; the slot is his index in the session's
        // player list.
        r.PlayerId = from;
        r.SlotIndex = session.PlayerIndex(from);
        StoreRecord(session, from, r);
        // Every player with a readable record, the joiner included, goes to everyone guaranteed,
        // with the joiner as addressee and its list index as slot.
        for (int i = 0; const NetPlayer* p = session.PlayerAt(i); ++i) {
            LobbyPlayerRecord listed;
            if (ReadLobbyPlayerRecord(p->Data, listed))
                Send(session, lobby, kAll, ListMessage(kLobbyPlayerList, static_cast<std::int32_t>(from), i, listed),
                     true);
        }
        return type;
    }
    case kLobbyChat: {
        const std::uint32_t addressee = in.u32();
        const std::uint32_t sender = in.u32();
        const std::string text = ChatText(in);
        if (sender != from)
            return 0;
        // The host shows a public line, or a private one only when it is addressed to the host.
        if (addressee == kAll)
            ChatAddLine(session, lobby, text.c_str(), sender);
        else if (addressee == lobby.OwnId)
            PrivateLine(session, lobby, text, sender, addressee);
        // Chat goes guaranteed: a lost line would be lost for good.
        if (addressee != lobby.OwnId && (addressee == kAll || session.FindPlayer(addressee)))
            session.Send(lobby.OwnId, addressee, bytes.data(), bytes.size(), kNetSendGuaranteed);
        return type;
    }
    case kLobbyRider: {
        const std::uint32_t id = in.u32();
        const std::int32_t rider = in.i32();
        LobbyPlayerRecord r;
        // The request needs a rider from -1 to the maximum and a valid stored record for the
        // sender.
        if (id != from || !InRange(rider, kNobody, kLobbyMaxRider) || !PlayerRecordOf(session, from, r))
            return 0;
        // -1 always frees the rider; any other is granted only if no other player holds it. The
        // sender is told the rider his record now has either way, so a refusal returns his old
        // one.
        if (rider == kNobody || !RiderHeldByAnother(session, from, rider)) {
            r.Rider = rider;
            StoreRecord(session, from, r);
        }
        session.Send(lobby.OwnId, from, Short(kLobbyRider, from, static_cast<std::uint32_t>(r.Rider)).data(),
                     kShortBytes, kNetSendGuaranteed);
        return type;
    }
    case kLobbyLeave:
        // The id 0xFFFFFFFF marks the host's acknowledgement; ClientHandles returns on it without
        // acting.
        session.Send(lobby.OwnId, from, Short(kLobbyLeave, 0xFFFFFFFFu, 0).data(), kShortBytes, kNetSendGuaranteed);
        return type;
    default:
        return 0;
    }
}

// ---- A client ----

std::uint32_t ClientHandles(NetSession& session, LobbyState& lobby, std::span<const std::uint8_t> bytes)
{
    platform::ByteReader in(bytes);
    const std::uint32_t type = in.u32();
    switch (type) {
    case kLobbyRecord: {
        LobbyPlayerRecord r;
        // Only records of players already in the session are stored; the own record also replaces
        // lobby.Own.
        if (!ReadRecordAt(bytes, 0, r) || !session.FindPlayer(r.PlayerId))
            return 0;
        StoreRecord(session, r.PlayerId, r);
        if (r.PlayerId == lobby.OwnId)
            lobby.Own = r;
        return type;
    }
    case kLobbyPlayerList:
    case kLobbyStartList: {
        const std::int32_t addressee = in.i32();
        const std::int32_t slot = in.i32();
        LobbyPlayerRecord r;
        // Refused when the record is cut short or out of range, the slot lies outside -1..max
        // players-1, or the player id is 0.
        if (!ReadRecordAt(bytes, 12, r) || !InRange(slot, kNobody, kLobbyMaxPlayers - 1) || r.PlayerId == 0)
            return 0;
        if (addressee == static_cast<std::int32_t>(lobby.OwnId)) {
            lobby.Own.SlotIndex = slot;
            StoreRecord(session, lobby.OwnId, lobby.Own);
        }
        const std::vector<std::uint8_t> record = BuildLobbyPlayerRecord(r);
        session.AddPlayer(r.Name, r.PlayerId, record.data(), record.size());
        // The start list holds the records the race is prepared from (the
        // host's with the random value it drew for the start): every
        // player's record is taken whole, so that every machine prepares
        // the same race.
        if (type == kLobbyStartList)
            session.SetPlayerData(r.PlayerId, record.data(), record.size());
        if (r.PlayerId == lobby.OwnId)
            lobby.Own = r;
        // Counts the start-list entries received; MultiStartRace sets it back to 0.
        if (type == kLobbyStartList)
            ++lobby.ListMessages;
        return type;
    }
    case kLobbyHostLeft:
        lobby.Ended = 1;
        lobby.EndReason = "The host has ended the session.";
        return type;
    case kLobbyChat: {
        const std::uint32_t addressee = in.u32();
        const std::uint32_t sender = in.u32();
        const std::string text = ChatText(in);
        // The own line was shown when it was sent.
        if (sender == lobby.OwnId)
            return type;
        if (addressee == kAll)
            ChatAddLine(session, lobby, text.c_str(), sender);
        else
            PrivateLine(session, lobby, text, sender, addressee);
        return type;
    }
    case kLobbyStart:
        // A start reaches only a player marked ready; any other drops it (0).
        if (lobby.Own.State != kLobbyStateReady)
            return 0;
        lobby.StartFlag = 1;
        return type;
    case kLobbyRider: {
        // The id word is skipped: the value is the host's answer to LobbyAskRider, which may be
        // the old rider after a refusal.
        in.u32();
        const std::int32_t rider = in.i32();
        if (!InRange(rider, kNobody, kLobbyMaxRider))
            return 0;
        lobby.Own.Rider = rider;
        return type;
    }
    case kLobbyLeave: {
        const std::uint32_t id = in.u32();
        // The host's acknowledgement of this player's own leave request.
        if (id == 0xFFFFFFFFu)
            return type;
        // The host removed this player, as LobbyHostStart does with one not yet ready, so his
        // lobby ends.
        if (id == lobby.OwnId) {
            lobby.Ended = 1;
            return type;
        }
        LobbyPlayerRecord r;
        // In game types 2 and 4 the leaver's rider goes to ReleaseRider before he is removed, when
        // his record names one and a handler is set.
        if ((lobby.GameType == 2 || lobby.GameType == 4) && PlayerRecordOf(session, id, r) && r.Rider != kNobody &&
            lobby.ReleaseRider)
            lobby.ReleaseRider(r.Rider);
        session.RemovePlayer(id);
        return type;
    }
    default:
        return 0;
    }
}

} // namespace

bool ValidLobbyPlayerRecord(const LobbyPlayerRecord& r)
{
    // Every field must lie in its range; a record read from player data or the network that fails
    // is treated as unreadable.
    const std::int32_t* o = r.RaceOptions;
    return InRange(r.SlotIndex, kNobody, kLobbyMaxPlayers - 1) && InRange(r.Rider, kNobody, kLobbyMaxRider) &&
           InRange(r.EventIndex, 0, kLastEvent) && r.State <= kLobbyStateReady && InRange(o[0], 1, kMaxLaps) &&
           InRange(o[1], 1, kMaxLaps) && InRange(o[kLobbySimulationRiders], 1, kTrackDefaultRiders) &&
           InRange(o[kLobbyArcadeRiders], 1, kTrackDefaultRiders) && InRange(o[4], 0, kMaxDifficulty) &&
           InRange(o[kLobbyWeather], 0, kMaxWeather);
}

void LobbySend(NetSession& session, LobbyState& lobby, std::uint32_t type)
{
    // The host sends records and the host-left notice without guarantee and the start messages
    // guaranteed; other types are ignored.
    if (lobby.IsHost) {
        switch (type) {
        case kLobbyRecord:
            lobby.Own.MessageType = kLobbyRecord;
            StoreRecord(session, lobby.OwnId, lobby.Own);
            Send(session, lobby, kAll, BuildLobbyPlayerRecord(lobby.Own), false);
            break;
        case kLobbyHostLeft:
            Send(session, lobby, kAll, Short(kLobbyHostLeft, 0, 0), false);
            break;
        case kLobbyStart:
            Send(session, lobby, kAll, Short(kLobbyStart, 0, 0), true);
            break;
        case kLobbyStartList:
            // The clients take these records whole, the host's included with the random seed
            // LobbyHostStart stored in it.
            for (int i = 0; const NetPlayer* p = session.PlayerAt(i); ++i) {
                LobbyPlayerRecord r;
                if (ReadLobbyPlayerRecord(p->Data, r))
                    Send(session, lobby, kAll, ListMessage(kLobbyStartList, kNobody, kNobody, r), true);
            }
            break;
        default:
            break;
        }
        return;
    }
    // A client sends only its record or its joining request, both to the host and guaranteed;
    // other types are ignored.
    if (type == kLobbyRecord) {
        lobby.Own.MessageType = kLobbyRecord;
        Send(session, lobby, kServer, BuildLobbyPlayerRecord(lobby.Own), true);
    } else if (type == kLobbyJoined) {
        std::vector<std::uint8_t> bytes;
        platform::ByteWriter out(bytes);
        out.u32(kLobbyJoined);
        out.u32(lobby.OwnId);
        const std::vector<std::uint8_t> r = BuildLobbyPlayerRecord(lobby.Own);
        out.bytes(r.data(), r.size());
        Send(session, lobby, kServer, bytes, true);
    }
}

std::uint32_t LobbyHandle(NetSession& session, LobbyState& lobby, std::uint32_t from,
                          std::span<const std::uint8_t> bytes)
{
    // Its type's size, and a client hears only its host.
    const std::uint32_t type = platform::ByteReader(bytes).u32();
    // A message whose length is not exactly its type's size is dropped; a 20-byte message whose
    // type word says short (12 bytes), for example, returns 0.
    if (SizeOf(type) == 0 || bytes.size() != SizeOf(type) || (!lobby.IsHost && from != kServer))
        return 0;
    return lobby.IsHost ? HostHandles(session, lobby, from, bytes) : ClientHandles(session, lobby, bytes);
}

std::uint32_t LobbyPoll(NetSession& session, LobbyState& lobby)
{
    std::uint32_t last = 0;
    for (;;) {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        // Receive returns 0 once no message is waiting; the last type handled is returned then.
        const std::uint32_t from = session.Receive(data, size);
        if (from == 0)
            return last;
        // A message must come from a player of the session.
        if (!session.PlayerPresent(from))
            continue;
        const std::uint32_t handled = LobbyHandle(session, lobby, from, std::span(data, size));
        if (handled == 0)
            continue;
        last = handled;
        // A client returns right after these types so that its caller acts on them before more are
        // handled; the host drains everything.
        const bool atOnce = handled == kLobbyHostLeft || handled == kLobbyStart || handled == kLobbyRider ||
                            handled == kLobbyLeave;
        if (!lobby.IsHost && atOnce)
            return handled;
    }
}

void ChatAddLine(NetSession& session, LobbyState& lobby, const char* text, std::uint32_t sender)
{
    const char* name = session.PlayerNameById(sender);
    lobby.Chat.push_back(LobbyChatLine{sender, std::string(name ? name : "?") + ": " + text});
}

void LobbyChat(NetSession& session, LobbyState& lobby, std::uint32_t addressee, const char* text)
{
    // The text is cut to the chat field's length, and a null text sends an empty line.
    const std::string line = text ? std::string(text, strnlen(text, kLobbyChatTextBytes)) : std::string();
    std::vector<std::uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.u32(kLobbyChat);
    out.u32(addressee);
    out.u32(lobby.OwnId);
    out.fixed_string(text ? std::string_view(text, strnlen(text, kLobbyChatTextBytes)) : std::string_view(),
                     kLobbyChatTextBytes);
    // The host sends straight to the addressee; a client goes through the host, which relays the
    // line.
    Send(session, lobby, lobby.IsHost ? addressee : kServer, bytes, true);
    // The sender's line is shown here at once, which is why ClientHandles skips lines from its own
    // id.
    if (addressee == kAll)
        ChatAddLine(session, lobby, line.c_str(), lobby.OwnId);
    else
        PrivateLine(session, lobby, line, lobby.OwnId, addressee);
}

void LobbyAskRider(NetSession& session, LobbyState& lobby, std::int32_t rider)
{
    // The host answers with the rider it granted, or the old one after a refusal (see
    // HostHandles).
    Send(session, lobby, kServer, Short(kLobbyRider, lobby.OwnId, static_cast<std::uint32_t>(rider)), true);
}

void LobbyPlayerGone(NetSession& session, LobbyState& lobby, std::uint32_t id)
{
    LobbyPlayerRecord gone;
    if ((lobby.GameType == 2 || lobby.GameType == 4) && PlayerRecordOf(session, id, gone) &&
        gone.Rider != kNobody && lobby.ReleaseRider)
        lobby.ReleaseRider(gone.Rider);
    session.RemovePlayer(id);
    // Slots are renumbered by list index: with players at slots 0, 1 and 2, when slot 1 leaves the
    // player at slot 2 becomes 1.
    for (int i = 0; const NetPlayer* p = session.PlayerAt(i); ++i) {
        LobbyPlayerRecord r;
        if (ReadLobbyPlayerRecord(p->Data, r)) {
            r.SlotIndex = i;
            StoreRecord(session, p->Id, r);
            if (p->Id == lobby.OwnId)
                lobby.Own.SlotIndex = i;
        }
    }
    // The leave notice goes out first, then the renumbered list, all guaranteed.
    Send(session, lobby, kAll, Short(kLobbyLeave, id, 0), true);
    for (int i = 0; const NetPlayer* p = session.PlayerAt(i); ++i) {
        LobbyPlayerRecord r;
        if (ReadLobbyPlayerRecord(p->Data, r))
            Send(session, lobby, kAll, ListMessage(kLobbyPlayerList, kNobody, kNobody, r), true);
    }
}

void LobbyHostStart(NetSession& session, LobbyState& lobby, std::uint32_t randomValue)
{
    // Players other than the host whose record cannot be read or is still in the joined state are
    // collected first and removed afterwards, so the walk by index is not upset by the removal.
    std::vector<std::uint32_t> notReady;
    for (int i = 0; const NetPlayer* p = session.PlayerAt(i); ++i) {
        LobbyPlayerRecord r;
        if (p->Id != lobby.OwnId && (!ReadLobbyPlayerRecord(p->Data, r) || r.State == kLobbyStateJoined))
            notReady.push_back(p->Id);
    }
    for (std::uint32_t id : notReady) {
        session.RemovePlayer(id);
        Send(session, lobby, kAll, Short(kLobbyLeave, id, 0), true);
    }
    // The seed goes into the host's record so that every machine reads the same value from the
    // start list.
    lobby.Own.RandomSeed = randomValue;
    StoreRecord(session, lobby.OwnId, lobby.Own);
    // The start list is sent before the start message.
    LobbySend(session, lobby, kLobbyStartList);
    LobbySend(session, lobby, kLobbyStart);
}

bool MultiStartRace(NetSession& session, LobbyState& lobby, GameApp& app)
{
    session.SetSystemHandler(nullptr);
    LobbyPlayerRecord host;
    // Without a valid host record the race cannot be prepared alike everywhere, so the lobby ends.
    if (!FindSessionHost(session, host) || !ValidLobbyPlayerRecord(host)) {
        lobby.Ended = 1;
        return false;
    }
    // Game type 1 takes the host's event and mode 0, type 2 mode 1; other types keep their
    // settings.
    if (lobby.GameType == 1) {
        lobby.EventIndex = host.EventIndex;
        lobby.GameMode = 0;
    } else if (lobby.GameType == 2) {
        lobby.GameMode = 1;
    }
    app.EnterNetworkGame(lobby.IsHost != 0);
    app.m_nNetPlayerId = lobby.OwnId;
    app.m_nSyncCounter = 0;
    // The start flag and list count are cleared for the next lobby round.
    lobby.StartFlag = 0;
    lobby.ListMessages = 0;
    lobby.InRace = 1;
    lobby.RaceStart = 1;
    return true;
}
