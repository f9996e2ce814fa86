// The computer riders race each other: over every circuit of the season and
// five seeds (16 riders, 3 laps, the runner's default skill), the race's
// random stream decides the day. Each race is run with the built runner on
// the demo data, four at a time; the checks are on the whole table, which
// the test prints (docs/race.md, "The demo data's computer riders").
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"

#if defined(TORVANE_RACESIM_PATH)

namespace {

constexpr const char* kCircuits[12] = {"Island", "Monza",  "Sugo",  "Misano", "Donigton", "Hocken",
                                       "Laguna", "Brands", "a1ring", "Assen",  "Albacete", "Sentul"};
constexpr int kSeeds = 5;
constexpr int kRiders = 16;
constexpr int kLaps = 3;
constexpr int kParallelRaces = 4;

struct Placing {
    int rider = -1;
    int laps = 0;
    double time = 0.0;
    std::string status;
    int incidents = 0;
};

struct RaceRun {
    std::string circuit;
    int seed = 0;
    int exitStatus = -1;
    std::vector<Placing> placings;  // in classification order
    std::string hash;
    std::string text;               // the runner's output, for messages

    int Incidents() const
    {
        int n = 0;
        for (const Placing& p : placings)
            n += p.incidents;
        return n;
    }
    std::vector<int> Order() const
    {
        std::vector<int> order;
        for (const Placing& p : placings)
            order.push_back(p.rider);
        return order;
    }
};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "pos=1 rider=0 laps=3 time=258.682 best=84.613 status=finished incidents=0"
bool ParsePlacing(const std::string& line, Placing& p)
{
    char status[32] = {};
    int pos = 0;
    double best = 0.0;
    if (std::sscanf(line.c_str(), "pos=%d rider=%d laps=%d time=%lf best=%lf status=%31s incidents=%d", &pos,
                    &p.rider, &p.laps, &p.time, &best, status, &p.incidents) != 7)
        return false;
    p.status = status;
    return true;
}

RaceRun RunRace(const std::filesystem::path& data, const std::filesystem::path& dir, const std::string& circuit,
                int seed, int skill = -1)
{
    RaceRun run;
    run.circuit = circuit;
    run.seed = seed;
    const std::filesystem::path out =
        dir / (circuit + "_" + std::to_string(seed) + "_" + std::to_string(skill) + ".txt");
    const std::string command = std::string("'") + TORVANE_RACESIM_PATH + "' --data '" + data.string() +
                                "' --track " + circuit + " --riders " + std::to_string(kRiders) + " --laps " +
                                std::to_string(kLaps) + " --seed " + std::to_string(seed) +
                                (skill >= 0 ? " --skill " + std::to_string(skill) : std::string()) + " >'" + out.string() +
                                "' 2>&1";
    const int raw = std::system(command.c_str());
    run.exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.text = ReadFile(out);
    std::istringstream in(run.text);
    for (std::string line; std::getline(in, line);) {
        Placing p;
        if (line.rfind("pos=", 0) == 0 && ParsePlacing(line, p))
            run.placings.push_back(p);
        else if (line.rfind("hash=", 0) == 0)
            run.hash = line.substr(0, line.find(' '));
    }
    return run;
}

struct RaceArguments {
    std::string circuit;
    int seed = 1;
    int skill = -1;  // the runner's default
};

// The races, kParallelRaces at a time, in the order given.
std::vector<RaceRun> RunRaces(const std::filesystem::path& data, const std::filesystem::path& dir,
                              const std::vector<RaceArguments>& races)
{
    std::vector<RaceRun> runs(races.size());
    for (std::size_t first = 0; first < races.size(); first += kParallelRaces) {
        std::vector<std::future<RaceRun>> batch;
        for (std::size_t i = first; i < std::min(races.size(), first + kParallelRaces); ++i)
            batch.push_back(std::async(std::launch::async, RunRace, data, dir, races[i].circuit, races[i].seed,
                                       races[i].skill));
        for (std::size_t k = 0; k < batch.size(); ++k)
            runs[first + k] = batch[k].get();
    }
    return runs;
}

// Every race of the table.
std::vector<RaceRun> RunTable(const std::filesystem::path& data, const std::filesystem::path& dir)
{
    std::vector<RaceArguments> races;
    for (const char* circuit : kCircuits)
        for (int seed = 1; seed <= kSeeds; ++seed)
            races.push_back({circuit, seed});
    return RunRaces(data, dir, races);
}

TEST(RaceRivalsTest, TheDayDecidesTheRaceNotTheGrid)
{
    std::string error;
    const std::filesystem::path dir = torvane_test::make_temp_dir("rivals");
    ASSERT_TRUE(torvane_test::install_demo_data(dir / "data", error)) << error;
    const std::vector<RaceRun> runs = RunTable(dir / "data", dir);

    std::map<int, int> wins;  // by rider id, which the runner gives grid place by grid place
    int winsFromPole = 0;
    int changedBySeed = 0;
    std::printf("circuit   seed  winner  second  third  incidents\n");
    for (const RaceRun& run : runs) {
        ASSERT_EQ(run.exitStatus, 0) << run.circuit << " seed " << run.seed << ":\n" << run.text;
        // Every rider still classified, all his laps ridden.
        ASSERT_EQ(run.placings.size(), static_cast<std::size_t>(kRiders)) << run.circuit << " " << run.seed;
        for (const Placing& p : run.placings) {
            EXPECT_EQ(p.status, "finished") << run.circuit << " seed " << run.seed << " rider " << p.rider;
            EXPECT_EQ(p.laps, kLaps) << run.circuit << " seed " << run.seed << " rider " << p.rider;
        }
        EXPECT_GE(run.Incidents(), 0);
        EXPECT_LE(run.Incidents(), 3) << run.circuit << " seed " << run.seed;
        ++wins[run.placings[0].rider];
        if (run.placings[0].rider == 0)
            ++winsFromPole;
        // The seed changes the classification: this race's order differs
        // from that of every other seed on the circuit.
        bool unlikeOthers = true;
        for (const RaceRun& other : runs)
            if (&other != &run && other.circuit == run.circuit && other.Order() == run.Order())
                unlikeOthers = false;
        if (unlikeOthers)
            ++changedBySeed;
        std::printf("%-9s %4d  %6d  %6d  %5d  %9d\n", run.circuit.c_str(), run.seed, run.placings[0].rider,
                    run.placings[1].rider, run.placings[2].rider, run.Incidents());
    }
    const int races = static_cast<int>(runs.size());
    std::printf("races %d, won from the first grid place %d, classifications the seed changed %d\n", races,
                winsFromPole, changedBySeed);
    EXPECT_GT(changedBySeed, races / 2);
    EXPECT_LT(2 * winsFromPole, races) << "the first grid place wins half the races or more";
    // The better riders (the lower ids, faster reference laps) win more
    // often: the first place wins the most, the first half of the grid more
    // than the second.
    int front = 0;
    int back = 0;
    for (const auto& [rider, n] : wins) {
        EXPECT_LE(n, winsFromPole) << "rider " << rider << " wins more often than the best rider";
        (rider < kRiders / 2 ? front : back) += n;
    }
    EXPECT_GT(front, back);
    EXPECT_GE(wins.size(), 4u) << "too few riders ever win";

    // The same seed gives the same race, bit for bit.
    const RaceRun again = RunRace(dir / "data", dir, runs[7].circuit, runs[7].seed);
    EXPECT_EQ(again.hash, runs[7].hash);
    EXPECT_EQ(again.Order(), runs[7].Order());
}

// "Rivals' skill": the options screen promises laps about 9 % slower at
// skill 0 than at skill 3. The same races (three circuits, two seeds) at
// both skills: the computer riders' mean lap (race time over laps, every
// rider) is 7 to 11 % longer at 0, in every race.
TEST(RaceRivalsTest, SkillZeroRidesTheLapsTheScreenPromisesSlower)
{
    std::string error;
    const std::filesystem::path dir = torvane_test::make_temp_dir("rivals-skill");
    ASSERT_TRUE(torvane_test::install_demo_data(dir / "data", error)) << error;
    std::vector<RaceArguments> races;
    for (const char* circuit : {"Island", "Sugo", "Assen"})
        for (int seed : {1, 2})
            for (int skill : {0, 3})
                races.push_back({circuit, seed, skill});
    const std::vector<RaceRun> runs = RunRaces(dir / "data", dir, races);
    const auto meanLap = [](const RaceRun& run) {
        double sum = 0.0;
        for (const Placing& p : run.placings)
            sum += p.time / kLaps;
        return run.placings.empty() ? 0.0 : sum / static_cast<double>(run.placings.size());
    };
    for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
        const RaceRun& beginners = runs[i];
        const RaceRun& best = runs[i + 1];
        ASSERT_EQ(beginners.placings.size(), static_cast<std::size_t>(kRiders)) << beginners.text;
        ASSERT_EQ(best.placings.size(), static_cast<std::size_t>(kRiders)) << best.text;
        const double ratio = meanLap(beginners) / meanLap(best);
        std::printf("%-8s seed %d: mean lap %.3f s at skill 0, %.3f s at 3 (+%.1f %%)\n", best.circuit.c_str(),
                    best.seed, meanLap(beginners), meanLap(best), 100.0 * (ratio - 1.0));
        EXPECT_GT(ratio, 1.07) << best.circuit << " seed " << best.seed;
        EXPECT_LT(ratio, 1.11) << best.circuit << " seed " << best.seed;
    }
}

} // namespace

#endif
