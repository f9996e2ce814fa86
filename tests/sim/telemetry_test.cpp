/*
 * Tests the telemetry file format and the recording path that fills it. A file is a 137-byte
 * header packed without alignment padding: a nine-byte track name, the model, the set-up, two
 * temperatures, the weather and a sample count. It is followed by 20-byte samples, and the tests
 * check these byte by byte against golden hex and then parse them back. The recording tests take a
 * bike from a BikeWorld through RecordTelemetry, which turns each of 12 channels into a byte, and
 * then through Park or WriteTelemetry, which store the buffer in kTelemetryFileName. Tests that
 * change the shared race context, telemetry ranges or fault seam restore them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/fault_seam.h"
#include "platform/file.h"
#include "sim/bike.h"
#include "sim/race_context.h"
#include "sim/session_type.h"
#include "sim/setup_files.h"
#include "sim/telemetry_file.h"
#include "tests/sim/bike_world.h"
#include "tests/support/fp_traps.h"
#include "tests/support/temp_dir.h"

namespace {

using bike_test::BikeWorld;

// Renders bytes as lowercase hex, two characters per byte with the high nibble first, so that byte
// 0x4a becomes "4a" and layouts can be compared as strings.
std::string Hex(const std::uint8_t* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

// A header whose fields all differ from their defaults, so a field written at the wrong offset
// shows up in the golden comparison.
TelemetryHeader SampleHeader()
{
    TelemetryHeader h;
    h.SetTrackName("Island");
    h.Model = 3;
    h.Setup.PlayerFlags = 0x208;
    h.Setup.CrownTeeth = 40;
    h.Setup.FrontTyre = 3;
    h.AirTemperature = 30.0f;
    h.TrackTemperature = 45.5f;
    h.Weather = 1;
    return h;
}

// The offsets follow from the field sizes: a 9-byte name, a 4-byte model at 9, 108 set-up bytes
// from 13 to 121, two floats, the weather, and the count at 133. Each sample is a 4-byte time, a
// 4-byte distance and 12 channel bytes, all little-endian.
TEST(TelemetryFileTest, HeaderIsOneHundredThirtySevenUnalignedBytesThenTwentyBytesPerSample)
{
    TelemetrySample samples[2];
    samples[0].Time = 12.5f;
    samples[0].Distance = 100.25f;
    for (int c = 0; c < 12; ++c) {
        samples[0].Channel[c] = static_cast<std::uint8_t>(c + 1);
        samples[1].Channel[c] = static_cast<std::uint8_t>(0xF0 + c);
    }
    const std::vector<std::uint8_t> bytes = TelemetryFileBytes(SampleHeader(), samples);
    ASSERT_EQ(bytes.size(), 137u + 2u * 20u);

    struct Field {
        std::size_t offset;
        const char* hex;
    } const golden[] = {
        {0, "49736c616e64000000"},   // "Island", zero-padded to 9 bytes
        {9, "03000000"},             // model, at an odd offset
        {13, "08020000"},            // set-up: player flags
        {13 + 24, "28000000"},       // set-up: crown teeth
        {13 + 100, "03000000"},      // set-up: front tyre
        {121, "0000f041"},           // air temperature 30
        {125, "00003642"},           // track temperature 45.5
        {129, "01000000"},           // weather: rain
        {133, "02000000"},           // two samples
        {137, "00004841" "0080c842" "0102030405060708090a0b0c"},
        {157, "00000000" "00000000" "f0f1f2f3f4f5f6f7f8f9fafb"},
    };
    for (const Field& f : golden) {
        // Each golden entry checks only as many bytes as its hex string encodes, so unlisted
        // set-up bytes are not compared.
        const std::size_t length = std::strlen(f.hex) / 2;
        EXPECT_EQ(Hex(bytes.data() + f.offset, length), f.hex) << "at " << f.offset;
    }

    TelemetryHeader header;
    std::vector<TelemetrySample> back;
    std::string error;
    ASSERT_TRUE(ParseTelemetryFile(bytes, &header, &back, &error)) << error;
    EXPECT_EQ(header.TrackNameText(), "Island");
    EXPECT_EQ(header.Model, 3u);
    EXPECT_EQ(header.Setup.CrownTeeth, 40);
    EXPECT_EQ(header.TrackTemperature, 45.5f);
    EXPECT_EQ(header.Weather, 1u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Distance, 100.25f);
    EXPECT_EQ(std::memcmp(back[1].Channel, samples[1].Channel, 12), 0);
}

TEST(TelemetryFileTest, TrackNameFillsNineBytesAndNeverCopiesPastItsEnd)
{
    TelemetryHeader h;
    // The buffer has a NUL at index 2, and the whole 20 bytes are passed in. The expected "Ab"
    // followed by seven zero bytes shows that copying stops at the first NUL and pads the rest.
    const char buffer[20] = "Ab\0XXXXXXXXXXXXXXX";
    h.SetTrackName(std::string_view(buffer, sizeof buffer));
    // With no samples the file is only the header with a count of zero, which is enough to inspect
    // the name field.
    std::vector<std::uint8_t> bytes = TelemetryFileBytes(h, {});
    EXPECT_EQ(Hex(bytes.data(), 9), "416200000000000000");

    h.SetTrackName("Barcelona-Catalunya"); // longer than the field: its first 9 bytes, no terminator
    bytes = TelemetryFileBytes(h, {});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 9), "Barcelona");
    TelemetryHeader back;
    std::vector<TelemetrySample> samples;
    ASSERT_TRUE(ParseTelemetryFile(bytes, &back, &samples));
    // The name read back is the full nine bytes even though the field has no terminator.
    EXPECT_EQ(back.TrackNameText(), "Barcelona");
    EXPECT_TRUE(samples.empty());
}

TEST(TelemetryFileTest, ReaderRefusesFilesWhoseCountDoesNotMatchTheirSize)
{
    // Three zeroed samples give a valid 197-byte file, 137 + 3 × 20, from which each case is cut
    // or altered.
    const TelemetrySample three[3] = {};
    const std::vector<std::uint8_t> good = TelemetryFileBytes(SampleHeader(), three);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"shorter than the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 136)},
        {"a sample missing", std::vector<std::uint8_t>(good.begin(), good.end() - 20)},
        {"a sample cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"bytes after the samples", good},
        {"a count far beyond the file", good},
    };
    // One byte after the last sample must make the file fail, even though every sample is whole.
    cases[3].bytes.push_back(0);
    // Bytes 133 to 136 become ff 00 00 7f, a count of 0x7F0000FF. That count times 20 bytes does
    // not fit 32 bits, so the reader must refuse it rather than accept a wrapped size.
    cases[4].bytes[133] = 0xFF;
    cases[4].bytes[136] = 0x7F;
    for (const Case& c : cases) {
        TelemetryHeader header;
        // The outputs are preset to values a successful parse would replace, so the checks below
        // prove that a refused file leaves them untouched.
        header.Model = 99;
        std::vector<TelemetrySample> samples(1);
        std::string error;
        EXPECT_FALSE(ParseTelemetryFile(c.bytes, &header, &samples, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(header.Model, 99u) << c.what;
        EXPECT_EQ(samples.size(), 1u) << c.what;
    }
}

// A practice bike out of the pits, ready to record.
Bike& RidingPracticeBike(BikeWorld& world)
{
    world.Load("Island", kSessionPractice);
    world.MakeBikes(1, 1);
    world.PlaceAll();
    Bike& b = world.bike(0);
    b.Restart();
    // The flag is cleared after Restart, so any state Restart sets does not undo it.
    b.Status &= ~kBikePitPlaced; // out of the pit lane
    return b;
}

TEST(TelemetryRecordTest, ChannelsAreQuantisedToBytesThatWrapOutsideTheirRange)
{
    torvane_test::FpTraps traps;
    BikeWorld world;
    Bike& b = RidingPracticeBike(world);
    ASSERT_NE(b.Flags & kBikeTelemetry, 0u);

    struct Case {
        const char* what;
        std::uint8_t throttle, brake;
        std::int8_t gear;
        float speed, rpm, roll, pitch, accel, frontTravel, frontSpeed, rearTravel, rearSpeed;
        std::uint8_t expected[12];
    } const cases[] = {
        {"in range", 127, 0, 2, 40.0f, 12000.0f, 0.5f, -0.1f, 5.0f, 0.05f, -0.25f, -0.05f, 0.5f,
         {255, 0, 85, 108, 191, 168, 95, 149, 159, 63, 63, 255}},
        {"mid throttle and brake", 64, 100, 6, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.2f, -0.5f, 0.1f, 0.0f,
         {128, 200, 255, 0, 0, 127, 127, 127, 0, 0, 255, 127}},
        // Beyond its range a channel keeps the low 8 bits of its value.
        {"wrapping", 0, 0, 0, 100.0f, 20000.0f, -2.0f, 0.5f, -40.0f, 0.3f, 0.75f, -0.2f, -1.0f,
         {0, 0, 0, 14, 62, 222, 33, 211, 62, 62, 129, 129}},
    };
    for (const Case& c : cases) {
        // Resetting the count makes each case write to slot 0, which is the sample read back
        // below.
        b.TelemetryCount = 0;
        b.Controls.Throttle = c.throttle;
        b.Controls.Brake = c.brake;
        b.Gear = c.gear;
        b.Speed = c.speed;
        b.Rpm = c.rpm;
        b.Roll = c.roll;
        b.Pitch = c.pitch;
        b.Accel = c.accel;
        b.FrontWheel.Travel = c.frontTravel;
        b.FrontWheel.TravelSpeed = c.frontSpeed;
        b.RearWheel.Travel = c.rearTravel;
        b.RearWheel.TravelSpeed = c.rearSpeed;
        // The time and distance are stored as floats, unquantised, so they are compared exactly.
        b.RaceTime = 61.25f;
        b.Progress = 812.5f;
        b.RecordTelemetry();
        ASSERT_EQ(b.TelemetryCount, 1) << c.what;
        const TelemetrySample& s = b.TelemetryBuffer[0];
        EXPECT_EQ(s.Time, 61.25f);
        EXPECT_EQ(s.Distance, 812.5f);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(s.Channel[k], c.expected[k]) << c.what << ", channel " << k;
    }

    // Values that are not numbers or do not fit 32 bits give a byte, not a fault.
    b.TelemetryCount = 0;
    // A NaN speed is expected to give byte 0, and an rpm of 1e30, far beyond 32 bits, is expected
    // to give 0xFF, instead of raising a trap under the FpTraps guard.
    b.Speed = std::numeric_limits<float>::quiet_NaN();
    b.Rpm = 1e30f;
    b.RecordTelemetry();
    EXPECT_EQ(b.TelemetryBuffer[0].Channel[kTelemetrySpeed], 0);
    EXPECT_EQ(b.TelemetryBuffer[0].Channel[kTelemetryRpm], 0xFF);
}

TEST(TelemetryRecordTest, RangesOfTheRaceTableScaleTheirChannelsAndUnusableOnesFallBack)
{
    torvane_test::FpTraps traps;
    BikeWorld world;
    Bike& b = RidingPracticeBike(world);
    // The range table is global, so it is copied here and restored before the expectations. A
    // failing check then cannot leave other tests with altered ranges.
    const TelemetryRanges saved = CurrentTelemetryRanges();
    CurrentTelemetryRanges().Gear = TelemetryRange{0.0f, 4.0f};
    CurrentTelemetryRanges().FrontTravel = TelemetryRange{0.1f, 0.1f};  // empty
    CurrentTelemetryRanges().RearTravel = TelemetryRange{0.0f, std::numeric_limits<float>::infinity()};
    b.Gear = 2;
    b.FrontWheel.Travel = 0.0f;
    b.RearWheel.Travel = 0.0f;
    b.TelemetryCount = 0;
    b.RecordTelemetry();
    CurrentTelemetryRanges() = saved;
    // Gear 2 in the range 0 to 4 is half of 255, which is 127.5, and the truncation gives 127.
    EXPECT_EQ(b.TelemetryBuffer[0].Channel[kTelemetryGear], 127);       // 2 of 0..4
    EXPECT_EQ(b.TelemetryBuffer[0].Channel[kTelemetryFrontTravel], 127); // the default -0.2..0.2
    EXPECT_EQ(b.TelemetryBuffer[0].Channel[kTelemetryRearTravel], 127);  // the default -0.1..0.1
}

TEST(TelemetryRecordTest, StopsWhenFullAndInThePitLane)
{
    BikeWorld world;
    Bike& b = RidingPracticeBike(world);
    // Starting one short of capacity, the first record fills the last slot. The second must not
    // grow the count past kTelemetryCapacity.
    b.TelemetryCount = kTelemetryCapacity - 1;
    b.RecordTelemetry();
    EXPECT_EQ(b.TelemetryCount, kTelemetryCapacity);
    b.RecordTelemetry();
    EXPECT_EQ(b.TelemetryCount, kTelemetryCapacity);

    b.TelemetryCount = 5;
    // With the in-pit-lane status set, recording is skipped and the count stays at 5.
    b.Status |= kBikeInPitLane;
    b.RecordTelemetry();
    EXPECT_EQ(b.TelemetryCount, 5);

    // A computer bike has no buffer: nothing is recorded.
    Bike computer;
    // Even with the telemetry flag set, a default-constructed bike records nothing.
    computer.Flags = kBikeTelemetry;
    computer.RecordTelemetry();
    EXPECT_EQ(computer.TelemetryCount, 0);
}

TEST(TelemetryParkTest, ParkingWritesTheSamplesAndABikeWithoutSamplesWritesNoFile)
{
    BikeWorld world;
    Bike& b = RidingPracticeBike(world);
    // Parking a bike that recorded no samples must leave no file behind.
    b.Park();
    EXPECT_FALSE(platform::file_exists(kTelemetryFileName));

    b.Restart();
    b.Status &= ~kBikePitPlaced;
    for (int i = 0; i < 4; ++i) {
        // The fourth sample has a time of 1.5 and a speed of 30. The speed byte expected for it is
        // 81, matching the earlier case where a speed of 40 gave 108 (2.7 per unit).
        b.RaceTime = 0.5f * static_cast<float>(i);
        b.Speed = 10.0f * static_cast<float>(i);
        b.RecordTelemetry();
    }
    b.Park();
    // Parking empties the buffer after the write.
    EXPECT_EQ(b.TelemetryCount, 0);

    TelemetryHeader header;
    std::vector<TelemetrySample> samples;
    std::string error;
    ASSERT_TRUE(ReadTelemetryFile(kTelemetryFileName, &header, &samples, &error)) << error;
    EXPECT_EQ(header.TrackNameText(), "Island");
    EXPECT_EQ(header.Model, 0u);
    // The set-up is compared through its serialised bytes rather than field by field.
    EXPECT_TRUE(SetupFileBytes(header.Setup) == SetupFileBytes(*b.Setup));
    EXPECT_EQ(header.AirTemperature, 30.0f);
    EXPECT_EQ(header.TrackTemperature, 45.0f);
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[3].Time, 1.5f);
    EXPECT_EQ(samples[3].Channel[kTelemetrySpeed], 81);
}

TEST(TelemetryParkTest, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    BikeWorld world;
    Bike& b = RidingPracticeBike(world);
    b.RecordTelemetry();
    // The first write creates the file whose bytes must survive the failed write below.
    ASSERT_TRUE(b.WriteTelemetry());
    std::vector<std::uint8_t> before;
    ASSERT_TRUE(platform::read_whole_file(kTelemetryFileName, before));

    // A second sample changes what a successful write would store, so an unchanged file proves the
    // failed write stored nothing.
    b.RecordTelemetry();
    platform::fail_next(platform::Fault::FileOpen);
    EXPECT_FALSE(b.WriteTelemetry());
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(platform::read_whole_file(kTelemetryFileName, after));
    EXPECT_EQ(after, before);

    // Parking goes on after a failed write: the bike is out, the buffer empty.
    platform::fail_next(platform::Fault::FileOpen);
    b.Park();
    EXPECT_TRUE(b.IsOut());
    EXPECT_EQ(b.TelemetryCount, 0);
    // The fault seam is global, so clearing it keeps the injected faults from reaching later
    // tests.
    platform::clear_faults();
}

// A plot window that selects two channels and may or may not show its title.
class PlotWindowHooks : public bike_test::RecordingHooks {
public:
    // Stub hooks that report two plot slots mapped to channels 3 and 4. They record every plotted
    // value and every title that is set.
    explicit PlotWindowHooks(bool showsTitle) : showsTitle_(showsTitle) {}
    int PlotChannelCount() override { return 2; }
    int PlotChannel(int slot) override { return slot == 0 ? 3 : 4; }
    void Plot(int slot, float, float value) override { points.push_back({slot, value}); }
    bool ShowsPlotText() override { return showsTitle_; }
    void SetPlotText(const char* text) override { titles.emplace_back(text); }

    std::vector<std::pair<int, float>> points;
    std::vector<std::string> titles;

private:
    bool showsTitle_;
};

TEST(PlotWindowTest, ChannelsArePlottedEveryFrameAndTheDebugLineOnlyWhenTheWindowShowsIt)
{
    torvane_test::FpTraps traps;
    BikeWorld world;
    Bike& b = RidingPracticeBike(world);
    b.Speed = 20.0f;
    b.Rpm = 9000.0f;
    b.Gear = 2;
    b.TurnRadius = 50.0f;

    for (const bool shows : {false, true}) {
        SCOPED_TRACE(shows ? "title shown" : "title hidden");
        PlotWindowHooks hooks(shows);
        // The race context holds a pointer to these stack-local hooks. It is pointed back at the
        // world's hooks before any assertion, so an early return cannot leave it dangling.
        CurrentRaceContext().Hooks = &hooks;
        b.PrintAiDebug();
        CurrentRaceContext().Hooks = &world.hooks;

        ASSERT_EQ(hooks.points.size(), 2u);
        EXPECT_EQ(hooks.points[0].first, 0);
        // Each plotted value must equal what AiChannelValue gives for that slot's channel.
        EXPECT_FLOAT_EQ(hooks.points[0].second, b.AiChannelValue(3));
        EXPECT_FLOAT_EQ(hooks.points[1].second, b.AiChannelValue(4));
        if (!shows) {
            EXPECT_TRUE(hooks.titles.empty());
            continue;
        }
        char line[160];
        b.FormatAiDebugLine(line, sizeof line);
        ASSERT_EQ(hooks.titles.size(), 1u);
        EXPECT_EQ(hooks.titles[0], line);
        // Comparing with rfind at position 0 checks that the title starts with the prefix.
        EXPECT_EQ(hooks.titles[0].rfind("# 0 Pos:", 0), 0u) << hooks.titles[0];
        // The test expects Gear 2 to be shown as 3 and a Speed of 20 to be shown as 72.
        EXPECT_NE(hooks.titles[0].find("Gear:3 Spd:  72 Rpm: 9000 Radius: 50.0"), std::string::npos)
            << hooks.titles[0];
    }
}

TEST(PlotWindowTest, TheDebugLineIsCutToTheBufferItIsAskedInto)
{
    BikeWorld world;
    Bike& b = RidingPracticeBike(world);
    char full[160];
    b.FormatAiDebugLine(full, sizeof full);
    // A 9-byte buffer prefilled with 'x' must hold the first 8 characters and a terminator, so an
    // unterminated copy would fail the comparison.
    char cut[9];
    std::memset(cut, 'x', sizeof cut);
    b.FormatAiDebugLine(cut, sizeof cut);
    EXPECT_EQ(std::string(cut), std::string(full).substr(0, 8));
    char untouched = 'x';
    // A size of zero must write nothing, not even a terminator.
    b.FormatAiDebugLine(&untouched, 0);
    EXPECT_EQ(untouched, 'x');
}

} // namespace
