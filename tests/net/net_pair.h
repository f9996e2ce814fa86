#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net/net_session.h"
#include "tests/support/temp_dir.h"

namespace net_test {

// How long a test waits for something to arrive over loopback before it
// fails. Delivery takes milliseconds; the bound is for a machine that is
// slow (a sanitizer build) and busy (every test running at once), and is
// only reached when what was waited for never comes.
inline constexpr std::uint32_t kDeliveryMs = 30000;

// How long a test's lockstep race (a few hundred frames, and at most a
// peer's silence of a few seconds) may run before the test stops waiting
// for it: far over what it takes on a busy machine, and only reached by a
// race that would never end.
inline constexpr std::uint32_t kRaceMs = 120000;

// A bound for the loops of a test that wait for something: Passed(say) is
// false until `ms` have passed; the first call after that adds a failure
// with say()'s text, naming what was awaited, and every call then returns
// true, so that each loop (on whichever thread) ends.
class Bound {
public:
    explicit Bound(std::uint32_t ms) : ms_(ms), at_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}

    template <class Say>
    bool Passed(Say say)
    {
        if (std::chrono::steady_clock::now() < at_)
            return false;
        if (!reported_.exchange(true))
            ADD_FAILURE() << "waited " << ms_ / 1000 << " s for " << say();
        return true;
    }

private:
    std::uint32_t ms_;
    std::chrono::steady_clock::time_point at_;
    std::atomic<bool> reported_{false};
};

// Joins `thread` once `done` is set, waiting at most `ms` for it: a thread
// stuck in a call that never returns cannot be joined, and the process then
// ends with a message naming `what` instead of running into the test
// runner's time-out.
inline void JoinWithin(std::thread& thread, const std::atomic<bool>& done, std::uint32_t ms, const char* what)
{
    const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done && std::chrono::steady_clock::now() < at)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!done)
        torvane_test::end_stuck_test("waited " + std::to_string(ms / 1000) + " s for " + what + ": it never returned");
    thread.join();
}

// The silence after which a machine counts as gone, in the tests of a
// machine that dies: short, so that they do not wait long, yet well over
// the half second after which an idle connection is pinged, so that a
// machine that is busy elsewhere for a moment is not taken for dead.
inline constexpr std::uint32_t kShortSilenceMs = 3000;

// Finds the session at `address` and joins it.
inline bool Join(NetSession& client, const std::string& address)
{
    std::strncpy(client.TcpAddress, address.c_str(), sizeof client.TcpAddress - 1);
    client.SelectConnection(kNetKindTcp);
    client.FindWaitMs = kDeliveryMs; // ends at the first answer
    if (client.EnumSessions(false) != kNetOk || client.SessionCount() != 1 || client.Join(0) != kNetOk) {
        ADD_FAILURE() << "the client could not find and join the session at " << address;
        return false;
    }
    return true;
}

// A host and a client session on loopback: the host on a free port, the
// client finding it by its address and joining; each has created its
// player (the host's the server player, id 1).
struct SessionPair {
    NetSession host;
    NetSession client;
    std::uint32_t hostId = 0;
    std::uint32_t clientId = 0;

    std::string Address() { return "127.0.0.1:" + std::to_string(host.Transport().Port()); }

    // Hosts and joins; false (with a failure added) when that did not work.
    // A silence given is set once both players are made, so that only the
    // test's own stretch is judged by it, not the joining.
    bool Open(const char* clientName = "RIDER", std::uint32_t silenceMs = 0,
              const std::vector<std::uint8_t>& hostData = {'h'}, const std::vector<std::uint8_t>& clientData = {'c'})
    {
        host.Port = 0;
        if (host.SelectConnection(kNetKindTcp) != kNetOk || host.Host("SESSION 1", 8, 2, 1, 0, 0, 0x1000) != kNetOk) {
            ADD_FAILURE() << "the host could not open its session";
            return false;
        }
        hostId = host.CreatePlayer("HOST", hostData.data(), hostData.size(), kNetPlayerServer);
        const std::string address = Address();
        if (!Join(client, address))
            return false;
        clientId = client.CreatePlayer(clientName, clientData.data(), clientData.size(), 0);
        if (silenceMs) {
            host.Transport().SetSilenceTimeout(silenceMs);
            client.Transport().SetSilenceTimeout(silenceMs);
        }
        return hostId == 1 && clientId != 0;
    }
};

// Receives on `session` until a message from `from` arrives (true) or
// `ms` pass; system messages are handled meanwhile.
inline bool ReceiveFrom(NetSession& session, std::uint32_t from, std::vector<std::uint8_t>& out,
                        std::uint32_t ms = kDeliveryMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        const std::uint32_t sender = session.Receive(data, size);
        if (sender == from) {
            out.assign(data, data + size);
            return true;
        }
        if (sender == 0)
            session.WaitForMessage(5);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Lets `session` handle what arrives for `ms` (its system messages).
inline void Pump(NetSession& session, std::uint32_t ms)
{
    for (std::uint32_t waited = 0; waited < ms; waited += 5) {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        if (session.Receive(data, size) == 0)
            session.WaitForMessage(5);
    }
}

// Lets `session` handle what arrives until `done` holds (true) or `ms`
// pass (false): for what a test waits to hear of, instead of a fixed time.
template <class Done>
bool PumpUntil(NetSession& session, Done done, std::uint32_t ms = kDeliveryMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        if (session.Receive(data, size) == 0)
            session.WaitForMessage(5);
    }
    return true;
}

} // namespace net_test
