// The host's side of a session: welcoming clients, relaying their messages,
// announcing players and the description, answering the questions that find
// sessions.
#include <algorithm>
#include <cstring>

#include "net_transport_impl.h"
#include "platform/byte_writer.h"

namespace platform {

void NetTransport::Impl::SendSystem(const std::vector<std::uint8_t>& message, ENetPeer* except)
{
    // One buffer, reserved whole before its wire byte: growing a one-byte
    // vector by the message made GCC warn of a copy past its end.
    std::vector<std::uint8_t> wire;
    wire.reserve(1 + message.size());
    wire.push_back(kWireSystem);
    wire.insert(wire.end(), message.begin(), message.end());
    for (ENetPeer* peer : ConnectedPeers())
        if (peer != except)
            SendPacket(peer, wire, true);
}

void NetTransport::Impl::Announce(const std::vector<std::uint8_t>& message, ENetPeer* except)
{
    SendSystem(message, except);
    Deliver(0, 0, message.data(), message.size());
}

void NetTransport::Impl::AnnounceDesc()
{
    desc.CurrentPlayers = static_cast<std::uint32_t>(players.size());
    // The packet is written in one buffer, its wire byte first: copying
    // a separately built message behind a one-byte vector made GCC's
    // link-time optimiser warn of reads past that byte.
    std::vector<std::uint8_t> wire;
    wire.reserve(1 + 4 + kNetSessionDescBytes);
    ByteWriter out(wire);
    out.u8(kWireSystem);
    out.u32(kNetSysSetSessionDesc);
    write_session_desc(wire, desc);
    for (ENetPeer* peer : ConnectedPeers())
        SendPacket(peer, wire, true);
}

std::vector<std::uint8_t> NetTransport::Impl::CreateMessage(std::uint32_t id, const std::string& name,
                                                            const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> message;
    ByteWriter out(message);
    out.u32(kNetSysCreatePlayer);
    out.u32(id);
    out.u32(0);
    WriteName(out, name);
    out.u32(static_cast<std::uint32_t>(size));
    out.bytes(data, size);
    return message;
}

std::vector<std::uint8_t> NetTransport::Impl::IdMessage(std::uint32_t type, std::uint32_t id)
{
    std::vector<std::uint8_t> message;
    ByteWriter out(message);
    out.u32(type);
    out.u32(id);
    return message;
}

std::vector<std::uint8_t> NetTransport::Impl::RenameMessage(std::uint32_t id, const std::string& name)
{
    std::vector<std::uint8_t> message;
    ByteWriter out(message);
    out.u32(kNetSysSetPlayerName);
    out.u32(id);
    WriteName(out, name);
    return message;
}

void NetTransport::Impl::DropClient(ENetPeer* peer)
{
    auto* client = static_cast<Client*>(peer->data);
    peer->data = nullptr;
    std::vector<std::uint32_t> gone;
    for (const Player& p : players)
        if (p.Owner == peer)
            gone.push_back(p.Id);
    std::erase_if(players, [peer](const Player& p) { return p.Owner == peer; });
    for (std::uint32_t id : gone)
        Announce(IdMessage(kNetSysDestroyPlayer, id), nullptr);
    if (!gone.empty())
        AnnounceDesc();
    delete client;
}

// The machines in the session: the host and every welcomed client,
// whether or not its player is made yet (a client welcomed a moment
// ago has none, and counting players let a second one in beside it).
std::size_t NetTransport::Impl::Machines() const
{
    std::size_t own = 0;
    for (const Player& p : players)
        own += p.Owner == nullptr ? 1 : 0;
    return std::max<std::size_t>(own, 1) + ConnectedPeers().size();
}

void NetTransport::Impl::Welcome(ENetPeer* peer)
{
    if (desc.MaxPlayers != 0 && Machines() >= desc.MaxPlayers) {
        enet_peer_disconnect_now(peer, kRefusedFull);
        return;
    }
    auto* client = new Client;
    client->Id = nextId++;
    peer->data = client;
    enet_peer_timeout(peer, 0, silenceMs, silenceMs);
    std::vector<std::uint8_t> wire{kWireWelcome};
    ByteWriter out(wire);
    out.u32(client->Id);
    write_session_desc(wire, desc);
    out.u32(static_cast<std::uint32_t>(players.size()));
    for (const Player& p : players) {
        out.u32(p.Id);
        WriteName(out, p.Name);
    }
    SendPacket(peer, wire, true);
}

void NetTransport::Impl::Relay(ENetPeer* from, ByteReader& in, const std::uint8_t* payload, std::size_t size, bool guaranteed)
{
    const auto* client = static_cast<Client*>(from->data);
    const std::uint32_t sender = in.u32();
    const std::uint32_t to = in.u32();
    if (!in.ok() || !client || sender != client->Id || size == 0)
        return;
    std::vector<std::uint8_t> wire{kWireApp};
    ByteWriter out(wire);
    out.u32(sender);
    out.u32(to);
    out.bytes(payload, size);
    if (to == kNetAllPlayers) {
        Deliver(sender, to, payload, size);
        for (ENetPeer* peer : ConnectedPeers())
            if (peer != from)
                SendPacket(peer, wire, guaranteed);
        return;
    }
    const Player* target = FindPlayer(to);
    if (!target)
        return;
    if (!target->Owner)
        Deliver(sender, to, payload, size);
    else if (target->Owner != from)
        SendPacket(target->Owner, wire, guaranteed);
}

void NetTransport::Impl::HostReceive(ENetPeer* peer, const std::uint8_t* data, std::size_t size, bool guaranteed)
{
    auto* client = static_cast<Client*>(peer->data);
    if (!client || size == 0)
        return;
    ByteReader in(data + 1, size - 1);
    switch (data[0]) {
    case kWireApp:
        if (size >= kWireHeader)
            Relay(peer, in, data + kWireHeader, size - kWireHeader, guaranteed);
        break;
    case kWireCreate: {
        const std::string name = ReadName(in);
        const std::uint32_t length = in.u32();
        if (!in.ok() || client->HasPlayer || length > in.remaining())
            break;
        const std::uint8_t* player = data + 1 + in.position();
        client->HasPlayer = true;
        players.push_back(Player{client->Id, name, peer});
        Announce(CreateMessage(client->Id, name, player, length), peer);
        AnnounceDesc();
        break;
    }
    case kWireRename: {
        // A client renames its own player, and only to a name that is one:
        // the whole field, terminated, of characters a name may have.
        bool terminated = false;
        const std::string name = in.fixed_string(kNetPlayerNameBytes, &terminated);
        Player* player = FindPlayer(client->Id);
        if (!in.ok() || in.remaining() != 0 || !terminated || !client->HasPlayer || !player ||
            player->Owner != peer || !net_player_name_valid(name))
            break;
        player->Name = name;
        Announce(RenameMessage(client->Id, name), peer);
        break;
    }
    default:
        break;
    }
}

int ENET_CALLBACK NetTransport::Impl::Intercept(ENetHost* host, ENetEvent*)
{
    Impl* self = t_servicing;
    if (!self || !self->hosting || host->receivedDataLength != kFindQuestionBytes ||
        std::memcmp(host->receivedData, kFindQuestion, sizeof kFindQuestion) != 0)
        return 0;
    std::vector<std::uint8_t> answer(kFindAnswer, kFindAnswer + sizeof kFindAnswer);
    NetSessionDesc d = self->desc;
    d.CurrentPlayers = static_cast<std::uint32_t>(self->players.size());
    write_session_desc(answer, d);
    ENetBuffer buffer{answer.data(), answer.size()};
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    return 1;
}

} // namespace platform
