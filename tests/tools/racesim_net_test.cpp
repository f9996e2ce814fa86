// Two headless race runners race each other over loopback: one hosts, the
// other joins; both print the same classification, hash and per-second
// hashes. A runner that is killed mid-race leaves the host to finish alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A line without its wall time and speed, which are each machine's own.
std::string WithoutWallTime(const std::string& line)
{
    const std::size_t wall = line.find(" wall=");
    return wall == std::string::npos ? line : line.substr(0, wall);
}

// The wall time a runner's summary line gives (seconds), -1 without one.
double WallOf(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        const std::size_t wall = line.find(" wall=");
        if (wall != std::string::npos)
            return std::atof(line.c_str() + wall + 6);
    }
    return -1.0;
}

std::string HashOf(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        if (line.rfind("hash=", 0) == 0 || line.find(" hash=") != std::string::npos)
            if (line.rfind("second=", 0) != 0)
                return line;
    return {};
}

class RaceSimNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_RACESIM_PATH
        GTEST_SKIP() << "the race runner is not built";
#endif
        dir_ = torvane_test::make_temp_dir("racesim-net");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }

    // Runs the host in the background, waits for its port, runs the
    // client, then waits for the host. With `killClient` the client is
    // killed as soon as it says the start has been given ("net-racing"):
    // mid-race at any pace the machine gives the exchange, the race lasting
    // far longer than the look that finds the line. The waits end with the
    // runner waited for, or after minutes (a slow, busy machine loads the
    // race in seconds). The exit statuses land in host.rc and client.rc.
    // `Kill::StopClient` stops the client instead, once it is racing, for
    // 1.5 s and lets it go on: longer than the host waits for a frame
    // before it draws frames while waiting (a second).
    enum class Kill { Nobody, Client, Host, StopClient };

    void RunPair(const std::string& hostArgs, const std::string& clientArgs, bool killClient = false)
    {
        RunPair(hostArgs, clientArgs, killClient ? Kill::Client : Kill::Nobody);
    }

    void RunPair(const std::string& hostArgs, const std::string& clientArgs, Kill kill)
    {
        const bool killClient = kill == Kill::Client;
#ifdef TORVANE_RACESIM_PATH
        const std::string sim = std::string("'") + TORVANE_RACESIM_PATH + "' --data '" + (dir_ / "data").string() + "'";
        std::ofstream script(dir_ / "pair.sh");
        script << "cd '" << dir_.string() << "'\n"
               << "rm -f host.out host.err host.rc client.out client.err client.rc\n"
               << "(" << sim << " --net-host 0 " << hostArgs << " >host.out 2>host.err; echo $? >host.rc) &\n"
               << "hostShell=$!\n"
               << "for i in $(seq 1 3000); do\n"
               << "  grep -q net-port= host.err 2>/dev/null && break\n"
               << "  [ -e host.rc ] && break\n"
               << "  sleep 0.05\n"
               << "done\n"
               << "port=$(sed -n 's/^net-port=//p' host.err)\n"
               << sim << " --net-join 127.0.0.1:$port " << clientArgs << " >client.out 2>client.err &\n"
               << "client=$!\n";
        if (killClient || kill == Kill::StopClient)
            script << "for i in $(seq 1 30000); do\n"
                   << "  grep -q '^net-racing' client.err 2>/dev/null && break\n"
                   << "  kill -0 $client 2>/dev/null || break\n"
                   << "  sleep 0.01\n"
                   << "done\n"
                   << (killClient ? "kill -KILL $client 2>/dev/null\n"
                                  : "kill -STOP $client 2>/dev/null; sleep 1.5; kill -CONT $client 2>/dev/null\n");
        if (kill == Kill::Host)
            script << "for i in $(seq 1 30000); do\n"
                   << "  grep -q '^net-racing' host.err 2>/dev/null && break\n"
                   << "  [ -e host.rc ] && break\n"
                   << "  sleep 0.01\n"
                   << "done\n"
                   << "pkill -KILL -P $hostShell 2>/dev/null\n";
        script << "wait $client\n"
               << "echo $? >client.rc\n"
               << "wait\n";
        script.close();
        const int raw = std::system(("bash '" + (dir_ / "pair.sh").string() + "'").c_str());
        ASSERT_TRUE(WIFEXITED(raw));
#else
        (void)hostArgs;
        (void)clientArgs;
        (void)kill;
#endif
    }

    // Both runners of the last pair printed `clean`'s lines, wall times
    // aside, and ended well.
    void ExpectBothPrinted(const std::vector<std::string>& clean)
    {
        ASSERT_EQ(Status("host"), 0) << Errors("host");
        ASSERT_EQ(Status("client"), 0) << Errors("client");
        const std::vector<std::string> host = Output("host");
        const std::vector<std::string> client = Output("client");
        ASSERT_EQ(host.size(), clean.size());
        ASSERT_EQ(client.size(), clean.size());
        for (std::size_t i = 0; i < clean.size(); ++i) {
            EXPECT_EQ(WithoutWallTime(host[i]), WithoutWallTime(clean[i])) << "line " << i;
            EXPECT_EQ(WithoutWallTime(client[i]), WithoutWallTime(clean[i])) << "line " << i;
        }
    }

    int Status(const char* name) { return std::atoi(Text(dir_ / (std::string(name) + ".rc")).c_str()); }
    std::vector<std::string> Output(const char* name) { return Lines(dir_ / (std::string(name) + ".out")); }
    std::string Errors(const char* name) { return Text(dir_ / (std::string(name) + ".err")); }

    std::filesystem::path dir_;
};

// 60 s of racing at 60 frames per second, with one unguaranteed send in ten
// lost and one in twenty sent twice: both runners agree on every second.
TEST_F(RaceSimNetTest, TwoRunnersRaceEachOtherAndAgree)
{
    const std::string faults = "--net-faults 10";
    RunPair("--riders 4 --laps 1 --time-limit 60 " + faults, faults);
    ASSERT_EQ(Status("host"), 0) << Errors("host");
    ASSERT_EQ(Status("client"), 0) << Errors("client");
    const std::vector<std::string> host = Output("host");
    const std::vector<std::string> client = Output("client");
    // What each runner said of the exchange (joins, waits, leavers) goes
    // with a disagreement, so that a failure names its cause.
    const std::string said = "host:\n" + Errors("host") + "client:\n" + Errors("client");
    ASSERT_EQ(host.size(), client.size()) << said;
    int seconds = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        EXPECT_EQ(WithoutWallTime(host[i]), WithoutWallTime(client[i])) << "line " << i << "\n" << said;
        seconds += host[i].rfind("second=", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(seconds, 60);
    ASSERT_GE(host.size(), 5u);
    // The players' riders (0 and 1) are in the classification.
    EXPECT_NE(host[0].find("pos=1 "), std::string::npos);
}

// A client killed mid-race: the host hears nothing more from it, counts it
// as gone after ten silent seconds, and finishes the race alone. The
// client is killed once the start has been given. With both runners in,
// the race lasts until the computer's rider has done 60 laps and the
// players' riders their current lap (about 5500 simulated seconds): several
// seconds of the exchange even on an idle machine (a race of three riders
// runs at about 2300 simulated seconds a second with no exchange at all).
// The killed player's rider never finishes, so the host alone runs out the
// limit.
TEST_F(RaceSimNetTest, TheHostFinishesAloneWhenTheClientIsKilled)
{
    RunPair("--riders 3 --laps 60 --time-limit 8000", "", true);
    EXPECT_EQ(Status("client"), 137);
    EXPECT_NE(Errors("client").find("net-racing"), std::string::npos) << "killed before the start: " << Errors("client");
    ASSERT_EQ(Status("host"), 0) << Errors("host");
    const std::vector<std::string> host = Output("host");
    ASSERT_GE(host.size(), 4u) << Errors("host");
    EXPECT_NE(host[3].find("hash="), std::string::npos) << host[3];
    // The host says when the client left.
    EXPECT_NE(Errors("host").find("net-left: the other runner left the race at "), std::string::npos)
        << Errors("host");
}

// At 5 % loss (one unguaranteed send in 20 lost, one in 40 doubled) the
// race costs at most three times its loss-free wall time, with the same
// lines and hash: a lost message costs about two round trips, not a fixed
// wait. The machine's other work moves a run's wall time a lot, so each
// kind runs five times, turn about, and the quickest of each is compared
// (with three, about one run of the test in eight failed on a machine
// loaded seven times over, the quickest lossy race 3.1 to 3.9 times the
// quickest loss-free one).
TEST_F(RaceSimNetTest, LossesCostLittleAndChangeNothing)
{
    const std::string race = "--riders 4 --laps 2 --time-limit 120 ";
    double cleanWall = 1e30, lossyWall = 1e30;
    std::vector<std::string> clean;
    for (int run = 0; run < 5; ++run) {
        RunPair(race, "");
        ASSERT_EQ(Status("host"), 0) << Errors("host");
        ASSERT_EQ(Status("client"), 0) << Errors("client");
        clean = Output("host");
        ASSERT_GT(WallOf(clean), 0.0) << Errors("host");
        cleanWall = std::min(cleanWall, WallOf(clean));

        RunPair(race + "--net-faults 20", "--net-faults 20");
        ASSERT_NO_FATAL_FAILURE(ExpectBothPrinted(clean));
        const std::vector<std::string> lossy = Output("host");
        EXPECT_FALSE(HashOf(lossy).empty());
        lossyWall = std::min(lossyWall, WallOf(lossy));
    }
    std::printf("quickest loss-free %.3f s, at 5 %% loss %.3f s\n", cleanWall, lossyWall);
    // A lost message costs a few round trips of scheduling delay, so on a
    // machine with far more runnable work than processors the ratio says
    // more about the machine than the exchange: there it is reported, not
    // judged (bench/lockstep_bench measures the cost per lost message).
    double load = 0.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(f);
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (load > 4.0 * cores) {
        std::printf("load %.1f on %u processors: the wall-time ratio %.2f is not judged\n", load, cores, lossyWall / cleanWall);
        return;
    }
    EXPECT_LE(lossyWall, 3.0 * cleanWall) << "loss-free " << cleanWall << " s, load " << load;
}

// A client that stops answering for longer than the host waits before it
// draws frames while waiting: those frames simulate nothing, and the race
// goes on with the steps it would have had, the same race as one that never
// waited.
TEST_F(RaceSimNetTest, ALongWaitForAFrameChangesNothing)
{
    const std::string race = "--riders 4 --laps 2 --time-limit 120";
    RunPair(race, "");
    ASSERT_EQ(Status("host"), 0) << Errors("host");
    ASSERT_EQ(Status("client"), 0) << Errors("client");
    const std::vector<std::string> clean = Output("host");
    ASSERT_FALSE(HashOf(clean).empty()) << Errors("host");

    RunPair(race, "", Kill::StopClient);
    ExpectBothPrinted(clean);
}

// A joined runner whose host is killed mid-race says that the host was
// lost, and when, and ends with status 7; a host says when the other
// runner left.
TEST_F(RaceSimNetTest, AClientSaysWhenItsHostWasLost)
{
    RunPair("--riders 3 --laps 60 --time-limit 8000", "", Kill::Host);
    EXPECT_EQ(Status("client"), 7) << Errors("client");
    EXPECT_NE(Errors("client").find("the host was lost at "), std::string::npos) << Errors("client");
}

} // namespace
