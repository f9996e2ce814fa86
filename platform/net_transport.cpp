/*
 * Runs a multiplayer session over ENet, either hosting it or joining one hosted elsewhere. All
 * state lives in an Impl shared with a service thread started by StartService. It is guarded by
 * Impl's mutex, and the condition variable `arrived` wakes waiters on the welcome or on queued
 * messages. Host or Join opens a session, after which players can be created, renamed and sent
 * messages; Close or Abandon ends it. The host routes traffic: clients send everything to it, and
 * it passes messages on to peers or queues them for local players.
 */
#include "platform/net_transport.h"

#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <random>

#include "net_transport_impl.h"
#include "platform/byte_writer.h"

namespace platform {

namespace {

// A name as the session keeps it: at most kNetPlayerNameBytes - 1 characters.
std::string CutName(const char* name)
{
    if (!name)
        return {};
    // A null name gives an empty string. Longer names are cut, not rejected.
    return std::string(name, strnlen(name, kNetPlayerNameBytes - 1));
}

} // namespace

NetTransport::NetTransport() : m_impl(std::make_unique<Impl>())
{
    InitialiseEnet();
}

NetTransport::~NetTransport() = default;

bool NetTransport::Host(std::uint16_t port, const NetSessionDesc& desc, std::string& error)
{
    Impl& s = *m_impl;
    if (IsOpen()) {
        error = "a session is open";
        return false;
    }
    // Clears what an earlier session may have left behind before a new host is made.
    s.Shut();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    std::lock_guard lock(s.mutex);
    s.host = enet_host_create(&address, kMaxPeers, kChannels, 0, 0);
    if (!s.host) {
        error = "port " + std::to_string(port) + " cannot be opened";
        return false;
    }
    // The largest application message plus the wire header. Bigger packets are refused by ENet.
    s.host->maximumPacketSize = kMaxNetMessage + kWireHeader;
    // ENet's intercept hook sees each datagram the host receives before ENet handles it.
    s.host->intercept = &Impl::Intercept;
    s.desc = desc;
    // Instance 0 means none was chosen, so a 64-bit value is mixed from two random draws and the
    // clock. Joiners can check it against the instance they ask for.
    if (s.desc.Instance == 0) {
        std::random_device random;
        s.desc.Instance = (static_cast<std::uint64_t>(random()) << 32) ^ random() ^ NowMs();
    }
    s.hosting = true;
    s.open = true;
    // When the thread cannot start, everything is undone so IsOpen reports false again.
    if (!s.StartService()) {
        enet_host_destroy(s.host);
        s.host = nullptr;
        s.hosting = s.open = false;
        error = "no thread for the session";
        return false;
    }
    return true;
}

bool NetTransport::Join(const std::string& address, std::uint16_t port, std::uint64_t instance,
                        std::uint32_t timeout_ms, std::string& error)
{
    Impl& s = *m_impl;
    if (IsOpen()) {
        error = "a session is open";
        return false;
    }
    s.Shut();
    ENetAddress to{};
    if (address.empty()) {
        error = "no host named";
        return false;
    }
    if (!ResolveAddress(address, port, to, error))
        return false;
    {
        std::lock_guard lock(s.mutex);
        // A single peer slot, for the connection to the host.
        s.host = enet_host_create(nullptr, 1, kChannels, 0, 0);
        if (!s.host) {
            error = "no socket for the session";
            return false;
        }
        s.host->maximumPacketSize = kMaxNetMessage + kWireHeader;
        s.server = enet_host_connect(s.host, &to, kChannels, 0);
        if (!s.server) {
            enet_host_destroy(s.host);
            s.host = nullptr;
            error = "no connection to " + address;
            return false;
        }
        // A limit of 0 keeps ENet's default limit. The minimum and maximum are both silenceMs.
        enet_peer_timeout(s.server, 0, s.silenceMs, s.silenceMs);
        s.open = true;
        if (!s.StartService()) {
            error = "no thread for the session";
            s.open = false;
            return false;
        }
    }
    std::unique_lock lock(s.mutex);
    // Waits until the welcome arrives or the session is closed, for example by a refusal, or until
    // the timeout passes.
    const bool answered = s.arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                             [&s] { return s.welcomed || !s.open; });
    // Instance 0 accepts any session. Otherwise the welcome's instance must match.
    const bool ok = answered && s.welcomed && (instance == 0 || s.desc.Instance == instance);
    if (!ok) {
        error = !answered ? "the host did not answer" : (s.welcomed ? "another session is there"
                                                                  : s.full ? "the session is full" : "the host refused");
        // The lock is released before Shut, which is called here without holding the mutex.
        lock.unlock();
        s.Shut();
        return false;
    }
    return true;
}

void NetTransport::Close()
{
    m_impl->Shut();
}

void NetTransport::Abandon()
{
    m_impl->Shut(false);
}

bool NetTransport::IsOpen() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->open;
}

std::uint16_t NetTransport::Port() const
{
    std::lock_guard lock(m_impl->mutex);
    const Impl& s = *m_impl;
    // A host reports its own listening port. A client reports the host's port, or 0 when not
    // connected.
    if (s.hosting && s.host)
        return s.host->address.port;
    return s.server ? s.server->address.port : 0;
}

NetSessionDesc NetTransport::SessionDesc() const
{
    std::lock_guard lock(m_impl->mutex);
    NetSessionDesc d = m_impl->desc;
    // Only the host counts players live. A client returns the description as it holds it.
    if (m_impl->hosting)
        d.CurrentPlayers = static_cast<std::uint32_t>(m_impl->players.size());
    return d;
}

void NetTransport::SetSessionDesc(const NetSessionDesc& desc)
{
    Impl& s = *m_impl;
    std::lock_guard lock(s.mutex);
    if (!s.hosting || !s.open)
        return;
    const std::uint64_t instance = s.desc.Instance;
    s.desc = desc;
    // The instance stays the same, so a description change does not make joiners take the session
    // for another.
    s.desc.Instance = instance;
    s.AnnounceDesc();
    enet_host_flush(s.host);
}

std::uint32_t NetTransport::CreatePlayer(const char* name, const void* data, std::size_t size, bool server)
{
    Impl& s = *m_impl;
    std::lock_guard lock(s.mutex);
    // Fails with 0 when no session is open, when the data is over kMaxNetMessage - 256 bytes, or
    // when size is nonzero and data is null.
    if (!s.open || size > kMaxNetMessage - 256 || (size > 0 && !data))
        return 0;
    const std::string cut = CutName(name);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (s.hosting) {
        std::uint32_t id;
        // Only the first player created with the server flag gets kNetServerPlayer. Every later
        // player takes the next number, whatever the flag.
        if (server && !s.serverCreated) {
            id = kNetServerPlayer;
            s.serverCreated = true;
        } else {
            id = s.nextId++;
        }
        s.players.push_back(Impl::Player{id, cut, nullptr});
        const std::vector<std::uint8_t> message = Impl::CreateMessage(id, cut, bytes, size);
        s.SendSystem(message, nullptr);
        s.AnnounceDesc();
        enet_host_flush(s.host);
        return id;
    }
    // A client may create one player only. It gets ownId back at once, without waiting for the
    // host to confirm.
    if (s.ownCreated || !s.server)
        return 0;
    std::vector<std::uint8_t> wire{kWireCreate};
    ByteWriter out(wire);
    WriteName(out, cut);
    out.u32(static_cast<std::uint32_t>(size));
    out.bytes(bytes, size);
    s.SendPacket(s.server, wire, true);
    enet_host_flush(s.host);
    s.ownCreated = true;
    s.players.push_back(Impl::Player{s.ownId, cut, nullptr});
    return s.ownId;
}

bool NetTransport::SetPlayerName(std::uint32_t id, const char* name)
{
    Impl& s = *m_impl;
    std::lock_guard lock(s.mutex);
    // Capped at kNetPlayerNameBytes rather than one less, so an overlong name reaches
    // net_player_name_valid and is refused rather than cut.
    const std::string text = name ? std::string(name, strnlen(name, kNetPlayerNameBytes)) : std::string();
    Impl::Player* player = s.FindPlayer(id);
    // A player with an Owner peer belongs to another machine and cannot be renamed from here.
    if (!s.open || !player || player->Owner || !net_player_name_valid(text))
        return false;
    if (s.hosting) {
        player->Name = text;
        s.SendSystem(Impl::RenameMessage(id, text), nullptr);
    } else {
        if (!s.server || id != s.ownId)
            return false;
        player->Name = text;
        std::vector<std::uint8_t> wire{kWireRename};
        ByteWriter out(wire);
        WriteName(out, text);
        s.SendPacket(s.server, wire, true);
    }
    enet_host_flush(s.host);
    return true;
}

std::string NetTransport::PlayerName(std::uint32_t id) const
{
    std::lock_guard lock(m_impl->mutex);
    const Impl::Player* p = m_impl->FindPlayer(id);
    return p ? p->Name : std::string();
}

bool NetTransport::HasPlayer(std::uint32_t id) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->FindPlayer(id) != nullptr;
}

bool NetTransport::Send(std::uint32_t from, std::uint32_t to, const void* data, std::size_t size, bool guaranteed)
{
    Impl& s = *m_impl;
    std::lock_guard lock(s.mutex);
    const Impl::Player* sender = s.FindPlayer(from);
    if (!s.open || !sender || sender->Owner || size == 0 || size > kMaxNetMessage || !data)
        return false;
    int copies = 1;
    // The filter is consulted only for unguaranteed sends, with a running index. It returns how
    // many copies to send: 0 drops the message, though the call still returns true.
    if (!guaranteed && s.filter)
        copies = s.filter(s.sendIndex++);
    std::vector<std::uint8_t> wire{kWireApp};
    ByteWriter out(wire);
    out.u32(from);
    out.u32(to);
    out.bytes(data, size);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (int copy = 0; copy < copies; ++copy) {
        if (!s.hosting) {
            // A client sends every message to the host, which routes it.
            if (!s.server)
                return false;
            s.SendPacket(s.server, wire, guaranteed);
            continue;
        }
        // A broadcast goes to every connected peer. It is also queued once locally if any local
        // player other than the sender exists.
        if (to == kNetAllPlayers) {
            for (ENetPeer* peer : s.ConnectedPeers())
                s.SendPacket(peer, wire, guaranteed);
            // Another local player hears it too; the sender does not.
            for (const Impl::Player& p : s.players)
                if (!p.Owner && p.Id != from) {
                    s.Deliver(from, to, bytes, size);
                    break;
                }
            continue;
        }
        const Impl::Player* target = s.FindPlayer(to);
        if (!target)
            return false;
        // A remote player's message goes to its peer, and a local player's is queued here.
        if (target->Owner)
            s.SendPacket(target->Owner, wire, guaranteed);
        else
            s.Deliver(from, to, bytes, size);
    }
    enet_host_flush(s.host);
    return true;
}

bool NetTransport::Receive(NetMessage& message)
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->queue.empty())
        return false;
    message = std::move(m_impl->queue.front());
    m_impl->queue.pop_front();
    return true;
}

bool NetTransport::WaitForMessage(std::uint32_t ms)
{
    std::unique_lock lock(m_impl->mutex);
    // Returns true once a message is queued, without taking it, or false when the time runs out.
    return m_impl->arrived.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_impl->queue.empty(); });
}

bool NetTransport::WaitForMessageUs(std::uint64_t us)
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->arrived.wait_for(lock, std::chrono::microseconds(us), [this] { return !m_impl->queue.empty(); });
}

void NetTransport::SetSilenceTimeout(std::uint32_t ms)
{
    Impl& s = *m_impl;
    std::lock_guard lock(s.mutex);
    // 0 restores the default. The value applies to peers not yet disconnected, and a later Join
    // reads it for its connection.
    s.silenceMs = ms == 0 ? kDefaultNetSilenceMs : ms;
    if (!s.host)
        return;
    for (std::size_t i = 0; i < s.host->peerCount; ++i)
        if (s.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
            enet_peer_timeout(&s.host->peers[i], 0, s.silenceMs, s.silenceMs);
}

void NetTransport::SetSendFilter(NetSendFilter filter)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->filter = std::move(filter);
}

} // namespace platform
