// The service thread of a session and what it hands on: ENet's events, the
// client's side of the messages, silent connections, closing.
#include <enet/time.h>

#include <system_error>

#include "net_transport_impl.h"

namespace platform {

thread_local NetTransport::Impl* NetTransport::Impl::t_servicing = nullptr;

NetTransport::Impl::Player* NetTransport::Impl::FindPlayer(std::uint32_t id)
{
    for (Player& p : players)
        if (p.Id == id)
            return &p;
    return nullptr;
}

const NetTransport::Impl::Player* NetTransport::Impl::FindPlayer(std::uint32_t id) const
{
    for (const Player& p : players)
        if (p.Id == id)
            return &p;
    return nullptr;
}

void NetTransport::Impl::Deliver(std::uint32_t from, std::uint32_t to, const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > kMaxNetMessage)
        return;
    queue.push_back(NetMessage{from, to, std::vector<std::uint8_t>(data, data + size)});
    arrived.notify_all();
}

void NetTransport::Impl::SendPacket(ENetPeer* peer, const std::vector<std::uint8_t>& bytes, bool guaranteed)
{
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet && enet_peer_send(peer, guaranteed ? kChannelGuaranteed : kChannelUnguaranteed, packet) != 0)
        enet_packet_destroy(packet);
}

std::vector<ENetPeer*> NetTransport::Impl::ConnectedPeers() const
{
    std::vector<ENetPeer*> peers;
    if (!host)
        return peers;
    for (std::size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        if (peer->state == ENET_PEER_STATE_CONNECTED && peer->data)
            peers.push_back(peer);
    }
    return peers;
}

void NetTransport::Impl::ClientSystem(const std::uint8_t* data, std::size_t size)
{
    ByteReader in(data, size);
    const std::uint32_t type = in.u32();
    const std::uint32_t id = in.u32();
    if (!in.ok())
        return;
    if (type == kNetSysCreatePlayer) {
        in.u32();
        const std::string name = ReadName(in);
        if (in.ok() && !FindPlayer(id))
            players.push_back(Player{id, name, server});
    } else if (type == kNetSysDestroyPlayer) {
        std::erase_if(players, [id](const Player& p) { return p.Id == id; });
    } else if (type == kNetSysSetPlayerName) {
        // A name that is none, or a player not known here, is not heard of.
        bool terminated = false;
        const std::string name = in.fixed_string(kNetPlayerNameBytes, &terminated);
        Player* player = FindPlayer(id);
        if (!in.ok() || !terminated || !player || !net_player_name_valid(name))
            return;
        player->Name = name;
    } else if (type == kNetSysSetSessionDesc) {
        read_session_desc(data + 4, size - 4, desc);
    }
    Deliver(0, 0, data, size);
}

void NetTransport::Impl::ClientReceive(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    ByteReader in(data + 1, size - 1);
    switch (data[0]) {
    case kWireApp: {
        const std::uint32_t from = in.u32();
        const std::uint32_t to = in.u32();
        if (in.ok() && size > kWireHeader)
            Deliver(from, to, data + kWireHeader, size - kWireHeader);
        break;
    }
    case kWireSystem:
        ClientSystem(data + 1, size - 1);
        break;
    case kWireWelcome: {
        if (welcomed)
            break;
        const std::uint32_t id = in.u32();
        NetSessionDesc d;
        if (!in.ok() || !read_session_desc(data + 1 + in.position(), in.remaining(), d))
            break;
        in.skip(kNetSessionDescBytes);
        const std::uint32_t count = in.u32();
        std::vector<Player> known;
        for (std::uint32_t i = 0; in.ok() && i < count && i < kMaxPeers + 1; ++i) {
            Player p;
            p.Id = in.u32();
            p.Name = ReadName(in);
            p.Owner = server;
            known.push_back(p);
        }
        if (!in.ok())
            break;
        ownId = id;
        desc = d;
        players = std::move(known);
        welcomed = true;
        arrived.notify_all();
        break;
    }
    default:
        break;
    }
}

void NetTransport::Impl::ServerLost()
{
    server = nullptr;
    const bool wasOpen = open;
    open = false;
    refused = !welcomed;
    players.clear();
    if (wasOpen) {
        const std::vector<std::uint8_t> lost = IdMessage(kNetSysSessionLost, 0);
        Deliver(0, 0, lost.data(), 4);
    }
    arrived.notify_all();
}

void NetTransport::Impl::OnEvent(ENetEvent& event)
{
    if (event.type == ENET_EVENT_TYPE_DISCONNECT)
        heard.erase(event.peer);
    else if (event.peer)
        heard[event.peer] = enet_time_get();
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        if (hosting)
            Welcome(event.peer);
        break;
    case ENET_EVENT_TYPE_RECEIVE: {
        const bool guaranteed = event.channelID == kChannelGuaranteed;
        if (event.packet->dataLength <= kMaxNetMessage + kWireHeader) {
            if (hosting)
                HostReceive(event.peer, event.packet->data, event.packet->dataLength, guaranteed);
            else if (event.peer == server)
                ClientReceive(event.packet->data, event.packet->dataLength);
        }
        enet_packet_destroy(event.packet);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (hosting) {
            if (event.peer->data)
                DropClient(event.peer);
        } else if (event.peer == server) {
            full = !welcomed && event.data == kRefusedFull;
            ServerLost();
        }
        break;
    default:
        break;
    }
}

// ENet ends a silent connection only when a resend falls due, and its
// resends back off, doubling their wait: a connection silent for the
// time-out went on for up to twice as long. A connection from which
// nothing has arrived for the time-out ends here.
void NetTransport::Impl::EndSilentPeers()
{
    const enet_uint32 now = enet_time_get();
    for (std::size_t i = 0; host && i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        if (peer->state != ENET_PEER_STATE_CONNECTED)
            continue;
        enet_uint32 last = heard.try_emplace(peer, now).first->second;
        if (peer->lastReceiveTime != 0 && ENET_TIME_GREATER(peer->lastReceiveTime, last))
            last = peer->lastReceiveTime;
        if (ENET_TIME_DIFFERENCE(now, last) < silenceMs)
            continue;
        heard.erase(peer);
        if (hosting) {
            if (peer->data)
                DropClient(peer);
            enet_peer_reset(peer);
        } else if (peer == server) {
            enet_peer_reset(peer);
            ServerLost();
        }
    }
}

void NetTransport::Impl::ServiceOnce()
{
    ENetEvent event;
    while (host && enet_host_service(host, &event, 0) > 0)
        OnEvent(event);
    EndSilentPeers();
    if (host)
        enet_host_flush(host);
}

void NetTransport::Impl::Run()
{
    while (!stop.load(std::memory_order_acquire)) {
        ENetSocket socket;
        {
            std::lock_guard lock(mutex);
            if (!host)
                return;
            socket = host->socket;
        }
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        enet_socket_wait(socket, &condition, kServiceWaitMs);
        std::lock_guard lock(mutex);
        t_servicing = this;
        ServiceOnce();
        t_servicing = nullptr;
    }
}

bool NetTransport::Impl::StartService()
{
    stop.store(false, std::memory_order_release);
    try {
        service = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Says goodbye to every connection still heard of, once it holds what
// was sent to it. ENet's immediate disconnect drops what is queued for
// the peer, and the peer itself drops what it has received but not yet
// handed on when the disconnect arrives with it: a host that sent the
// frame ending a race and closed left a client a frame short, which
// then took its host for lost. A later disconnect goes out once the
// peer has acknowledged everything queued for it; the connections are
// serviced until each is ended, at most kCloseFlushMs. A connection not
// heard of for that long (a machine that died) is not waited for.
void NetTransport::Impl::SayGoodbye()
{
    const enet_uint32 start = enet_time_get();
    bool waiting = false;
    for (std::size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        if (peer->state != ENET_PEER_STATE_CONNECTED)
            continue;
        if (peer->lastReceiveTime != 0 && ENET_TIME_DIFFERENCE(start, peer->lastReceiveTime) >= kCloseFlushMs)
            continue;
        enet_peer_disconnect_later(peer, 0);
        waiting = true;
    }
    while (waiting && ENET_TIME_DIFFERENCE(enet_time_get(), start) < kCloseFlushMs) {
        ENetEvent event;
        if (enet_host_service(host, &event, kServiceWaitMs) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        waiting = false;
        for (std::size_t i = 0; i < host->peerCount; ++i)
            if (host->peers[i].state == ENET_PEER_STATE_DISCONNECT_LATER ||
                host->peers[i].state == ENET_PEER_STATE_DISCONNECTING)
                waiting = true;
    }
}

void NetTransport::Impl::Shut(bool tell)
{
    stop.store(true, std::memory_order_release);
    if (service.joinable())
        service.join();
    std::lock_guard lock(mutex);
    if (host) {
        open = false;
        if (tell)
            SayGoodbye();
        for (std::size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer* peer = &host->peers[i];
            if (tell && peer->state != ENET_PEER_STATE_DISCONNECTED)
                enet_peer_disconnect_now(peer, 0);
            delete static_cast<Client*>(peer->data);
            peer->data = nullptr;
        }
        enet_host_flush(host);
        enet_host_destroy(host);
    }
    heard.clear();
    host = nullptr;
    server = nullptr;
    hosting = open = welcomed = refused = full = false;
    ownId = 0;
    ownCreated = serverCreated = false;
    nextId = 2;
    players.clear();
    queue.clear();
}

} // namespace platform
