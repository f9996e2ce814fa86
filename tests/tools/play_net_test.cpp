// Two headless players meet over loopback through the game's own menus: the
// host makes a session, the client finds it by address and joins, they chat,
// choose riders (the host's is refused to the client), the host chooses the
// circuit and starts; both race the same race in lockstep and come back to
// the lobby; the client leaves and the host hears of it; the client joins
// again and is killed, and the host, still in its lobby, says so within 15 s.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/play_run.h"
#include "tools/datakit/demo_circuits.h"

namespace {

std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

using torvane_test::Find;

// Main menu -> "Network game" -> TCP/IP; the address dialogue follows.
const char* const kToSessions = "wait:6 Down wait:0.3 Down wait:0.3 Enter wait:1 Enter wait:1";

// A joined client takes a rider as the host's game offers them: the
// host's is refused, the next one taken; then the lobby. Each step waits
// for the host's answer to the last (the rider screen of the game the
// host chose, the refusal, the lobby), which comes in real time.
const std::string kToRider = "until:name=Sim5k$ wait:0.5 Enter until:rides.for.another.player wait:1 Right wait:0.5 "
                             "Enter until:name=Multi03$";
// Back in the lobby after a race.
const std::string kBackInLobby = "state=201.name=Multi03$";

// The lines of the first race from its start to its end.
std::vector<std::string> FirstRace(const std::vector<std::string>& lines)
{
    const int start = Find(lines, "race track=.*");
    const int end = Find(lines, "race end", start);
    if (start < 0 || end < 0)
        return {};
    return {lines.begin() + start, lines.begin() + end + 1};
}

// The same without the network's notices ("net waiting for ..."): each side
// shows them when it has waited for the other, which depends on how fast
// each ran, not on the race; the race's own lines are the same on both.
std::vector<std::string> FirstRaceWithoutNotices(const std::vector<std::string>& lines)
{
    std::vector<std::string> race = FirstRace(lines);
    std::erase_if(race, [](const std::string& l) { return l.rfind("net ", 0) == 0; });
    return race;
}

// A UDP port nobody uses at the moment (the system's choice).
int FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

class PlayNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-net");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
        const int port = FreeUdpPort();
        ASSERT_GT(port, 0);
        // Each player has his own settings and name; all meet on the port
        // found. The host's race has two riders: the two players (a third
        // player adds his own).
        const std::pair<const char*, const char*> players[] = {{"host", "ANNA"}, {"client", "BRUNO"}, {"third", "CARLA"}};
        for (const auto& [who, name] : players) {
            torvane_test::ScopedHome home(who);
            (who[0] == 'h' ? hostHome_ : who[0] == 'c' ? clientHome_ : thirdHome_) = home.path();
            platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
            ASSERT_TRUE(key.set_dword("NetPort", static_cast<std::uint32_t>(port))) << key.last_error();
            ASSERT_TRUE(key.set_dword("NumArcadeRiders", 2)) << key.last_error();
            ASSERT_TRUE(key.set_dword("NumSimulationRiders", 2)) << key.last_error();
            ASSERT_TRUE(key.set_string("PlayerName", name)) << key.last_error();
        }
    }

#ifdef TORVANE_PLAY_PATH
    // The player on the copied data, its steps still to come.
    std::string PlayCommand() const
    {
        return std::string("'") + TORVANE_PLAY_PATH + "' --data '" + (dir_ / "data").string() + "' --time-limit 900";
    }
#endif

    std::filesystem::path dir_, hostHome_, clientHome_, thirdHome_;
};

// The steps that type `text` on the player's (US) keyboard: a key per
// character, Shift held for capitals and for the symbols above the digits
// and the punctuation keys, SPACE for a blank.
std::string Typed(const std::string& text)
{
    static const std::string kShifted = "!@#$%^&*()_+<>?:", kUnder = "1234567890-=,./;";
    std::string steps;
    for (const char c : text) {
        std::string step;
        if (c == ' ')
            step = "SPACE";
        else if (c >= 'A' && c <= 'Z')
            step = std::string("hold:Shift ") + c + " let:Shift";
        else if (c >= 'a' && c <= 'z')
            step = std::string(1, static_cast<char>(c - 'a' + 'A'));
        else if (const std::size_t at = kShifted.find(c); at != std::string::npos)
            step = std::string("hold:Shift ") + kUnder[at] + " let:Shift";
        else
            step = std::string(1, c);
        steps += (steps.empty() ? "" : " ") + step;
    }
    return steps;
}

} // namespace

TEST_F(PlayNetTest, TwoPlayersMeetRaceInLockstepComeBackAndLeave)
{
#ifdef TORVANE_PLAY_PATH
    const std::string play = PlayCommand();
    // Host: any address; H hosts, the name as offered; once the client has
    // joined (so that he hears of the game chosen after), the arcade race, the
    // first rider of the first team, the second circuit; the chat line; the
    // start ("Race", reached with Down alone, and Enter); the race ended from the pause menu once
    // under way; the lobby again; Esc leaves at the end.
    const std::string host =
        std::string(kToSessions) + " Enter wait:1 H wait:1 Enter wait:2 signal:sig/hosted await:sig/client-joined wait:1 Enter wait:1 "
                     "Enter wait:1 "
                     "Down wait:0.3 Enter wait:1 signal:sig/host-lobby await:sig/client-lobby wait:1 " + Typed("HI") + " wait:0.2 Enter wait:1 "
                     "signal:sig/host-chat await:sig/client-chat until:chat.BRUNO:.YO wait:1 text:multi_player_data wait:1 Down wait:0.3 Down wait:0.3 Enter wait:60 hold:A Esc wait:1 "
                     "Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:3 text:multi_message_input let:A signal:sig/host-back await:sig/client-left "
                     "until:has.left.the.session wait:2 signal:sig/host-saw-leave await:sig/done Esc wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Y";
    // Client: the host's address typed; J joins the session found; the
    // host's rider is refused, the next one taken; the chat line; the race;
    // Esc leaves the lobby; the address again, J joins again, a rider.
    const std::string client =
        std::string(kToSessions) + " 1 2 7 . 0 . 0 . 1 Enter wait:1 await:sig/hosted wait:1 J wait:1 signal:sig/client-joined "
                     "await:sig/host-lobby " + kToRider +
                     " wait:1 signal:sig/client-lobby await:sig/host-chat "
                     "wait:1 " + Typed("YO") + " wait:0.2 Enter wait:1 text:multi_player_data signal:sig/client-chat await:sig/host-back until:" + kBackInLobby +
                     " wait:2 Esc wait:2 signal:sig/client-left await:sig/host-saw-leave wait:1 Enter wait:1 J "
                     "until:name=Sim5k$ wait:1 Right wait:0.5 Enter until:name=Multi03$ wait:1 signal:sig/client-again "
                     "wait:600";
    // The client is killed once it is in the lobby again and the host has
    // heard of its joining again (the play itself takes a minute or two on
    // a slow, busy machine; the wait ends with either play); the host's
    // notice is waited for (at most 15 s), and how long it took is kept.
    std::ofstream script(dir_ / "pair.sh");
    script << "cd '" << dir_.string() << "'\nmkdir -p sig\n"
           << play << " --home '" << hostHome_.string() << "' "
           << host << " >host.out 2>host.err &\nhost=$!\n"
           << play << " --home '" << clientHome_.string() << "' " << client << " >client.out 2>client.err &\n"
           << "client=$!\n"
           << "for i in $(seq 1 6000); do\n"
           << "  [ -e sig/client-again ] && [ $(grep -c 'has joined the session' host.out 2>/dev/null) -ge 2 ] && break\n"
           << "  kill -0 $client 2>/dev/null && kill -0 $host 2>/dev/null || break\n"
           << "  sleep 0.1\n"
           << "done\n"
           << "lefts=$(grep -c 'has left the session' host.out)\n"
           << "kill -9 $client\nstart=$(date +%s%N)\n"
           << "for i in $(seq 1 150); do [ $(grep -c 'has left the session' host.out) -gt $lefts ] && break; "
              "sleep 0.1; done\n"
           << "echo $(( ($(date +%s%N) - start) / 1000000 )) >notice.ms\n"
           << "touch sig/done\nwait $host\necho $? >host.rc\n";
    script.close();
    const int raw = std::system(("bash '" + (dir_ / "pair.sh").string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
#endif
    const std::vector<std::string> hostLog = Lines(dir_ / "host.out");
    const std::vector<std::string> clientLog = Lines(dir_ / "client.out");
    const std::string both = "host:\n" + Joined(hostLog) + "client:\n" + Joined(clientLog);

    // They met and chatted: each sees both lines once.
    const int joined = Find(hostLog, "chat BRUNO has joined the session\\.");
    ASSERT_GE(joined, 0) << both;
    for (const auto* log : {&hostLog, &clientLog}) {
        EXPECT_GE(Find(*log, "chat ANNA: HI"), 0) << both;
        EXPECT_GE(Find(*log, "chat BRUNO: YO"), 0) << both;
        EXPECT_EQ(std::count(log->begin(), log->end(), "chat ANNA: HI"), 1) << both;
    }
    // Both lobbies list both players by their names, each with the rider
    // he chose, the same on both machines (each lists its own player
    // first; the host was "HOST" to the client).
    const auto listed = [](const std::vector<std::string>& log) {
        std::map<std::string, std::string> riders;
        const int at = Find(log, "text multi_player_data=.*");
        if (at < 0)
            return riders;
        std::string rows = log[static_cast<std::size_t>(at)].substr(std::string("text multi_player_data=").size());
        for (std::size_t from = 0; from <= rows.size();) {
            const std::size_t bar = std::min(rows.find('|', from), rows.size());
            const std::string row = rows.substr(from, bar - from);
            const std::size_t dash = row.find(" - ");
            riders[row.substr(0, dash)] = dash == std::string::npos ? "" : row.substr(dash + 3);
            from = bar + 1;
        }
        return riders;
    };
    const std::map<std::string, std::string> hostList = listed(hostLog), clientList = listed(clientLog);
    ASSERT_EQ(hostList.size(), 2u) << both;
    ASSERT_EQ(clientList.size(), 2u) << both;
    ASSERT_TRUE(hostList.count("ANNA (you)") && hostList.count("BRUNO")) << both;
    ASSERT_TRUE(clientList.count("ANNA") && clientList.count("BRUNO (you)")) << both;
    EXPECT_EQ(hostList.at("ANNA (you)"), clientList.at("ANNA")) << both;
    EXPECT_EQ(hostList.at("BRUNO"), clientList.at("BRUNO (you)")) << both;
    EXPECT_NE(hostList.at("BRUNO"), hostList.at("ANNA (you)")) << both;

    // The host's rider was refused; the client's lobby came after his own.
    const int refused = Find(clientLog, "chat .* rides for another player\\.");
    ASSERT_GE(refused, 0) << both;
    EXPECT_GT(Find(clientLog, "screen set=menu state=328 name=Multi03", refused), refused) << both;

    // The same race on the circuit the host chose, to the last line.
    const std::vector<std::string> hostRace = FirstRaceWithoutNotices(hostLog);
    const std::vector<std::string> clientRace = FirstRaceWithoutNotices(clientLog);
    ASSERT_FALSE(hostRace.empty()) << both;
    // The host's keys reached "Race" (Down from the chat's "Send") and
    // pressed it.
    const int raceFocus = Find(hostLog, "focus name=multi_button_race");
    ASSERT_GE(raceFocus, 0) << both;
    EXPECT_GT(Find(hostLog, "race track=.*", raceFocus), raceFocus) << both;
    EXPECT_EQ(hostRace.front(), std::string("race track=") + datakit::kDemoCircuitNames[1] +
                                    " session=6 riders=2 laps=3")
        << both;
    EXPECT_EQ(hostRace, clientRace) << both;
    EXPECT_EQ(Find(hostRace, "hash=[0-9a-f]{16}"), static_cast<int>(hostRace.size()) - 2) << both;

    // The accelerator (A) still held as the race ended and the lobby came
    // up typed nothing into its chat line (its auto-repeat did: "aaaa...").
    EXPECT_GE(Find(hostLog, "text multi_message_input="), 0) << both;

    // Both came back to the lobby.
    const int hostEnd = Find(hostLog, "race end");
    const int clientEnd = Find(clientLog, "race end");
    EXPECT_EQ(Find(hostLog, "screen .*", hostEnd), Find(hostLog, "screen set=menu state=201 name=Multi03", hostEnd))
        << both;
    EXPECT_EQ(Find(clientLog, "screen .*", clientEnd),
              Find(clientLog, "screen set=menu state=201 name=Multi03", clientEnd))
        << both;

    // The client left: the host heard of it. Joined again and killed, the
    // host, still in its lobby, said so within 15 s.
    const int left = Find(hostLog, "chat BRUNO has left the session\\.", hostEnd);
    ASSERT_GT(left, hostEnd) << both;
    const int again = Find(hostLog, "chat BRUNO has joined the session\\.", left);
    ASSERT_GT(again, left) << both;
    const int killed = Find(hostLog, "chat BRUNO has left the session\\.", again);
    ASSERT_GT(killed, again) << both;
    const int hostBack = Find(hostLog, "screen set=menu state=201 name=Multi03", hostEnd);
    EXPECT_GT(Find(hostLog, "screen .*", hostBack + 1), killed) << "the host stays in its lobby: " << both;
    std::ifstream noticeFile(dir_ / "notice.ms");
    int noticeMs = -1;
    noticeFile >> noticeMs;
    EXPECT_GE(noticeMs, 0);
    EXPECT_LT(noticeMs, 15000) << both;
    // Esc leaves the lobby, the connection and the game.
    std::ifstream rc(dir_ / "host.rc");
    int status = -1;
    rc >> status;
    EXPECT_EQ(status, 0) << both;
    EXPECT_EQ(Find(hostLog, "error .*"), -1) << both;
    EXPECT_EQ(Find(clientLog, "error .*"), -1) << both;
}

// A network race weekend: the host chooses a weekend, a rider and the
// second circuit, then Race 1 on the weekend's sessions; the client, refused
// the host's rider, takes another, goes from his lobby to the host's circuit
// and on to the race (the session word says Race 1). Both show the race's
// menu, the host starts from the lobby, both race the same race in lockstep
// and come back to the lobby.
TEST_F(PlayNetTest, TwoPlayersRaceANetworkWeekend)
{
#ifdef TORVANE_PLAY_PATH
    const std::string play = PlayCommand();
    // Host: W (weekend or championship), the weekend, the first rider of the
    // first team, the second circuit; in the lobby "Weekend" (a click), Race
    // 1 (a click), "go" back to the lobby; once the client is at the race,
    // "Race"; the race ended from the pause menu; out.
    // After the race (and the client gone) "Weekend" again, R: the
    // results of Race 1, Enter back to the sessions, Esc to the lobby.
    const std::filesystem::path shots = dir_ / "host-shots";
    const std::string host =
        "--shots '" + shots.string() + "' " + kToSessions +
        " Enter wait:1 H wait:1 Enter wait:2 signal:sig/hosted await:sig/client-joined wait:1 W wait:1 "
        "Enter wait:1 Enter wait:1 Down wait:0.3 Enter wait:1 signal:sig/host-lobby "
        "await:sig/client-lobby until:chat.BRUNO.is.now.called.BERT wait:1 text:multi_player_data "
        "click:540,58 wait:1 click:160,319 wait:1 shot Enter wait:1 "
        "signal:sig/host-race1 await:sig/client-race1 wait:2 click:540,454 wait:60 Esc wait:1 Left "
        "wait:0.5 Enter wait:0.5 Left wait:0.5 Enter until:name=game0702$ wait:1 Enter wait:2 signal:sig/host-back "
        "await:sig/client-left wait:2 "
        "click:540,58 wait:1 R wait:1 shot text:lbl_Rider text:lbl_time Enter wait:1 Esc wait:1 "
        "Esc wait:1 Esc wait:1 Esc wait:1 Esc wait:1 Y";
    // Client: joins, is refused the host's rider and takes the next; in
    // the lobby he renames himself (Down from "Send" past "Leave" and "Next
    // race" to his name, typed over, and Down out of it); from the lobby
    // "Next race" (a click) to the host's circuit, R to the race; the race;
    // back in the lobby, Esc leaves, and out.
    const std::string client =
        std::string(kToSessions) + " 1 2 7 . 0 . 0 . 1 Enter wait:1 await:sig/hosted wait:1 J wait:1 signal:sig/client-joined "
                     "await:sig/host-lobby " + kToRider + " wait:1 Down wait:0.3 Down wait:0.3 Down wait:0.3 " +
                     Typed("BERT") + " wait:0.3 Down wait:1 text:multi_player_data signal:sig/client-lobby "
                     "await:sig/host-race1 wait:1 click:540,58 wait:1 R wait:1 signal:sig/client-race1 "
                     "await:sig/host-back until:name=game0702$ wait:1 Enter until:" + kBackInLobby +
                     " wait:2 Esc wait:2 signal:sig/client-left Esc wait:1 Esc wait:1 Esc wait:1 Y";
    std::ofstream script(dir_ / "pair.sh");
    script << "cd '" << dir_.string() << "'\nmkdir -p sig\n"
           << play << " --home '" << hostHome_.string() << "' " << host << " >host.out 2>host.err &\n"
           << "host=$!\n"
           << play << " --home '" << clientHome_.string() << "' " << client
           << " >client.out 2>client.err &\nclient=$!\n"
           << "wait $host\necho $? >host.rc\nwait $client\necho $? >client.rc\n";
    script.close();
    const int raw = std::system(("bash '" + (dir_ / "pair.sh").string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
#endif
    const std::vector<std::string> hostLog = Lines(dir_ / "host.out");
    const std::vector<std::string> clientLog = Lines(dir_ / "client.out");
    const std::string both = "host:\n" + Joined(hostLog) + "client:\n" + Joined(clientLog);

    // The host chose a weekend, its sessions and Race 1; the client went
    // from the host's circuit to the same race's menu.
    const int mode = Find(hostLog, "screen set=menu state=320 name=sim01");
    ASSERT_GE(mode, 0) << both;
    EXPECT_GT(Find(hostLog, "screen set=menu state=332 name=Sim5k", mode), mode) << both;
    const int sessions = Find(hostLog, "screen set=menu state=329 name=Sim10", mode);
    ASSERT_GT(sessions, mode) << both;
    EXPECT_GT(Find(hostLog, "screen set=menu state=369 name=Game03c", sessions), sessions) << both;
    const int circuit = Find(clientLog, "screen set=menu state=349 name=sim09d");
    ASSERT_GE(circuit, 0) << both;
    EXPECT_GT(Find(clientLog, "screen set=menu state=369 name=Game03c", circuit), circuit) << both;

    // The same Race 1 (the race header's session 4) on the circuit the host
    // chose, to the last line.
    const std::vector<std::string> hostRace = FirstRaceWithoutNotices(hostLog);
    const std::vector<std::string> clientRace = FirstRaceWithoutNotices(clientLog);
    ASSERT_FALSE(hostRace.empty()) << both;
    EXPECT_EQ(hostRace.front().rfind(std::string("race track=") + datakit::kDemoCircuitNames[1] +
                                         " session=4 riders=2 ",
                                     0),
              0u)
        << both;
    EXPECT_EQ(hostRace, clientRace) << both;
    EXPECT_EQ(Find(hostRace, "hash=[0-9a-f]{16}"), static_cast<int>(hostRace.size()) - 2) << both;

    // Back in the lobby, the host's sessions' "Results" showed Race 1's
    // results and led back to the sessions.
    const int hostEnd = Find(hostLog, "race end");
    const int results = Find(hostLog, "screen set=menu state=303 name=game0702", hostEnd);
    ASSERT_GT(results, hostEnd) << both;
    EXPECT_EQ(Find(hostLog, "screen .*", results + 1), Find(hostLog, "screen set=menu state=329 name=Sim10", results + 1))
        << both;
    // Neither player finished (the host quit the race): the client's rider
    // shows under his player's name, as the host's does, and neither takes
    // a time (the client's rider was shown under its own name with the
    // race's sorting time, "24:28:99", ahead of the host).
    // (Two riders without a time rank by their riders' numbers.)
    // The client renamed himself BERT in the lobby: the results name him so.
    EXPECT_GT(Find(hostLog, "text lbl_Rider=(ANNA\\|BERT|BERT\\|ANNA)", results), results) << both;
    EXPECT_GT(Find(hostLog, "text lbl_time=-:-:-\\|-:-:-", results), results) << both;

    // The client's new name, typed in the lobby's name field (reached by
    // keys), reached both lobbies: the host said so and lists him by it,
    // as the client's own list does; the race was then run under it.
    const int focusName = Find(clientLog, "focus name=multi_name_input");
    ASSERT_GE(focusName, 0) << both;
    const int renamed = Find(hostLog, "chat BRUNO is now called BERT\\.");
    ASSERT_GE(renamed, 0) << both;
    EXPECT_LT(renamed, Find(hostLog, "race track=.*")) << both;
    EXPECT_GT(Find(hostLog, "text multi_player_data=ANNA \\(you\\) - .*\\|BERT - .*", renamed), renamed) << both;
    EXPECT_GT(Find(clientLog, "text multi_player_data=.*BERT \\(you\\) - .*", focusName), focusName) << both;
    EXPECT_EQ(Find(clientLog, "text multi_player_data=.*BRUNO.*", focusName), -1) << both;

    // Both showed the race's results and came back to the lobby, and both
    // ended by themselves.
    for (const auto* log : {&hostLog, &clientLog}) {
        const int end = Find(*log, "race end");
        const int shown = Find(*log, "screen set=menu state=303 name=game0702", end);
        EXPECT_EQ(Find(*log, "screen .*", end), shown) << both;
        EXPECT_GT(Find(*log, "screen set=menu state=201 name=Multi03", shown), shown) << both;
        EXPECT_EQ(Find(*log, "error .*"), -1) << both;
    }
    for (const char* rcFile : {"host.rc", "client.rc"}) {
        std::ifstream rc(dir_ / rcFile);
        int status = -1;
        rc >> status;
        EXPECT_EQ(status, 0) << rcFile << "\n" << both;
    }
}

// Three players meet: each sees the others by their names; a 96-character
// chat line with punctuation arrives whole; a private line reaches its
// addressee alone. In the race the third player is killed: the host's race
// names him within two seconds, says he has left, and goes on with the
// second player. A player who tries to join the running race is refused,
// with the reason.
TEST_F(PlayNetTest, ThreePlayersNameEachOtherChatAndRaceOnWhenOneVanishes)
{
    // 96 characters, in both cases and with punctuation (the shifted
    // symbols as well).
    std::string line;
    while (line.size() < 96)
        line += "Ready? Go, go - 1/2/3! (x=y+1) ";
    line.resize(96);
#ifdef TORVANE_PLAY_PATH
    const std::string play = PlayCommand();
    // Host: as in the two-player game, once the second player has joined;
    // the race once the chat is done; the race ended from the pause menu
    // once the late player has been refused; out.
    const std::string host =
        std::string(kToSessions) + " Enter wait:1 H wait:1 Enter wait:2 signal:sig/hosted await:sig/b-joined wait:1 Enter "
                                   "wait:1 Enter wait:1 Down wait:0.3 Enter wait:1 signal:sig/host-lobby "
                                   "await:sig/c-chatted until:BRUNO:.Ready wait:2 text:multi_messages_data click:540,454 "
                                   "await:sig/late-refused wait:2 Esc wait:1 Left wait:0.5 Enter wait:0.5 Left wait:0.5 Enter wait:3 "
                                   "until:" + kBackInLobby + " until:CARLA.has.left.the.session wait:1 Esc wait:1 Esc "
                                   "wait:1 Esc wait:1 Esc wait:1 Y";
    // Second player: joins, takes the second rider; the long line.
    const std::string second =
        std::string(kToSessions) + " 1 2 7 . 0 . 0 . 1 Enter wait:1 await:sig/hosted wait:1 J wait:1 "
                                   "signal:sig/b-joined await:sig/host-lobby " + kToRider +
        " wait:1 signal:sig/b-lobby await:sig/c-lobby wait:1 " + Typed(line) + " wait:0.2 Enter wait:1 "
        "signal:sig/b-chatted wait:600";
    // Third player: joins once the second is in the lobby, takes the third
    // rider; a private line to the second player (the addressee list's
    // third row: ALL, ANNA, BRUNO), then the race.
    const std::string third =
        std::string(kToSessions) + " 1 2 7 . 0 . 0 . 1 Enter wait:1 await:sig/b-lobby wait:1 J until:name=Sim5k$ "
                                   "wait:0.5 Right wait:0.5 Right wait:0.5 Enter until:name=Multi03$ wait:1 "
                                   "signal:sig/c-lobby await:sig/b-chatted until:chat.BRUNO:.Ready wait:1 Up wait:0.3 "
                                   "Down wait:0.3 Down wait:0.3 Down wait:0.3 " + Typed("PSST") + " wait:0.2 Enter wait:1 "
                                   "signal:sig/c-chatted wait:600";
    // A late player (the third player's settings once more) tries to join
    // while the race runs.
    const std::string late = std::string(kToSessions) + " 1 2 7 . 0 . 0 . 1 Enter wait:1 J until:race.has.started "
                                                        "wait:1 signal:sig/late-refused wait:600";
    std::ofstream script(dir_ / "three.sh");
    script << "cd '" << dir_.string() << "'\nmkdir -p sig\n"
           << play << " --home '" << hostHome_.string() << "' " << host << " >host.out 2>host.err &\nhost=$!\n"
           << play << " --home '" << clientHome_.string() << "' " << second << " >second.out 2>second.err &\n"
           << "second=$!\n"
           << play << " --home '" << thirdHome_.string() << "' " << third << " >third.out 2>third.err &\n"
           << "third=$!\n"
           // The race under way on the host and on the third machine, and
           // for a moment more.
           << "for i in $(seq 1 6000); do\n"
           << "  grep -q '^race track=' host.out 2>/dev/null && grep -q '^race track=' third.out 2>/dev/null && break\n"
           << "  kill -0 $host 2>/dev/null || break\n"
           << "  sleep 0.1\n"
           << "done\n"
           << "sleep 3\n"
           << "kill -9 $third\nstart=$(date +%s%N)\n"
           << "for i in $(seq 1 1500); do grep -q '^net waiting for CARLA' host.out && break; sleep 0.01; done\n"
           << "echo $(( ($(date +%s%N) - start) / 1000000 )) >waiting.ms\n"
           << "for i in $(seq 1 1500); do grep -q '^net CARLA has left' host.out && break; sleep 0.01; done\n"
           << "echo $(( ($(date +%s%N) - start) / 1000000 )) >left.ms\n"
           << play << " --home '" << thirdHome_.string() << "' " << late << " >late.out 2>late.err &\n"
           << "late=$!\n"
           << "for i in $(seq 1 3000); do [ -e sig/late-refused ] && break; kill -0 $late 2>/dev/null || break; "
              "sleep 0.1; done\n"
           << "touch sig/late-refused\n"
           << "wait $host\necho $? >host.rc\n"
           << "kill $second $late 2>/dev/null\nwait\n";
    script.close();
    const int raw = std::system(("bash '" + (dir_ / "three.sh").string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
#endif
    const std::vector<std::string> hostLog = Lines(dir_ / "host.out");
    const std::vector<std::string> secondLog = Lines(dir_ / "second.out");
    const std::vector<std::string> thirdLog = Lines(dir_ / "third.out");
    const std::vector<std::string> lateLog = Lines(dir_ / "late.out");
    const std::string all = "host:\n" + Joined(hostLog) + "second:\n" + Joined(secondLog) + "third:\n" +
                            Joined(thirdLog) + "late:\n" + Joined(lateLog);

    // Names: each machine hears of the others by their names.
    EXPECT_GE(Find(hostLog, "chat BRUNO has joined the session\\."), 0) << all;
    EXPECT_GE(Find(hostLog, "chat CARLA has joined the session\\."), 0) << all;
    EXPECT_GE(Find(secondLog, "chat CARLA has joined the session\\."), 0) << all;
    // The long line arrives whole, with its punctuation, on every machine.
    for (const auto* log : {&hostLog, &secondLog, &thirdLog})
        EXPECT_EQ(std::count(log->begin(), log->end(), "chat BRUNO: " + line), 1) << all;
    // On the host's screen the long line goes on over the chat's rows,
    // whole (it was cut at the label's edge: about 45 characters showed).
    const int chatRows = Find(hostLog, "text multi_messages_data=.*");
    ASSERT_GE(chatRows, 0) << all;
    {
        std::vector<std::string> rows;
        std::stringstream text(hostLog[static_cast<std::size_t>(chatRows)].substr(
            std::string("text multi_messages_data=").size()));
        for (std::string row; std::getline(text, row, '|');)
            rows.push_back(row);
        const auto first = std::find_if(rows.begin(), rows.end(),
                                        [](const std::string& r) { return r.rfind("BRUNO: Ready", 0) == 0; });
        ASSERT_NE(first, rows.end()) << all;
        const std::string whole = "BRUNO: " + line;
        std::string joined = *first;
        int count = 1;
        for (auto r = first + 1; r != rows.end() && joined.size() < whole.size(); ++r, ++count)
            joined += " " + *r;
        EXPECT_GE(count, 2) << all;
        // The rows break at blanks (the line ends in one, which a row drops).
        EXPECT_EQ(joined, whole.substr(0, whole.find_last_not_of(' ') + 1)) << all;
    }
    // The private line reaches the second player alone, marked as his
    // (it was unmarked), and its sender sees it, marked with its addressee
    // (it was invisible to him).
    EXPECT_GE(Find(secondLog, "chat CARLA \\(to you\\): PSST"), 0) << all;
    EXPECT_EQ(Find(hostLog, "chat CARLA.*PSST"), -1) << all;
    EXPECT_GE(Find(thirdLog, "chat CARLA \\(to BRUNO\\): PSST"), 0) << all;
    EXPECT_EQ(Find(thirdLog, "chat CARLA \\(to you\\): PSST"), -1) << all;

    // The third player vanished mid-race: the host's race named him within
    // 2 s, said he had left, and went on to its end with the second player.
    const int race = Find(hostLog, "race track=.*");
    ASSERT_GE(race, 0) << all;
    EXPECT_NE(hostLog[static_cast<std::size_t>(race)].find(" riders=3 "), std::string::npos) << all;
    const int waiting = Find(hostLog, "net waiting for CARLA", race);
    ASSERT_GT(waiting, race) << all;
    const int left = Find(hostLog, "net CARLA has left", waiting);
    ASSERT_GT(left, waiting) << all;
    std::ifstream waitingFile(dir_ / "waiting.ms");
    int waitingMs = -1;
    waitingFile >> waitingMs;
    EXPECT_GE(waitingMs, 0) << all;
    EXPECT_LT(waitingMs, 2000) << all;
    // He was given up after the silence docs/net.md states (4 s; the race
    // stood still for 10 s before), with some room for a busy machine.
    std::ifstream leftFile(dir_ / "left.ms");
    int leftMs = -1;
    leftFile >> leftMs;
    EXPECT_GE(leftMs, 3500) << all;
    EXPECT_LT(leftMs, 6000) << all;
    const int end = Find(hostLog, "race end", left);
    ASSERT_GT(end, left) << all;
    // The second player raced the same race to its end, to the last line.
    const std::vector<std::string> hostRace = FirstRace(hostLog);
    ASSERT_FALSE(hostRace.empty()) << all;
    EXPECT_GE(Find(hostRace, "hash=[0-9a-f]{16}"), 0) << all;
    EXPECT_EQ(FirstRaceWithoutNotices(secondLog), FirstRaceWithoutNotices(hostLog)) << all;
    // Back in the lobby, the host says the third player left the session
    // (once the session has dropped him: the race gave him up sooner).
    EXPECT_GT(Find(hostLog, "chat CARLA has left the session\\.", end), end) << all;

    // The late player was refused with the reason.
    EXPECT_GE(Find(lateLog, "error The session could not be joined: the race has started\\..*"), 0) << all;
    std::ifstream rc(dir_ / "host.rc");
    int status = -1;
    rc >> status;
    EXPECT_EQ(status, 0) << all;
    // The host's Esc in the lobby, the second player still there, asked
    // before it ended the session (it asked nothing), and the second
    // player was told why his session ended (he was told no reason). The
    // host's leaving line comes just before its close, which the second
    // machine may see first.
    EXPECT_GE(Find(hostLog, "error Leaving ends the session for every player\\. Leave it\\?"), 0) << all;
    EXPECT_EQ(Find(hostLog, "error (?!Leaving ends).*"), -1) << all;
    EXPECT_GE(Find(secondLog, "error The (host has ended the session|connection to the host was lost)\\."), 0) << all;
}

namespace {

// A network championship (or a weekend) over two races, ridden by both
// players with `ride` to their finishes.
struct TwoRacePlay {
    bool championship = true;
    // Between the races the client waits in the lobby (false: he goes to
    // the race's menu before the host has chosen Race 2).
    bool clientInLobby = true;
    // The client's process is stopped for 2.5 s (SIGSTOP, then SIGCONT)
    // as the host ends Race 1: the host chooses the end while it draws
    // frames waiting for him.
    bool clientStoppedAsRace1Ends = false;
};

// The race of the lines from `start` (a "race track=" line) to its "race
// end", without the network's notices.
std::vector<std::string> RaceAt(const std::vector<std::string>& lines, int start)
{
    const int end = start < 0 ? -1 : Find(lines, "race end", start);
    if (end < 0)
        return {};
    std::vector<std::string> race(lines.begin() + start, lines.begin() + end + 1);
    std::erase_if(race, [](const std::string& l) { return l.rfind("net ", 0) == 0 || l.rfind("finish ", 0) == 0; });
    return race;
}

} // namespace

class PlayNetRaces : public PlayNetTest, public ::testing::WithParamInterface<TwoRacePlay> {};

// Race 1 and Race 2 of a network championship or weekend, each machine
// riding its own player's bike by keys to his finish: both machines race
// the same two races (the same session, rider lines and hash) whatever the
// client does between them, and both show the results (and, after a
// championship's Race 2, the standings) with both players' names. After
// his finish in Race 2 the client's Esc, Down, Enter change nothing.
TEST_P(PlayNetRaces, BothMachinesRaceWhatTheHostRacesAndShowTheResults)
{
    const TwoRacePlay p = GetParam();
#ifdef TORVANE_PLAY_PATH
    // The races are not drawn (nothing looks at them).
    const std::string play = std::string("'") + TORVANE_PLAY_PATH + "' --data '" + (dir_ / "data").string() +
                             "' --time-limit 3000 --draw-races 0";
    // The host: W, the championship (Down) and the first rider of the first
    // team, or the weekend, its first rider and the second circuit.
    const std::string mode = p.championship ? "W wait:1 Down wait:0.3 Enter wait:1 Enter wait:1 "
                                            : "W wait:1 Enter wait:1 Enter wait:1 Down wait:0.3 Enter wait:1 ";
    // A race started from the lobby ("Race"), ridden to the host's finish;
    // once the client has finished, the race-over menu's "Leave"; the
    // results.
    const std::string hostRace = "click:540,454 until:^race.track ride until:^finish ";
    const std::string hostRaceEnd = "wait:1 Esc wait:1 Left wait:0.5 Enter until:name=game0702 wait:1 text:lbl_Rider "
                                    "Enter wait:2 ";
    // The stopped client: the host's Enter comes once he has been stopped
    // for 1.3 s (the host has waited for him for a second and draws frames
    // meanwhile), 0.9 s before he goes on.
    const std::string hostRace1End =
        p.clientStoppedAsRace1Ends
            ? "wait:1 Esc wait:1 Left signal:sig/host-ending await:sig/client-stopped wait:0.5 Enter "
              "until:name=game0702 wait:1 text:lbl_Rider Enter wait:2 "
            : hostRaceEnd;
    std::string host = std::string(kToSessions) + " Enter wait:1 H wait:1 Enter wait:2 signal:sig/hosted "
                       "await:sig/client-joined wait:1 " + mode + "signal:sig/host-lobby await:sig/client-lobby wait:1 "
                       // Race 1 from the lobby's "Weekend", its menu's "go" back to the lobby.
                       "click:540,58 wait:1 click:160,319 wait:1 text:LBL_Round_data text:LBL_Day Enter wait:1 "
                       "signal:sig/host-race1 "
                       "await:sig/client-race1 wait:1 " + hostRace + "await:sig/client-finish1 " + hostRace1End +
                       "await:sig/client-race2 wait:1 ";
    // Race 2: a championship's host is at the sessions after the results,
    // a weekend's in the lobby.
    host += std::string(p.championship ? "" : "click:540,58 wait:1 ") + "click:160,363 wait:1 text:LBL_Round_data text:LBL_Day Enter "
            "wait:1 signal:sig/host-race2 wait:1 " + hostRace + "await:sig/client-finish2 " + hostRaceEnd;
    if (p.championship)
        host += "until:name=Sim11 wait:1 text:lbl_rider ";
    host += "signal:sig/host-done wait:600";

    // The client: joins, a rider; to the race's menu for Race 1 ("Next
    // race", R) once the host has chosen it.
    std::string client = std::string(kToSessions) + " 1 2 7 . 0 . 0 . 1 Enter wait:1 await:sig/hosted wait:1 J wait:1 "
                         "signal:sig/client-joined await:sig/host-lobby " + kToRider + " wait:1 signal:sig/client-lobby "
                         "await:sig/host-race1 wait:1 click:540,58 wait:1 R wait:1 text:LBL_Round_data text:LBL_Day "
                         "signal:sig/client-race1 until:^race.track ride until:^finish signal:sig/client-finish1 until:name=game0702 wait:1 "
                         "text:lbl_Rider Enter wait:2 ";
    // Between the races: the lobby (a championship's client comes to Race
    // 2's menu after the results, and Esc leaves it for the lobby), or on
    // to the race's menu before the host has chosen Race 2.
    if (p.championship)
        client += "text:LBL_Round_data text:LBL_Day Esc wait:2 ";
    if (p.clientInLobby)
        client += "signal:sig/client-race2 ";
    else
        client += "click:540,58 wait:1 R wait:1 signal:sig/client-race2 ";
    // Race 2; after his finish Esc, Down, Enter; the results (and the
    // standings).
    client += "until:^race.track ride until:^finish wait:1 Esc wait:0.5 Down wait:0.5 Enter wait:1 "
              "signal:sig/client-finish2 until:name=game0702 wait:1 text:lbl_Rider Enter wait:2 ";
    if (p.championship)
        client += "text:lbl_rider ";
    client += "signal:sig/client-done wait:600";

    std::ofstream script(dir_ / "pair.sh");
    script << "cd '" << dir_.string() << "'\nmkdir -p sig\n"
           << play << " --home '" << hostHome_.string() << "' " << host << " >host.out 2>host.err &\nhost=$!\n"
           << play << " --home '" << clientHome_.string() << "' " << client << " >client.out 2>client.err &\n"
           << "client=$!\n";
    if (p.clientStoppedAsRace1Ends)
        script << "( until [ -e sig/host-ending ]; do kill -0 $host 2>/dev/null || exit; sleep 0.02; done\n"
               << "  kill -STOP $client; sleep 1.3; : >sig/client-stopped; sleep 1.2; kill -CONT $client ) &\n";
    script << "for i in $(seq 1 6000); do\n"
           << "  [ -e sig/host-done ] && [ -e sig/client-done ] && break\n"
           << "  kill -0 $client 2>/dev/null && kill -0 $host 2>/dev/null || break\n"
           << "  sleep 0.1\n"
           << "done\n"
           // The client ends first (a play ends as its game does when asked
           // to quit, closing its session): the host's going first had
           // the client, still there, say that its host was lost.
           << "kill $client 2>/dev/null\n"
           << "for i in $(seq 1 100); do kill -0 $client 2>/dev/null || break; sleep 0.1; done\n"
           << "kill -9 $client 2>/dev/null\nkill $host 2>/dev/null\nwait\n";
    script.close();
    const int raw = std::system(("bash '" + (dir_ / "pair.sh").string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
#endif
    const std::vector<std::string> hostLog = Lines(dir_ / "host.out");
    const std::vector<std::string> clientLog = Lines(dir_ / "client.out");
    const std::string both = "host:\n" + Joined(hostLog) + "client:\n" + Joined(clientLog);

    // Two races on each machine, and only two (the client's keys after his
    // finish restarted none), alike line for line: Race 1 (session 4) and
    // Race 2 (session 5).
    int hostAt = -1, clientAt = -1;
    for (const char* session : {"4", "5"}) {
        SCOPED_TRACE(session);
        hostAt = Find(hostLog, "race track=.*", hostAt + 1);
        clientAt = Find(clientLog, "race track=.*", clientAt + 1);
        ASSERT_GE(hostAt, 0) << both;
        ASSERT_GE(clientAt, 0) << both;
        const std::vector<std::string> hostRace = RaceAt(hostLog, hostAt), clientRace = RaceAt(clientLog, clientAt);
        ASSERT_FALSE(hostRace.empty()) << both;
        EXPECT_NE(hostRace.front().find(std::string(" session=") + session + " riders=2 "), std::string::npos) << both;
        EXPECT_EQ(hostRace, clientRace) << both;
        EXPECT_GE(Find(hostRace, "hash=[0-9a-f]{16}"), 0) << both;
        // Each machine's player rode to his own finish (a player the other
        // has lapped finishes a lap down: the rider who rides by keys on the
        // simulation model falls often enough for that).
        EXPECT_GT(Find(hostLog, "finish pos=\\d laps=\\d", hostAt), hostAt) << both;
        EXPECT_GT(Find(clientLog, "finish pos=\\d laps=\\d", clientAt), clientAt) << both;
    }
    EXPECT_EQ(Find(hostLog, "race track=.*", hostAt + 1), -1) << both;
    EXPECT_EQ(Find(clientLog, "race track=.*", clientAt + 1), -1) << both;
    if (p.clientStoppedAsRace1Ends) {
        // The host waited for the stopped client, and his race ended with
        // the host's frame: he did not give his host up.
        const std::vector<std::string> hostRace1 = FirstRace(hostLog), clientRace1 = FirstRace(clientLog);
        EXPECT_GE(Find(hostRace1, "net waiting for BRUNO"), 0) << both;
        EXPECT_EQ(Find(clientRace1, "net connection to the host lost"), -1) << both;
        EXPECT_GE(Find(clientRace1, "net the host has ended the race"), 0) << both;
    }

    // A championship's client came to each race's menu as the host's (the
    // championship's, with the round and the session's title; he came to
    // the weekend's, without them, and with no title), and read there the
    // round and the title the host read.
    if (p.championship) {
        int hostMenu = -1, clientMenu = -1;
        for (const char* state : {"376", "377"}) {
            SCOPED_TRACE(state);
            const std::string menu = std::string("screen set=menu state=") + state + " name=Game03c";
            hostMenu = Find(hostLog, menu, hostMenu + 1);
            clientMenu = Find(clientLog, menu, clientMenu + 1);
            ASSERT_GE(hostMenu, 0) << both;
            ASSERT_GE(clientMenu, 0) << both;
            for (const char* label : {"LBL_Round_data", "LBL_Day"}) {
                const int hostText = Find(hostLog, std::string("text ") + label + "=.*", hostMenu);
                const int clientText = Find(clientLog, std::string("text ") + label + "=.*", clientMenu);
                ASSERT_GT(hostText, hostMenu) << both;
                ASSERT_GT(clientText, clientMenu) << both;
                EXPECT_EQ(hostLog[static_cast<std::size_t>(hostText)], clientLog[static_cast<std::size_t>(clientText)])
                    << both;
            }
            EXPECT_NE(Find(clientLog, std::string("text LBL_Day=.* - Race ") + (state[2] == '6' ? "1" : "2") + " - .*",
                           clientMenu),
                      -1)
                << both;
        }
    }

    // Both machines showed each race's results with both players, and
    // after a championship's Race 2 the standings.
    for (const auto* log : {&hostLog, &clientLog}) {
        int at = 0;
        for (int race = 0; race < 2; ++race) {
            at = Find(*log, "text lbl_Rider=(ANNA\\|BRUNO|BRUNO\\|ANNA)", at + 1);
            EXPECT_GT(at, 0) << both;
        }
        if (p.championship)
            EXPECT_GT(Find(*log, "text lbl_rider=(ANNA\\|BRUNO|BRUNO\\|ANNA)", at), at) << both;
        EXPECT_EQ(Find(*log, "error .*"), -1) << both;
    }
}

INSTANTIATE_TEST_SUITE_P(ChampionshipAndWeekend, PlayNetRaces,
                         ::testing::Values(TwoRacePlay{true, true}, TwoRacePlay{false, false},
                                           TwoRacePlay{true, true, true}),
                         [](const ::testing::TestParamInfo<TwoRacePlay>& info) {
                             if (info.param.clientStoppedAsRace1Ends)
                                 return std::string("ChampionshipClientStoppedAsTheHostEndsRace1");
                             return std::string(info.param.championship ? "ChampionshipClientInTheLobby"
                                                                        : "WeekendClientAtTheRaceMenuEarly");
                         });

// The session list says why it finds nothing: an address whose port is out
// of range at once, an address where nobody hosts after a few seconds
// ("Looking for sessions..." stayed for ever), also one typed over the
// address the dialogue offers again; a session that cannot be
// hosted on a taken port says so within a second (the waiting dialogue
// tried for 10 s). Keys only, one player each.
TEST_F(PlayNetTest, TheSessionListSaysWhyItFindsNothingAndATakenPortIsSaidAtOnce)
{
    const int taken = FreeUdpPort();
    ASSERT_GT(taken, 0);
    const int nobody = FreeUdpPort();
    ASSERT_GT(nobody, 0);
    // The address typed as the keys type it.
    const auto typed = [](const std::string& address) {
        std::string steps;
        for (const char c : address)
            steps += (c == ':' ? std::string("hold:Shift ';' let:Shift") : std::string(1, c == '.' ? '.' : c)) + " ";
        return steps;
    };
    struct Case {
        const char* what;
        std::string steps;
        std::string expected; // the line that must come before the marker
    };
    const std::string badPort = "127.0.0.1:99999";
    const std::string nobodyThere = "127.0.0.1:" + std::to_string(nobody);
    const Case cases[] = {
        {"a port out of range", std::string(kToSessions) + " " + typed(badPort) + "Enter wait:0.5 text:multi_status_data",
         "text multi_status_data=the address names no port from 1 to 65535"},
        {"nobody at the address", std::string(kToSessions) + " " + typed(nobodyThere) +
                                      "Enter wait:4 text:multi_status_data",
         "text multi_status_data=no session found at " + nobodyThere},
        // The address dialogue comes back with the last address selected:
        // the address typed replaces it (it was typed after it,
        // "127.0.0.1:99999127.0.0.1:N", an address with no port).
        {"an address typed over the last one", std::string(kToSessions) + " " + typed(badPort) +
                                                   "Enter wait:0.5 Esc wait:1 Enter wait:1 " + typed(nobodyThere) +
                                                   "Enter wait:4 text:multi_status_data",
         "text multi_status_data=no session found at " + nobodyThere},
        {"a taken port", std::string(kToSessions) + " Enter wait:1 H wait:1 Enter wait:1 text:marker",
         "error The session could not be hosted: port " + std::to_string(taken) + " cannot be opened\\."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The port is held by another socket while the player hosts.
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(taken));
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        torvane_test::ScopedHome home("lone");
        platform::RegistryKey key("Software\\Corvantis\\TVNDemo");
        ASSERT_TRUE(key.set_dword("NetPort", static_cast<std::uint32_t>(taken))) << key.last_error();
        const torvane_test::PlayRun run =
            torvane_test::RunPlay(dir_, home.path(), "--time-limit 60 " + c.steps + " Esc wait:1 Esc wait:1 Esc wait:1 Y");
        close(fd);
        const int at = Find(run.lines, c.expected);
        ASSERT_GE(at, 0) << torvane_test::Log(run);
        if (std::string(c.what) == "a taken port") {
            // Within a second of the name's Enter: before the marker a
            // second later.
            EXPECT_LT(at, Find(run.lines, "text marker.*")) << torvane_test::Log(run);
        }
    }
}

