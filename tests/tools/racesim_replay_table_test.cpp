// Replays of every demo circuit in every session type the runner records,
// each with a human rider who follows the track: alone, slowly behind two
// computer riders, or standing with the throttle shut (he does not finish).
// The runner records each race and plays the file back; the playback's
// hash, recorded frames, simulated time and riders' lines are the
// recording's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "race/race.h"
#include "sim/bike.h"
#include "sim/track.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"
#include "tools/datakit/demo_circuits.h"
#include "tools/racesim/race_sim.h"

#ifdef TORVANE_RACESIM_PATH

namespace {

constexpr float kPi = 3.14159265f;

// A human who follows his path: he steers at the point 25 m and half a
// second ahead, holds `pace` of its reference speed (0: he never opens the
// throttle) and changes gear by the engine's revs, asking once for each
// change. Only the bike is read, never a track's search hints, so the race
// is the one a replay plays back without him.
struct Shifter {
    int askedIn = -1; // the gear a change was last asked in
};

void FollowPath(const Bike& bike, float pace, Shifter& shifter, ControlRecord& c)
{
    c.Posture = 0;
    c.Throttle = 0;
    c.Brake = 0;
    c.SteerInput = 0;
    const Track* path = bike.Path;
    if (pace <= 0.0f || !path || path->MetreCount() == 0 || path->Length <= 0.0f)
        return;
    float d = std::fmod(bike.Progress + 25.0f + 0.5f * std::max(bike.Speed, 0.0f), path->Length);
    if (d < 0.0f)
        d += path->Length;
    Vec2 point;
    path->DistanceToPoint(d, &point, nullptr);
    float error = std::atan2(point.x - bike.Position.x, point.z - bike.Position.z) - bike.Heading;
    error = std::remainder(error, 2.0f * kPi);
    const float steer = std::clamp(error * 2.0f, -1.0f, 1.0f);
    c.SteerInput = static_cast<std::int8_t>(std::lround(steer * steer * steer * 127.0f));
    const int metre = std::clamp(static_cast<int>(d), 0, path->MetreCount() - 1);
    const float reference = pace * path->Metres[static_cast<std::size_t>(metre)].RefSpeed;
    c.Throttle = bike.Speed < reference ? 110 : 0;
    c.Brake = bike.Speed > reference + 4.0f ? 80 : 0;
    int shift = 0;
    if (bike.Rpm > 0.9f * bike.RevLimit && bike.Gear + 1 < bike.GearCount)
        shift = 1;
    else if (bike.Rpm < 0.45f * bike.RevLimit && bike.Gear > 0)
        shift = -1;
    if (shift != 0 && shifter.askedIn != bike.Gear) {
        shifter.askedIn = bike.Gear;
        c.Posture = static_cast<std::uint8_t>((shift & 3) << 6);
    }
}

struct Rider {
    const char* what;
    int riders;
    float pace;
};

constexpr Rider kRiders[] = {
    {"alone", 1, 0.8f},
    {"slow, behind two computer riders", 3, 0.45f},
    {"standing, not finished", 3, 0.0f},
};

// Sessions 4 to 6 are races over laps, which the human finishes or not; in
// the others he rides until the time limit. Sessions 0 to 2 are practices,
// which the runner simulates whole from the start.
constexpr int kFirstTimedRace = 3;
constexpr int kFirstLapRace = 4;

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
    const std::string track = GetParam();
    for (int session = 0; session <= 6; ++session) {
        for (const Rider& rider : kRiders) {
            SCOPED_TRACE(track + ", session " + std::to_string(session) + ", " + rider.what);
            const std::string file = (dir_ / "race.rpl").string();
            racesim::Options record;
            record.data = (dir_ / "data").string();
            record.track = track;
            record.session = session;
            record.riders = rider.riders;
            record.laps = 1;
            record.time_limit = 400.0;
            record.replay_save = file;
            const float pace = rider.pace;
            auto shifter = std::make_shared<Shifter>();
            record.human = [pace, shifter](const Race& race, ControlRecord& c) {
                if (race.RiderCount() > 0)
                    FollowPath(race.m_pBikes[0], pace, *shifter, c);
            };
            std::filesystem::remove(file);
            const racesim::Result made = racesim::Run(record);
            ASSERT_TRUE(made.loaded) << made.error;
            ASSERT_TRUE(made.replay_error.empty()) << made.replay_error;
            if (made.replay_frames == 0) {
                // The runner simulates a practice-type session whole, as
                // the in-race menu does with nobody riding out: nothing is
                // recorded (a circuit without a pit lane runs it as a race,
                // which is).
                EXPECT_LT(session, kFirstTimedRace) << "a race recorded nothing";
                continue;
            }

            racesim::Options play;
            play.data = record.data;
            play.replay_play = file;
            const racesim::Result played = racesim::Run(play);
            ASSERT_TRUE(played.loaded) << played.error;
            EXPECT_EQ(played.hash, made.hash);
            EXPECT_EQ(played.replay_frames, made.replay_frames);
            EXPECT_EQ(played.simulated, made.simulated);
            ASSERT_EQ(played.riders.size(), made.riders.size());
            for (std::size_t i = 0; i < made.riders.size(); ++i)
                EXPECT_EQ(racesim::FormatRider(played.riders[i]), racesim::FormatRider(made.riders[i]));

            // A human who never opens the throttle does not finish.
            const auto human = std::find_if(made.riders.begin(), made.riders.end(),
                                            [](const racesim::RiderLine& line) { return line.rider == 0; });
            ASSERT_NE(human, made.riders.end());
            if (session >= kFirstLapRace && rider.pace == 0.0f) {
                EXPECT_NE(human->status, racesim::RiderStatus::Finished);
            }
        }
    }
}

// Every circuit the kit makes, whatever they are.
INSTANTIATE_TEST_SUITE_P(DemoCircuits, ReplayTable, ::testing::ValuesIn(datakit::kDemoCircuitNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace

#endif
