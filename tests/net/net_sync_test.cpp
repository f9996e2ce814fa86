#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "net/net_session.h"
#include "net/net_sync.h"
#include "tests/net/net_pair.h"

// The start barrier hears only the messages that may release it: the
// current counter, from a player it waits for (the host) or from the host
// (a client).
namespace {

// How long a barrier that must not be released waits before it gives up.
constexpr std::uint32_t kUnreleasedMs = 1500;

// A host, a client racing with it, and a third machine in the session that
// is not in the race.
struct Meeting {
    net_test::SessionPair pair;
    NetSession third;
    std::uint32_t thirdId = 0;

    bool Open()
    {
        if (!pair.Open("RIDER") || !net_test::Join(third, pair.Address()))
            return false;
        thirdId = third.CreatePlayer("OTHER", nullptr, 0, 0);
        return thirdId != 0 && net_test::PumpUntil(pair.host, [this] {
                   return pair.host.FindPlayer(pair.clientId) && pair.host.FindPlayer(thirdId);
               }) && net_test::PumpUntil(pair.client, [this] { return pair.client.FindPlayer(thirdId) != nullptr; });
    }

    // The race's application on one machine: the host and the client are
    // its players, at the barrier after `passed` others.
    void Fill(GameApp& app, bool host, std::uint32_t passed) const
    {
        app.Flags = kAppFlagNetwork | (host ? kAppFlagNetworkHost : 0u);
        app.m_nNetPlayerId = host ? 1 : pair.clientId;
        app.m_nSyncCounter = passed;
        for (std::uint32_t id : {1u, pair.clientId}) {
            PlayerRecord record;
            record.NetworkId = id;
            app.AddPlayer(record);
        }
    }
};

void SendCounter(NetSession& session, std::uint32_t from, std::uint32_t to, std::uint32_t counter)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(counter), static_cast<std::uint8_t>(counter >> 8),
                                   static_cast<std::uint8_t>(counter >> 16), static_cast<std::uint8_t>(counter >> 24)};
    session.Send(from, to, bytes, sizeof bytes, kNetSendGuaranteed);
}

TEST(StartBarrier, TheHostIsReleasedOnlyByTheCurrentCounterOfAPlayerItWaitsFor)
{
    struct Case {
        const char* name;
        bool fromThird;          // the machine that is not in the race sends
        std::uint32_t counter;   // the barrier waits for 5
        bool released;
    };
    const Case cases[] = {
        {"an earlier barrier's message, sent again by a slow client", false, 4, false},
        {"a later barrier's counter", false, 6, false},
        {"the current counter from a machine not in the race", true, 5, false},
        {"the current counter from the client", false, 5, true},
    };
    for (const Case& c : cases) {
        Meeting m;
        ASSERT_TRUE(m.Open()) << c.name;
        GameApp app;
        m.Fill(app, true, 4);
        bool released = false;
        std::thread host([&] { released = SyncPlayersOver(m.pair.host, app, c.released ? net_test::kDeliveryMs : kUnreleasedMs); });
        if (c.fromThird)
            SendCounter(m.third, m.thirdId, 1, c.counter);
        else
            SendCounter(m.pair.client, m.pair.clientId, 1, c.counter);
        host.join();
        EXPECT_EQ(released, c.released) << c.name;
        EXPECT_EQ(app.m_nSyncCounter, 5u) << c.name;
    }
}

TEST(StartBarrier, AClientIsReleasedOnlyByItsHostsCurrentCounter)
{
    struct Case {
        const char* name;
        bool fromThird;
        std::uint32_t counter;  // the barrier waits for 3
        bool released;
    };
    const Case cases[] = {
        {"the host's release of an earlier barrier", false, 2, false},
        {"the current counter from another machine", true, 3, false},
        {"the host's release", false, 3, true},
    };
    for (const Case& c : cases) {
        Meeting m;
        ASSERT_TRUE(m.Open()) << c.name;
        GameApp app;
        m.Fill(app, false, 2);
        bool released = false;
        std::thread client(
            [&] { released = SyncPlayersOver(m.pair.client, app, c.released ? net_test::kDeliveryMs : kUnreleasedMs); });
        if (c.fromThird)
            SendCounter(m.third, m.thirdId, m.pair.clientId, c.counter);
        else
            SendCounter(m.pair.host, 1, m.pair.clientId, c.counter);
        client.join();
        EXPECT_EQ(released, c.released) << c.name;
    }
}

// A session of at most N players admits N machines, also when they come at
// once (before the first has made its player).
TEST(NetSessionLimit, ASessionAdmitsNoMachineOverItsLimit)
{
    for (std::uint32_t limit : {2u, 3u}) {
        NetSession host;
        host.Port = 0;
        ASSERT_EQ(host.SelectConnection(kNetKindTcp), kNetOk);
        ASSERT_EQ(host.Host("SESSION 1", limit, 0, 0, 0, 0, 0x1000), kNetOk);
        ASSERT_NE(host.CreatePlayer("HOST", nullptr, 0, kNetPlayerServer), 0u);
        const std::uint16_t port = host.Transport().Port();
        std::vector<std::unique_ptr<platform::NetTransport>> clients;
        int admitted = 0;
        for (std::uint32_t k = 0; k < limit; ++k) {
            clients.push_back(std::make_unique<platform::NetTransport>());
            std::string error;
            if (clients.back()->Join("127.0.0.1", port, 0, net_test::kDeliveryMs, error))
                ++admitted;
            else
                EXPECT_EQ(error, "the session is full") << "limit " << limit;
        }
        EXPECT_EQ(admitted, static_cast<int>(limit) - 1) << "limit " << limit;
    }
}

// The limit counts machines, not players: each client welcomed is one
// machine, and counts once, also after it has made its player (counting
// the clients' players beside their machines refused the last one).
TEST(NetSessionLimit, TheLimitCountsMachinesNotPlayers)
{
    constexpr std::uint32_t limit = 3;
    NetSession host;
    host.Port = 0;
    ASSERT_EQ(host.SelectConnection(kNetKindTcp), kNetOk);
    ASSERT_EQ(host.Host("SESSION 1", limit, 0, 0, 0, 0, 0x1000), kNetOk);
    ASSERT_NE(host.CreatePlayer("HOST", nullptr, 0, kNetPlayerServer), 0u);
    const std::uint16_t port = host.Transport().Port();
    std::vector<std::unique_ptr<platform::NetTransport>> clients;
    int admitted = 0;
    for (std::uint32_t k = 0; k < limit; ++k) {
        clients.push_back(std::make_unique<platform::NetTransport>());
        std::string error;
        if (!clients.back()->Join("127.0.0.1", port, 0, net_test::kDeliveryMs, error)) {
            EXPECT_EQ(error, "the session is full") << k;
            continue;
        }
        ++admitted;
        const std::uint32_t id = clients.back()->CreatePlayer("RIDER", nullptr, 0, false);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(net_test::PumpUntil(host, [&] { return host.FindPlayer(id) != nullptr; })) << k;
    }
    EXPECT_EQ(admitted, static_cast<int>(limit) - 1);
}

} // namespace
