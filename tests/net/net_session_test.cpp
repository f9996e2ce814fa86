#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <enet/enet.h>

#include <gtest/gtest.h>

#include "net/net_session.h"
#include "platform/fault_seam.h"
#include "platform/message_box.h"
#include "platform/net_transport.h"
#include "tests/net/net_pair.h"

namespace {

using net_test::Pump;
using net_test::PumpUntil;
using net_test::ReceiveFrom;
using net_test::SessionPair;

TEST(NetSession, OnlyTcpIpIsOffered)
{
    NetSession session;
    EXPECT_EQ(session.UnavailableMask(), kNetKindIpx | kNetKindModem | kNetKindSerial);
    ASSERT_EQ(session.ConnectionCount(), 1);
    EXPECT_STREQ(session.ConnectionNameAt(0), "Internet TCP/IP Connection");
    EXPECT_EQ(session.ConnectionNameAt(1), nullptr);
    for (std::uint32_t kind : {kNetKindIpx, kNetKindModem, kNetKindSerial})
        EXPECT_EQ(session.SelectConnection(kind), kNetErrNoConnection) << kind;
    EXPECT_EQ(session.SelectConnection(kNetKindTcp), kNetOk);
    EXPECT_EQ(session.Join(0), kNetErrBadSession);
}

// A network library that cannot start is said as a library that cannot be
// created is, and no connection is offered.
TEST(NetSession, ANetworkLibraryThatCannotStartIsSaidAndOffersNothing)
{
    platform::set_message_box_recording(true);
    platform::clear_recorded_message_boxes();
    platform::fail_next(platform::Fault::NetStart);
    NetSession session;
    const std::vector<platform::ShownMessageBox> boxes = platform::recorded_message_boxes();
    platform::set_message_box_recording(false);
    EXPECT_EQ(session.UnavailableMask(), kNetKindIpx | kNetKindTcp | kNetKindModem | kNetKindSerial);
    EXPECT_EQ(session.ConnectionCount(), 0);
    EXPECT_EQ(session.SelectConnection(kNetKindTcp), kNetErrNoConnection);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to initialize COM library");
    EXPECT_EQ(boxes[0].caption, "Corvantis Multiplayer Library");
}

// A failed host or join keeps the transport's reason for the screens.
TEST(NetSession, AFailedHostOrJoinSaysWhy)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Open());
    NetSession second;
    second.Port = pair.host.Transport().Port();
    ASSERT_EQ(second.SelectConnection(kNetKindTcp), kNetOk);
    EXPECT_NE(second.Host("SESSION 2", 8, 0, 0, 0, 0, 0x1000), kNetOk);
    EXPECT_EQ(second.LastError(), "port " + std::to_string(second.Port) + " cannot be opened");

    // The host goes before the client joins: the join's time-out says so.
    NetSession late;
    std::strncpy(late.TcpAddress, pair.Address().c_str(), sizeof late.TcpAddress - 1);
    late.SelectConnection(kNetKindTcp);
    late.FindWaitMs = net_test::kDeliveryMs;
    ASSERT_EQ(late.EnumSessions(false), kNetOk);
    ASSERT_EQ(late.SessionCount(), 1);
    pair.host.Transport().Abandon();
    EXPECT_NE(late.Join(0), kNetOk);
    EXPECT_EQ(late.LastError(), "the host did not answer");
}

TEST(NetSession, ClientFindsJoinsAndTalksWithTheHost)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Open());
    EXPECT_STREQ(pair.client.SessionNameAt(0), "SESSION 1");
    EXPECT_EQ(pair.client.Join(pair.client.SessionCount()), kNetErrBadSession);

    // The host hears of the client's player through a system message,
    // handled inside Receive: the player is listed with its data.
    ASSERT_TRUE(PumpUntil(pair.host, [&] { return pair.host.FindPlayer(pair.clientId) != nullptr; }));
    const NetPlayer* joined = pair.host.FindPlayer(pair.clientId);
    EXPECT_STREQ(joined->Name, "RIDER");
    EXPECT_EQ(joined->Data, std::vector<std::uint8_t>{'c'});

    // Guaranteed both ways; the host's description shows two players.
    const std::vector<std::uint8_t> hello{1, 2, 3, 4, 5};
    ASSERT_TRUE(pair.client.Send(pair.clientId, 1, hello.data(), hello.size(), kNetSendGuaranteed));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(ReceiveFrom(pair.host, pair.clientId, got));
    EXPECT_EQ(got, hello);
    ASSERT_TRUE(pair.host.Send(1, 0, hello.data(), 4, kNetSendGuaranteed));
    ASSERT_TRUE(ReceiveFrom(pair.client, 1, got));
    EXPECT_EQ(got.size(), 4u);
    const NetSessionEntry* entry = pair.client.SessionAt(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Desc.CurrentPlayers, 2u);
    EXPECT_EQ(entry->Desc.User[0], 2u);

    // A 600-byte message arrives whole; one under 4 bytes is dropped.
    std::vector<std::uint8_t> large(600, 7);
    ASSERT_TRUE(pair.client.Send(pair.clientId, 1, large.data(), large.size(), kNetSendGuaranteed));
    const std::uint8_t tiny[2] = {9, 9};
    ASSERT_TRUE(pair.client.Send(pair.clientId, 1, tiny, sizeof tiny, kNetSendGuaranteed));
    ASSERT_TRUE(ReceiveFrom(pair.host, pair.clientId, got));
    EXPECT_EQ(got, large);
    Pump(pair.host, 100);

    // The host's description change reaches the client.
    ASSERT_EQ(pair.host.Host("SESSION 1", 8, 1, 1, 0, 0, 0x1000), kNetOk);
    EXPECT_TRUE(PumpUntil(pair.client, [&] { return pair.client.SessionAt(0)->Desc.User[0] == 1u; }));
}

TEST(NetSession, OversizedMessagesAreNotSent)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Open());
    std::vector<std::uint8_t> huge(platform::kMaxNetMessage + 1, 1);
    EXPECT_FALSE(pair.client.Send(pair.clientId, 1, huge.data(), huge.size(), kNetSendGuaranteed));
    std::vector<std::uint8_t> mib(1 << 20, 1);
    EXPECT_FALSE(pair.host.Send(1, 0, mib.data(), mib.size(), 0));
    // Nor from a player that is not this machine's.
    EXPECT_FALSE(pair.client.Send(1, 1, huge.data(), 8, 0));
}

TEST(NetSession, LeavingAndLosingTheSessionAreHeard)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Open());
    ASSERT_TRUE(PumpUntil(pair.host, [&] { return pair.host.FindPlayer(pair.clientId) != nullptr; }));
    pair.client.ReleaseInterfaces();
    EXPECT_TRUE(PumpUntil(pair.host, [&] {
        return pair.host.FindPlayer(pair.clientId) == nullptr && !pair.host.PlayerPresent(pair.clientId);
    }));

    SessionPair second;
    ASSERT_TRUE(second.Open());
    second.host.ReleaseInterfaces();
    EXPECT_TRUE(PumpUntil(second.client, [&] { return !second.client.SessionOpen() && !second.client.LinkOpen(); }));
}

// What a machine sent just before it closed the session reaches the
// others before the close does: a host that sends the frame ending a race
// and closes at once must not leave a client a frame short. More is sent
// than ENet puts on the wire at once (its window is 64 KiB), so a close
// that dropped what was queued loses the tail every time.
TEST(NetSession, EveryGuaranteedMessageSentBeforeACloseArrives)
{
    constexpr std::uint32_t kMessages = 200;
    constexpr std::size_t kBytes = 1000;
    for (const bool hostCloses : {true, false}) {
        SCOPED_TRACE(hostCloses ? "the host closes" : "the client leaves");
        SessionPair pair;
        ASSERT_TRUE(pair.Open());
        ASSERT_TRUE(PumpUntil(pair.host, [&] { return pair.host.FindPlayer(pair.clientId) != nullptr; }));
        NetSession& sender = hostCloses ? pair.host : pair.client;
        NetSession& receiver = hostCloses ? pair.client : pair.host;
        const std::uint32_t from = hostCloses ? pair.hostId : pair.clientId;
        const std::uint32_t to = hostCloses ? pair.clientId : pair.hostId;
        for (std::uint32_t n = 0; n < kMessages; ++n) {
            std::vector<std::uint8_t> bytes(kBytes, static_cast<std::uint8_t>(n));
            std::memcpy(bytes.data(), &n, sizeof n);
            ASSERT_TRUE(sender.Send(from, to, bytes.data(), bytes.size(), kNetSendGuaranteed)) << n;
        }
        sender.ReleaseInterfaces();

        // The receiver reads until the other is gone and nothing more waits.
        std::uint32_t next = 0;
        const auto gone = [&] {
            return hostCloses ? !receiver.LinkOpen() : !receiver.PlayerPresent(pair.clientId);
        };
        net_test::Bound bound(net_test::kDeliveryMs);
        for (bool closedSeen = false; !bound.Passed([] { return "the close"; });) {
            const std::uint8_t* data = nullptr;
            std::size_t size = 0;
            const std::uint32_t sender_id = receiver.Receive(data, size);
            if (sender_id == from) {
                std::uint32_t n = 0;
                ASSERT_EQ(size, kBytes);
                std::memcpy(&n, data, sizeof n);
                ASSERT_EQ(n, next) << "a message was lost or came out of order";
                ++next;
                continue;
            }
            if (sender_id != 0)
                continue;
            if (gone()) {
                if (closedSeen)
                    break;
                closedSeen = true; // one more look: what came before the close
                continue;
            }
            receiver.WaitForMessage(5);
        }
        EXPECT_EQ(next, kMessages);
    }
}

TEST(NetSession, AMachineThatDiesIsDroppedAfterItsSilence)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Open("RIDER", net_test::kShortSilenceMs));
    ASSERT_TRUE(PumpUntil(pair.host, [&] { return pair.host.FindPlayer(pair.clientId) != nullptr; }));
    pair.client.Transport().Abandon();
    EXPECT_TRUE(PumpUntil(pair.host, [&] { return !pair.host.PlayerPresent(pair.clientId); }));
    EXPECT_TRUE(PumpUntil(pair.host, [&] { return pair.host.FindPlayer(pair.clientId) == nullptr; }));
}

TEST(NetSession, MessagesKeptForLaterComeFirst)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Open());
    const std::uint8_t later[4] = {4, 4, 4, 4};
    ASSERT_TRUE(pair.client.Send(pair.clientId, 1, later, 4, kNetSendGuaranteed));
    std::vector<NetSession::Kept> kept;
    kept.push_back({7, {1, 1, 1, 1, 1}});
    kept.push_back({8, {2, 2, 2, 2, 2}});
    pair.host.KeepForLater(std::move(kept));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(ReceiveFrom(pair.host, 7, got));
    EXPECT_EQ(got[0], 1);
    ASSERT_TRUE(ReceiveFrom(pair.host, 8, got));
    ASSERT_TRUE(ReceiveFrom(pair.host, pair.clientId, got));
    EXPECT_EQ(got[0], 4);
}

// The broadcast goes to the loopback network's broadcast address, so that
// it reaches this machine's sessions alone.
TEST(NetSession, FindsSessionsByBroadcastWhereTheNetworkAllowsIt)
{
    NetSession host;
    host.Port = 0;
    ASSERT_EQ(host.Host("BROADCAST", 8, 0, 0, 0, 0, 0), kNetOk);
    std::vector<platform::FoundSession> found;
    std::string error;
    if (!platform::find_net_sessions("127.255.255.255", host.Transport().Port(), 300, found, error))
        GTEST_SKIP() << "no broadcast here: " << error;
    if (found.empty())
        GTEST_SKIP() << "the broadcast reached no session on this machine's network";
    EXPECT_STREQ(found[0].Desc.Name, "BROADCAST");
}

TEST(NetSession, SystemMessagesAreCheckedBeforeTheyAreRead)
{
    NetSession session;
    session.AddPlayer("A", 5, "abcd", 4);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"destroy without id", {5, 0, 0, 0}},
        {"create cut short", {3, 0, 0, 0, 9, 0, 0, 0}},
        {"create with a data size past the end", [] {
             std::vector<std::uint8_t> b(80, 0);
             b[0] = 3;
             b[4] = 9;
             b[76] = 0xFF; // 255 bytes of data announced, none there
             return b;
         }()},
        {"rename cut short", {0x03, 0x01, 0, 0, 5, 0, 0, 0}},
        {"rename to a control character", [] {
             std::vector<std::uint8_t> b(72, 0);
             b[0] = 0x03;
             b[1] = 0x01;
             b[4] = 5;
             b[8] = 'X';
             b[9] = 0x07;
             return b;
         }()},
        {"rename to blanks", [] {
             std::vector<std::uint8_t> b(72, 0);
             b[0] = 0x03;
             b[1] = 0x01;
             b[4] = 5;
             b[8] = b[9] = ' ';
             return b;
         }()},
        {"rename with a name not terminated", [] {
             std::vector<std::uint8_t> b(72, 'N');
             b[0] = 0x03;
             b[1] = 0x01;
             b[2] = b[3] = 0;
             b[4] = 5;
             b[5] = b[6] = b[7] = 0;
             return b;
         }()},
        {"description cut short", {0x04, 0x01, 0, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        session.OnSystemMessage(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(session.PlayerCount(), 1) << c.name;
        EXPECT_STREQ(session.PlayerAt(0)->Name, "A") << c.name;
    }
}

// The host relays a client's message only under the client's own id: a
// client (here one speaking ENet itself) that names another client as the
// sender is not heard, so it cannot steer that client's bike. Its own
// message, sent after the forged one on the same ordered channel, is.
TEST(NetSession, TheHostRelaysAClientsMessagesOnlyUnderItsOwnId)
{
    // The transport's wire, as a client written apart from it sees it: two
    // channels (0 guaranteed); a packet's kind byte, 1 an application
    // message (from id, to id, the message), 3 the host's welcome (the id
    // it gives the client first).
    constexpr std::size_t kChannels = 2;
    constexpr std::uint8_t kChannelGuaranteed = 0, kWireApp = 1, kWireWelcome = 3;
    SessionPair pair;
    ASSERT_TRUE(pair.Open());
    ASSERT_TRUE(PumpUntil(pair.host, [&] { return pair.host.FindPlayer(pair.clientId) != nullptr; }));

    ASSERT_EQ(enet_initialize(), 0);
    ENetHost* liar = enet_host_create(nullptr, 1, kChannels, 0, 0);
    ASSERT_NE(liar, nullptr);
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = pair.host.Transport().Port();
    ENetPeer* peer = enet_host_connect(liar, &address, kChannels, 0);
    ASSERT_NE(peer, nullptr);
    // Its welcome: the id the host gave it.
    std::uint32_t ownId = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(net_test::kDeliveryMs);
    while (ownId == 0 && std::chrono::steady_clock::now() < deadline) {
        ENetEvent event;
        if (enet_host_service(liar, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
            if (event.packet->dataLength >= 5 && event.packet->data[0] == kWireWelcome)
                std::memcpy(&ownId, event.packet->data + 1, 4);
            enet_packet_destroy(event.packet);
        }
    }
    ASSERT_NE(ownId, 0u) << "no welcome";
    ASSERT_NE(ownId, pair.clientId);
    const auto send = [&](std::uint32_t sender, std::uint8_t mark) {
        std::uint8_t wire[13] = {kWireApp};
        std::memcpy(wire + 1, &sender, 4);
        const std::uint32_t to = 1; // the host's server player
        std::memcpy(wire + 5, &to, 4);
        std::memset(wire + 9, mark, 4);
        enet_peer_send(peer, kChannelGuaranteed,
                       enet_packet_create(wire, sizeof wire, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(liar);
    };
    send(pair.clientId, 0xAA); // in the other client's name
    send(ownId, 0xBB);         // in its own
    bool forgedHeard = false, ownHeard = false;
    while (!ownHeard && std::chrono::steady_clock::now() < deadline) {
        ENetEvent event;
        while (enet_host_service(liar, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        const std::uint32_t sender = pair.host.Receive(data, size);
        if (sender == 0) {
            pair.host.WaitForMessage(5);
            continue;
        }
        forgedHeard = forgedHeard || (sender == pair.clientId && size == 4 && data[0] == 0xAA);
        ownHeard = sender == ownId && size == 4 && data[0] == 0xBB;
    }
    EXPECT_TRUE(ownHeard);
    EXPECT_FALSE(forgedHeard) << "a message in another client's name was relayed";
    enet_peer_reset(peer);
    enet_host_destroy(liar);
}

// A player renamed on his machine is renamed on every machine of the
// session: a client's name goes by its host, which tells the others; the
// host's goes to every client; a machine that joins later has the new
// names. A name a player may not take is refused where it is given, and
// a rename on the wire that is not one is dropped by the host (here from
// a client speaking ENet itself): the transport had no rename at all, so a
// name changed in the lobby reached nobody.
TEST(NetSession, APlayerRenamedIsRenamedOnEveryMachine)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Open("BRUNO"));
    NetSession third;
    ASSERT_TRUE(net_test::Join(third, pair.Address()));
    const std::uint8_t data = 't';
    const std::uint32_t thirdId = third.CreatePlayer("CARLA", &data, 1, 0);
    ASSERT_NE(thirdId, 0u);
    const auto named = [](NetSession& session, std::uint32_t id, const char* name) {
        // The session's list (a machine that joined later knows the players
        // before it from its welcome alone) and the transport's.
        return PumpUntil(session,
                         [&] { return session.PlayerName(id) == name && session.Transport().PlayerName(id) == name; });
    };
    ASSERT_TRUE(named(pair.host, thirdId, "CARLA"));
    ASSERT_TRUE(named(pair.client, thirdId, "CARLA"));

    // The client renames himself; the host and the third machine hear of it.
    ASSERT_TRUE(pair.client.SetPlayerNameAt(pair.client.PlayerIndex(pair.clientId), "BERT_2"));
    EXPECT_STREQ(pair.client.PlayerNameById(pair.clientId), "BERT_2");
    EXPECT_TRUE(named(pair.host, pair.clientId, "BERT_2"));
    EXPECT_TRUE(named(third, pair.clientId, "BERT_2"));
    // The host renames itself.
    ASSERT_TRUE(pair.host.SetPlayerNameAt(pair.host.PlayerIndex(pair.hostId), "ANNA"));
    EXPECT_TRUE(named(pair.client, pair.hostId, "ANNA"));
    EXPECT_TRUE(named(third, pair.hostId, "ANNA"));

    // Refused where given: another machine's player, an index outside the
    // list, names that are none. Nothing is renamed anywhere.
    EXPECT_FALSE(pair.client.SetPlayerNameAt(pair.client.PlayerIndex(pair.hostId), "THIEF"));
    EXPECT_FALSE(pair.client.SetPlayerNameAt(pair.client.PlayerCount(), "NOBODY"));
    const int own = pair.client.PlayerIndex(pair.clientId);
    for (const std::string& bad : {std::string(), std::string("   "), std::string("A\tB"), std::string("A\x7F"),
                                  std::string(platform::kNetPlayerNameBytes, 'x')})
        EXPECT_FALSE(pair.client.SetPlayerNameAt(own, bad.c_str())) << "'" << bad << "'";
    EXPECT_EQ(pair.client.PlayerName(pair.clientId), "BERT_2");
    EXPECT_EQ(pair.client.PlayerName(pair.hostId), "ANNA");

    // A machine that joins now is welcomed with the names as they are.
    NetSession late;
    ASSERT_TRUE(net_test::Join(late, pair.Address()));
    EXPECT_EQ(late.PlayerName(pair.hostId), "ANNA");
    EXPECT_EQ(late.PlayerName(pair.clientId), "BERT_2");

    // A client speaking ENet itself: its player made, then renames that
    // are not (a control character, blanks, a name not terminated, a
    // packet cut short or too long), then one that is, last on the same
    // ordered channel: only that one is heard.
    constexpr std::size_t kChannels = 2;
    constexpr std::uint8_t kChannelGuaranteed = 0, kWireWelcome = 3, kWireCreate = 4, kWireRename = 5;
    constexpr std::size_t kName = platform::kNetPlayerNameBytes;
    ENetHost* raw = enet_host_create(nullptr, 1, kChannels, 0, 0);
    ASSERT_NE(raw, nullptr);
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = pair.host.Transport().Port();
    ENetPeer* peer = enet_host_connect(raw, &address, kChannels, 0);
    ASSERT_NE(peer, nullptr);
    std::uint32_t rawId = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(net_test::kDeliveryMs);
    while (rawId == 0 && std::chrono::steady_clock::now() < deadline) {
        ENetEvent event;
        if (enet_host_service(raw, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
            if (event.packet->dataLength >= 5 && event.packet->data[0] == kWireWelcome)
                std::memcpy(&rawId, event.packet->data + 1, 4);
            enet_packet_destroy(event.packet);
        }
    }
    ASSERT_NE(rawId, 0u) << "no welcome";
    const auto send = [&](std::vector<std::uint8_t> wire) {
        enet_peer_send(peer, kChannelGuaranteed, enet_packet_create(wire.data(), wire.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(raw);
    };
    const auto rename = [&](const std::string& name, std::size_t field = platform::kNetPlayerNameBytes) {
        std::vector<std::uint8_t> wire(1 + field, 0);
        wire[0] = kWireRename;
        std::memcpy(wire.data() + 1, name.data(), std::min(name.size(), field));
        return wire;
    };
    // The raw client's renames the host's transport hands on, before the
    // session reads them.
    std::vector<std::string> heard;
    pair.host.SetSystemHandler([&heard, &rawId](NetSession& session, const std::uint8_t* bytes, std::size_t size) {
        std::uint32_t type = 0, id = 0;
        std::memcpy(&type, bytes, 4);
        if (size >= 8)
            std::memcpy(&id, bytes + 4, 4);
        if (type == platform::kNetSysSetPlayerName && id == rawId)
            heard.emplace_back(reinterpret_cast<const char*>(bytes + 8), strnlen(reinterpret_cast<const char*>(bytes + 8), size - 8));
        session.OnSystemMessage(bytes, size);
    });
    send(rename("EARLY"));  // before its player is made
    {
        std::vector<std::uint8_t> create(1 + kName + 4, 0);
        create[0] = kWireCreate;
        std::memcpy(create.data() + 1, "RAW", 3);
        send(create);
    }
    send(rename("BAD\x01"));
    send(rename("  "));
    send(rename(std::string(kName, 'L')));
    send(rename("SHORT", kName - 1));
    send(rename("LONG", kName + 1));
    send(rename("DORA"));
    EXPECT_TRUE(PumpUntil(pair.host, [&] {
        ENetEvent event;
        while (enet_host_service(raw, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        const char* listed = pair.host.PlayerNameById(rawId);
        return listed && std::string(listed) == "DORA";
    }));
    EXPECT_EQ(heard, std::vector<std::string>{"DORA"});
    EXPECT_EQ(pair.host.Transport().PlayerName(rawId), "DORA");
    EXPECT_TRUE(named(pair.client, rawId, "DORA"));
    pair.host.SetSystemHandler(nullptr);
    enet_peer_reset(peer);
    enet_host_destroy(raw);
}

} // namespace
