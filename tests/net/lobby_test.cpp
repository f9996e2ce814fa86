/*
 * Exercises the lobby over loopback TCP. The Lobby fixture hosts a session and joins clients one
 * at a time. Each client creates its player with a built record, announces it with a joined
 * message, and waits in PollUntil until every client counts everyone and the newest holds its
 * slot. The tests then drive chat, rider requests, ready records, the host's start, MultiStartRace
 * and the sync barrier, and check each machine's LobbyState and session. Other tests push
 * malformed bytes straight through the sessions and check that nothing changes. The start-check
 * tests run each client's check on its own thread against the host's check on the main thread.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "net/lobby.h"
#include "net/net_session.h"
#include "net/net_sync.h"
#include "platform/byte_writer.h"
#include "tests/net/net_pair.h"

// The lobby as players meet in it: a host and two clients on loopback join,
// chat, choose riders, get ready, start and pass the start barrier.
namespace {

using net_test::Pump;

// Builds a filled-in player record. strncpy copies at most sizeof Name - 1 bytes, so the last byte
// of Name is never written by the copy.
LobbyPlayerRecord Record(std::uint32_t id, std::int32_t slot, std::uint32_t state, const char* name)
{
    LobbyPlayerRecord r;
    r.PlayerId = id;
    r.SlotIndex = slot;
    r.State = state;
    // Event 3 is what the first test expects MultiStartRace to take from the host's record under
    // game type 1.
    r.EventIndex = 3;
    std::strncpy(r.Name, name, sizeof r.Name - 1);
    r.RaceOptions[0] = r.RaceOptions[1] = 3;
    // 12 simulation riders and 33 arcade riders stay inside what the host accepts. The
    // malformed-message test shows that 34 simulation riders or 0 arcade riders are refused.
    r.RaceOptions[kLobbySimulationRiders] = 12;
    r.RaceOptions[kLobbyArcadeRiders] = 33;
    r.RaceOptions[4] = 2;
    r.RaceOptions[kLobbyWeather] = 1;
    return r;
}

// One machine: the session it talks through and the lobby state that LobbyPoll updates from that
// session.
struct Player {
    NetSession session;
    LobbyState lobby;
};

// Polls every lobby until `done` holds (or the bound for a delivery
// passes: false, with a failure naming `awaited`).
template <class Done>
bool PollUntil(std::vector<Player*> players, const char* awaited, Done done)
{
    // Each call gets its own full delivery bound, counted from the moment it starts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(net_test::kDeliveryMs);
    // The do-while polls at least once even if the deadline has already passed. `done` is checked
    // only after every lobby has been polled in that round.
    do {
        for (Player* p : players)
            LobbyPoll(p->session, p->lobby);
        if (done())
            return true;
        // Only the first player (the host, in All()'s order) blocks, for at most 5 ms. The others
        // are simply polled again in the next round.
        players.front()->session.WaitForMessage(5);
    } while (std::chrono::steady_clock::now() < deadline);
    // Integer division: a bound of 2500 ms would print "2 s".
    ADD_FAILURE() << "waited " << net_test::kDeliveryMs / 1000 << " s for " << awaited;
    return false;
}

struct Lobby {
    Player host;
    std::vector<std::unique_ptr<Player>> clients;

    bool Open(int clientCount)
    {
        // The clients are pointed at the port the transport reports after hosting, not at this
        // field.
        host.session.Port = 0;
        host.lobby.IsHost = 1;
        host.lobby.Own = Record(1, 0, kLobbyStateHost, "HOST");
        const std::vector<std::uint8_t> own = BuildLobbyPlayerRecord(host.lobby.Own);
        host.session.SelectConnection(kNetKindTcp);
        // If hosting fails, Open returns false before any client is created.
        if (host.session.Host("SESSION 1", 8, 0, 1, 0, 0, 0x1000) != kNetOk)
            return false;
        // The host's player carries the kNetPlayerServer flag and its serialized record. The first
        // test expects it to appear at the clients as id 1, named HOST.
        host.lobby.OwnId = host.session.CreatePlayer("HOST", own.data(), own.size(), kNetPlayerServer);
        const std::string address = "127.0.0.1:" + std::to_string(host.session.Transport().Port());
        for (int i = 0; i < clientCount; ++i) {
            auto c = std::make_unique<Player>();
            if (!net_test::Join(c->session, address))
                return false;
            const std::string name = "RIDER" + std::to_string(i + 1);
            // The id and slot are provisional. The id is known only once CreatePlayer returns and
            // is patched in below. The slot comes from the host and is awaited in the PollUntil.
            LobbyPlayerRecord r = Record(0, -1, kLobbyStateJoined, name.c_str());
            std::vector<std::uint8_t> bytes = BuildLobbyPlayerRecord(r);
            c->lobby.OwnId = c->session.CreatePlayer(name.c_str(), bytes.data(), bytes.size(), 0);
            r.PlayerId = c->lobby.OwnId;
            c->lobby.Own = r;
            // The joined message goes out only after Own holds the real id.
            LobbySend(c->session, c->lobby, kLobbyJoined);
            // The client is pushed before polling because both All() and the wait's lambda read
            // `clients`.
            clients.push_back(std::move(c));
            // Every client learns the list, with its own slot.
            if (!PollUntil(All(), "every client to learn the list, the new one its slot", [&] {
                    // After client i joins there are i + 2 players, so with two clients the second
                    // round waits for every client to count 3. The newest client's slot must be i
                    // + 1, since the host holds slot 0. The host's own count is not checked here.
                    for (auto& known : clients)
                        if (known->session.PlayerCount() != i + 2)
                            return false;
                    return clients.back()->lobby.Own.SlotIndex == i + 1;
                }))
                return false;
        }
        return true;
    }

    // The host comes first. PollUntil waits on the front player, and the barrier test pairs this
    // order with apps[0] as the host.
    std::vector<Player*> All()
    {
        std::vector<Player*> all{&host};
        for (auto& c : clients)
            all.push_back(c.get());
        return all;
    }
};

TEST(Lobby, PlayersJoinChatChooseRidersAndStartTogether)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.Open(2));
    Player& host = lobby.host;
    Player& a = *lobby.clients[0];
    Player& b = *lobby.clients[1];
    // Two clients plus the host make three players on every machine.
    EXPECT_EQ(host.session.PlayerCount(), 3);
    EXPECT_EQ(a.session.PlayerCount(), 3);
    EXPECT_EQ(a.lobby.Own.SlotIndex, 1);
    EXPECT_STREQ(a.session.PlayerNameById(1), "HOST");

    // Chat: to everybody through the host, and from the host to one.
    LobbyChat(a.session, a.lobby, 0, "hello all");
    // The earlier line goes to target 0, meaning everybody; this one is addressed to the second
    // client's id only.
    LobbyChat(host.session, host.lobby, b.lobby.OwnId, "only you");
    // Waits only for the second client and the host. The first client's count is checked once they
    // are done.
    ASSERT_TRUE(PollUntil(lobby.All(), "the chat lines at the host and the second client",
                          [&] { return b.lobby.Chat.size() == 2 && host.lobby.Chat.size() == 2; }));
    // A private line is marked on both sides (its sender showed nothing).
    std::vector<std::string> seenByHost;
    for (const LobbyChatLine& line : host.lobby.Chat)
        seenByHost.push_back(line.Text);
    // Sorted because the two lines may arrive in either order.
    std::sort(seenByHost.begin(), seenByHost.end());
    EXPECT_EQ(seenByHost, (std::vector<std::string>{"HOST (to RIDER2): only you", "RIDER1: hello all"}));
    // The first client is shown its broadcast line once, with no echo from the host, and does not
    // see the host's private line to the other client.
    EXPECT_EQ(a.lobby.Chat.size(), 1u); // its own line, once
    std::vector<std::string> seenByB;
    for (const LobbyChatLine& line : b.lobby.Chat)
        seenByB.push_back(line.Text);
    std::sort(seenByB.begin(), seenByB.end());
    EXPECT_EQ(seenByB, (std::vector<std::string>{"HOST (to you): only you", "RIDER1: hello all"}));

    // Riders: the second to ask for a rider keeps the one it held.
    LobbyAskRider(a.session, a.lobby, 5);
    ASSERT_TRUE(PollUntil(lobby.All(), "rider 5 for the first client", [&] { return a.lobby.Own.Rider == 5; }));
    // The host never hears of rider 7. The wait below proves the refusal overwrites the local 7
    // with the host's -1.
    b.lobby.Own.Rider = 7; // still -1 at the host: the reply says so
    LobbyAskRider(b.session, b.lobby, 5);
    ASSERT_TRUE(PollUntil(lobby.All(), "the refusal of rider 5 to the second client", [&] { return b.lobby.Own.Rider == -1; }));
    LobbyAskRider(b.session, b.lobby, 6);
    ASSERT_TRUE(PollUntil(lobby.All(), "rider 6 for the second client", [&] { return b.lobby.Own.Rider == 6; }));

    // Ready, then the start.
    for (Player* c : {&a, &b}) {
        // Ready is sent as a whole record, so the host's stored copy of each client is replaced.
        c->lobby.Own.State = kLobbyStateReady;
        LobbySend(c->session, c->lobby, kLobbyRecord);
    }
    // Reads the host's stored record for the second client. This checks that the granted rider 6
    // reached the host's copy together with the ready state.
    ASSERT_TRUE(PollUntil(lobby.All(), "the second client's record, ready with rider 6, at the host", [&] {
        LobbyPlayerRecord r;
        const NetPlayer* p = host.session.FindPlayer(b.lobby.OwnId);
        return p && ReadLobbyPlayerRecord(p->Data, r) && r.State == kLobbyStateReady && r.Rider == 6;
    }));
    // 4242 is the race seed. It is checked below through the second client's copy of the host
    // record.
    LobbyHostStart(host.session, host.lobby, 4242);
    // Each client must also have counted as many list messages as it has players before the race
    // begins.
    ASSERT_TRUE(PollUntil(lobby.All(), "the start and the last player list at both clients", [&] {
        return a.lobby.StartFlag && b.lobby.StartFlag && a.lobby.ListMessages == a.session.PlayerCount() &&
               b.lobby.ListMessages == b.session.PlayerCount();
    }));
    LobbyPlayerRecord seen;
    ASSERT_TRUE(FindSessionHost(b.session, seen));
    EXPECT_EQ(seen.RandomSeed, 4242u);

    // Everybody leaves the lobby for the race and meets at the barrier.
    std::vector<GameApp> apps(3);
    std::vector<Player*> all = lobby.All();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Game type 1 makes MultiStartRace take the host's event, which is 3 from Record.
        all[i]->lobby.GameType = 1;
        ASSERT_TRUE(MultiStartRace(all[i]->session, all[i]->lobby, apps[i]));
        EXPECT_EQ(all[i]->lobby.EventIndex, 3);
        // Every app gets a record for every player, in the same order, keyed by network id.
        for (Player* p : all) {
            PlayerRecord record;
            record.NetworkId = p->lobby.OwnId;
            apps[i].AddPlayer(record);
        }
    }
    // Only the host's app carries the network-host flag; a client's carries just the network flag.
    EXPECT_NE(apps[0].Flags & kAppFlagNetworkHost, 0u);
    EXPECT_EQ(apps[1].Flags & kAppFlagNetworkHost, 0u);
    EXPECT_NE(apps[1].Flags & kAppFlagNetwork, 0u);
    // Two barriers in a row. The third app's sync counter equals the number passed, so each pass
    // adds one.
    for (int barrier = 1; barrier <= 2; ++barrier) {
        // A byte per thread rather than a vector<bool>, whose packed bits would make concurrent
        // writes share storage.
        std::vector<std::uint8_t> passed(3, 0);
        std::vector<std::thread> threads;
        // Each machine waits at the barrier on its own thread. Called one after another on one
        // thread, the first would wait for peers that had not yet been called.
        for (std::size_t i = 0; i < all.size(); ++i)
            threads.emplace_back(
                [&, i] { passed[i] = SyncPlayersOver(all[i]->session, apps[i], net_test::kDeliveryMs); });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(passed, std::vector<std::uint8_t>(3, 1)) << "barrier " << barrier;
        EXPECT_EQ(apps[2].m_nSyncCounter, static_cast<std::uint32_t>(barrier));
    }
}

// Chat lines go guaranteed: with every unguaranteed send lost, a line to
// everybody and a private line from one client to another still arrive,
// each where it was addressed only.
TEST(Lobby, ChatArrivesWhereItIsAddressedWhenUnguaranteedSendsAreLost)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.Open(2));
    Player& host = lobby.host;
    Player& a = *lobby.clients[0];
    Player& b = *lobby.clients[1];
    for (Player* p : lobby.All())
        p->session.Transport().SetSendFilter([](std::uint64_t) { return 0; });
    // A 96-character line checks that a long line arrives whole.
    const std::string whole(96, '!');
    LobbyChat(a.session, a.lobby, 0, whole.c_str());
    LobbyChat(a.session, a.lobby, b.lobby.OwnId, "between us");
    // Target 1 is the host's player id.
    LobbyChat(b.session, b.lobby, 1, "to the host");
    // The second client holds three lines: the broadcast, the private line to it, and its own line
    // to the host, which its sender shows. The host holds two.
    ASSERT_TRUE(PollUntil(lobby.All(), "the guaranteed chat lines at the host and the second client",
                          [&] { return b.lobby.Chat.size() == 3 && host.lobby.Chat.size() == 2; }));
    // Gives the first client time to receive anything still on its way, so an extra line would
    // show in the check below.
    Pump(a.session, 200);
    const auto texts = [](const Player& p) {
        std::vector<std::string> lines;
        for (const LobbyChatLine& line : p.lobby.Chat)
            lines.push_back(line.Text);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // The host holds no "between us": a private line between two clients is not shown at the host.
    EXPECT_EQ(texts(host), (std::vector<std::string>{"RIDER1: " + whole, "RIDER2 (to you): to the host"}));
    EXPECT_EQ(texts(b), (std::vector<std::string>{"RIDER1 (to you): between us", "RIDER1: " + whole,
                                                  "RIDER2 (to HOST): to the host"}));
    // The sender shows his private line too, marked with its addressee.
    EXPECT_EQ(texts(a), (std::vector<std::string>{"RIDER1 (to RIDER2): between us", "RIDER1: " + whole}));
}

TEST(Lobby, APlayerNotReadyAtTheStartIsLeftBehind)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.Open(2));
    Player& a = *lobby.clients[0];
    Player& b = *lobby.clients[1];
    // Only the first client becomes ready; the second stays Joined.
    a.lobby.Own.State = kLobbyStateReady;
    LobbySend(a.session, a.lobby, kLobbyRecord);
    ASSERT_TRUE(PollUntil(lobby.All(), "the first client's ready record at the host", [&] {
        LobbyPlayerRecord r;
        const NetPlayer* p = lobby.host.session.FindPlayer(a.lobby.OwnId);
        return p && ReadLobbyPlayerRecord(p->Data, r) && r.State == kLobbyStateReady;
    }));
    LobbyHostStart(lobby.host.session, lobby.host.lobby, 1);
    ASSERT_TRUE(PollUntil(lobby.All(), "the start at the ready client and the end at the other",
                          [&] { return a.lobby.StartFlag && b.lobby.Ended; }));
    // The unready client is removed from the host's session and from the ready client's session.
    EXPECT_EQ(lobby.host.session.PlayerCount(), 2);
    EXPECT_EQ(a.session.FindPlayer(b.lobby.OwnId), nullptr);
    EXPECT_FALSE(b.lobby.StartFlag);
}

TEST(Lobby, WithoutAHostRecordTheSessionEndsInsteadOfStarting)
{
    // No session is hosted or joined: the players are added directly, so MultiStartRace sees only
    // these records.
    NetSession session;
    LobbyState lobby;
    GameApp app;
    // The only player has state Ready, not Host, so no host record exists.
    LobbyPlayerRecord r = Record(5, 2, kLobbyStateReady, "RIDER");
    const std::vector<std::uint8_t> bytes = BuildLobbyPlayerRecord(r);
    session.AddPlayer("RIDER", 5, bytes.data(), bytes.size());
    EXPECT_FALSE(MultiStartRace(session, lobby, app));
    EXPECT_EQ(lobby.Ended, 1);
    // A refused start leaves the app without the network flag.
    EXPECT_EQ(app.Flags & kAppFlagNetwork, 0u);
    // A host record whose event is out of range ends it too.
    r = Record(1, 0, kLobbyStateHost, "HOST");
    // Event 12 is out of range, as the malformed-message test also shows.
    r.EventIndex = 12;
    const std::vector<std::uint8_t> host = BuildLobbyPlayerRecord(r);
    session.AddPlayer("HOST", 1, host.data(), host.size());
    // Reset so that the second refusal has to set Ended again.
    lobby.Ended = 0;
    EXPECT_FALSE(MultiStartRace(session, lobby, app));
    EXPECT_EQ(lobby.Ended, 1);
}

// The game type decides what the race takes from the lobby: type 1 the
// host's event and game mode 0, type 2 game mode 1; types 3 and 4 keep the
// event and game mode the screens set.
TEST(Lobby, TheGameTypeGivesTheEventAndTheGameModeWord)
{
    // Per game type: the event and game mode that MultiStartRace must leave in the lobby.
    struct Case {
        std::int32_t type, event, mode;
    };
    for (const Case c : {Case{1, 7, 0}, Case{2, 2, 1}, Case{3, 2, 4}, Case{4, 2, 4}}) {
        NetSession session;
        LobbyPlayerRecord r = Record(1, 0, kLobbyStateHost, "HOST");
        // The host's event 7 differs from the lobby's 2 and the lobby's mode is 4, so the result
        // shows which source won.
        r.EventIndex = 7;
        const std::vector<std::uint8_t> host = BuildLobbyPlayerRecord(r);
        session.AddPlayer("HOST", 1, host.data(), host.size());
        LobbyState lobby;
        lobby.GameType = c.type;
        lobby.EventIndex = 2;
        lobby.GameMode = 4;
        // Id 1 matches the host record, and the app takes it as its network player id.
        lobby.OwnId = 1;
        lobby.IsHost = 1;
        GameApp app;
        ASSERT_TRUE(MultiStartRace(session, lobby, app)) << "type " << c.type;
        EXPECT_EQ(lobby.EventIndex, c.event) << "type " << c.type;
        EXPECT_EQ(lobby.GameMode, c.mode) << "type " << c.type;
        EXPECT_EQ(app.Flags & (kAppFlagNetwork | kAppFlagNetworkHost), kAppFlagNetwork | kAppFlagNetworkHost);
        EXPECT_EQ(app.m_nNetPlayerId, 1u);
        EXPECT_EQ(lobby.RaceStart, 1);
    }
}

// Malformed messages from a client change nothing at the host, and from the
// host nothing at a client.
TEST(Lobby, MalformedMessagesAreIgnored)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.Open(1));
    Player& host = lobby.host;
    Player& client = *lobby.clients[0];
    const std::uint32_t id = client.lobby.OwnId;
    // A record that passes for this client: its own id, slot 1, Ready. Each record case changes
    // one field of it.
    const LobbyPlayerRecord good = Record(id, 1, kLobbyStateReady, "RIDER1");

    const auto record = [&](auto change) {
        LobbyPlayerRecord r = good;
        change(r);
        return BuildLobbyPlayerRecord(r);
    };
    // Writes each word with ByteWriter, then pads with zeros, or cuts, to `size` bytes. For
    // example, {kLobbyChat, 0, id} at 139 gives 12 bytes of words and 127 zeros, one byte fewer
    // than the 140 of the case in another's name.
    const auto words = [](std::initializer_list<std::uint32_t> list, std::size_t size) {
        std::vector<std::uint8_t> b;
        platform::ByteWriter out(b);
        for (std::uint32_t w : list)
            out.u32(w);
        b.resize(size, 0);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Fills 64 bytes from offset 28 with 'A'. The final check reads these back as a 63-character
    // name, so they leave the name field without a terminator.
    std::vector<std::uint8_t> unterminated = record([](auto&) {});
    std::memset(unterminated.data() + 28, 'A', 64);
    std::vector<std::uint8_t> longRecord = record([](auto&) {});
    longRecord.push_back(0);
    const std::vector<Case> cases = {
        {"record one byte short", std::vector<std::uint8_t>(good.Name, good.Name) /* empty */},
        {"record one byte long", longRecord},
        {"record of another player", record([](auto& r) { r.PlayerId = 1; })},
        {"rider 32", record([](auto& r) { r.Rider = 32; })},
        {"rider -2", record([](auto& r) { r.Rider = -2; })},
        {"slot 8", record([](auto& r) { r.SlotIndex = 8; })},
        {"event 12", record([](auto& r) { r.EventIndex = 12; })},
        {"event -1", record([](auto& r) { r.EventIndex = -1; })},
        {"state 3", record([](auto& r) { r.State = 3; })},
        {"weather 4", record([](auto& r) { r.RaceOptions[kLobbyWeather] = 4; })},
        {"34 riders", record([](auto& r) { r.RaceOptions[kLobbySimulationRiders] = 34; })},
        {"no arcade riders", record([](auto& r) { r.RaceOptions[kLobbyArcadeRiders] = 0; })},
        {"joined without its record", words({kLobbyJoined, id}, 100)},
        {"joined for another id", [&] {
             // A joined header naming id 1, the host, followed by a record that is valid for the
             // sending client.
             std::vector<std::uint8_t> b = words({kLobbyJoined, 1}, 8);
             const std::vector<std::uint8_t> r = record([](auto&) {});
             b.insert(b.end(), r.begin(), r.end());
             return b;
         }()},
        {"chat cut short", words({kLobbyChat, 0, id}, 139)},
        {"chat in another's name", words({kLobbyChat, 0, 1}, 140)},
        {"rider request for rider 40", words({kLobbyRider, id, 40}, 12)},
        {"rider request for another", words({kLobbyRider, 1, 3}, 12)},
        {"leave cut short", words({kLobbyLeave, id}, 8)},
        {"an unknown type", words({0x1234, id, 0}, 12)},
        {"1 MiB", std::vector<std::uint8_t>(1 << 20, 0x11)},
    };
    // The host's stored record for the client before any bad message. Every case must leave it as
    // it is.
    LobbyPlayerRecord before;
    ASSERT_TRUE(ReadLobbyPlayerRecord(host.session.FindPlayer(id)->Data, before));
    for (const Case& c : cases) {
        if (!c.bytes.empty())
            client.session.Send(id, 1, c.bytes.data(), c.bytes.size(), kNetSendGuaranteed);
        Pump(host.session, 0);
        // Twenty polls about 2 ms apart. Each must handle nothing, giving the message time to
        // arrive and be dropped.
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(LobbyPoll(host.session, host.lobby), 0u) << c.name;
            host.session.WaitForMessage(2);
        }
        LobbyPlayerRecord after;
        ASSERT_TRUE(ReadLobbyPlayerRecord(host.session.FindPlayer(id)->Data, after)) << c.name;
        // Compares the serialized forms, so every field, including the name's bytes, has to match.
        EXPECT_EQ(BuildLobbyPlayerRecord(after), BuildLobbyPlayerRecord(before)) << c.name;
        // No case may add a chat line at the host, including the chat cases.
        EXPECT_TRUE(host.lobby.Chat.empty()) << c.name;
    }

    // From the host: a player list naming id 0 or slot 9, a rider reply
    // for rider 99, a start list with an unterminated name.
    const auto list = [&](std::int32_t slot, const std::vector<std::uint8_t>& r) {
        // A player-list header (type, id, slot) followed by one record.
        std::vector<std::uint8_t> b = words({kLobbyPlayerList, id, static_cast<std::uint32_t>(slot)}, 12);
        b.insert(b.end(), r.begin(), r.end());
        return b;
    };
    const std::vector<Case> fromHost = {
        {"slot 9", list(9, record([](auto&) {}))},
        {"a record of id 0", list(1, record([](auto& r) { r.PlayerId = 0; }))},
        {"rider 99", words({kLobbyRider, id, 99}, 12)},
        {"start list cut short", words({kLobbyStartList, 0xFFFFFFFF, 0xFFFFFFFF}, 200)},
    };
    // The client's own record before the host's bad messages. None of them may change it.
    const LobbyPlayerRecord own = client.lobby.Own;
    for (const Case& c : fromHost) {
        host.session.Send(1, id, c.bytes.data(), c.bytes.size(), kNetSendGuaranteed);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(LobbyPoll(client.session, client.lobby), 0u) << c.name;
            client.session.WaitForMessage(2);
        }
        EXPECT_EQ(BuildLobbyPlayerRecord(client.lobby.Own), BuildLobbyPlayerRecord(own)) << c.name;
        // No bad list may count as a list message, nor add or remove a player.
        EXPECT_EQ(client.lobby.ListMessages, 0) << c.name;
        EXPECT_EQ(client.session.PlayerCount(), 2) << c.name;
    }
    // An unterminated name reads terminated.
    LobbyPlayerRecord read;
    // Reading succeeds despite the missing terminator: the name is cut to 63 characters.
    ASSERT_TRUE(ReadLobbyPlayerRecord(unterminated, read));
    EXPECT_EQ(std::strlen(read.Name), 63u);
}

} // namespace

// The start check: every machine compares the race it prepared with the
// host's before any loads it. Two clients, the second with another race
// (or none answering): the host and both clients are refused, each with a
// message naming the player and what differs; alike, all go on.
TEST(Lobby, AStartWhoseMachinesDisagreeIsRefusedOnEveryMachine)
{
    LobbyRaceKey race;
    race.Event = 3;
    race.Session = 3;
    race.GameMode = 4;
    race.RaceSession = 5;
    race.Laps = 3;
    race.Riders = 2;
    race.Weather = 1;
    // The entry field differs in one bit in the third variant, so even the smallest difference is
    // caught.
    race.Entry = 0x12345678u;
    struct Case {
        const char* what;
        LobbyRaceKey second;
        bool answers;
        const char* refusal; // empty: the race goes on
    };
    // Each variant differs from the host's race in one field only.
    LobbyRaceKey otherEvent = race, otherSession = race, otherEntry = race;
    otherEvent.Event = 4;
    otherSession.Session = 2;
    otherEntry.Entry ^= 1u;
    const Case cases[] = {
        {"alike", race, true, ""},
        {"another event", otherEvent, true, "The race was not started: RIDER2's machine would race another event."},
        {"another session", otherSession, true,
         "The race was not started: RIDER2's machine would race another session."},
        {"another entry", otherEntry, true, "The race was not started: RIDER2's machine would race another entry."},
        {"no answer", race, false, "The race was not started: RIDER2's machine did not answer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby lobby;
        ASSERT_TRUE(lobby.Open(2));
        std::string hostReason, firstReason, secondReason;
        bool firstAgreed = true, secondAgreed = true;
        // The clients wait up to 10 s for a verdict and the host 1 s for answers. The host's
        // shorter wait bounds the case where no one answers.
        std::thread first([&] {
            firstAgreed = LobbyClientStartCheck(lobby.clients[0]->session, lobby.clients[0]->lobby, race, 10000,
                                                firstReason);
        });
        std::thread second([&] {
            // In the no-answer case the second client never runs its check, so the host hears
            // nothing from it.
            if (c.answers)
                secondAgreed = LobbyClientStartCheck(lobby.clients[1]->session, lobby.clients[1]->lobby, c.second,
                                                     10000, secondReason);
        });
        // The host checks on the main thread while both clients check on their own threads.
        const bool hostAgreed = LobbyHostStartCheck(lobby.host.session, lobby.host.lobby, race, 1000, hostReason);
        first.join();
        second.join();
        const bool go = std::string(c.refusal).empty();
        EXPECT_EQ(hostAgreed, go);
        EXPECT_EQ(firstAgreed, go);
        // The first client agreed with the host, yet it reports the same refusal, naming the
        // second client.
        EXPECT_EQ(hostReason, c.refusal);
        EXPECT_EQ(firstReason, c.refusal);
        if (c.answers) {
            EXPECT_EQ(secondAgreed, go);
            if (!go)
                EXPECT_EQ(secondReason, std::string("The race was not started: this machine would race another ") +
                                            (c.what + 8) + " than the host's.");
        }
    }
}

// A client whose host does not answer the start check is refused too.
TEST(Lobby, AClientWhoseHostGivesNoVerdictIsRefused)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.Open(1));
    std::string reason;
    // Only the client runs a check; the host never answers within the 300 ms.
    EXPECT_FALSE(LobbyClientStartCheck(lobby.clients[0]->session, lobby.clients[0]->lobby, LobbyRaceKey{}, 300, reason));
    EXPECT_EQ(reason, "The race was not started: HOST's machine did not answer.");
}
