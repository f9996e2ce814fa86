#pragma once

#include <enet/enet.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net_wire.h"
#include "platform/byte_reader.h"
#include "platform/net_transport.h"

// Inside the network transport: the state of one machine's session, shared
// by the public calls (net_transport.cpp), the host's side
// (net_transport_host.cpp) and the service thread with the client's side
// (net_transport_service.cpp). Every field and member function is used
// under `mutex`, except where a comment says otherwise.
namespace platform {

// The word a host's refusal carries when the session is full.
inline constexpr std::uint32_t kRefusedFull = 1;

struct NetTransport::Impl {
    struct Player {
        std::uint32_t Id = 0;
        std::string Name;
        ENetPeer* Owner = nullptr; // null: this machine's
    };
    // What the host knows of each client connection.
    struct Client {
        std::uint32_t Id = 0;
        bool HasPlayer = false;
    };

    mutable std::mutex mutex;
    std::condition_variable arrived;
    ENetHost* host = nullptr;
    ENetPeer* server = nullptr; // a client's connection to the host
    bool hosting = false;
    bool open = false;
    bool welcomed = false;
    bool refused = false;
    bool full = false;          // refused because the session was full
    std::uint32_t ownId = 0;    // a client's id, given by the host
    bool ownCreated = false;
    bool serverCreated = false;
    std::uint32_t nextId = 2;
    NetSessionDesc desc;
    std::vector<Player> players;
    std::deque<NetMessage> queue;
    std::uint32_t silenceMs = kDefaultNetSilenceMs;
    // When each connection was last heard of (ENet's own time), by its
    // messages; its acknowledgements keep ENet's lastReceiveTime.
    std::unordered_map<const ENetPeer*, enet_uint32> heard;
    NetSendFilter filter;
    std::uint64_t sendIndex = 0;
    std::thread service;
    std::atomic<bool> stop{false};

    ~Impl() { Shut(); }

    // The member functions below run with `mutex` held unless their comment
    // says otherwise.

    // ---- The player table and the connections (net_transport_service.cpp) ----
    Player* FindPlayer(std::uint32_t id);
    const Player* FindPlayer(std::uint32_t id) const;
    // Queues a message for Receive (an empty or oversized one is dropped).
    void Deliver(std::uint32_t from, std::uint32_t to, const std::uint8_t* data, std::size_t size);
    void SendPacket(ENetPeer* peer, const std::vector<std::uint8_t>& bytes, bool guaranteed);
    // The connections that are up and, on the host, welcomed.
    std::vector<ENetPeer*> ConnectedPeers() const;

    // ---- The host's side (net_transport_host.cpp) ----
    // The host sends a system message to every client but `except`.
    void SendSystem(const std::vector<std::uint8_t>& message, ENetPeer* except);
    // The host tells every client (but `except`) and itself.
    void Announce(const std::vector<std::uint8_t>& message, ENetPeer* except);
    // Sends the description, with the current player count, to every client.
    void AnnounceDesc();
    // The create-player and the id-only system messages.
    static std::vector<std::uint8_t> CreateMessage(std::uint32_t id, const std::string& name, const std::uint8_t* data,
                                                   std::size_t size);
    static std::vector<std::uint8_t> IdMessage(std::uint32_t type, std::uint32_t id);
    // The renamed-player system message.
    static std::vector<std::uint8_t> RenameMessage(std::uint32_t id, const std::string& name);
    // The host removes a client's players and tells the others.
    void DropClient(ENetPeer* peer);
    // The machines in the session: the host and every welcomed client.
    std::size_t Machines() const;
    // A new connection: a client id, the description and the players, or a
    // refusal when the session is full.
    void Welcome(ENetPeer* peer);
    // An application message that reached the host from a client: for the
    // host's own players, relayed, or both.
    void Relay(ENetPeer* from, ByteReader& in, const std::uint8_t* payload, std::size_t size, bool guaranteed);
    void HostReceive(ENetPeer* peer, const std::uint8_t* data, std::size_t size, bool guaranteed);
    // The host answers the questions that find sessions on its own port
    // (ENet's intercept hook, called while the service thread services).
    static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*);

    // ---- The client's side (net_transport_service.cpp) ----
    // A system message from the host: the client's own list follows it
    // before the game hears of it.
    void ClientSystem(const std::uint8_t* data, std::size_t size);
    void ClientReceive(const std::uint8_t* data, std::size_t size);
    // A client's server has gone: the session is lost.
    void ServerLost();

    // ---- The service thread (net_transport_service.cpp) ----
    void OnEvent(ENetEvent& event);
    // Ends the connections silent for the time-out.
    void EndSilentPeers();
    // Takes every waiting event, ends silent connections, flushes.
    void ServiceOnce();
    // The thread's loop; it takes the lock itself, around each service.
    void Run();
    bool StartService();
    // Says goodbye to every connection still heard of, once it holds what
    // was sent to it (at most kCloseFlushMs).
    void SayGoodbye();
    // Ends the session and the service thread; no lock held. `tell`:
    // the others hear of it, after what was sent to them (SayGoodbye).
    void Shut(bool tell = true);

    // The session the service thread is servicing now (for Intercept,
    // which ENet calls with its host alone).
    static thread_local Impl* t_servicing;
};

} // namespace platform
