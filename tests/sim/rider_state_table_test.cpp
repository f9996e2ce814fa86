// The rider state table: the demo animation sets read back beside the bike
// models, their falls, damaged lists, and the names and families of the
// states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/game_error.h"
#include "platform/random.h"
#include "sim/bike.h"
#include "sim/float_conv.h"
#include "sim/race_context.h"
#include "sim/rider_state_table.h"
#include "sim/rider_states.h"
#include "sim/track.h"
#include "tests/sim/bike_world.h"
#include "tests/sim/rider_state_fixture.h"
#include "tests/support/fp_traps.h"
#include "tools/datakit/rider_state_writer.h"

using bike_test::AngleBetween;
using bike_test::BikeWorld;
using bike_test::FakeInstance;
using rider_state_test::ReadDemoTable;
using rider_state_test::TestHash;

namespace {

// ---------------------------------------------------------------------------
// The table and its loader

class RiderStateTableTest : public ::testing::Test {
protected:
    void SetUp() override { world_.Load("Island", kSessionRace); }

    // Writes "Data/Info.dat" with the given lists only.
    void WriteInfo(const std::vector<datakit::AnimationRecordSpec>& rider,
                   const std::vector<datakit::AnimationRecordSpec>& bike)
    {
        std::filesystem::remove(world_.dir() / "Data" / "Info.dat");
        std::string error;
        ASSERT_TRUE(datakit::append_animation_lists(world_.dir() / "Data" / "Info.dat", rider, bike, error)) << error;
    }

    BikeWorld world_;
};

TEST_F(RiderStateTableTest, DemoSetsReadBackBesideTheBikeModels)
{
    const RiderStateTable table = ReadDemoTable(world_.dir());
    // The manufacturers' list in the same file still reads.
    BikeModel models[kBikeModelCount];
    EXPECT_NO_THROW(ReadManufacturers("Data\\Info.dat", models));

    const auto demo = datakit::demo_rider_animations();
    ASSERT_EQ(demo.size(), static_cast<std::size_t>(kRiderStateRecords));
    for (int s = 0; s < kRiderStateRecords; ++s) {
        const RiderAnimationRecord& r = table.RiderRecords[s];
        EXPECT_EQ(r.FrameCount, demo[static_cast<std::size_t>(s)].frames) << s;
        EXPECT_STREQ(r.Name, demo[static_cast<std::size_t>(s)].name.c_str()) << s;
        EXPECT_EQ(table.FollowUpCount(s), static_cast<int>(demo[static_cast<std::size_t>(s)].follow_ups.size())) << s;
        // The hash is the one of the name padded with zero bytes.
        EXPECT_EQ(table.RiderHash[s], TestHash(r.Name)) << s;
    }
    EXPECT_EQ(table.RiderRecords[22].FollowUp[0], 23);
    EXPECT_EQ(table.RiderRecords[22].FollowUp[1], -1);
    EXPECT_FLOAT_EQ(table.ThresholdSpeed(13), -15.0f * 0.2777778f);
    EXPECT_TRUE(table.Attached(-1));
    EXPECT_TRUE(table.Attached(22));
    EXPECT_FALSE(table.Attached(13));
    EXPECT_EQ(table.BikeHash[0], TestHash("BIKE_FALL_A"));
    EXPECT_EQ(table.BikeHash[1], TestHash("BIKE_FALL_B"));

    RaceContext& race = CurrentRaceContext();
    InstallRiderStateTable(race, &table);
    EXPECT_EQ(race.RiderStates, &table);
    EXPECT_EQ(race.BikeAnimations[0], table.BikeHash[0]);
    EXPECT_EQ(race.BikeAnimations[1], table.BikeHash[1]);
    InstallRiderStateTable(race, nullptr);
    EXPECT_EQ(race.RiderStates, nullptr);
    EXPECT_EQ(race.BikeAnimations[0], 0u);

    // Without a hash the simulation asks for no animation.
    const RiderStateTable plain = ReadRiderStateTable("Data\\Info.dat", nullptr);
    EXPECT_EQ(plain.RiderHash[5], 0u);
    EXPECT_EQ(plain.RiderRecords[5].FrameCount, 12);
}

// Every follow-up of the demo sets is a state, and every fall leads, through
// the follow-ups, to a state in which the rider walks back to the bike (where
// the crash step lifts it).
TEST_F(RiderStateTableTest, DemoFallsLeadBackToTheBike)
{
    const RiderStateTable table = ReadDemoTable(world_.dir());
    for (int fall : {5, 6, 10, 11}) {
        std::set<int> seen;
        std::vector<int> open = {fall};
        bool reachesBike = false;
        while (!open.empty()) {
            const int s = open.back();
            open.pop_back();
            if (!seen.insert(s).second)
                continue;
            if (IsDraggedRiderState(s))
                reachesBike = true;
            for (int k = 0; k < table.FollowUpCount(s); ++k)
                open.push_back(table.RiderRecords[s].FollowUp[k]);
        }
        EXPECT_TRUE(reachesBike) << "fall " << fall;
    }
}

TEST_F(RiderStateTableTest, BadListsFailTheLoadNamingTheValue)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<datakit::AnimationRecordSpec>&, std::vector<datakit::AnimationRecordSpec>&)> damage;
        const char* message; // part of the error text
    };
    const std::vector<Case> cases = {
        {"follow-up above 70", [](auto& r, auto&) { r[13].follow_ups = {15, 71}; }, "follow-up state in record 13"},
        {"follow-up below -1", [](auto& r, auto&) { r[7].follow_ups = {-2}; }, "follow-up state in record 7"},
        {"negative frame count", [](auto& r, auto&) { r[9].frames = -18; }, "frame count in record 9"},
        {"70 rider records", [](auto& r, auto&) { r.pop_back(); }, "holds 70 animation records, not 71"},
        {"72 rider records", [](auto& r, auto&) { r.push_back(r.back()); }, "holds 72 animation records, not 71"},
        {"one bike record", [](auto&, auto& b) { b.pop_back(); }, "BIKE_ANIMATIONS of Data\\Info.dat holds 1"},
        {"no rider list", [](auto& r, auto&) { r.clear(); }, "holds 0 animation records"},
    };
    for (const Case& c : cases) {
        auto rider = datakit::demo_rider_animations();
        auto bike = datakit::demo_bike_animations();
        c.damage(rider, bike);
        WriteInfo(rider, bike);
        try {
            ReadRiderStateTable("Data\\Info.dat", TestHash);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const GameError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }

    // A speed that is not finite.
    auto rider = datakit::demo_rider_animations();
    WriteInfo(rider, datakit::demo_bike_animations());
    {
        std::string text;
        std::ifstream in(world_.dir() / "Data" / "Info.dat", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        const std::string line = "i-1 i-1 i12 f0 i0 i0 sTHROWN_A";
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, line.size(), "i-1 i-1 i12 f1e39 i0 i0 sTHROWN_A");
        std::string error;
        ASSERT_TRUE(datakit::write_text_file(world_.dir() / "Data" / "Info.dat", text, error)) << error;
    }
    EXPECT_THROW(ReadRiderStateTable("Data\\Info.dat", TestHash), GameError);

    // Entries after the end of a list are never read, and a missing file
    // fails like a missing list.
    rider[13].follow_ups = {15, -1, 99};
    WriteInfo(rider, datakit::demo_bike_animations());
    EXPECT_NO_THROW(ReadRiderStateTable("Data\\Info.dat", TestHash));
    std::filesystem::remove(world_.dir() / "Data" / "Info.dat");
    EXPECT_THROW(ReadRiderStateTable("Data\\Info.dat", TestHash), GameError);
}

TEST(RiderStatesTest, EveryStateHasANameAndItsFamily)
{
    std::set<std::string> names;
    for (int s = kFirstRiderState; s <= kLastRiderState; ++s) {
        EXPECT_TRUE(IsRiderState(s));
        names.insert(RiderStateName(s));
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kLastRiderState - kFirstRiderState + 1));
    EXPECT_STREQ(RiderStateName(-5), "unknown");
    EXPECT_STREQ(RiderStateName(71), "unknown");
    EXPECT_FALSE(IsFollowUpValue(-2));
    EXPECT_TRUE(IsFollowUpValue(-1));
    EXPECT_TRUE(IsFollowUpValue(70));
    EXPECT_FALSE(IsFollowUpValue(71));
    EXPECT_EQ(DragSpeed(19), 6.0f);
    EXPECT_EQ(DragSpeed(54), 3.0f);
    EXPECT_EQ(DragSpeed(21), 0.0f);
    EXPECT_EQ(PushRadius(44), 2.0f);
    EXPECT_EQ(PushRadius(50), -2.0f);
    EXPECT_EQ(PushRadius(42), 0.0f);
    // The status bits the machine and its neighbours use besides the
    // record's own list.
    EXPECT_EQ(kBikeFallRequested, 0x4u);
    EXPECT_EQ(kBikeEngineVoice, 0x1000u);
    EXPECT_EQ(kBikeNoSlideFix, 0x4000u);
}

} // namespace
