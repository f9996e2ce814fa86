// The wheel assembly on tracks on disk: settling, the suspension's travel
// and steps, the front air spring, the ground and the terrain under the
// wheel, the track's edges and the pit lane, bump steer, and steps that
// never make a NaN.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "app/game_error.h"
#include "sim/heights.h"
#include "tests/sim/wheel_assembly_fixture.h"
#include "tests/support/fp_traps.h"

using wheel_test::FrontParameters;
using wheel_test::RearParameters;
using wheel_test::StraightRoad;
using wheel_test::WheelTest;
using wheel_test::WheelTrackTest;

namespace {

TEST_F(WheelTrackTest, ResetSettlesTheWheelUnderItsStaticLoad)
{
    torvane_test::FpTraps traps;
    auto road = LoadTrack("straight", StraightRoad(0.0f, 400));
    MakeBike(road.get());
    WheelAssembly& w = bike_->RearWheel;
    const float load = 110.0f * 9.80665f;
    Settle(w, 1.0f, 100.0f, load);
    EXPECT_EQ(w.GroundHeight, 0.0f);
    EXPECT_EQ(w.PrevGroundHeight, 0.0f);
    EXPECT_EQ(w.Terrain, 0);
    EXPECT_EQ(w.Grip, 1.0f);
    EXPECT_EQ(w.LoadShare, 0.5f);
    EXPECT_FLOAT_EQ(w.RestLength, w.LengthFactor * w.LengthScale + w.LengthBase);
    const float sag = (w.Compliance * load - w.Preload) * w.CosRake / w.LeverRatio;
    EXPECT_FLOAT_EQ(w.Travel, sag);
    EXPECT_EQ(w.SpringTravel, w.Travel);
    EXPECT_FLOAT_EQ(w.ContactPoint.y, w.RestLength - sag * w.CosRake / w.LeverRatio);
    EXPECT_EQ(w.PrevContactPoint.y, w.ContactPoint.y);
    EXPECT_FLOAT_EQ(w.Tyre.SurfaceC, TerrainTable.DryC[0]);

    // On the grass verge the dry grass values apply.
    Settle(w, -6.5f, 100.0f, load);
    EXPECT_EQ(w.Terrain, 1);
    EXPECT_FLOAT_EQ(w.Tyre.SurfaceC, TerrainTable.DryC[1]);

    // Off the road: no ground, and the wheel keeps its height.
    w.ContactPoint.y = 0.25f;
    Settle(w, 30.0f, 100.0f, load);
    EXPECT_EQ(w.GroundHeight, kNoGround);
    EXPECT_EQ(w.ContactPoint.y, 0.0f);
}

TEST_F(WheelTrackTest, SuspensionSettlesAndNeverPassesItsTravel)
{
    torvane_test::FpTraps traps;
    auto road = LoadTrack("straight", StraightRoad(0.0f, 400));
    MakeBike(road.get());
    for (const bool front : {true, false}) {
        WheelAssembly& w = front ? bike_->FrontWheel : bike_->RearWheel;
        const float load = (front ? 90.0f : 110.0f) * 9.80665f;
        Settle(w, 0.0f, 100.0f, load);
        w.Travel += 0.01f; // pushed in a little
        w.SpringTravel = w.Travel;
        for (int i = 0; i < 400; ++i)
            w.StepSuspension(0.01f);
        EXPECT_NEAR(w.SpringSpeed, 0.0f, 0.05f) << front;
        EXPECT_GT(w.Travel, 0.0f) << front;
        EXPECT_LE(w.SpringTravel, w.MaxTravel) << front;
        // The spring carries the load it was given (the fork's air spring a
        // little of it).
        EXPECT_NEAR(w.Downforce, load, (front ? 0.1f : 0.02f) * load) << front;

        // A huge load: the spring stops at its travel with zero speed.
        w.Force.y = 1.0e6f;
        for (int i = 0; i < 50; ++i) {
            w.StepSuspension(0.02f);
            ASSERT_LE(w.SpringTravel, w.MaxTravel) << front;
        }
        EXPECT_EQ(w.SpringTravel, w.MaxTravel) << front;
        EXPECT_EQ(w.SpringSpeed, 0.0f) << front;
    }
}

// A landing (the wheel dropping onto the road at 2 m/s from 4 cm above it)
// and a disturbance (pushed in 3 cm at 1 m/s): with the demo set-up's stiff
// dampers on the wheel's own small mass the suspension still settles within
// half a second, at any step length, to the same rest whatever the steps.
TEST_F(WheelTrackTest, LandingAndDisturbanceSettleWithinHalfASecondAtAnyStep)
{
    torvane_test::FpTraps traps;
    auto road = LoadTrack("straight", StraightRoad(0.0f, 400));
    MakeBike(road.get());
    struct Start {
        const char* name;
        float travel;
        float hubSpeed;
    };
    const Start starts[] = {{"landing", -0.04f, -2.0f}, {"disturbance", 0.03f, -1.0f}};
    for (const bool front : {true, false}) {
        WheelAssembly& w = front ? bike_->FrontWheel : bike_->RearWheel;
        const float load = (front ? 90.0f : 110.0f) * 9.80665f;
        // The rest the suspension comes to under this load.
        Settle(w, 0.0f, 100.0f, load);
        for (int i = 0; i < 1000; ++i)
            w.StepSuspension(0.005f);
        const float rest = w.SpringTravel;
        ASSERT_GT(rest, 0.0f);
        for (const Start& start : starts) {
            for (const float dt : {0.001f, 0.005f, 1.0f / 120.0f, 1.0f / 60.0f, 1.0f / 30.0f}) {
                Settle(w, 0.0f, 100.0f, load);
                w.Travel = w.SpringTravel = rest + start.travel;
                w.Velocity.y = start.hubSpeed;
                const int steps = static_cast<int>(0.5f / dt + 0.5f);
                float deepest = 0.0f;
                for (int i = 0; i < steps; ++i) {
                    w.StepSuspension(dt);
                    ASSERT_TRUE(std::isfinite(w.Travel) && std::isfinite(w.SpringSpeed));
                    deepest = std::max(deepest, w.SpringTravel);
                    // Never thrown off the road: no bounce higher than it fell.
                    ASSERT_GT(w.Travel, std::min(start.travel + rest, 0.0f) - 0.01f)
                        << start.name << " front " << front << " dt " << dt << " step " << i;
                }
                EXPECT_LE(deepest, w.MaxTravel) << start.name;
                EXPECT_NEAR(w.SpringTravel, rest, 0.002f) << start.name << " front " << front << " dt " << dt;
                EXPECT_EQ(w.Travel, w.SpringTravel) << start.name << " front " << front << " dt " << dt;
                EXPECT_NEAR(w.SpringSpeed, 0.0f, 0.02f) << start.name << " front " << front << " dt " << dt;
            }
        }
    }
}

// The suspension steps exactly the time it is given: ten steps of 1 ms and
// one of 10 ms, or four of 1/240 s and one of 1/60 s, end in nearly the same
// state (whole 5 ms steps would have run on 5 ms and 3.3 ms past them).
TEST_F(WheelTrackTest, SuspensionStepsExactlyTheTimeGiven)
{
    torvane_test::FpTraps traps;
    auto road = LoadTrack("straight", StraightRoad(0.0f, 400));
    MakeBike(road.get());
    WheelAssembly& w = bike_->RearWheel;
    const float load = 110.0f * 9.80665f;
    struct Split {
        float whole;
        int parts;
    };
    for (const Split split : {Split{0.01f, 10}, Split{1.0f / 60.0f, 4}}) {
        float travel[2];
        for (int way = 0; way < 2; ++way) {
            Settle(w, 0.0f, 100.0f, load);
            w.Travel = w.SpringTravel = w.Travel + 0.02f;
            if (way == 0) {
                w.StepSuspension(split.whole);
            } else {
                for (int i = 0; i < split.parts; ++i)
                    w.StepSuspension(split.whole / static_cast<float>(split.parts));
            }
            travel[way] = w.SpringTravel;
        }
        EXPECT_NEAR(travel[1], travel[0], 0.002f) << split.whole;
    }
}

// A wheel pulled up off the ground while the other stays down lifts no
// higher than where the centre of mass stands over the other contact, and
// stops rising there; with both wheels in the air nothing bounds it.
TEST_F(WheelTrackTest, ALiftedWheelStopsWhereTheBikeWouldTipOver)
{
    torvane_test::FpTraps traps;
    auto road = LoadTrack("straight", StraightRoad(0.0f, 400));
    MakeBike(road.get());
    bike_->Wheelbase = 1.415f;
    bike_->MassOffset = Vec3(0.0f, 0.43f, 0.70f);
    for (const bool front : {true, false}) {
        WheelAssembly& w = front ? bike_->FrontWheel : bike_->RearWheel;
        WheelAssembly& other = front ? bike_->RearWheel : bike_->FrontWheel;
        const float lift = w.LiftLimit();
        EXPECT_GT(lift, 0.5f) << front;
        EXPECT_LT(lift, bike_->Wheelbase) << front;
        for (const bool otherDown : {true, false}) {
            Settle(w, 0.0f, 100.0f, 900.0f);
            other.Travel = otherDown ? 0.02f : -0.02f;
            w.Force.y = -20000.0f; // pulled up hard
            for (int i = 0; i < 150; ++i)
                w.StepSuspension(0.02f);
            const float angle = front ? w.Orientation.Pitch + w.Rake : w.Orientation.Pitch;
            const float height = -w.Travel * std::cos(angle) / w.LeverRatio;
            if (otherDown) {
                EXPECT_LE(height, lift + 0.001f) << front;
                EXPECT_GT(height, 0.5f * lift) << front;
                EXPECT_GE(w.TravelSpeed, 0.0f) << front;
            } else {
                EXPECT_GT(height, 2.0f * lift) << front;
            }
        }
    }
}

TEST_F(WheelTrackTest, FrontAirSpringStaysBelowItsPole)
{
    torvane_test::FpTraps traps;
    auto road = LoadTrack("straight", StraightRoad(0.0f, 400));
    MakeBike(road.get());
    WheelAssembly& w = bike_->FrontWheel;
    Settle(w, 0.0f, 100.0f, 900.0f);
    // Travel allowed past the pole (data the loader would refuse): the air
    // spring still pushes back with a finite force.
    w.MaxTravel = 0.3f;
    w.SpringTravel = w.Travel = 0.139f;
    w.SpringSpeed = w.TravelSpeed = 5.0f;
    w.Force.y = 5.0e4f;
    for (int i = 0; i < 100; ++i) {
        w.StepSuspension(0.01f);
        ASSERT_TRUE(std::isfinite(w.SpringSpeed));
        ASSERT_TRUE(std::isfinite(w.SpringTravel));
        ASSERT_TRUE(std::isfinite(w.Downforce));
    }
}

// The stiffness is worked out from the force's power where that gives the
// same float as the second power would: over travels from well beyond full
// extension to past the pole, each value and its neighbouring floats, and
// over a stride through every float of that range, it is the float of the
// formula with both powers, bit for bit.
TEST(AirSpring, StiffnessIsTheOneOfBothPowersBitForBit)
{
    const auto reference = [](float x) {
        double base = 1.0 - 7.142857143 * static_cast<double>(x);
        double slope = 129.7232923 * 1.4 * 7.142857143;
        if (base < 0.02) {
            base = 0.02;
            slope = 0.0;
        }
        return static_cast<float>(slope / std::pow(base, 2.4));
    };
    long checked = 0;
    const auto check = [&](float x) {
        float force = 0.0f, stiffness = 0.0f;
        FrontAirSpring(x, &force, &stiffness);
        const float expected = reference(x);
        ++checked;
        return std::memcmp(&stiffness, &expected, sizeof(float)) == 0;
    };
    for (int k = 0; k <= 400000; ++k) {
        float x = -0.3f + 0.45f * static_cast<float>(k) / 400000.0f;
        for (int step = 0; step < 3; ++step, x = std::nextafter(x, 1.0f))
            ASSERT_TRUE(check(x)) << x;
    }
    // Every 257th float from -0.3 to 0.15 (both signs' bit patterns).
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(0.15f); bits += 257)
        ASSERT_TRUE(check(std::bit_cast<float>(bits))) << std::bit_cast<float>(bits);
    for (std::uint32_t bits = 0x80000000u; bits <= std::bit_cast<std::uint32_t>(-0.3f); bits += 257)
        ASSERT_TRUE(check(std::bit_cast<float>(bits))) << std::bit_cast<float>(bits);
    EXPECT_GT(checked, 9000000);
}

TEST_F(WheelTrackTest, GroundUnderTheWheelAndTerrainBlendBySpeed)
{
    torvane_test::FpTraps traps;
    auto road = LoadTrack("straight", StraightRoad(0.0f, 400, 0.05f));
    LoadBumpProfile("no such file"); // a flat profile
    MakeBike(road.get());
    Bike& b = *bike_;
    WheelAssembly& w = b.RearWheel;
    Settle(w, 2.0f, 100.0f, 1000.0f);
    ASSERT_NEAR(w.GroundHeight, 5.0f, 1e-3f);

    b.Speed = 50.0f;
    w.ContactPoint = Vec3(2.0f, 5.0f + w.RestLength, 110.0f);
    b.Progress = 110.0f;
    w.LocateOnTrack(b.Progress);
    EXPECT_EQ(w.Flags & kWheelLeftTrack, 0u);
    EXPECT_NEAR(w.PrevGroundHeight, 5.0f, 1e-3f);
    EXPECT_EQ(w.Terrain, 0);
    const TerrainRecord& t = TerrainTable;
    EXPECT_FLOAT_EQ(w.Tyre.SurfaceC, t.DryC[0] + (t.WetC[0] - t.DryC[0]) * 0.5f);
    EXPECT_FLOAT_EQ(w.Tyre.SurfaceA, t.DryA[0] + (t.WetA[0] - t.DryA[0]) * 0.5f);
    // The ground height carries the bump profile scaled by SurfaceA (flat
    // here).
    EXPECT_NEAR(w.GroundHeight, 5.5f, 1e-3f);

    // On the gravel verge at rest.
    b.Speed = 0.0f;
    w.PrevContactPoint = Vec3(6.5f, 5.5f, 110.0f);
    w.ContactPoint = Vec3(6.5f, 5.5f + w.RestLength, 110.2f);
    b.SideOffset = -6.5f;
    w.LocateOnTrack(b.Progress);
    EXPECT_EQ(w.Terrain, 2);
    EXPECT_EQ(w.Tyre.Surface, 2);
    EXPECT_FLOAT_EQ(w.Tyre.SurfaceC, t.DryC[2]);
    EXPECT_EQ(w.Tyre.SurfaceHeat, t.HeatFactor[2]);
}

TEST_F(WheelTrackTest, CrossingTheEdgeKeepsTheLastGroundHeight)
{
    torvane_test::FpTraps traps;
    auto road = LoadTrack("straight", StraightRoad(0.0f, 400));
    MakeBike(road.get());
    Bike& b = *bike_;
    WheelAssembly& w = b.RearWheel;
    Settle(w, 7.5f, 100.0f, 1000.0f);
    b.SideOffset = -7.5f; // the right edge
    w.PrevContactPoint = Vec3(7.5f, 0.0f, 100.0f);
    w.ContactPoint = Vec3(8.5f, w.RestLength, 100.5f);
    w.LocateOnTrack(b.Progress);
    EXPECT_NE(w.Flags & kWheelLeftTrack, 0u);
    EXPECT_EQ(w.GroundHeight, w.PrevGroundHeight);
    EXPECT_NEAR(std::fabs(w.GroundNormal.x), 1.0f, 1e-4f); // the edge's normal

    // Far off the track without a pit lane: the point is located against
    // the edge and the last height kept.
    w.Flags = 0;
    w.ContactPoint = Vec3(30.0f, w.RestLength, 101.0f);
    w.LocateOnTrack(b.Progress);
    EXPECT_NE(w.Flags & kWheelLeftTrack, 0u);
    EXPECT_EQ(w.GroundHeight, w.PrevGroundHeight);
    EXPECT_TRUE(std::isfinite(w.GroundHeight));
}

// Beside the circuit's right edge runs a pit lane. A wheel that finds no
// circuit ground near the pit entry takes the pit lane's: the rear wheel
// moves the bike into the pit lane, the front only takes the height over.
TEST_F(WheelTrackTest, NoGroundNearThePitEntryMovesTheRearWheelIntoThePitLane)
{
    torvane_test::FpTraps traps;
    auto circuit = LoadTrack("circuit", StraightRoad(0.0f, 400));
    auto pits = LoadTrack("circuit_pit", StraightRoad(20.0f, 400));
    RaceConditions& race = CurrentRaceConditions();
    race.Circuit = circuit.get();
    race.PitLane = pits.get();
    race.PitEntry = PitMarker{20.0f, 30.0f, 150.0f};
    race.PitExit = PitMarker{20.0f, 30.0f, 350.0f};
    MakeBike(circuit.get());
    Bike& b = *bike_;
    b.Progress = 150.0f;
    b.Position = Vec3(14.0f, 0.0f, 150.0f);
    for (WheelAssembly* w : {&b.FrontWheel, &b.RearWheel})
        Settle(*w, 2.0f, 150.0f, 1000.0f);

    // Front wheel over the pit lane's verge: the height is kept, no switch.
    b.FrontWheel.ContactPoint = Vec3(14.0f, b.FrontWheel.RestLength, 151.4f);
    b.FrontWheel.LocateOnTrack(b.Progress);
    EXPECT_EQ(b.Path, circuit.get());
    EXPECT_EQ(b.FrontWheel.Flags & kWheelLeftTrack, 0u);
    EXPECT_EQ(b.FrontWheel.GroundHeight, b.FrontWheel.PrevGroundHeight);

    // The rear wheel switches the bike's path.
    b.RearWheel.ContactPoint = Vec3(14.0f, b.RearWheel.RestLength, 150.0f);
    b.RearWheel.LocateOnTrack(b.Progress);
    EXPECT_EQ(b.Path, pits.get());
    EXPECT_NE(b.Status & kBikeInPitLane, 0u);
    EXPECT_EQ(b.RearWheel.GroundHeight, b.RearWheel.PrevGroundHeight);

    // Far from the pit entry nothing switches: the wheel left the track.
    MakeBike(circuit.get());
    Settle(bike_->RearWheel, 2.0f, 300.0f, 1000.0f);
    bike_->Progress = 300.0f;
    bike_->RearWheel.ContactPoint = Vec3(14.0f, bike_->RearWheel.RestLength, 300.0f);
    bike_->RearWheel.LocateOnTrack(bike_->Progress);
    EXPECT_EQ(bike_->Path, circuit.get());
    EXPECT_NE(bike_->RearWheel.Flags & kWheelLeftTrack, 0u);
}

TEST_F(WheelTrackTest, BumpSteerNeedsMoreThanHalfTheLoad)
{
    torvane_test::FpTraps traps;
    std::string error;
    ASSERT_TRUE(datakit::write_heights_file(dir_ / "Data" / "Heights.dat", datakit::demo_bump_profile(), error));
    ASSERT_TRUE(LoadBumpProfile());
    MakeBike(nullptr);
    WheelAssembly& w = bike_->FrontWheel;
    w.Tyre.SurfaceB = 0.04f;
    bike_->Progress = 123.4f;
    w.LoadShare = 0.5f;
    EXPECT_EQ(w.BumpSteer(), 0.0f);

    w.LoadShare = 0.8f;
    const float b = BumpHeight(123.4f * 100.0f) * (2.0f - bike_->Stability) * 0.04f;
    ASSERT_NE(b, 0.0f);
    EXPECT_FLOAT_EQ(w.BumpSteer(), b * (2.0f * 0.8f - 1.0f) * (1.0f + 10.0f * w.SetupFactor));
    CurrentRaceConditions().SessionType = kSessionArcade;
    EXPECT_FLOAT_EQ(w.BumpSteer(), b);
    LoadBumpProfile("no such file");
}

// The wheel's sub-step calls in the riding order, on a bumpy sloped road,
// weaving across asphalt and verges, for every step length the race uses:
// nothing ever becomes infinite or not a number.
// A bike pitched past the vertical turns the lever's cosine negative, so the
// spring's share in a step of a wheel apart from its spring can cancel the
// step's own term: no pitch gives a step that is not finite.
TEST_F(WheelTrackTest, APitchPastTheVerticalNeverMakesTheSpringStepInfinite)
{
    torvane_test::FpTraps traps;
    auto road = LoadTrack("straight", StraightRoad(0.0f, 400));
    MakeBike(road.get());
    WheelAssembly& w = bike_->RearWheel;
    for (int i = 0; i <= 2000; ++i) {
        Settle(w, 0.0f, 100.0f, 1100.0f);
        w.Travel = -0.05f; // apart from the spring
        w.Orientation.Pitch = 1.55f + 0.00005f * static_cast<float>(i);
        for (int k = 0; k < 4; ++k) {
            w.StepSuspension(0.02f);
            ASSERT_TRUE(std::isfinite(w.SpringSpeed) && std::isfinite(w.SpringTravel) && std::isfinite(w.Travel))
                << "pitch " << w.Orientation.Pitch;
        }
    }
}

TEST_F(WheelTrackTest, NoStepMakesANaN)
{
    torvane_test::FpTraps traps;
    std::string error;
    ASSERT_TRUE(datakit::write_heights_file(dir_ / "Data" / "Heights.dat", datakit::demo_bump_profile(), error));
    ASSERT_TRUE(LoadBumpProfile());
    auto road = LoadTrack("slope", StraightRoad(0.0f, 2000, 0.03f));
    for (const float dt : {0.001f, 0.005f, 0.0166667f, 0.05f, 0.1f}) {
        MakeBike(road.get());
        Bike& b = *bike_;
        b.Speed = 45.0f;
        Settle(b.RearWheel, 0.0f, 20.0f, 1100.0f);
        Settle(b.FrontWheel, 0.0f, 21.4f, 900.0f);
        float lean = 0.0f;
        for (int i = 0; i < 3000 && b.RearWheel.ContactPoint.z < 1900.0f; ++i) {
            lean = 0.7f * std::sin(i * dt * 1.3f);
            b.Roll = lean;
            b.Progress = b.RearWheel.ContactPoint.z;
            b.SideOffset = -b.RearWheel.ContactPoint.x;
            for (WheelAssembly* w : {&b.FrontWheel, &b.RearWheel}) {
                w->Orientation.Roll = lean;
                w->TurnRadius = std::fabs(lean) > 0.05f ? 60.0f / lean : 0.0f;
                w->Force.y = (w == &b.FrontWheel ? 900.0f : 1100.0f) + 600.0f * std::sin(i * 0.1f);
                w->Force.z = (i % 50 < 25 ? 1500.0f : -2500.0f);
                w->LoadShare = w == &b.FrontWheel ? 0.45f : 0.55f;
                w->UpdateGrip(b.Speed);
                const float s = w->Move(dt, b.Speed);
                w->LocateOnTrack(b.Progress);
                w->Flags &= ~kWheelLeftTrack;
                w->StepSuspension(dt);
                w->Tyre.Update(lean, w->SlipGain * s, dt, w->Grip);
                (void)w->BumpSteer();
                ASSERT_TRUE(std::isfinite(w->Travel)) << dt << " " << i;
                ASSERT_TRUE(std::isfinite(w->SpringSpeed)) << dt << " " << i;
                ASSERT_TRUE(std::isfinite(w->ContactPoint.y)) << dt << " " << i;
                ASSERT_TRUE(std::isfinite(w->Velocity.y)) << dt << " " << i;
                ASSERT_TRUE(std::isfinite(w->Downforce)) << dt << " " << i;
                ASSERT_TRUE(std::isfinite(w->Grip)) << dt << " " << i;
                ASSERT_TRUE(std::isfinite(w->Tyre.Grip)) << dt << " " << i;
                ASSERT_TRUE(std::isfinite(w->HubAccel)) << dt << " " << i;
            }
            // Keep the wheels on the road, roughly.
            for (WheelAssembly* w : {&b.FrontWheel, &b.RearWheel}) {
                if (std::fabs(w->ContactPoint.x) > 7.0f) {
                    w->Heading = 0.0f;
                    w->Orientation.Heading = 0.0f;
                    w->ContactPoint.x *= 0.5f;
                }
            }
        }
    }
    // The wheels stayed on the road all the way.
    EXPECT_NEAR(bike_->RearWheel.ContactPoint.y, 0.03f * bike_->RearWheel.ContactPoint.z, 1.0f);
    LoadBumpProfile("no such file");
}

} // namespace
