// The wheel assembly on its own: the tyre size and the values it divides
// by, the suspension set-up, rolling and turning, grip, the tyre choice and
// the nodes' poses (on tracks: wheel_track_test.cpp).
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

// The wheel radius comes from the tyre size. For 180/55-17, 0.18 m × 0.55 = 0.099 m of sidewall is
// added to the rim radius 17 × 0.0254 / 2 = 0.2159 m, giving 0.3149 m. The three out-pointers
// receive the converted width, aspect and rim radius.
TEST(WheelParametersTest, TyreSizeGivesTheWheelRadius)
{
    float width = 0, aspect = 0, rim = 0;
    EXPECT_NEAR(WheelRadiusFromTyreSize(180.0f, 55.0f, 17.0f, &width, &aspect, &rim), 0.3149f, 1e-6f);
    EXPECT_NEAR(width, 0.18f, 1e-7f);
    EXPECT_NEAR(aspect, 0.55f, 1e-7f);
    EXPECT_NEAR(rim, 0.2159f, 1e-7f);
    // The three-argument call shows the out-pointers are optional. Its radius is 0.12 × 0.70 =
    // 0.084 m of sidewall on the same rim radius.
    EXPECT_NEAR(WheelRadiusFromTyreSize(120.0f, 70.0f, 17.0f), 0.084f + 0.2159f, 1e-6f);
}

// FindBadWheelParameter returns nullptr for both demo sets and otherwise the name of the offending
// field, which the table below compares as a string.
TEST(WheelParametersTest, ValuesTheWheelDividesByAreChecked)
{
    EXPECT_EQ(FindBadWheelParameter(FrontParameters()), nullptr);
    EXPECT_EQ(FindBadWheelParameter(RearParameters()), nullptr);
    // Each case breaks one field of a fresh front set, so only that field can be reported. Zero,
    // negative, NaN and infinite values are all caught. MaxTravel must stay below kAirSpringPole,
    // and a rake of 1.6 is refused.
    struct Case {
        const char* expect;
        void (*damage)(WheelParameters&);
    } const cases[] = {
        {"radius", [](WheelParameters& p) { p.Radius = 0.0f; }},
        {"radius", [](WheelParameters& p) { p.Radius = -0.3f; }},
        {"lever ratio", [](WheelParameters& p) { p.LeverRatio = 0.0f; }},
        {"inertia", [](WheelParameters& p) { p.Inertia = 0.0f; }},
        {"max travel", [](WheelParameters& p) { p.MaxTravel = -0.01f; }},
        {"max travel", [](WheelParameters& p) { p.MaxTravel = kAirSpringPole; }},
        {"slip gain", [](WheelParameters& p) { p.SlipGain = std::nanf(""); }},
        {"length scale", [](WheelParameters& p) { p.LengthScale = INFINITY; }},
        {"rake", [](WheelParameters& p) { p.Rake = 1.6f; }},
    };
    for (const Case& c : cases) {
        WheelParameters p = FrontParameters();
        c.damage(p);
        const char* bad = FindBadWheelParameter(p);
        // ASSERT stops the case before EXPECT_STREQ could be handed a null pointer. The streamed
        // name shows which case failed.
        ASSERT_NE(bad, nullptr) << c.expect;
        EXPECT_STREQ(bad, c.expect);
    }
}

// MakeBike(nullptr) builds the demo bike without a track, and its set-up has already been applied.
// The expected values are written as formulas so each conversion can be traced.
TEST_F(WheelTest, SetupConvertsTheSuspensionValues)
{
    MakeBike(nullptr);
    const WheelAssembly& f = bike_->FrontWheel;
    // Front: s 0.95, b 2700, r 300, p 12, bump low 600, rebound low 1250.
    EXPECT_NEAR(f.SetupFactor, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(f.KneeBump, 100.0f / 600.0f);
    EXPECT_FLOAT_EQ(f.KneeRebound, 1250.0f * 3.3333334e-5f);
    EXPECT_FLOAT_EQ(f.SpringRate, 1.9f * 9806.65f);
    EXPECT_FLOAT_EQ(f.BumpLow, 1200.0f);
    EXPECT_FLOAT_EQ(f.ReboundLow, 2500.0f);
    // The front high-speed damping is doubled like the low one: 2 × (3000 + 4 × (2700 − 3000)) =
    // 3600, and 2 × (250 + 200) = 900 for rebound.
    EXPECT_FLOAT_EQ(f.BumpHigh, 2.0f * (3000.0f + 4.0f * (2700.0f - 3000.0f)));
    EXPECT_FLOAT_EQ(f.ReboundHigh, 2.0f * (250.0f + 4.0f * 50.0f));
    EXPECT_FLOAT_EQ(f.Preload, 0.012f);
    EXPECT_FLOAT_EQ(f.Compliance, 1.0f / f.SpringRate);
    EXPECT_FLOAT_EQ(f.CosRake, std::cos(0.40f));
    EXPECT_FLOAT_EQ(f.FreeBumpHigh, f.BumpHigh / 90.0f);

    const WheelAssembly& r = bike_->RearWheel;
    // The rear high values are not doubled: 11000 − 4000 = 7000 for bump and 2900 for rebound.
    EXPECT_FLOAT_EQ(r.BumpHigh, 11000.0f + 4.0f * (10000.0f - 11000.0f));
    EXPECT_FLOAT_EQ(r.ReboundHigh, 2500.0f + 4.0f * 100.0f);
    EXPECT_NEAR(r.SetupFactor, 0.0f, 1e-6f);
    // Both rear knees are exactly 0.03, so EXPECT_EQ is used rather than a float tolerance.
    EXPECT_EQ(r.KneeBump, 0.03f);
    EXPECT_EQ(r.KneeRebound, 0.03f);
    EXPECT_FLOAT_EQ(r.SpringRate, 12.5f * 9806.65f);
    EXPECT_FLOAT_EQ(r.FreeReboundLow, 10000.0f / 110.0f);
}

// FpTraps is held for the whole test, so any floating-point fault raised in FindBadSetupValue or
// ApplySetup would fail it.
TEST_F(WheelTest, BadSetupValuesAreFoundAndNeverDivideByZero)
{
    torvane_test::FpTraps traps;
    MakeBike(nullptr);
    struct Case {
        const char* expect;
        void (*damage)(WheelAssembly&);
    } const cases[] = {
        {"spring rate", [](WheelAssembly& w) { w.SpringRate = 0.0f; }},
        {"mass", [](WheelAssembly& w) { w.Mass = 0.0f; }},
        {"sprung mass", [](WheelAssembly& w) { w.SprungMass = -1.0f; }},
        {"bump low", [](WheelAssembly& w) { w.BumpLow = 0.0f; }},
        {"preload", [](WheelAssembly& w) { w.Preload = INFINITY; }},
    };
    for (const Case& c : cases) {
        // A bare assembly gets just enough valid values that the damaged field is the only one
        // FindBadSetupValue can name.
        WheelAssembly w;
        w.Flags = kWheelFront;
        w.SetParameters(FrontParameters());
        w.SpringRate = 1.0f;
        w.BumpLow = 500.0f;
        w.Mass = 16.0f;
        w.SprungMass = 90.0f;
        c.damage(w);
        const char* bad = w.FindBadSetupValue();
        ASSERT_NE(bad, nullptr) << c.expect;
        EXPECT_STREQ(bad, c.expect);
        // ApplySetup is still run on every bad value except an infinite preload. Its derived
        // values must come out finite, so its divisions are guarded.
        if (std::isfinite(w.Preload)) {
            w.ApplySetup(); // guarded: finite results
            EXPECT_TRUE(std::isfinite(w.Compliance)) << c.expect;
            EXPECT_TRUE(std::isfinite(w.KneeBump)) << c.expect;
            EXPECT_TRUE(std::isfinite(w.FreeBumpHigh)) << c.expect;
        }
    }
}

// With TurnRadius 0 the wheel rolls straight. Move returns 0.1 s × 20 m/s = 2 m, moves x by
// sin(heading) and z by cos(heading), and leaves the heading unchanged.
TEST_F(WheelTest, MoveRollsStraightOrAroundItsTurningCircle)
{
    MakeBike(nullptr);
    WheelAssembly& w = bike_->RearWheel;
    w.ContactPoint = Vec3(1.0f, 0.5f, 2.0f);
    w.Heading = 0.5f;
    w.Orientation.Heading = 0.5f;
    w.TurnRadius = 0.0f;
    EXPECT_FLOAT_EQ(w.Move(0.1f, 20.0f), 2.0f);
    EXPECT_NEAR(w.ContactPoint.x, 1.0f + 2.0f * std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(w.ContactPoint.z, 2.0f + 2.0f * std::cos(0.5f), 1e-5f);
    EXPECT_EQ(w.Heading, 0.5f);
    EXPECT_FLOAT_EQ(w.StepDistance, 2.0f);

    // On a circle the heading turns by d / r and the point keeps its
    // distance from the circle's centre.
    const float r = 50.0f;
    const float h = w.Heading;
    const Vec3 start = w.ContactPoint;
    // The centre lies r to the side of the start, perpendicular to the heading. A positive radius
    // therefore lowers the heading.
    const float cx = start.x - r * std::cos(h);
    const float cz = start.z + r * std::sin(h);
    // Twenty steps of 0.05 s × 30 m/s cover 30 m, so the heading falls by 30 / 50 = 0.6 rad. The
    // point stays 50 m from the centre at the same height.
    for (int i = 0; i < 20; ++i) {
        w.TurnRadius = r;
        w.Move(0.05f, 30.0f);
    }
    EXPECT_NEAR(w.Heading, h - 30.0f / r, 1e-4f);
    EXPECT_NEAR(w.Orientation.Heading, h - 30.0f / r, 1e-4f);
    EXPECT_NEAR(std::hypot(w.ContactPoint.x - cx, w.ContactPoint.z - cz), r, 1e-3f);
    EXPECT_EQ(w.ContactPoint.y, start.y);
}

// On a wide arc the step's turn is far below the heading's precision: the
// point still moves the step's length along the heading, whatever the
// compass heading (the difference of two nearly equal cosines moved it too
// little, or not at all).
TEST_F(WheelTest, MoveOnAWideArcKeepsTheStepsLength)
{
    MakeBike(nullptr);
    WheelAssembly& w = bike_->RearWheel;
    struct Case {
        float heading, radius, dt, speed;
    };
    // For example, 3 m/s for 1 ms on a 100 km radius turns only 3e-8 rad per step. A negative
    // radius is covered too. Each displacement must match the returned length and heading to
    // within 0.2 %.
    for (const Case c : {Case{1.5f, 100000.0f, 0.001f, 3.0f}, Case{-3.0f, 120000.0f, 0.001f, 60.0f},
                         Case{3.1f, 30000.0f, 1.0f / 60.0f, 40.0f}, Case{0.7f, -80000.0f, 0.005f, 20.0f}}) {
        w.ContactPoint = Vec3(300.0f, 0.0f, -200.0f);
        w.Heading = w.Orientation.Heading = c.heading;
        w.TurnRadius = c.radius;
        const float d = w.Move(c.dt, c.speed);
        const float dx = w.ContactPoint.x - 300.0f;
        const float dz = w.ContactPoint.z + 200.0f;
        EXPECT_NEAR(std::hypot(dx, dz), d, 2e-3f * d) << c.heading << " " << c.radius;
        EXPECT_NEAR(dx, d * std::sin(c.heading), 2e-3f * d) << c.heading << " " << c.radius;
        EXPECT_NEAR(dz, d * std::cos(c.heading), 2e-3f * d) << c.heading << " " << c.radius;
    }
}

TEST_F(WheelTest, GripLimitsTheSideForce)
{
    torvane_test::FpTraps traps;
    MakeBike(nullptr);
    WheelAssembly& w = bike_->RearWheel;
    // prepare resets every input UpdateGrip reads, so no case depends on the one before it. Travel
    // 0.02 puts the wheel on the ground.
    auto prepare = [&](float radius, float downforce, int surface) {
        w.Travel = 0.02f;
        w.TurnRadius = radius;
        w.Downforce = downforce;
        w.LoadShare = 0.5f;
        w.Force = Vec3(0.0f, downforce, 0.0f);
        w.Heading = 0.0f;
        w.Orientation = WheelAttitude();
        w.Tyre.Grip = 1.0f;
        w.Tyre.SurfaceC = 1.2f;
        w.Tyre.Surface = surface;
    };

    // In the air: no side force, no turn, no grip.
    prepare(40.0f, 1000.0f, 0);
    // With Travel zero the wheel counts as airborne. Grip and turn are cleared and the horizontal
    // force is zeroed.
    w.Travel = 0.0f;
    w.UpdateGrip(30.0f);
    EXPECT_EQ(w.Grip, 0.0f);
    EXPECT_EQ(w.TurnRadius, 0.0f);
    EXPECT_EQ(w.Force.x, 0.0f);
    EXPECT_EQ(w.Force.z, 0.0f);

    // Within grip: the turn is kept.
    prepare(100.0f, 1000.0f, 0);
    w.UpdateGrip(10.0f); // side force 100 N * 100 / 100 = 100 N
    EXPECT_EQ(w.Grip, 1.0f);
    EXPECT_NEAR(w.TurnRadius, 100.0f, 1e-3f);

    // Beyond grip: the side force is cut and the turn widens.
    prepare(20.0f, 1000.0f, 0);
    w.UpdateGrip(40.0f); // 100 kg * 1600 / 20 = 8000 N against about 1200 N
    EXPECT_GT(w.Grip, 0.0f);
    EXPECT_LT(w.Grip, 1.0f);
    EXPECT_GT(std::fabs(w.TurnRadius), 20.0f);
    // The asphalt result is kept as the reference for the verge cases.
    const float asphalt_grip = w.Grip;

    // The same slide on a verge keeps a tenth of it, except in the arcade.
    prepare(20.0f, 1000.0f, 1);
    w.UpdateGrip(40.0f);
    EXPECT_FLOAT_EQ(w.Grip, asphalt_grip * 0.1f);
    CurrentRaceConditions().SessionType = kSessionArcade;
    prepare(20.0f, 1000.0f, 1);
    w.UpdateGrip(40.0f);
    EXPECT_FLOAT_EQ(w.Grip, asphalt_grip);
    CurrentRaceConditions().SessionType = kSessionRace;

    // A wheel that always grips keeps its turn.
    prepare(20.0f, 1000.0f, 0);
    // The flag forces full grip even in a slide that would exceed it. It is cleared afterwards so
    // the following cases are unaffected.
    w.Flags |= kWheelAlwaysGrips;
    w.UpdateGrip(40.0f);
    EXPECT_EQ(w.Grip, 1.0f);
    w.Flags &= ~kWheelAlwaysGrips;

    // No force to transmit and no load: full grip, no division by zero.
    prepare(0.0f, 0.0f, 0);
    w.UpdateGrip(0.0f);
    EXPECT_EQ(w.Grip, 1.0f);
    EXPECT_EQ(w.TurnRadius, 0.0f);

    // A load that pulls the wheel off the ground gives no grip, never a
    // negative one.
    prepare(20.0f, -500.0f, 0);
    w.UpdateGrip(40.0f);
    EXPECT_GE(w.Grip, 0.0f);
    EXPECT_LE(w.Grip, 1.0f);
}

// The downforce is so large that grip never widens the turn, which isolates the radius limits.
// Very wide radii become straight (0), tight ones are raised to 5 m with their sign kept, and 80 m
// passes unchanged.
TEST_F(WheelTest, TurnRadiusLimits)
{
    torvane_test::FpTraps traps;
    MakeBike(nullptr);
    WheelAssembly& w = bike_->FrontWheel;
    struct Case {
        float radius, expect;
    } const cases[] = {{200000.0f, 0.0f}, {-200000.0f, 0.0f}, {2.0f, 5.0f}, {-2.0f, -5.0f}, {80.0f, 80.0f}};
    for (const Case& c : cases) {
        w.Travel = 0.02f;
        w.TurnRadius = c.radius;
        w.Downforce = 1.0e7f; // always within grip
        w.Force = Vec3(0.0f, 1000.0f, 0.0f);
        w.LoadShare = 0.5f;
        w.Heading = 0.0f;
        w.Orientation = WheelAttitude();
        w.Tyre.Grip = 1.0f;
        w.Tyre.SurfaceC = 1.0f;
        w.UpdateGrip(20.0f);
        EXPECT_NEAR(w.TurnRadius, c.expect, 1e-2f) << c.radius;
    }
}

TEST_F(WheelTest, TyreChoiceAndMissingTyreList)
{
    MakeBike(nullptr);
    Bike& b = *bike_;
    WheelAssembly& f = b.FrontWheel;
    WheelAssembly& r = b.RearWheel;
    RaceConditions& race = CurrentRaceConditions();
    struct Case {
        bool human;
        bool front_end;
        int session, weather;
        int front, rear;
    } const cases[] = {
        {true, true, 4, kWeatherSunny, 3, 4},   // the player's own choice
        {true, true, 0, kWeatherRain, 3, 4},
        {true, false, 4, kWeatherSunny, 0, 0},  // not started from the menus
        {true, true, kSessionArcade, kWeatherRain, 1, 1},
        {false, true, 4, kWeatherRain, 1, 1},   // computer riders
        {false, true, 4, kWeatherFog, 0, 0},
    };
    // The rows vary whether the rider is human, whether the race started from the menus, the
    // session and the weather. Each row fixes the tyre numbers the front and rear choose.
    for (const Case& c : cases) {
        b.Flags = c.human ? kBikeHuman : kBikeComputerFlags;
        race.RunFlags = c.front_end ? kRunFlagFrontEnd : 0;
        race.SessionType = c.session;
        race.Weather = c.weather;
        EXPECT_EQ(f.ChooseTyreNumber(), c.front);
        EXPECT_EQ(r.ChooseTyreNumber(), c.rear);
    }

    const auto dir = torvane_test::make_temp_dir("tyreless");
    // ScopedCwd changes the working directory to the empty directory, so LoadTyre finds no tyre
    // data. The error it throws must name TYRE_0, the tyre chosen for these settings.
    torvane_test::ScopedCwd cwd(dir);
    race.Weather = kWeatherSunny;
    b.Flags = 0;
    try {
        f.LoadTyre();
        ADD_FAILURE() << "loaded a tyre without a tyre file";
    } catch (const GameError& e) {
        EXPECT_NE(std::string(e.what()).find("TYRE_0"), std::string::npos) << e.what();
    }
    std::string error;
    ASSERT_TRUE(datakit::write_demo_tyre_data(dir, error)) << error;
    // Once demo data exists, LoadTyre copies the two terrain values from TerrainTable and the grip
    // scale of demo tyre 0.
    TerrainTable.Terrain0 = 1.5f;
    TerrainTable.Terrain1 = 2.5f;
    f.LoadTyre();
    EXPECT_EQ(f.Terrain0, 1.5f);
    EXPECT_EQ(f.Terrain1, 2.5f);
    EXPECT_EQ(f.Tyre.GripScale, datakit::demo_tyre(0).GripScale);
}

TEST_F(WheelTest, NodePoses)
{
    MakeBike(nullptr);
    WheelAssembly& f = bike_->FrontWheel;
    WheelAssembly& r = bike_->RearWheel;
    f.RestLength = 0.3f;
    // Only the front binding carries a pivot rotation, of −Rake. The rear binding below has none.
    const WheelNodePose bound = f.BindNodes(Vec3(0.0f, 0.6f, 1.3f), 0.9f, 0.0f);
    EXPECT_TRUE(bound.HasPivotRotation);
    EXPECT_FLOAT_EQ(bound.PivotRotation.x, -f.Rake);
    f.SpringTravel = 0.05f;
    f.SpinAngle = 7.25f;
    WheelNodePose pose = f.UpdateNodes();
    // e is the bound height 0.9 minus RestLength 0.3, i.e. 0.6. The suspension rises by
    // SpringTravel / LeverRatio plus the correction e − e / CosRake for the raked fork.
    const float e = 0.9f - 0.3f;
    EXPECT_FLOAT_EQ(pose.SuspensionPosition.y, 0.6f + 0.05f / f.LeverRatio + (e - e / f.CosRake));
    EXPECT_EQ(pose.WheelRotation.x, 7.25f);

    EXPECT_FALSE(r.BindNodes(Vec3(), 0.0f, 0.55f).HasPivotRotation);
    r.SpinAngle = 3.75f;
    r.SpringTravel = 0.02f;
    r.Travel = 0.04f;
    pose = r.UpdateNodes();
    // SpinFraction is the fractional part of SpinAngle: 3.75 gives 0.75. The rear arm's rotation
    // is SpringTravel divided by the 0.55 arm length given to BindNodes times LeverRatio.
    EXPECT_FLOAT_EQ(pose.SpinFraction, 0.75f);
    EXPECT_FLOAT_EQ(pose.SuspensionRotation.x, 0.02f / (0.55f * r.LeverRatio));
    // With Travel at zero the rotation is zero, even though SpringTravel is still 0.02.
    r.Travel = 0.0f;
    EXPECT_EQ(r.UpdateNodes().SuspensionRotation.x, 0.0f);
}

} // namespace
