/*
 * Tests the Bike record through a session: construction, and Init against a player, a grid entry
 * and a loaded model. It covers placement on the grid or in a pit box, settling with
 * ResetDynamics, the values SetSetup derives, and parking, restarting and the switches between
 * circuit and pit-lane paths. BikeWorld supplies the loaded track, models, players, grid and input
 * manager. Tests call Load, then MakeBikes, then PlaceAll, and they treat the first bikes, as many
 * as MakeBikes' second argument, as the human riders. Several tests change process-wide state
 * through SetTheInputManager, CurrentRaceConditions and CurrentRaceContext, so a value set partway
 * through a test holds for every call after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/file.h"
#include "sim/bike.h"
#include "sim/session_type.h"
#include "tests/sim/bike_world.h"
#include "tests/support/fp_traps.h"

using bike_test::AngleBetween;
using bike_test::BikeWorld;
using bike_test::FakeInstance;

namespace {

TEST(BikeRecordTest, ConstructedZeroedWithIntegratorsThatCannotMove)
{
    // Every integrator's Limit starts at zero, so none of them can move until settling sets the
    // limits, as checked in SettleSetsTheLeanLimitAndTheComputerLines.
    Bike bike;
    EXPECT_EQ(bike.Status, 0u);
    EXPECT_EQ(bike.Lean.Limit, 0.0f);
    EXPECT_EQ(bike.TrackLine.Limit, 0.0f);
    EXPECT_EQ(bike.LookAhead.Limit, 0.0f);
    EXPECT_EQ(bike.TelemetryBuffer, nullptr);
    EXPECT_EQ(bike.FrontWheel.Owner, nullptr);
    EXPECT_EQ(bike.Controls.Throttle, 0);
}

TEST(BikeInitTest, BindsRidersAndRegistersOnlyHumanControls)
{
    BikeWorld world;
    world.Load("Island", kSessionPractice);
    // Three bikes with one human: bike 0 is the player and bike 2 a computer rider.
    world.MakeBikes(3, 1);

    Bike& human = world.bike(0);
    EXPECT_EQ(human.Flags, kBikeHuman | kBikeTelemetry); // practice sessions record telemetry
    ASSERT_NE(human.TelemetryBuffer, nullptr);
    EXPECT_EQ(human.PlayerId, 100u);
    // RacePosition is the index plus one, so bike 0 is first and bike 2 third.
    EXPECT_EQ(human.RacePosition, 1);
    EXPECT_EQ(world.grid[0].BikeVariant, 0.0f);
    EXPECT_EQ(world.grid[0].RiderVariant, 1.0f);
    // Only the human's controls are registered with the input manager, which leaves exactly one
    // target.
    ASSERT_EQ(world.input.TargetCount(), 1);
    EXPECT_EQ(world.input.Targets()[0].Object, &human.Controls);
    EXPECT_EQ(human.FrontWheel.Owner, &human);
    EXPECT_EQ(human.Wheelbase, human.BaseWheelbase);

    Bike& computer = world.bike(2);
    EXPECT_EQ(computer.Flags, 0u);
    EXPECT_EQ(computer.PlayerId, 0u);
    EXPECT_EQ(computer.TelemetryBuffer, nullptr);
    EXPECT_EQ(computer.Index, 2);
    EXPECT_EQ(computer.RacePosition, 3);
    // A computer rider runs on its model's default set-up rather than on a player's record.
    EXPECT_EQ(computer.Setup, &world.models[2].DefaultSetup);

    // A bike whose controls are registered already cannot be bound again.
    EXPECT_FALSE(human.Init(&world.players[0], 0, &world.grid[0]));
    // The refusal is reported through the static InitMessage, and the failed call must leave the
    // registered count unchanged.
    EXPECT_NE(Bike::InitMessage().find("registered"), std::string::npos);
    EXPECT_EQ(world.input.TargetCount(), 1);
}

TEST(BikeInitTest, RefusesBadGridEntriesWithAMessage)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    struct Case {
        int slot;
        int model;
        int index;
    } const cases[] = {{32, 0, 0}, {-1, 0, 0}, {0, 5, 0}, {0, -1, 0}, {0, 0, 32}, {0, 0, -1}};
    for (const Case& c : cases) {
        GridEntry entry;
        entry.PitSlot = c.slot;
        entry.Model = c.model;
        Bike bike;
        EXPECT_FALSE(bike.Init(nullptr, c.index, &entry)) << c.slot << " " << c.model << " " << c.index;
        EXPECT_FALSE(Bike::InitMessage().empty());
    }
    Bike bike;
    // A null grid entry is refused as well.
    EXPECT_FALSE(bike.Init(nullptr, 0, nullptr));

    // A model whose block was never loaded has no parameters to run on.
    world.models[3].Loaded = false;
    GridEntry entry;
    entry.Model = 3;
    EXPECT_FALSE(bike.Init(nullptr, 0, &entry));
    // The message names the unloaded model by number.
    EXPECT_NE(Bike::InitMessage().find("model 3"), std::string::npos);
}

TEST(BikeInitTest, FailsWithoutAnInputManagerForAHuman)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    // With no input manager a human bike cannot register its controls, so Init fails. The world's
    // manager is put back afterwards because the setting is not local to this test.
    SetTheInputManager(nullptr);
    PlayerRecord player;
    GridEntry entry;
    Bike bike;
    EXPECT_FALSE(bike.Init(&player, 0, &entry));
    EXPECT_FALSE(Bike::InitMessage().empty());
    SetTheInputManager(&world.input);
}

TEST(BikeInitTest, UnsetOrUnusablePlayerSetUpTakesTheModelDefaultButKeepsAids)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.players.assign(2, PlayerRecord());
    // Player 0 keeps a never-set set-up but has its own flags and limiters. Player 1 copies model
    // 1's default and then breaks it with a zero sprocket.
    world.players[0].Setup.PlayerFlags = 0x42;
    world.players[0].Setup.FrontLimiter = 0.85f;
    world.players[0].Setup.RearLimiter = 0.825f;
    world.players[0].Setup.SteeringHeadAngle = 0.0f; // never set
    world.players[1].Setup = world.models[1].DefaultSetup;
    world.players[1].Setup.PlayerFlags = 0x400;
    world.players[1].Setup.SprocketTeeth = 0; // would divide by zero
    world.players[1].Setup.FrontLimiter = 0.7f;

    world.bikes = std::make_unique<Bike[]>(2);
    for (int i = 0; i < 2; ++i) {
        world.grid[i].PitSlot = i;
        world.grid[i].Model = i;
        world.players[i].NetworkId = 7u + static_cast<unsigned>(i);
        // Init replaces an unusable player set-up with the model default but keeps the player's
        // flags and limiters, as the checks below show.
        ASSERT_TRUE(world.bikes[i].Init(&world.players[i], i, &world.grid[i])) << Bike::InitMessage();
    }

    const BikeSetup& first = world.players[0].Setup;
    EXPECT_EQ(first.PlayerFlags, 0x42u);
    EXPECT_EQ(first.FrontLimiter, 0.85f);
    EXPECT_EQ(first.RearLimiter, 0.825f);
    // The default's geometry and gearing replaced the unset values, and the bike points at the
    // player's own record, not at the model's default.
    EXPECT_EQ(first.SteeringHeadAngle, world.models[0].DefaultSetup.SteeringHeadAngle);
    EXPECT_EQ(first.CrownTeeth, world.models[0].DefaultSetup.CrownTeeth);
    EXPECT_EQ(world.bike(0).Setup, &world.players[0].Setup);

    const BikeSetup& second = world.players[1].Setup;
    EXPECT_EQ(second.SprocketTeeth, world.models[1].DefaultSetup.SprocketTeeth);
    EXPECT_EQ(second.PlayerFlags, 0x400u);
    EXPECT_EQ(second.FrontLimiter, 0.7f);
    // A zero sprocket would make every overall ratio divide by zero; with the default sprocket
    // back in place, each ratio is positive.
    for (int g = 0; g < world.bike(1).GearCount; ++g)
        EXPECT_GT(world.bike(1).OverallRatio[g], 0.0f);
}

TEST(BikePlacementTest, RaceBikesStandOneWheelbaseBehindTheirSlotFacingAlongTheTrack)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(12, 1);
    // Twelve bikes with one human, placed on the race grid.
    world.PlaceAll();

    for (int i = 0; i < world.bike_count; ++i) {
        const Bike& b = world.bike(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(b.Status & kBikeParked, 0u);
        EXPECT_EQ(b.Path, &world.circuit);
        EXPECT_EQ(b.Laps, -1);
        EXPECT_EQ(b.BestLap, kNoLapTime);
        EXPECT_EQ(b.RaceTime, 0.0f);

        // Facing along the centre line at its place.
        EXPECT_LT(std::fabs(AngleBetween(b.Heading, b.PathHeading)), 0.02f);
        // One wheelbase behind the slot, along that heading.
        const Vec2 slot = world.circuit.Slots[i];
        // The slot lies one wheelbase ahead of the bike along its heading. The heading is measured
        // with atan2(x, z), so heading 0 points along +z.
        const float dx = slot.x - b.Position.x;
        const float dz = slot.z - b.Position.z;
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), b.Wheelbase, 1e-3f);
        EXPECT_NEAR(std::atan2(dx, dz), b.Heading, 1e-3f);

        // Both wheels stand on the ground, at rest, upright.
        EXPECT_NE(b.RearWheel.GroundHeight, kNoGround);
        EXPECT_NE(b.FrontWheel.GroundHeight, kNoGround);
        EXPECT_EQ(b.Speed, 0.0f);
        EXPECT_EQ(b.Roll, 0.0f);
        EXPECT_EQ(b.Lean.Value, 0.0f);
        EXPECT_EQ(b.RiderState, -2); // waiting for the start
        // Every placed race bike has kBikeNoSlideFix set. Its previous position, aim heading and
        // rider position start equal to the bike's own values.
        EXPECT_NE(b.Status & kBikeNoSlideFix, 0u);
        EXPECT_EQ(b.PrevPosition.x, b.Position.x);
        EXPECT_EQ(b.AimHeading, b.Heading);
        EXPECT_EQ(b.RiderPosition.z, b.Position.z);
    }
    // Grid order: every bike further back than the one before it in its column.
    for (int i = 2; i < world.bike_count; ++i)
        EXPECT_LT(world.bike(i).Progress, world.bike(i - 2).Progress);
}

TEST(BikePlacementTest, PracticeRidersStartInTheirPitBoxesFacingTheLane)
{
    BikeWorld world;
    world.Load("Island", kSessionPractice);
    // This test needs Island's pit lane; without one the rider would start on the grid, as the
    // next test shows.
    ASSERT_TRUE(world.has_pit_lane);
    world.MakeBikes(4, 1);
    world.PlaceAll();

    for (int i = 0; i < world.bike_count; ++i) {
        Bike& b = world.bike(i);
        SCOPED_TRACE(i);
        // The rider starts out of the session, in the pits.
        EXPECT_TRUE(b.IsOut());
        EXPECT_EQ(b.Path, &world.pit_lane);
        EXPECT_EQ(b.Status & kBikePitPlaced, kBikePitPlaced);

        // Restart brings the rider into the session, still on the pit-lane path, standing on its
        // own pit box with the lap count at 0.
        b.Restart();
        EXPECT_FALSE(b.IsOut());
        EXPECT_EQ(b.Laps, 0);
        EXPECT_EQ(b.Path, &world.pit_lane);
        EXPECT_EQ(b.Status & kBikePitPlaced, kBikePitPlaced);
        const Vec2 box = world.pit_lane.Slots[world.grid[i].PitSlot];
        EXPECT_NEAR(b.Position.x, box.x, 1e-3f);
        EXPECT_NEAR(b.Position.z, box.z, 1e-3f);
        Vec2 centre;
        // DistanceToPoint gives the lane's centre at the bike's progress, and the bike must face
        // from its box towards that point.
        world.pit_lane.DistanceToPoint(b.Progress, &centre, nullptr);
        EXPECT_NEAR(AngleBetween(b.Heading, std::atan2(centre.x - box.x, centre.z - box.z)), 0.0f, 1e-3f);
        EXPECT_NE(b.RearWheel.GroundHeight, kNoGround);
        EXPECT_NE(b.FrontWheel.GroundHeight, kNoGround);
        // RiderState is -1 here, against -2 for a bike waiting on the race grid.
        EXPECT_EQ(b.RiderState, -1);
    }
}

TEST(BikePlacementTest, PracticeWithoutAPitLaneStartsOnTheGrid)
{
    BikeWorld world({"Sentul"});
    // The pit lane is removed before Load, so practice falls back to the circuit and bikes start
    // on the grid.
    world.RemovePitLane("Sentul");
    world.Load("Sentul", kSessionPractice);
    ASSERT_FALSE(world.has_pit_lane);
    world.MakeBikes(2);
    world.PlaceAll();
    EXPECT_EQ(world.bike(0).Path, &world.circuit);
    EXPECT_NE(world.bike(0).RearWheel.GroundHeight, kNoGround);
}

TEST(BikePlacementTest, ASettledBikeStaysStill)
{
    BikeWorld world({"Island", "Monza"});
    for (const char* track : {"Island", "Monza"}) {
        SCOPED_TRACE(track);
        world.Load(track, kSessionRace);
        world.MakeBikes(8);
        // traps stays in scope through placement, the second settling and all 200 control steps.
        torvane_test::FpTraps traps;
        world.PlaceAll();
        for (int i = 0; i < world.bike_count; ++i) {
            Bike& b = world.bike(i);
            const Vec3 settled = b.Position;
            const float heading = b.Heading;
            // Settling again finds the same resting place.
            b.ResetDynamics(true);
            // Settling a bike that is already settled must land within 0.1 mm of where it was.
            EXPECT_NEAR(b.Position.x, settled.x, 1e-4f);
            EXPECT_NEAR(b.Position.y, settled.y, 1e-4f);
            EXPECT_NEAR(b.Position.z, settled.z, 1e-4f);
            // Without input the control steps move nothing.
            b.Flags = kBikeHuman; // the rider's own controls, all zero
            // 200 steps of 0.01 s make two seconds. Position and heading must then match exactly,
            // not within a tolerance.
            for (int step = 0; step < 200; ++step)
                b.ControlStep(0.01f);
            EXPECT_EQ(b.Position.x, settled.x);
            EXPECT_EQ(b.Position.z, settled.z);
            EXPECT_EQ(b.Heading, heading);
            EXPECT_EQ(b.Roll, 0.0f);
            EXPECT_EQ(b.Lean.Value, 0.0f);
        }
    }
}

TEST(BikePlacementTest, ABikeOffTheTrackSettlesOnTheCentreLine)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(1);
    torvane_test::FpTraps traps;
    world.PlaceAll();
    Bike& b = world.bike(0);

    // Far outside the track: no wheel finds ground, so the bike goes onto
    // the centre line at its distance, at the ground's height there.
    b.Position = Vec3(b.Position.x + 500.0f, 0.0f, b.Position.z + 500.0f);
    // The bike is 500 m off along both x and z at height 0, and the reset must replace the heading
    // of 1.0 with the path heading.
    b.Heading = 1.0f;
    b.ResetDynamics(true);
    Vec2 centre;
    // The reset set the progress; the test reads the centre point at that distance.
    world.circuit.DistanceToPoint(b.Progress, &centre, nullptr);
    EXPECT_NEAR(b.Position.x, centre.x, 0.05f);
    EXPECT_NEAR(b.Position.z, centre.z, 0.05f);
    EXPECT_TRUE(std::isfinite(b.Position.y));
    EXPECT_LT(std::fabs(AngleBetween(b.Heading, b.PathHeading)), 0.02f);
    EXPECT_NE(b.RearWheel.GroundHeight, kNoGround);

    // A bike across the track edge is turned back along the track.
    const float across = b.PathHeading + 1.5f;
    // The offset 9.5 × (cos h, -sin h) is square to the travel direction (sin h, cos h), so the
    // bike moves 9.5 m sideways, and the extra 1.5 rad turns it nearly across the track.
    b.Position = Vec3(b.Position.x + 9.5f * std::cos(b.PathHeading), b.Position.y,
                      b.Position.z - 9.5f * std::sin(b.PathHeading));
    b.Heading = across;
    b.ResetDynamics(true);
    EXPECT_TRUE(std::isfinite(b.Position.x) && std::isfinite(b.Position.y) && std::isfinite(b.Position.z));
    // The heading only has to come within 0.5 rad here, looser than the 0.02 allowed for a full
    // reset onto the centre line.
    EXPECT_LT(std::fabs(AngleBetween(b.Heading, b.PathHeading)), 0.5f);
    EXPECT_NE(b.RearWheel.GroundHeight, kNoGround);
    EXPECT_NE(b.FrontWheel.GroundHeight, kNoGround);
}

TEST(BikePlacementTest, SettleSetsTheLeanLimitAndTheComputerLines)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(2, 1);
    world.PlaceAll();

    Bike& human = world.bike(0);
    // The human's lean limit falls by 100 per metre of wheelbase above 1.45: a 1.40 m wheelbase
    // gives 8 + 100 × 0.05 = 13. Computer riders get a fixed 10.
    EXPECT_NEAR(human.Lean.Limit, 8.0f + 100.0f * (1.45f - human.Wheelbase), 1e-4f);
    EXPECT_EQ(world.bike(1).Lean.Limit, 10.0f);
    EXPECT_EQ(human.TrackLine.Value, human.SideOffset);
    EXPECT_EQ(human.TrackLine.Limit, 2.0f);
    EXPECT_EQ(human.LookAhead.Value, 50.0f);
    EXPECT_EQ(human.Rpm, 1000.0f);
    EXPECT_EQ(human.WheelSpeed, 1000.0f);
    // With phase 0 the weave term is just 0.2 × SideOffset, so an offset of 1 gives asin(0.2) ≈
    // 0.201.
    const float weave = 0.25f * std::sin(0.0f) + 0.2f * human.SideOffset;
    EXPECT_NEAR(human.WeavePhase, std::asin(weave), 1e-6f);

    // A long wheelbase never takes the lean's acceleration to 0 or below.
    human.Wheelbase = 1.6f;
    human.ResetDynamics(true);
    // The formula alone would give 8 + 100 × (1.45 − 1.6) = −7, so the limit must be held above
    // zero.
    EXPECT_GT(human.Lean.Limit, 0.0f);

    // The arcade session type set here holds for the reset below, which gives a flat limit of 12.
    // With false, the heading is set exactly to the path heading.
    CurrentRaceConditions().SessionType = kSessionArcade;
    human.ResetDynamics(false);
    EXPECT_EQ(human.Lean.Limit, 12.0f);
    EXPECT_EQ(human.Heading, human.PathHeading);
}

TEST(BikePlacementTest, DrivingAidsAndLimitersFollowTheRider)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(3, 2);

    // Unknown bits of a player's word are dropped.
    world.players[0].Setup.PlayerFlags = 0xFFFFFFFFu;
    world.players[1].Setup.PlayerFlags = 0x42;
    world.players[1].Setup.FrontLimiter = 0.85f;
    world.players[1].Setup.RearLimiter = 0.825f;
    world.PlaceAll();

    const Bike& aided = world.bike(0);
    // From an all-ones word only the aids bit survives, joined by kBikeHuman. The aids make both
    // wheels always grip, with no slide margin.
    EXPECT_EQ(aided.Flags, kPlayerFlagAids | kBikeHuman);
    EXPECT_EQ(aided.Flags & (kBikeNoControl | kBikeTelemetry), 0u);
    EXPECT_NE(aided.FrontWheel.Flags & kWheelAlwaysGrips, 0u);
    EXPECT_NE(aided.RearWheel.Flags & kWheelAlwaysGrips, 0u);
    EXPECT_EQ(aided.FrontWheel.SlideMargin, 0.0f);
    EXPECT_EQ(aided.RearWheel.SlideMargin, 0.0f);

    const Bike& limited = world.bike(1);
    // 0x42 carries no aids bit, as the front wheel's missing always-grip flag shows. The human bit
    // turns it into 0x43, and the limiters become the wheels' slide margins.
    EXPECT_EQ(limited.Flags, 0x43u);
    EXPECT_EQ(limited.FrontWheel.Flags & kWheelAlwaysGrips, 0u);
    EXPECT_EQ(limited.FrontWheel.SlideMargin, 0.85f);
    EXPECT_EQ(limited.RearWheel.SlideMargin, 0.825f);

    const Bike& computer = world.bike(2);
    // Computer riders take kBikeComputerFlags and a slide margin of 1.0 on both wheels.
    EXPECT_EQ(computer.Flags, kBikeComputerFlags);
    EXPECT_EQ(computer.FrontWheel.SlideMargin, 1.0f);
    EXPECT_EQ(computer.RearWheel.SlideMargin, 1.0f);

    // The arcade model's limiters whatever the set-up.
    CurrentRaceConditions().SessionType = kSessionArcade;
    // PlaceAtStart applies the limiters again. Under arcade, the rider's 0.85 and 0.825 give way
    // to 1.0 at the front and 0.0 at the rear.
    world.bike(1).PlaceAtStart(true);
    EXPECT_EQ(world.bike(1).FrontWheel.SlideMargin, 1.0f);
    EXPECT_EQ(world.bike(1).RearWheel.SlideMargin, 0.0f);
}

TEST(BikePlacementTest, InstancesAreShownInRacesAndHiddenWhenParked)
{
    BikeWorld world;
    world.Load("Island", kSessionRace, kWeatherRain);
    world.MakeBikes(2);
    RaceContext& race = CurrentRaceContext();
    // Bike 0 is the viewed rider, so only its cockpit instances are candidates for showing.
    race.ViewedRider = 0;
    race.Cockpit[0][0] = FakeInstance(0);
    race.Cockpit[0][1] = FakeInstance(1);
    race.SharedCockpit = FakeInstance(2);
    for (int i = 0; i < 2; ++i) {
        // Each bike's four instances get ids from 10 + 4i, so bike 1's bike instance is 14.
        world.bike(i).BikeInstance = FakeInstance(10 + 4 * i);
        world.bike(i).RiderInstance = FakeInstance(11 + 4 * i);
        world.bike(i).ShadowInstance = FakeInstance(12 + 4 * i);
        world.bike(i).RiderShadowInstance = FakeInstance(13 + 4 * i);
    }
    world.PlaceAll();

    auto& hooks = world.hooks;
    EXPECT_TRUE(hooks.Shown(FakeInstance(0)));     // the viewed bike's first cockpit
    EXPECT_FALSE(hooks.Touched(FakeInstance(1)));  // not its second
    EXPECT_TRUE(hooks.Shown(FakeInstance(2)));
    EXPECT_TRUE(hooks.Shown(FakeInstance(10)));
    EXPECT_TRUE(hooks.Shown(FakeInstance(11)));
    EXPECT_FALSE(hooks.Touched(FakeInstance(12))); // no shadows in the rain
    EXPECT_FALSE(hooks.Touched(FakeInstance(13)));
    EXPECT_TRUE(hooks.Shown(FakeInstance(14)));
    // The hooks saw two updates for the two bikes.
    EXPECT_EQ(hooks.updates, 2);

    // Parking bike 0 hides its own instances and, because it is the viewed rider, the cockpit ones
    // too; bike 1's instances stay shown.
    world.bike(0).Park();
    EXPECT_TRUE(world.bike(0).IsOut());
    for (int n : {0, 1, 2, 10, 11, 12, 13})
        EXPECT_FALSE(hooks.Shown(FakeInstance(n))) << n;
    EXPECT_TRUE(hooks.Shown(FakeInstance(14))); // the other bike stays

    // In the simulated mode nothing is shown or hidden.
    race.Flags = kRaceSimulated;
    // Counting the hook calls before parking bike 1 shows that parking makes no show or hide call
    // at all in this mode.
    const std::size_t before = hooks.shows.size();
    world.bike(1).Park();
    EXPECT_EQ(hooks.shows.size(), before);
}

TEST(BikeLifecycleTest, ParkingFlushesTheTelemetry)
{
    BikeWorld world;
    world.Load("Island", kSessionPractice);
    world.MakeBikes(1, 1);
    Bike& b = world.bike(0);
    b.PlaceAtStart(true); // parks at once: nothing recorded, no file
    EXPECT_FALSE(platform::file_exists("telem.dat"));

    // Restart brings the rider out again. Three records are then filled by hand, and
    // TelemetryCount tells Park how many to write.
    b.Restart();
    ASSERT_NE(b.TelemetryBuffer, nullptr);
    for (int i = 0; i < 3; ++i) {
        b.TelemetryBuffer[i].Time = 1.0f + static_cast<float>(i);
        b.TelemetryBuffer[i].Distance = 10.0f * static_cast<float>(i);
        b.TelemetryBuffer[i].Channel[0] = static_cast<std::uint8_t>(200 + i);
    }
    b.TelemetryCount = 3;
    // Park writes telem.dat and sets the count back to zero.
    b.Park();
    EXPECT_EQ(b.TelemetryCount, 0);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(platform::read_whole_file("telem.dat", bytes));
    // The file holds 137 bytes ahead of the records, plus 20 bytes for each of the three records.
    ASSERT_EQ(bytes.size(), 137u + 3u * 20u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 6), "Island");
    platform::ByteReader in(bytes);
    // skip(9) from the start of the file passes the track name and the bytes after it, up to the
    // model number.
    in.skip(9);
    EXPECT_EQ(in.u32(), 0u); // model
    BikeSetup setup;
    ASSERT_TRUE(ReadBikeSetup(in, &setup));
    EXPECT_EQ(setup.CrownTeeth, b.Setup->CrownTeeth);
    EXPECT_EQ(in.f32(), 30.0f);
    EXPECT_EQ(in.f32(), 45.0f);
    EXPECT_EQ(in.u32(), 0u); // weather
    // After the weather comes the record count, then the first record: time 1.0, distance 0 and
    // channel byte 200.
    EXPECT_EQ(in.u32(), 3u);
    EXPECT_EQ(in.f32(), 1.0f);
    EXPECT_EQ(in.f32(), 0.0f);
    EXPECT_EQ(in.u8(), 200);
}

TEST(BikeLifecycleTest, RestartInTheSimulatedModeRejoinsTheCircuit)
{
    BikeWorld world;
    world.Load("Island", kSessionPractice);
    world.MakeBikes(1);
    world.PlaceAll();
    // The simulated flag is set after placement, so only Restart sees it.
    CurrentRaceContext().Flags = kRaceSimulated;
    Bike& b = world.bike(0);
    // In this mode Restart puts the bike on the circuit at distance 0, marked rejoined and not
    // placed in the pits.
    b.Restart();
    EXPECT_EQ(b.Path, &world.circuit);
    EXPECT_NE(b.Status & kBikeRejoined, 0u);
    EXPECT_EQ(b.Status & kBikePitPlaced, 0u);
    EXPECT_EQ(b.Progress, 0.0f);
    EXPECT_EQ(b.RevTarget, 0.0f);
}

TEST(BikeLifecycleTest, PitLaneEntryAndRejoinSwitchPaths)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(1, 1);
    world.PlaceAll();
    Bike& b = world.bike(0);
    // kBikeToPits asks for the pit lane. EnterPitLane then swaps the path, trades that flag for
    // kBikeInPitLane, shortens the look-ahead from 50 to 40 and centres the line.
    b.Speed = 20.0f;
    b.Status |= kBikeToPits;
    b.EnterPitLane();
    EXPECT_EQ(b.Path, &world.pit_lane);
    EXPECT_EQ(b.Status & (kBikeToPits | kBikeInPitLane), kBikeInPitLane);
    EXPECT_EQ(b.LookAhead.Value, 40.0f);
    EXPECT_EQ(b.TrackLine.Value, 0.0f);

    // Out of the pit lane after the line: the lap it ended is counted.
    Vec2 point;
    // At 60 m into the lap the bike is just past the line, so the lap it finished in the pits is
    // counted on the way out.
    world.circuit.DistanceToPoint(60.0f, &point, nullptr);
    b.Position.x = point.x;
    b.Position.z = point.z;
    const int laps = b.Laps;
    b.RejoinCircuit();
    EXPECT_EQ(b.Path, &world.circuit);
    EXPECT_EQ(b.Status & kBikeInPitLane, 0u);
    EXPECT_NE(b.Status & kBikeRejoined, 0u);
    // Laps goes up by one, the look-ahead returns to 50, and the progress is a distance inside the
    // lap.
    EXPECT_EQ(b.Laps, laps + 1);
    EXPECT_EQ(b.LookAhead.Value, 50.0f);
    EXPECT_GE(b.Progress, 0.0f);
    EXPECT_LT(b.Progress, world.circuit.Length);
}

TEST(BikeLifecycleTest, DroppingBackOntoTheCircuitBeforeTheLineCountsNoLap)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(1, 1);
    world.PlaceAll();
    Bike& b = world.bike(0);
    b.Speed = 20.0f;
    b.Status |= kBikeToPits;
    b.EnterPitLane();
    // Near the pit entry, at the end of the lap: the line is still ahead.
    Vec2 point;
    // At 150 m before the end of the lap, the bike comes back onto the circuit with the line still
    // ahead. The lap count stays the same, and the progress lies in the second half of the lap.
    world.circuit.DistanceToPoint(world.circuit.Length - 150.0f, &point, nullptr);
    b.Position.x = point.x;
    b.Position.z = point.z;
    const int laps = b.Laps;
    b.RejoinCircuit();
    EXPECT_EQ(b.Path, &world.circuit);
    EXPECT_EQ(b.Laps, laps);
    EXPECT_GT(b.Progress, 0.5f * world.circuit.Length);
}

TEST(BikeLifecycleTest, WanderingInAndOutOfThePitLaneAfterTheLineCountsNoLap)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(1, 1);
    world.PlaceAll();
    Bike& b = world.bike(0);
    Vec2 point;
    world.circuit.DistanceToPoint(40.0f, &point, nullptr);
    b.Position.x = point.x;
    b.Position.z = point.z;
    // UpdateProgress at 40 m records that the line is already behind, so the later exit at 100 m
    // crosses no line.
    b.UpdateProgress(); // on the circuit, the line just behind
    b.Speed = 20.0f;
    b.EnterPitLane();
    world.circuit.DistanceToPoint(100.0f, &point, nullptr);
    b.Position.x = point.x;
    b.Position.z = point.z;
    const int laps = b.Laps;
    b.RejoinCircuit();
    EXPECT_EQ(b.Laps, laps);
    // Rejoining clears kBikePitEntryBeforeLine, so the flag cannot carry into a later pit visit.
    EXPECT_EQ(b.Status & kBikePitEntryBeforeLine, 0u);
}

TEST(BikeSetupTest, RakeAndTrailGiveTheStability)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(1, 1);
    Bike& b = world.bike(0);
    // s is a copy of the bike's set-up, and only rake and trail change from case to case.
    BikeSetup s = *b.Setup;

    struct Case {
        float rake_deg;
        float trail;
        float stability;
    } const cases[] = {
        {25.0f, 0.1092f, 0.0f},   // the least stable
        {15.0f, 0.1092f, 1.0f},   // 10 degrees less: the most stable
        {10.0f, 0.05f, 1.0f},     // clamped
        {30.0f, 0.13f, 0.0f},     // clamped
        {20.0f, 0.1092f, 0.5f},
    };
    for (const Case& c : cases) {
        // Degrees are turned into radians. With trail 0.1092, stability rises linearly as the rake
        // drops from 25 to 15 degrees, so 20 degrees gives 0.5, and it is clamped to 0..1 beyond
        // that range.
        s.SteeringHeadAngle = c.rake_deg * 0.017453293f;
        s.Trail = c.trail;
        b.SetSetup(s);
        // SetSetup also moves the base wheelbase by 0.8 times the change in sin(rake) from the
        // model's own rake, so at the model's rake the wheelbase is unchanged.
        EXPECT_NEAR(b.Stability, c.stability, 1e-4f) << c.rake_deg << " " << c.trail;
        // The wheelbase follows the rake; the front wheel takes the set-up's.
        EXPECT_NEAR(b.BaseWheelbase,
                    world.models[0].Values.BaseWheelbase +
                        0.8f * (std::sin(s.SteeringHeadAngle) - std::sin(world.models[0].Values.Front.Rake)),
                    1e-5f);
        EXPECT_EQ(b.FrontWheel.Rake, s.SteeringHeadAngle);
    }
}

TEST(BikeSetupTest, SetUpGivesGearingMassesAndTheCentreOfMass)
{
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(1);
    const Bike& b = world.bike(0);
    const BikeModelValues& v = world.models[0].Values;
    const BikeSetup& s = world.models[0].DefaultSetup;

    // Weight uses standard gravity, 9.80665.
    EXPECT_EQ(b.Weight, b.Mass * 9.80665f);
    EXPECT_EQ(b.TyreGripScale, 0.8f);
    // Each overall ratio is gear × primary × crown / sprocket; for example 2.5 × 1.6 × 40 / 16 =
    // 10.
    for (int g = 0; g < b.GearCount; ++g)
        EXPECT_FLOAT_EQ(b.OverallRatio[g],
                        s.GearRatio[g] * v.PrimaryRatio * static_cast<float>(s.CrownTeeth) /
                            static_cast<float>(s.SprocketTeeth));
    // MassHeight is the model's height less the rear wheel's rest length.
    EXPECT_FLOAT_EQ(b.MassHeight, v.MassHeight - b.RearWheel.RestLength);
    EXPECT_FLOAT_EQ(b.FrontWheel.SprungMass + b.RearWheel.SprungMass, b.Mass);
    // The front sprung share is MassForward over the wheelbase: 200 kg with MassForward 0.7 on 1.4
    // m puts 100 kg on each wheel.
    EXPECT_FLOAT_EQ(b.FrontWheel.SprungMass, b.MassForward * b.Mass / b.BaseWheelbase);
    // The wheel masses are fixed fractions of the bike's mass, 8 percent front and 10 percent
    // rear, which is 16 and 20 kg on a 200 kg bike.
    EXPECT_FLOAT_EQ(b.FrontWheel.Mass, b.Mass * 0.08f);
    EXPECT_FLOAT_EQ(b.RearWheel.Mass, b.Mass * 0.1f);
    EXPECT_GT(b.FrontWheel.SpringRate, 1000.0f); // converted to N/m by the wheel
}

TEST(BikeSetupTest, ArcadeComputerRidersSitHigherAndFurtherBack)
{
    BikeWorld world;
    world.Load("Island", kSessionArcade);
    world.MakeBikes(2, 1);
    const BikeModelValues& v0 = world.models[0].Values;
    const BikeModelValues& v1 = world.models[1].Values;
    const Bike& human = world.bike(0);
    const Bike& computer = world.bike(1);
    // Only the computer rider changes: its centre of mass moves to 0.7 of the model's forward
    // distance and to 1.1 times its height, before the rest length is taken off.
    EXPECT_FLOAT_EQ(human.MassForward, v0.MassForward);
    EXPECT_FLOAT_EQ(computer.MassForward, v1.MassForward * 0.7f);
    EXPECT_FLOAT_EQ(computer.MassHeight, v1.MassHeight * 1.1f - computer.RearWheel.RestLength);
    // The arcade dampers whatever the set-up (after the wheel's conversion).
    EXPECT_FLOAT_EQ(computer.FrontWheel.KneeBump, 100.0f / 600.0f);
}

TEST(BikeSetupTest, QualifyingSavesThePlayersSetUp)
{
    BikeWorld world;
    world.Load("Island", kSessionQualifying);
    world.MakeBikes(2, 1);
    std::vector<std::uint8_t> bytes;
    // A qualifying session writes the player's set-up to Island.set in the working folder, in the
    // kBikeSetupBytes format that ReadBikeSetup reads.
    ASSERT_TRUE(platform::read_whole_file("Island.set", bytes));
    ASSERT_EQ(bytes.size(), kBikeSetupBytes);
    platform::ByteReader in(bytes);
    BikeSetup saved;
    ASSERT_TRUE(ReadBikeSetup(in, &saved));
    // The saved set-up matches player 0's.
    EXPECT_EQ(saved.CrownTeeth, world.players[0].Setup.CrownTeeth);
}

} // namespace
