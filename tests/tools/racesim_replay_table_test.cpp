// Replays of every demo circuit in every session type, each with a human
// rider driven by the test: one who finishes first, one who finishes last
// behind two computer riders, one who finishes last through the pit lane,
// and one who stands with the throttle shut and does not finish. In a
// practice he rides out of the pits from the in-race menu and rides until
// the run's time limit, or, heading for the pits, until he is back in his
// box. The runner records each race
// and plays the file back; the playback's hash, recorded frames, simulated
// time and riders' lines are the recording's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "race/race.h"
#include "sim/bike.h"
#include "sim/bike_setup.h"
#include "sim/computer_control.h"
#include "sim/race_conditions.h"
#include "sim/race_context.h"
#include "sim/track.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"
#include "tools/datakit/demo_circuits.h"
#include "tools/racesim/path_rider.h"
#include "tools/racesim/race_sim.h"

#ifdef TORVANE_RACESIM_PATH

namespace {

// The game's driving aids the test's rider rides with: automatic gears, the
// speed limiter (it holds the circuit's reference speed, so full throttle
// is a racing pace) and wheels that always grip. They are kept in his player
// record, so the replay rides with them too.
constexpr std::uint32_t kAids = kPlayerFlagAutoGears | kPlayerFlagSpeedLimit | kPlayerFlagAlwaysGrip;

enum class Outcome { First, Last, NotFinished };

struct Rider {
    const char* what;
    float pace;
    Outcome outcome;
    bool throughPits; // he rides into the pit lane on his last lap (in a practice, after a lap)
};

// Each with two computer riders, from pole position. The first opens the
// throttle a little above the reference speeds (the speed limiter holds
// them): at exactly them he let it go wherever he touched them, and a
// computer rider on his best day, at the reference speeds, beat him.
constexpr int kRiders = 3;
constexpr Rider kHumans[] = {
    {"first", 1.05f, Outcome::First, false},
    {"last", 0.7f, Outcome::Last, false},
    {"last, through the pit lane", 0.7f, Outcome::Last, true},
    {"standing, not finished", 0.0f, Outcome::NotFinished, false},
};

// The fixture circuit without a pit lane (every demo circuit has one): Sentul
// with its pit lane's file removed. There the rider who would finish through
// the pit lane has none to ride into.
constexpr const char* kWithoutPitLane = "SentulWithoutPitLane";
constexpr const char* kWithoutPitLaneTrack = "Sentul";

// Sessions 3 to 6 are races, which the human finishes (the run ends with
// the recording when he does) or not; the others are practices, where he
// rides until the run's time limit, or, heading for the pits, until he is
// back in his box. A circuit without a pit lane runs every session as a
// race.
constexpr int kFirstRace = 3;

// Whether he heads for the pits now: in a race on his last lap, in a
// practice once he has ridden a lap.
bool HeadsForPits(const Race& race, const Bike& bike)
{
    if (race.m_nSessionType >= kFirstRace)
        return bike.Laps >= CurrentRaceConditions().Laps - 1 && bike.Laps >= 0;
    return bike.Laps >= 1;
}

// What the test sees of the human as the frames go: whether he rode into the
// pit lane from the circuit (a practice starts him in it), and whether he was
// in it on the frame before he finished.
struct PitWatch {
    bool entered = false;
    bool finishedFromPitLane = false;
    bool seen = false;
    bool wasInPitLane = false;
    bool hadFinished = false;
    void Frame(const Bike& bike)
    {
        const bool inLane = (bike.Status & kBikeInPitLane) != 0;
        const bool finished = (bike.Status & kBikeFinished) != 0;
        if (seen && inLane && !wasInPitLane)
            entered = true;
        if (finished && !hadFinished)
            finishedFromPitLane = wasInPitLane;
        seen = true;
        wasInPitLane = inLane;
        hadFinished = finished;
    }
};

class ReplayTable : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        dir_ = torvane_test::make_temp_dir("replay_table");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }
    std::filesystem::path dir_;
};

TEST_P(ReplayTable, EverySessionPlaysBackToItsRecordingsHash)
{
    const bool pitless = std::string(GetParam()) == kWithoutPitLane;
    const std::string track = pitless ? kWithoutPitLaneTrack : GetParam();
    if (pitless) {
        ASSERT_TRUE(std::filesystem::remove(dir_ / "data" / "Data" / "Tracks" / (track + "_pit.dat")));
    }
    for (int session = 0; session <= 6; ++session) {
        for (const Rider& rider : kHumans) {
            if (rider.throughPits && pitless)
                continue;
            SCOPED_TRACE(track + ", session " + std::to_string(session) + ", " + rider.what);
            const std::string file = (dir_ / "race.rpl").string();
            racesim::Options record;
            record.data = (dir_ / "data").string();
            record.track = track;
            record.session = session;
            record.riders = kRiders;
            record.laps = 1;
            record.time_limit = 400.0;
            record.replay_save = file;
            record.human_aids = kAids;
            const Rider* who = &rider;
            record.human = [who](const Race& race, ControlRecord& c) {
                if (race.RiderCount() == 0)
                    return;
                const Bike& bike = race.m_pBikes[0];
                racesim::FollowPath(bike, who->pace, who->throughPits && HeadsForPits(race, bike), c);
            };
            int raceSession = session;
            bool hasPitLane = false;
            PitWatch madeWatch;
            record.after_frame = [&](Race& race) {
                raceSession = race.m_nSessionType;
                const Track* lane = CurrentRaceConditions().PitLane;
                hasPitLane = lane && !lane->IsEmpty();
                if (race.RiderCount() > 0)
                    madeWatch.Frame(race.m_pBikes[0]);
            };
            std::filesystem::remove(file);
            const racesim::Result made = racesim::Run(record);
            ASSERT_TRUE(made.loaded) << made.error;
            ASSERT_TRUE(made.replay_error.empty()) << made.replay_error;
            ASSERT_GT(made.replay_frames, 0) << "nothing was recorded";
            EXPECT_EQ(hasPitLane, !pitless);

            racesim::Options play;
            play.data = record.data;
            play.replay_play = file;
            PitWatch playedWatch;
            play.after_frame = [&playedWatch](Race& race) {
                if (race.RiderCount() > 0)
                    playedWatch.Frame(race.m_pBikes[0]);
            };
            const racesim::Result played = racesim::Run(play);
            ASSERT_TRUE(played.loaded) << played.error;
            EXPECT_EQ(played.hash, made.hash);
            EXPECT_EQ(played.replay_frames, made.replay_frames);
            EXPECT_EQ(played.simulated, made.simulated);
            ASSERT_EQ(played.riders.size(), made.riders.size());
            for (std::size_t i = 0; i < made.riders.size(); ++i)
                EXPECT_EQ(racesim::FormatRider(played.riders[i]), racesim::FormatRider(made.riders[i]));

            const auto human = std::find_if(made.riders.begin(), made.riders.end(),
                                            [](const racesim::RiderLine& line) { return line.rider == 0; });
            ASSERT_NE(human, made.riders.end());
            const std::string line = racesim::FormatRider(*human);
            // Heading for the pits, he rode into the pit lane, recording and
            // playback alike.
            EXPECT_EQ(madeWatch.entered, rider.throughPits) << line;
            EXPECT_EQ(playedWatch.entered, madeWatch.entered);
            EXPECT_EQ(playedWatch.finishedFromPitLane, madeWatch.finishedFromPitLane);
            if (raceSession < kFirstRace) {
                // A practice: he rode out and rode laps (a qualifying
                // session classifies by simulating the rest of its hour,
                // which gives the one who stood laps too); heading for the
                // pits, he rode a lap and was back in his box before the
                // run's time limit, which ended the session.
                if (rider.throughPits) {
                    EXPECT_GE(human->laps, 1) << line;
                    EXPECT_FALSE(made.time_limit_reached) << line;
                } else if (rider.outcome != Outcome::NotFinished) {
                    EXPECT_GE(human->laps, 2) << line;
                }
                continue;
            }
            switch (rider.outcome) {
            case Outcome::First:
                EXPECT_EQ(human->status, racesim::RiderStatus::Finished) << line;
                EXPECT_EQ(human->position, 1) << line;
                // The recording ends with his finish, the others still
                // racing.
                EXPECT_GT(made.unfinished, 0);
                break;
            case Outcome::Last:
                EXPECT_EQ(human->status, racesim::RiderStatus::Finished) << line;
                EXPECT_EQ(human->position, kRiders) << line;
                // Through the pit lane: his last lap ended as he left it
                // (the pit lane passes the line).
                EXPECT_EQ(madeWatch.finishedFromPitLane, rider.throughPits) << line;
                break;
            case Outcome::NotFinished:
                EXPECT_NE(human->status, racesim::RiderStatus::Finished) << line;
                EXPECT_EQ(human->laps, 0) << line;
                break;
            }
        }
    }
}

// Every circuit the kit makes, whatever they are.
INSTANTIATE_TEST_SUITE_P(DemoCircuits, ReplayTable, ::testing::ValuesIn(datakit::kDemoCircuitNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Fixture, ReplayTable, ::testing::Values(kWithoutPitLane),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace

#endif
