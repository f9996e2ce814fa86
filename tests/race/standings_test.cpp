/*
 * Tests for how a race orders its riders, runs a timed session's clock, suspends for the in-race
 * menu and classifies riders who did not finish. Every test first calls Build, which replaces any
 * earlier race and world with a fresh race of demo riders, shared with the simulation and placed
 * on the grid. The simulation's race context is pointed at the fixture's TimingHooks, so music and
 * message calls are recorded as strings that the tests compare or count. Tests set bike fields
 * directly, call one race method and check the orders, positions, flags, clock and recorded calls
 * it leaves. Calls that read elapsed wall time run inside a TestClock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "input/input_manager.h"
#include "input/race_link.h"
#include "platform/clock.h"
#include "race/race.h"
#include "race/standings.h"
#include "sim/race_conditions.h"
#include "sim/race_context.h"
#include "sim/session_type.h"
#include "tests/sim/bike_world.h"
#include "tests/sim/timing_hooks.h"
#include "tests/support/fp_traps.h"

using bike_test::BikeWorld;
using bike_test::TimingHooks;

namespace {

// Setting this bit asks a timed session to end; the session clock then runs the session out at
// once.
constexpr std::uint32_t kEndRequested = kRaceFlagEnding;
// The recorded hook string "raise <this value>" marks the session-over message, and tests count it
// to prove it is raised only once.
constexpr std::uint32_t kSessionOverMessage = 0x40000;

// The test clock for the time it is needed.
struct TestClock {
    // Sets the platform test clock for the object's lifetime; the destructor clears it, so a
    // TestClock made inside a loop body holds its time for that iteration only.
    explicit TestClock(std::uint32_t ms) { platform::set_test_clock(ms); }
    ~TestClock() { platform::clear_test_clock(); }
};

// A race of demo riders on a demo circuit, built the way the race's loader
// builds it: the circuit and its pit lane, the bike models, the bikes bound
// to the bike table and placed for the start, shared with the simulation.
class RaceFixture : public ::testing::Test {
protected:
    // The old race is destroyed before the old world, and the new world is loaded before the new
    // race is built. humans is how many riders, counted from index 0, get player records; every
    // later rider has none.
    void Build(const char* track, int session, int riders, int humans = 0, int laps = 3)
    {
        race.reset();
        world.reset();
        world = std::make_unique<BikeWorld>(std::vector<std::string>{track});
        world->Load(track, session); // terrain and tyres
        race = std::make_unique<Race>();
        Race& r = *race;
        // Copies at most one byte less than the buffer, so the buffer's last byte is never
        // written.
        std::strncpy(r.m_szTrackName, track, sizeof r.m_szTrackName - 1);
        r.m_nSessionType = session;
        r.m_nLaps = laps;
        r.m_nSkill = 3;
        ASSERT_TRUE(r.m_Circuit.Load(track));
        // The pit lane is optional: a failed load of "<track>_pit" only clears m_bHasPitLane,
        // whereas the circuit and bike models must load or the test stops.
        r.m_bHasPitLane = r.m_PitLane.Load((std::string(track) + "_pit").c_str());
        ASSERT_TRUE(r.LoadBikes());
        // The array holds exactly riders bikes. With zero riders it is empty and both setup loops
        // are skipped.
        r.m_pBikes = std::make_unique<Bike[]>(static_cast<std::size_t>(riders));
        r.m_nBikes = riders;
        r.ShareWithSimulation();
        // Set after ShareWithSimulation, so simulation calls made during bike setup are recorded
        // too; they are cleared at the end of Build.
        CurrentRaceContext().Hooks = &hooks;
        players.assign(static_cast<std::size_t>(humans), PlayerRecord());
        for (int i = 0; i < riders; ++i) {
            GridEntry& entry = r.m_BikeTable[i];
            entry.PitSlot = i;
            // Grid entries cycle through the bike models, and every entry gets the same reference
            // lap time and power divisor, so riders differ only by model and slot.
            entry.Model = i % kBikeModelCount;
            entry.RefLapTime = 100.0f;
            entry.PowerDivisor = 1.0f;
            PlayerRecord* player = i < humans ? &players[static_cast<std::size_t>(i)] : nullptr;
            if (player)
                player->NetworkId = 100u + static_cast<std::uint32_t>(i);
            // On failure the assertion prints Bike::InitMessage(), which explains why Init
            // refused.
            ASSERT_TRUE(r.m_pBikes[i].Init(player, i, &entry)) << Bike::InitMessage();
        }
        // Each bike is placed only after all of them are initialised, and the orders are reset
        // once everyone stands on the grid.
        for (int i = 0; i < riders; ++i)
            r.m_pBikes[i].PlaceAtStart(true);
        r.ResetOrders();
        // Clearing here leaves only the calls made by the test's own step, which lets tests
        // compare hooks.calls exactly.
        hooks.calls.clear();
    }

    Bike& bike(int i) { return race->m_pBikes[i]; }
    InputManager& input() { return world->input; }
    std::uint32_t& flags() { return race->LiveFlags(); }

    std::vector<int> StandingOrder() const
    {
        // Only the first m_nBikes entries belong to the field, so the copy stops there.
        return std::vector<int>(race->m_StandingOrder.begin(), race->m_StandingOrder.begin() + race->m_nBikes);
    }
    std::vector<int> TrackOrder() const
    {
        return std::vector<int>(race->m_TrackOrder.begin(), race->m_TrackOrder.begin() + race->m_nBikes);
    }
    std::vector<int> Positions()
    {
        // Indexed by rider, not by place.
        std::vector<int> p;
        for (int i = 0; i < race->m_nBikes; ++i)
            p.push_back(bike(i).RacePosition);
        return p;
    }

    torvane_test::FpTraps traps;
    TimingHooks hooks;
    std::vector<PlayerRecord> players;
    std::unique_ptr<BikeWorld> world;
    std::unique_ptr<Race> race;
};

// ---- Standings ----

struct RiderState {
    int laps;
    float progress;
    float bestLap;
    bool finished;
    // Set before the update. Cases use values outside 1 to 4, such as 9 or 7, to show which riders
    // keep their old position.
    int position; // before the update
};

struct StandingsCase {
    const char* name;
    int session;
    std::vector<RiderState> riders;
    // These three orders list rider indices by place; positions is listed by rider index.
    std::vector<int> before;     // standing order before the update
    std::vector<int> standing;   // after
    std::vector<int> track;
    std::vector<int> positions;
};

class StandingsTest : public RaceFixture {};

// Worked example from the first case: riders 1 and 3 both have 2 laps at 50 m and stay in their
// earlier order; then come rider 2 (1 lap, 300 m) and rider 0 (1 lap, 100 m), giving {1,3,2,0}.
// The track order uses distance alone, giving {2,0,1,3}. Positions then follow each rider's
// standing place: {4,1,3,2}.
TEST_F(StandingsTest, OrdersAndPositionsEveryPass)
{
    const float none = kNoLapTime;
    const StandingsCase cases[] = {
        {"race by laps and distance; equal riders keep their order",
         kSessionRace,
         {{1, 100.0f, none, false, 1}, {2, 50.0f, none, false, 2}, {1, 300.0f, none, false, 3}, {2, 50.0f, none, false, 4}},
         {0, 1, 2, 3},
         {1, 3, 2, 0},
         {2, 0, 1, 3},
         {4, 1, 3, 2}},
        {"finished leaders keep their places, the rest sort behind them",
         kSessionRace,
         {{3, 10.0f, none, true, 9}, {1, 3000.0f, none, false, 2}, {3, 5.0f, none, true, 7}, {2, 100.0f, none, false, 4}},
         {2, 0, 1, 3},
         {2, 0, 3, 1},
         {1, 3, 0, 2},
         {9, 4, 7, 3}},
        {"a finished rider behind an unfinished one is sorted with the rest",
         kSessionRace,
         {{1, 10.0f, none, false, 1}, {3, 10.0f, none, true, 2}, {2, 10.0f, none, false, 3}, {0, 10.0f, none, false, 4}},
         {0, 1, 2, 3},
         {1, 2, 0, 3},
         {0, 1, 2, 3},
         {3, 1, 2, 4}},
        {"practice by best lap; equal laps keep their order",
         0,
         {{0, 0.0f, 101.0f, false, 1}, {0, 0.0f, 99.0f, false, 2}, {0, 0.0f, 101.0f, false, 3}, {0, 0.0f, none, false, 4}},
         {2, 1, 0, 3},
         {1, 2, 0, 3},
         {0, 1, 2, 3},
         {3, 1, 2, 4}},
    };
    for (const StandingsCase& c : cases) {
        Build("Island", c.session, 4);
        const float length = race->m_Circuit.Length;
        for (int i = 0; i < 4; ++i) {
            const RiderState& s = c.riders[static_cast<std::size_t>(i)];
            Bike& b = bike(i);
            b.Laps = static_cast<std::int8_t>(s.laps);
            // Distances are kept below the circuit length, so a value like 3000 stays a valid
            // distance on the lap.
            b.Progress = s.progress < length ? s.progress : length - 1.0f;
            b.BestLap = s.bestLap;
            b.Status = s.finished ? kBikeFinished : 0;
            b.RacePosition = s.position;
            race->m_StandingOrder[static_cast<std::size_t>(i)] = c.before[static_cast<std::size_t>(i)];
        }
        race->UpdateStandings();
        EXPECT_EQ(StandingOrder(), c.standing) << c.name;
        EXPECT_EQ(TrackOrder(), c.track) << c.name;
        EXPECT_EQ(Positions(), c.positions) << c.name;
    }
}

// Ahead is the previous entry in the track order and Behind the next, wrapping at both ends. With
// track order 2 0 1 3, rider 2 leads, so its Ahead wraps round to rider 3. With two riders, each
// is both ahead of and behind the other. With equal distances, grid order is kept.
TEST_F(StandingsTest, NeighboursRoundTheTrackOrderAsARing)
{
    struct Case {
        int riders;
        std::vector<float> progress;
        std::vector<int> ahead;  // by rider index
        std::vector<int> behind;
    } const cases[] = {
        {4, {100.0f, 50.0f, 300.0f, 10.0f}, {2, 0, 3, 1}, {1, 3, 0, 2}}, // track order 2 0 1 3
        {2, {100.0f, 200.0f}, {1, 0}, {1, 0}}, // each both ahead and behind the other
        {3, {5.0f, 5.0f, 5.0f}, {2, 0, 1}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        Build("Island", kSessionRace, c.riders);
        for (int i = 0; i < c.riders; ++i)
            bike(i).Progress = c.progress[static_cast<std::size_t>(i)];
        race->UpdateStandings();
        for (int i = 0; i < c.riders; ++i) {
            EXPECT_EQ(bike(i).Ahead, &bike(c.ahead[static_cast<std::size_t>(i)])) << c.riders << " rider " << i;
            EXPECT_EQ(bike(i).Behind, &bike(c.behind[static_cast<std::size_t>(i)])) << c.riders << " rider " << i;
        }
    }
}

// A single rider is its own neighbour both ways. Its standing entry is rewritten to 0, but its
// RacePosition is left as it was.
TEST_F(StandingsTest, ALoneRiderIsItsOwnNeighbourAndKeepsItsPosition)
{
    Build("Island", kSessionRace, 1);
    bike(0).RacePosition = 5;
    race->m_StandingOrder[0] = 7; // whatever was there
    race->UpdateStandings();
    EXPECT_EQ(race->m_StandingOrder[0], 0);
    EXPECT_EQ(race->m_TrackOrder[0], 0);
    EXPECT_EQ(bike(0).Ahead, &bike(0));
    EXPECT_EQ(bike(0).Behind, &bike(0));
    EXPECT_EQ(bike(0).RacePosition, 5);

    // No riders: nothing to order.
    Build("Island", kSessionRace, 0);
    // With zero riders the update must simply return without touching the orders.
    race->UpdateStandings();
}

// Out-of-range or repeated entries are replaced by the grid order before sorting. The equal laps
// then sort by distance (0, 100 and 200 m), giving 2 1 0 in both orders.
TEST_F(StandingsTest, OrdersThatDoNotMatchTheFieldStartAgainFromTheGrid)
{
    Build("Island", kSessionRace, 3);
    race->m_StandingOrder = {5, 40, -1}; // out of range and repeated entries
    race->m_TrackOrder[0] = 1;
    race->m_TrackOrder[1] = 1;
    for (int i = 0; i < 3; ++i) {
        bike(i).Laps = 1;
        bike(i).Progress = 100.0f * static_cast<float>(i);
    }
    race->UpdateStandings();
    EXPECT_EQ(StandingOrder(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(TrackOrder(), (std::vector<int>{2, 1, 0}));
}

// The context points into the race's own array rather than holding a copy, so the leader after an
// update, rider 2 on 2 laps, is readable as StandingOrder[0].
TEST_F(StandingsTest, TheSimulationReadsTheLeaderFromTheStandingOrder)
{
    Build("Island", kSessionRace, 3);
    bike(2).Laps = 2;
    race->UpdateStandings();
    const RaceContext& context = CurrentRaceContext();
    ASSERT_EQ(context.StandingOrder, race->m_StandingOrder.data());
    EXPECT_EQ(context.StandingOrder[0], 2);
}

// ---- Session clock ----

class SessionClockTest : public RaceFixture {
protected:
    // A practice session suspended for the menu with rider 1 out on the
    // circuit and every other computer rider held in the pits.
    void SuspendedPractice(float clock)
    {
        // Practice session 0 with three riders, rider 0 the human. Setting the racing flag before
        // Suspend gives Suspend a running session to work on.
        Build("Island", 0, 3, 1);
        flags() |= kRaceRacing;
        race->Suspend();
        bike(1).Restart(); // simulated: straight onto the circuit
        ASSERT_FALSE(bike(1).IsOut());
        // Makes rider 2's relaunch time so far off that it never leaves the pits during the test.
        bike(2).RelaunchTime = 1.0e9f;
        input().m_fRaceClock = clock;
    }

    // Where `steps` simulated sub-steps of h take a bike from p.
    float ProgressAfter(float p, int steps, float h)
    {
        // Gives the expected distance. Each sub-step moves the bike by h times the reference speed
        // of its current metre, capped at 69.44444, and wraps past the circuit length. Tests
        // compare the result exactly, so the float steps match the simulation's own order.
        const Track& circuit = race->m_Circuit;
        for (int k = 0; k < steps; ++k) {
            const int metre = static_cast<int>(std::trunc(p)) % circuit.MetreCount();
            p += h * std::min(circuit.Metres[static_cast<std::size_t>(metre)].RefSpeed, 69.44444f);
            if (p > circuit.Length)
                p = std::fmod(p, circuit.Length);
        }
        return p;
    }
};

TEST_F(SessionClockTest, SuspendedFramesRunInStepsOfAtMostOneSecondAndFastForwardTwentyTimes)
{
    // Two cases: 2400 ms of test clock at normal speed gives 2.4 s in trunc(2.4)+1 = 3 steps of
    // 0.8 s. In fast forward the same 2.4 s is multiplied by 20 to 48 s, which gives trunc(48)+1 =
    // 49 steps of about 0.98 s.
    struct Case {
        bool fast;
        int steps;
        float seconds;
    } const cases[] = {
        {false, 3, 2.4f}, // 2.4 s in three steps of 0.8 s
        {true, 49, 48.0f}, // 48 s in 49 steps
    };
    for (const Case& c : cases) {
        SuspendedPractice(100.0f);
        const float p0 = bike(1).Progress;
        float raceTime = bike(1).RaceTime;
        input().m_dwLastTime = 50000;
        TestClock clock(52400);
        race->UpdateSessionClock(c.fast);

        // m_fFrameTime holds the unscaled wall time, so the test applies the factor of 20 itself.
        const float frame = input().m_fFrameTime * (c.fast ? 20.0f : 1.0f);
        ASSERT_NEAR(frame, c.seconds, 1e-4f);
        ASSERT_EQ(static_cast<int>(std::trunc(frame)) + 1, c.steps);
        const float h = frame / static_cast<float>(c.steps);
        // Race time is summed step by step, the way the simulation adds it, so that the exact
        // float comparison holds.
        for (int k = 0; k < c.steps; ++k)
            raceTime += h;
        EXPECT_EQ(bike(1).Progress, ProgressAfter(p0, c.steps, h)) << c.fast;
        EXPECT_EQ(bike(1).RaceTime, raceTime) << c.fast;
        EXPECT_NEAR(input().m_fRaceClock, 100.0f + c.seconds, 1e-3f) << c.fast;
        EXPECT_TRUE(bike(0).IsOut()); // the human waits in the menu
        EXPECT_TRUE(bike(2).IsOut());
    }
}

TEST_F(SessionClockTest, AnEndRequestedWhileSuspendedRunsTheHourOutAtOnce)
{
    // Starts well inside the hour, to show the clock jumps straight to the session length instead
    // of advancing.
    SuspendedPractice(1234.5f);
    flags() |= kEndRequested;
    race->UpdateSessionClock(false);
    EXPECT_EQ(input().m_fRaceClock, kTimedSessionLength);
    EXPECT_TRUE(flags() & kRaceFinished);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bike(i).Status & kBikeFinished) << i;
    EXPECT_EQ(hooks.Count("raise " + std::to_string(kSessionOverMessage)), 1);
    EXPECT_EQ(input().m_nRaceCommand, kRaceCommandNone);
}

// The hour ends at 3600: every rider is finished from then on, but the message is raised only once
// across the repeated calls. From 3604 each call asks to park the viewed rider. The command is
// reset before every call so that each step is judged alone.
TEST_F(SessionClockTest, TheHourFinishesEveryoneOnceThenParksTheViewedRiderFrom3604)
{
    Build("Island", 0, 3, 1);
    struct Step {
        float clock;
        bool finished;
        bool park;
    } const steps[] = {
        {3599.9f, false, false}, {3600.0f, true, false}, {3602.0f, true, false},
        {3604.0f, true, true},   {3605.0f, true, true},
    };
    for (const Step& s : steps) {
        input().m_fRaceClock = s.clock;
        input().m_nRaceCommand = kRaceCommandNone;
        race->UpdateSessionClock(false);
        EXPECT_EQ((flags() & kRaceFinished) != 0, s.finished) << s.clock;
        EXPECT_EQ((bike(2).Status & kBikeFinished) != 0, s.finished) << s.clock;
        EXPECT_EQ(input().m_nRaceCommand, s.park ? kRaceCommandPark : kRaceCommandNone) << s.clock;
    }
    EXPECT_EQ(hooks.Count("raise " + std::to_string(kSessionOverMessage)), 1);
}

TEST_F(SessionClockTest, WhileRunningAtMostOneParkedRiderGoesOutAndNoneWhileOneIsOnItsWay)
{
    // All three computer riders are due to relaunch (50 < 100). The first call lets only rider 1
    // out, into the pit lane. No one else goes while rider 1 is still there. Once it rejoins,
    // exactly one more rider, rider 2, goes out.
    Build("Island", 0, 4, 1);
    input().m_fRaceClock = 100.0f;
    for (int i = 1; i < 4; ++i)
        bike(i).RelaunchTime = 50.0f;

    race->UpdateSessionClock(false);
    EXPECT_FALSE(bike(1).IsOut());
    EXPECT_TRUE(bike(1).Status & kBikeInPitLane); // out of its box
    EXPECT_TRUE(bike(2).IsOut());
    EXPECT_TRUE(bike(3).IsOut());

    race->UpdateSessionClock(false); // rider 1 still in the pit lane
    EXPECT_TRUE(bike(2).IsOut());

    bike(1).RejoinCircuit(); // on the circuit now
    race->UpdateSessionClock(false);
    EXPECT_FALSE(bike(2).IsOut());
    EXPECT_TRUE(bike(3).IsOut());
}

TEST_F(SessionClockTest, RacesHaveNoSessionClock)
{
    // In a race session the clock is ignored, even far past the hour and in fast forward.
    Build("Island", kSessionRace, 2);
    input().m_fRaceClock = 4000.0f;
    race->UpdateSessionClock(true);
    EXPECT_FALSE(flags() & kRaceFinished);
    EXPECT_EQ(input().m_nRaceCommand, kRaceCommandNone);
}

TEST_F(SessionClockTest, APracticeHourRunsOutInFastForwardWhileTheMenuIsUp)
{
    // Each call adds 1000 ms of test clock, which fast forward turns into 20 s. 3600 s therefore
    // takes 180 calls, and parking starts from 3604 s, so the loop ends after 180 to 182 calls.
    // The limit of 400 only stops a runaway loop.
    Build("Island", 0, 6, 1);
    flags() |= kRaceRacing;
    race->Suspend();
    input().m_fRaceClock = 0.0f;
    std::uint32_t now = 10000;
    input().m_dwLastTime = now;
    int calls = 0;
    while (input().m_nRaceCommand != kRaceCommandPark && calls < 400) {
        now += 1000;
        TestClock clock(now);
        race->UpdateSessionClock(true); // 20 s a call
        race->UpdateStandings();
        ++calls;
    }
    EXPECT_EQ(input().m_nRaceCommand, kRaceCommandPark);
    EXPECT_GE(calls, 180);
    EXPECT_LE(calls, 182);
    EXPECT_TRUE(flags() & kRaceFinished);

    // The computer riders went out, ran their laps at estimated times and
    // are classified by them.
    int timed = 0;
    for (int i = 0; i < 6; ++i) {
        const Bike& b = bike(i);
        EXPECT_TRUE(b.Status & kBikeFinished) << i;
        EXPECT_TRUE(std::isfinite(b.BestLap) && std::isfinite(b.Progress) && std::isfinite(b.RaceTime)) << i;
        timed += b.BestLap < kNoLapTime ? 1 : 0;
    }
    EXPECT_GE(timed, 1);
    // Finishers must stand in order of ascending best lap, with riders that have no lap time last,
    // and the leader must hold position 1.
    for (int k = 0; k + 1 < 6; ++k)
        EXPECT_LE(bike(race->m_StandingOrder[static_cast<std::size_t>(k)]).BestLap,
                  bike(race->m_StandingOrder[static_cast<std::size_t>(k + 1)]).BestLap);
    EXPECT_EQ(bike(race->m_StandingOrder[0]).RacePosition, 1);
}

// ---- Suspension and classification ----

TEST_F(SessionClockTest, SuspendingPutsWaitingRidersOnTheCircuitAndParksThoseComingIn)
{
    // Suspend clears the pause, marks the session as simulated, puts rider 1, which was waiting in
    // its box, onto the circuit marked rejoined, parks rider 2, which was on its way in, and
    // leaves the parked rider 3 out.
    Build("Island", 0, 4, 1);
    bike(1).Restart(); // in its box, about to go out (0x200)
    ASSERT_TRUE(bike(1).Status & 0x200);
    bike(2).Restart();
    bike(2).Status &= ~0xA00u; // on its way in down the pit lane
    bike(3).Status |= kBikeParked;
    input().m_bPaused = 1;
    race->Suspend();
    EXPECT_TRUE(flags() & kRaceSimulated);
    EXPECT_EQ(input().m_bPaused, 0);
    EXPECT_EQ(bike(1).Path, &race->m_Circuit);
    EXPECT_TRUE(bike(1).Status & kBikeRejoined);
    EXPECT_FALSE(bike(1).IsOut());
    EXPECT_TRUE(bike(2).IsOut());
    EXPECT_TRUE(bike(3).IsOut());
}

class ClassificationTest : public RaceFixture {};

TEST_F(ClassificationTest, UnfinishedRidersAreClassifiedBehindTheFinishers)
{
    // Riders 0 and 1 are humans. Rider 2, an unfinished computer rider, is given an estimated last
    // lap that lands between 290 and 300 s, ahead of rider 1's 300 s. Rider 0, an unfinished
    // human, stays unfinished and gets the large fixed time checked below, which puts it last. The
    // resulting order is 2 1 3 0.
    Build("Island", kSessionRace, 4, 2, 3); // riders 0 and 1 are players
    // Standing order before: 1 3 2 0.
    race->m_StandingOrder[0] = 1;
    race->m_StandingOrder[1] = 3;
    race->m_StandingOrder[2] = 2;
    race->m_StandingOrder[3] = 0;
    const int positions[4] = {4, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
        bike(i).RacePosition = positions[i];
    bike(0).Laps = 1; // human, unfinished
    bike(0).RaceTime = 150.0f;
    bike(1).Status |= kBikeFinished; // human, in
    bike(1).RaceTime = 300.0f;
    bike(1).Laps = 3;
    bike(2).Laps = 2; // computer, unfinished: an estimated last lap
    bike(2).RaceTime = 220.0f;
    bike(2).LapTime = 20.0f;
    bike(3).Status |= kBikeFinished; // computer, in
    bike(3).RaceTime = 310.0f;
    bike(3).Laps = 3;

    race->ClassifyUnfinished();
    EXPECT_EQ(bike(2).Laps, 3);
    EXPECT_TRUE(bike(2).Status & kBikeFinished);
    EXPECT_GT(bike(2).RaceTime, 290.0f);
    EXPECT_LT(bike(2).RaceTime, 300.0f);
    EXPECT_FALSE(bike(0).Status & kBikeFinished);
    EXPECT_FLOAT_EQ(bike(0).RaceTime, 1467.99f + 4.0f);
    EXPECT_EQ(StandingOrder(), (std::vector<int>{2, 1, 3, 0}));
    EXPECT_EQ(Positions(), (std::vector<int>{4, 2, 1, 3}));
}

TEST_F(ClassificationTest, AFieldThatAllFinishedKeepsItsStandings)
{
    // All-computer field: every rider is completed to the full 3 laps. Because they all share the
    // same time, the standing order stays as it was.
    Build("Island", kSessionRace, 3, 0, 3);
    race->m_StandingOrder[0] = 2;
    race->m_StandingOrder[1] = 0;
    race->m_StandingOrder[2] = 1;
    for (int i = 0; i < 3; ++i) {
        bike(i).Laps = 1;
        bike(i).RaceTime = 100.0f;
    }
    race->ClassifyUnfinished();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bike(i).Status & kBikeFinished);
        EXPECT_EQ(bike(i).Laps, 3);
    }
    EXPECT_EQ(StandingOrder(), (std::vector<int>{2, 0, 1}));
}

TEST_F(ClassificationTest, OtherSessionsAndTheMusic)
{
    // Every session stops music 1. Only the arcade session also stops music 0, and it does so
    // first. Only race and arcade sessions complete an unfinished rider's laps and time.
    struct Case {
        int session;
        std::vector<std::string> music;
        bool classified;
    } const cases[] = {
        {0, {"stop 1"}, false},
        {1, {"stop 1"}, false},
        {3, {"stop 1"}, false},
        {kSessionRace, {"stop 1"}, true},
        {kSessionArcade, {"stop 0", "stop 1"}, true},
    };
    for (const Case& c : cases) {
        Build("Island", c.session, 2, 0, 3);
        // Set after Build, so only the music calls that ClassifyUnfinished makes are recorded.
        CurrentRaceContext().GraphicsFlags = kGfxFlagMusic;
        bike(1).Laps = 1;
        bike(1).RaceTime = 50.0f;
        race->ClassifyUnfinished();
        EXPECT_EQ(hooks.calls, c.music) << c.session;
        EXPECT_EQ(bike(1).Laps == 3, c.classified) << c.session;
        EXPECT_EQ(bike(1).RaceTime != 50.0f, c.classified) << c.session;
    }
}

TEST_F(ClassificationTest, QualifyingRunsItsClockOutToTheEnd)
{
    // Qualifying (session 2) with an end requested runs its clock out to the session length, marks
    // the session as simulated and finishes every rider.
    Build("Island", 2, 3, 1);
    flags() |= kEndRequested;
    input().m_fRaceClock = 2000.0f;
    race->ClassifyUnfinished();
    EXPECT_TRUE(flags() & kRaceSimulated);
    EXPECT_EQ(input().m_fRaceClock, kTimedSessionLength);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bike(i).Status & kBikeFinished) << i;
}

} // namespace
