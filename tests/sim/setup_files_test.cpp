/*
 * Tests for set-up files, for Bike::SetSetup and for what a set-up changes in the ride.
 * SetupFileBytes is both the thing under test and the comparison tool: SameBits compares two
 * set-ups by their written bytes. The file tests fix the byte layout, check that every refusal
 * leaves the caller's output untouched, check that a failed write keeps the old file, and check
 * file naming. SetSetup must refuse the same unusable values and keep the bike's derived values.
 * The behaviour tests ride one bike down a generated long straight with changed gearing or springs
 * and compare top speed and spring travel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/fault_seam.h"
#include "platform/file.h"
#include "sim/bike.h"
#include "sim/bike_parameters.h"
#include "sim/session_type.h"
#include "sim/setup_files.h"
#include "tests/sim/bike_world.h"
#include "tests/sim/ride_helpers.h"
#include "tools/datakit/circuit_builder.h"
#include "tools/datakit/track_writer.h"
#include "tools/datakit/tyre_data_writer.h"
#include "tests/support/fp_traps.h"
#include "tests/support/temp_dir.h"

namespace {

// A fresh working folder holding the game's tyres (the demo data's
// "Data\Tyres.dat"): a set-up's tyre numbers are checked against them
// when a set-up file is read.
class TyreFolder {
public:
    // Members are built in declaration order, so dir_ is made before cwd_ is given it; the demo
    // tyre data is then written into that folder.
    explicit TyreFolder(const char* name) : dir_(torvane_test::make_temp_dir(name)), cwd_(dir_)
    {
        std::string error;
        // EXPECT rather than ASSERT because a fatal assertion cannot be used in a constructor; a
        // failed write is reported and the tyre checks in the test then fail as well.
        EXPECT_TRUE(datakit::write_demo_tyre_data(dir_, error)) << error;
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    torvane_test::ScopedCwd cwd_;
};

using bike_test::BikeWorld;

// A set-up whose every field has its own value, with exact binary floats.
BikeSetup DistinctSetup()
{
    // Each value is a small power-of-two fraction (0.09375 is 3/32, for example), so it is exact
    // as a float and the golden bytes stay stable.
    BikeSetup s;
    s.PlayerFlags = 0x208;
    s.FrontLimiter = 0.5f;
    s.RearLimiter = 0.25f;
    s.SteeringHeadAngle = 0.375f;
    s.Trail = 0.09375f;
    s.SprocketTeeth = 15;
    s.CrownTeeth = 40;
    const float ratios[6] = {2.5f, 2.0f, 1.75f, 1.5f, 1.25f, 1.0f};
    // Copies exactly six floats (24 bytes) into GearRatio.
    std::memcpy(s.GearRatio, ratios, sizeof ratios);
    s.FrontSpring = 0.875f;
    s.RearSpring = 9.5f;
    s.FrontPreload = 8.0f;
    s.RearPreload = 7.5f;
    s.FrontBumpHigh = 3000.0f;
    s.RearBumpHigh = 11000.0f;
    s.FrontBumpLow = 1500.0f;
    s.RearBumpLow = 6500.0f;
    s.FrontReboundHigh = 250.0f;
    s.RearReboundHigh = 2500.0f;
    s.FrontReboundLow = 1250.0f;
    s.RearReboundLow = 10000.0f;
    s.FrontTyre = 3;
    s.RearTyre = 4;
    return s;
}

// Two lower-case digits per byte, high nibble first: 0x3f becomes "3f".
std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

bool SameBits(const BikeSetup& a, const BikeSetup& b)
{
    // Compares only what SetupFileBytes writes, bit for bit, so two set-ups holding the same NaN
    // also compare equal.
    return SetupFileBytes(a) == SetupFileBytes(b);
}

TEST(SetupFileTest, WritesTheTwentySevenWordsInTheirStoredLayout)
{
    // Offsets 0 flags, 4 and 8 limiters, 12 rake, 16 trail, 20 and 24
    // teeth, 28 the six ratios, 52 springs, 60 preloads, 68 the eight
    // damper rates, 100 and 104 the tyres; little-endian throughout.
    const std::string golden = "080200000000003f0000803e0000c03e0000c03d0f0000002800000000002040"
                               "000000400000e03f0000c03f0000a03f0000803f0000603f0000184100000041"
                               "0000f04000803b4500e02b460080bb440020cb4500007a4300401c4500409c44"
                               "00401c460300000004000000";
    // The serializer alone must match, before any file is involved.
    EXPECT_EQ(Hex(SetupFileBytes(DistinctSetup())), golden);

    const TyreFolder folder("setup");
    const auto& dir = folder.dir();
    const std::string path = (dir / "Island.set").string();
    std::string error;
    ASSERT_TRUE(WriteSetupFile(path, DistinctSetup(), &error)) << error;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(platform::read_whole_file(path, bytes));
    EXPECT_EQ(Hex(bytes), golden);
    // A successful write leaves no "<path>.tmp" file beside the set-up.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    BikeSetup back;
    // The 6 is the number of gears the model uses; zero ratios are only refused in those gears
    // (see the next test).
    ASSERT_TRUE(ReadSetupFileChecked(path, 6, &back, &error)) << error;
    EXPECT_TRUE(SameBits(back, DistinctSetup()));
}

TEST(SetupFileTest, ReaderRefusesWrongSizesAndValuesTheBikeCannotUse)
{
    // size is the length the written bytes are cut or padded to; damage spoils one field first;
    // error is a substring the message must contain.
    struct Case {
        const char* what;
        std::size_t size;
        void (*damage)(BikeSetup&);
        const char* error;
    } const cases[] = {
        {"short", 107, nullptr, "107"},
        {"long", 109, nullptr, "109"},
        {"empty", 0, nullptr, "0"},
        {"no sprocket teeth", 108, [](BikeSetup& s) { s.SprocketTeeth = 0; }, "sprocket"},
        {"no crown teeth", 108, [](BikeSetup& s) { s.CrownTeeth = -3; }, "crown"},
        {"a used gear of ratio 0", 108, [](BikeSetup& s) { s.GearRatio[5] = 0.0f; }, "gear ratio"},
        {"front spring 0", 108, [](BikeSetup& s) { s.FrontSpring = 0.0f; }, "front spring"},
        {"rear spring NaN", 108,
         [](BikeSetup& s) { s.RearSpring = std::numeric_limits<float>::quiet_NaN(); }, "rear spring"},
        {"front low-speed bump 0", 108, [](BikeSetup& s) { s.FrontBumpLow = 0.0f; }, "front bump low"},
        {"infinite damper", 108,
         [](BikeSetup& s) { s.RearReboundHigh = std::numeric_limits<float>::infinity(); }, "damper"},
        {"negative tyre", 108, [](BikeSetup& s) { s.RearTyre = -1; }, "tyre"},
        // Tyres the game does not have: as first written these were taken,
        // and every session then failed for want of the tyre's list.
        {"unknown front tyre", 108, [](BikeSetup& s) { s.FrontTyre = 99; }, "front tyre in the set-up: The tyre list \"TYRE_99\""},
        {"unknown rear tyre", 108, [](BikeSetup& s) { s.RearTyre = 5; }, "rear tyre in the set-up: The tyre list \"TYRE_5\""},
    };
    const TyreFolder folder("setuptyres");
    torvane_test::FpTraps traps;
    for (const Case& c : cases) {
        BikeSetup setup = DistinctSetup();
        if (c.damage)
            c.damage(setup);
        std::vector<std::uint8_t> bytes = SetupFileBytes(setup);
        // resize truncates or pads with zeros: 107 drops the last byte, 109 adds one zero, 0
        // leaves nothing.
        bytes.resize(c.size, 0);
        BikeSetup out;
        // 77 differs from DistinctSetup's 40, so finding it after a refused parse shows that
        // nothing was written to out.
        out.CrownTeeth = 77;
        std::string error;
        EXPECT_FALSE(ParseSetupFile(bytes, 6, &out, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(out.CrownTeeth, 77) << c.what << ": the output is left alone";
    }

    // A ratio of 0 beyond the model's gears is not used, so it is allowed.
    BikeSetup fourGears = DistinctSetup();
    // With a 4-gear model, indices 4 and 5 are unused gears, so their zero ratios must pass.
    fourGears.GearRatio[4] = fourGears.GearRatio[5] = 0.0f;
    BikeSetup out;
    EXPECT_TRUE(ParseSetupFile(SetupFileBytes(fourGears), 4, &out));
}

TEST(SetupFileTest, FailedWriteIsReportedAndLeavesTheOldFile)
{
    const TyreFolder folder("setupfail");
    const auto& dir = folder.dir();
    const std::string path = (dir / "Island.set").string();
    ASSERT_TRUE(WriteSetupFile(path, DistinctSetup()));

    BikeSetup other = DistinctSetup();
    other.CrownTeeth = 41;
    // Arms a fault for the next file open, so only the second WriteSetupFile fails.
    platform::fail_next(platform::Fault::FileOpen);
    std::string error;
    EXPECT_FALSE(WriteSetupFile(path, other, &error));
    EXPECT_FALSE(error.empty());
    BikeSetup back;
    ASSERT_TRUE(ReadSetupFileChecked(path, 6, &back));
    // 40 is the first file's crown, so the failed write of 41 did not replace it.
    EXPECT_EQ(back.CrownTeeth, 40);

    // No armed fault here: a missing folder and a missing file must each fail on their own.
    EXPECT_FALSE(WriteSetupFile((dir / "no such folder" / "x.set").string(), other, &error));
    EXPECT_FALSE(ReadSetupFileChecked((dir / "missing.set").string(), 6, &back, &error));
}

TEST(SetupFileTest, PlayerSetupFileIsNamedAfterTheTrackUpToItsTerminator)
{
    // Twenty bytes hold "Island", a terminator and trailing junk; the name must stop at the first
    // NUL even though the view covers all twenty.
    const char buffer[20] = "Island\0Garbage";
    EXPECT_EQ(PlayerSetupFileName(std::string_view(buffer, sizeof buffer)), "Island.set");
    EXPECT_EQ(PlayerSetupFileName("Misano"), "Misano.set");
}

// The bike's working values that a set-up decides, as bits.
std::vector<std::uint32_t> SetupDerived(const Bike& b)
{
    std::vector<std::uint32_t> words;
    // bit_cast makes the comparison exact, with no float tolerance.
    auto add = [&](float v) { words.push_back(std::bit_cast<std::uint32_t>(v)); };
    for (float r : b.OverallRatio)
        add(r);
    add(b.Stability);
    add(b.BaseWheelbase);
    add(b.FrontWheel.SpringRate);
    add(b.RearWheel.SpringRate);
    add(b.FrontWheel.KneeBump);
    add(b.RearWheel.FreeBumpHigh);
    add(b.FrontWheel.Preload);
    words.push_back(static_cast<std::uint32_t>(b.SprocketTeeth));
    return words;
}

TEST(BikeSetSetupTest, RefusesSetUpsTheBikeCannotUseAndKeepsItsOwn)
{
    torvane_test::FpTraps traps;
    BikeWorld world;
    world.Load("Island", kSessionRace);
    world.MakeBikes(2, 1);
    world.PlaceAll();
    Bike& b = world.bike(0);
    // A copy, since Setup is a pointer; every case starts from it and is compared against it.
    const BikeSetup before = *b.Setup;
    const std::vector<std::uint32_t> derived = SetupDerived(b);

    struct Case {
        const char* what;
        void (*damage)(BikeSetup&);
    } const cases[] = {
        {"sprocket 0", [](BikeSetup& s) { s.SprocketTeeth = 0; }},
        {"gear 1 of ratio 0", [](BikeSetup& s) { s.GearRatio[0] = 0.0f; }},
        {"spring 0", [](BikeSetup& s) { s.RearSpring = 0.0f; }},
        {"bump low 0", [](BikeSetup& s) { s.FrontBumpLow = 0.0f; }},
        {"rake NaN", [](BikeSetup& s) { s.SteeringHeadAngle = std::numeric_limits<float>::quiet_NaN(); }},
        {"a tyre the tyre file does not hold", [](BikeSetup& s) { s.FrontTyre = 999; }},
    };
    for (const Case& c : cases) {
        BikeSetup bad = before;
        c.damage(bad);
        EXPECT_FALSE(b.SetSetup(bad)) << c.what;
        // Both the set-up the bike points at and the values derived from it must be untouched by
        // each refusal.
        EXPECT_TRUE(SameBits(*b.Setup, before)) << c.what;
        EXPECT_EQ(SetupDerived(b), derived) << c.what;
    }

    BikeSetup good = before;
    // A valid change must be accepted and must move SetupDerived; this proves the unchanged
    // comparisons above can detect a change.
    good.CrownTeeth += 2;
    EXPECT_TRUE(b.SetSetup(good));
    EXPECT_EQ(b.Setup->CrownTeeth, good.CrownTeeth);
    EXPECT_NE(SetupDerived(b), derived);
}

// A flat loop with a 9 km straight, in place of the world's "Island" (and
// without its pit lane), long enough for a bike to reach its top speed.
void WriteLongStraight(const std::filesystem::path& root)
{
    datakit::CircuitDescription d;
    d.name = "Island";
    d.pieces = {datakit::straight(9000.0),   datakit::right(100.0, 90.0), datakit::straight(300.0),
                datakit::right(100.0, 90.0), datakit::solved_straight(),  datakit::right(100.0, 90.0),
                datakit::solved_straight(),  datakit::right(100.0, 90.0)};
    std::string error;
    // The track is written into the world's own Data folder, where Load then finds it in place of
    // the demo Island.
    const std::filesystem::path tracks = root / "Data" / "Tracks";
    ASSERT_TRUE(datakit::write_track_file(tracks / "Island.dat", datakit::build_circuit(d).circuit, error)) << error;
    std::filesystem::remove(tracks / "Island_pit.dat");
}

// What a run down the long straight at full throttle shows.
struct StraightRun {
    float TopSpeed = 0.0f;
    float FrontTravel = 0.0f; // the most the springs were compressed
    float RearTravel = 0.0f;
};

// A human bike with the set-up `change` makes of the demo set-up, `seconds`
// at full throttle down the long straight, in first gear only or with the
// automatic gearbox.
template <class Change>
StraightRun RunStraight(Change change, bool automatic, float seconds)
{
    StraightRun run;
    BikeWorld world;
    // The straight must be on disk before Load reads the circuit.
    WriteLongStraight(world.dir());
    world.Load("Island", kSessionRace);
    ride_test::DemoRiderStates states(world.dir());
    world.MakeBikes(1, 1);
    Bike& b = world.bike(0);
    BikeSetup s = *b.Setup;
    change(s);
    // Set after change, so the gearbox mode always follows the automatic argument.
    s.PlayerFlags = automatic ? kPlayerFlagAutoGears : 0;
    // EXPECT, not ASSERT, because this function returns a value.
    EXPECT_TRUE(b.SetSetup(s));
    world.PlaceAll();
    Vec2 point;
    Vec2 direction;
    // Puts the bike 20 m along the circuit, facing the path's direction there; y is 0 because the
    // loop is flat.
    b.Heading = world.circuit.DistanceToPoint(20.0f, &point, &direction);
    b.Position = Vec3(point.x, 0.0f, point.z);
    b.Segment = 0;
    // Called after the bike was moved by hand, with the new position and heading already set.
    b.ResetDynamics(true);
    CurrentRaceContext().Flags |= kRaceRacing;

    ride_test::ScriptedRider rider;
    rider.FollowSpeeds = false; // the throttle held open
    const float dt = 1.0f / 60.0f;
    // One step per 1/60 s: 15 s gives 900 steps.
    for (int i = 0; i < static_cast<int>(seconds / dt); ++i) {
        rider.Drive(b);
        ride_test::Step(b, dt);
        EXPECT_GE(b.RiderState, -2) << "the rider stays on";
        // Only maxima are kept, so a single peak anywhere in the run counts.
        run.TopSpeed = std::max(run.TopSpeed, b.Speed);
        run.FrontTravel = std::max(run.FrontTravel, b.FrontWheel.SpringTravel);
        run.RearTravel = std::max(run.RearTravel, b.RearWheel.SpringTravel);
    }
    if (!automatic) {
        // Without the automatic gearbox the bike must still be in gear 0 at the end.
        EXPECT_EQ(b.Gear, 0);
    }
    return run;
}

TEST(BikeSetupBehaviourTest, ShorterGearingLowersTheSpeedAGearRunsOutAt)
{
    torvane_test::FpTraps traps;
    // The test needs 15 s in first gear to reach the speed at which the gear runs out of revs.
    const float tall = RunStraight([](BikeSetup& s) { s.CrownTeeth = 36; }, false, 15.0f).TopSpeed;
    const float short_ = RunStraight([](BikeSetup& s) { s.CrownTeeth = 44; }, false, 15.0f).TopSpeed;
    // The speed at the end of the revs goes with the inverse of the final
    // drive.
    EXPECT_GT(tall, 20.0f);
    // 36/44 is about 0.818: a crown 22% larger lowers the limiting speed in the same proportion,
    // within 0.03.
    EXPECT_NEAR(short_ / tall, 36.0f / 44.0f, 0.03f);
}

TEST(BikeSetupBehaviourTest, GearingChangesTheTopSpeed)
{
    torvane_test::FpTraps traps;
    // A crown of 60 teeth runs the top gear out of revs well below the
    // speed at which the demo gearing meets the drag.
    const float normal = RunStraight([](BikeSetup& s) { s.CrownTeeth = 42; }, true, 80.0f).TopSpeed;
    // 80 s with the automatic gearbox lets each bike reach its top speed on the 9 km straight.
    const float short_ = RunStraight([](BikeSetup& s) { s.CrownTeeth = 60; }, true, 80.0f).TopSpeed;
    EXPECT_GT(normal, 60.0f);
    // At least 5% slower with the 60-tooth crown.
    EXPECT_LT(short_, normal * 0.95f);
}

TEST(BikeSetupBehaviourTest, StifferSpringsCompressLess)
{
    torvane_test::FpTraps traps;
    // Row 0 holds the softer front and rear springs, row 1 the stiffer ones.
    const float springs[2][2] = {{0.7f, 8.0f}, {0.95f, 11.0f}};
    float rest[2][2] = {};
    StraightRun riding[2];
    for (int k = 0; k < 2; ++k) {
        // At rest on the grid...
        BikeWorld world;
        world.Load("Island", kSessionRace);
        world.MakeBikes(1, 1);
        Bike& b = world.bike(0);
        BikeSetup s = *b.Setup;
        s.FrontSpring = springs[k][0];
        s.RearSpring = springs[k][1];
        ASSERT_TRUE(b.SetSetup(s));
        world.PlaceAll(); // settles the bike on its springs
        rest[k][0] = b.FrontWheel.SpringTravel;
        rest[k][1] = b.RearWheel.SpringTravel;
        // ...and riding hard down the straight.
        riding[k] = RunStraight(
            [&](BikeSetup& r) {
                r.FrontSpring = springs[k][0];
                r.RearSpring = springs[k][1];
            },
            true, 20.0f);
    }
    // Both bikes must sag at rest, or comparing the two would prove nothing.
    EXPECT_GT(rest[0][0], 0.0f);
    EXPECT_GT(rest[0][1], 0.0f);
    EXPECT_LT(rest[1][0], rest[0][0]);
    EXPECT_LT(rest[1][1], rest[0][1]);
    // The stiffer pair must compress less when riding hard as well as at rest.
    EXPECT_LT(riding[1].FrontTravel, riding[0].FrontTravel);
    EXPECT_LT(riding[1].RearTravel, riding[0].RearTravel);
}

} // namespace
