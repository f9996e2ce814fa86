/*
 * Tests the platform audio output. Most tests use a fixture that turns on manual mixing, so
 * nothing plays until the test calls mix for a given number of frames and reads back the left and
 * right samples it produced. Buffers are filled through lock and unlock, then shaped with volume,
 * pan, frequency, looping, stream guards and notifications. Helpers build sine tones and measure
 * pitch and peak level per channel. Fault seams are cleared around each fixture test, and one last
 * test lets the output run by itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/fault_seam.h"
#include "platform/sync_event.h"

using namespace platform;

namespace {

// Pi to double precision, used only to build the sine tones.
constexpr double kPi = 3.14159265358979323846;

// An output mixed only by the test.
class ManualOutput : public ::testing::Test {
protected:
    // Clears fault seams armed by earlier tests before opening, so open and every later call run
    // normally unless the test itself arms a fault.
    void SetUp() override
    {
        clear_faults();
        set_manual_audio_mixing(true);
        ASSERT_TRUE(out.open());
    }
    // Closes while manual mixing is still on, then clears any fault a test armed but never
    // triggered so it cannot fail a call in the next test.
    void TearDown() override
    {
        out.close();
        set_manual_audio_mixing(false);
        clear_faults();
    }

    // A mono 16-bit buffer holding `samples`.
    AudioBufferId mono(const std::vector<std::int16_t>& samples, std::uint32_t rate = 22050, bool streamed = false)
    {
        // The byte size is two per sample for 16-bit mono, so 600 samples make a 1200-byte buffer.
        const AudioBufferId id = out.create_buffer(PcmFormat{rate, 16, 1}, static_cast<std::uint32_t>(samples.size() * 2), streamed);
        EXPECT_NE(id, kNoAudioBuffer);
        AudioLock lock;
        // The copy below takes bytes1 as its length, so the test relies on a zero-length lock at
        // offset 0 handing back the whole buffer in part1.
        EXPECT_TRUE(out.lock(id, 0, 0, lock));
        std::memcpy(lock.part1, samples.data(), lock.bytes1);
        EXPECT_TRUE(out.unlock(id, lock));
        return id;
    }

    // Holds two values per frame, left then right, so frame i's left sample is at 2*i and its
    // right at 2*i+1.
    std::vector<std::int16_t> mix(std::size_t frames)
    {
        std::vector<std::int16_t> pcm(frames * 2);
        out.mix(pcm.data(), frames);
        return pcm;
    }

    AudioOutput out;
};

// Each sample is rounded to the nearest integer, so the amplitude must stay within int16 range;
// 441 Hz at 22050 gives exactly 50 samples per period.
std::vector<std::int16_t> sine(std::size_t frames, double hz, double rate, double amplitude)
{
    std::vector<std::int16_t> s(frames);
    for (std::size_t i = 0; i < frames; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate)));
    return s;
}

// Rising zero crossings of one channel of a stereo mix, per second.
double pitch(const std::vector<std::int16_t>& pcm, int channel, double rate)
{
    // Counts frames where the channel goes from negative to zero or above, comparing each frame
    // with the one before it, so the loop starts at frame 1.
    int crossings = 0;
    const std::size_t frames = pcm.size() / 2;
    for (std::size_t i = 1; i < frames; ++i)
        if (pcm[2 * (i - 1) + channel] < 0 && pcm[2 * i + channel] >= 0)
            ++crossings;
    // One rising crossing per period, so 441 crossings in 22050 frames at rate 22050 gives 441 Hz.
    return crossings * rate / static_cast<double>(frames);
}

// Largest absolute sample on one channel, 0 for left and 1 for right; abs is taken on int so
// -32768 does not overflow.
double peak(const std::vector<std::int16_t>& pcm, int channel)
{
    int most = 0;
    for (std::size_t i = channel; i < pcm.size(); i += 2)
        most = std::max(most, std::abs(static_cast<int>(pcm[i])));
    return most;
}

} // namespace

TEST_F(ManualOutput, FullLevelPannedRightIsHeardOnlyOnTheRightAtItsOwnLevel)
{
    const std::vector<std::int16_t> tone = sine(1000, 441.0, 22050.0, 12000.0);
    const AudioBufferId id = mono(tone);
    // At full level and full right pan the left must be exactly zero and the right the source
    // sample unchanged, with no rounding from gain.
    ASSERT_TRUE(out.set_pan(id, kAudioPanRight));
    ASSERT_TRUE(out.play(id, false));
    const std::vector<std::int16_t> pcm = mix(1000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        ASSERT_EQ(pcm[2 * i], 0) << "left at frame " << i;
        ASSERT_EQ(pcm[2 * i + 1], tone[i]) << "right at frame " << i;
    }
}

TEST_F(ManualOutput, VolumeIsInHundredthsOfADecibelAndPanLowersTheFarSide)
{
    struct Case {
        std::int32_t level, pan;
        double left, right; // expected gains
    };
    // Gain is 10^(level/2000): -600 gives about 0.501 and -2000 gives 0.1. Pan uses the same law
    // on the far side only, so pan -600 keeps left at 1.0 and lowers right to 0.501.
    const Case cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, 0.501, 0.501},
        {-2000, 0, 0.1, 0.1},
        {-10000, 0, 0.0, 0.0},     // silence, not a faint sound
        {-20000, 0, 0.0, 0.0},     // clamped to silence
        {0, -600, 1.0, 0.501},
        {0, kAudioPanLeft, 1.0, 0.0},
        {500, 0, 1.0, 1.0},        // no louder than full
    };
    for (const Case& c : cases) {
        // A constant 20000 lets peak/20000 read the gain directly; the 0.002 tolerance is 40
        // sample units.
        const AudioBufferId id = mono(std::vector<std::int16_t>(600, 20000));
        out.set_volume(id, c.level);
        out.set_pan(id, c.pan);
        out.play(id, false);
        const std::vector<std::int16_t> pcm = mix(600);
        EXPECT_NEAR(peak(pcm, 0) / 20000.0, c.left, 0.002) << c.level << " " << c.pan;
        EXPECT_NEAR(peak(pcm, 1) / 20000.0, c.right, 0.002) << c.level << " " << c.pan;
        // Released so the next case's mix hears only its own buffer.
        out.release(id);
    }
}

TEST_F(ManualOutput, FrequencyShiftsThePitchByItsRatio)
{
    // One second of tone, played looping so that even at double speed it fills all 22050 mixed
    // frames.
    const std::vector<std::int16_t> tone = sine(22050, 441.0, 22050.0, 10000.0);
    struct Case {
        std::uint32_t frequency;
        double expected_hz;
    };
    // The pitch scales with frequency over the buffer's 22050 rate, so 44100 doubles 441 Hz to 882
    // and 11025 halves it; 0 means the buffer's own rate.
    const Case cases[] = {
        {22050, 441.0},
        {44100, 882.0},
        {11025, 220.5},
        {16537, 441.0 * 16537.0 / 22050.0},
        {0, 441.0},                  // its own rate
    };
    for (const Case& c : cases) {
        const AudioBufferId id = mono(tone);
        out.set_frequency(id, c.frequency);
        out.play(id, true);
        const double measured = pitch(mix(22050), 0, 22050.0);
        EXPECT_NEAR(measured, c.expected_hz, c.expected_hz * 0.01) << c.frequency;
        out.release(id);
    }
}

TEST_F(ManualOutput, FrequencyIsClampedToItsRange)
{
    // Two samples are enough, since only the stored frequency is read back.
    const AudioBufferId id = mono({0, 1});
    std::uint32_t hz = 0;
    out.set_frequency(id, 5);
    out.frequency(id, hz);
    EXPECT_EQ(hz, kAudioFrequencyMin);
    out.set_frequency(id, 300000);
    out.frequency(id, hz);
    EXPECT_EQ(hz, kAudioFrequencyMax);
}

TEST_F(ManualOutput, SlowerPlayInterpolatesBetweenFrames)
{
    // At half speed each source frame spans two output frames and the odd ones are midpoints:
    // between 1000 and 3000 comes 2000.
    const AudioBufferId id = mono({0, 1000, 3000, 3000});
    out.set_frequency(id, 11025);
    out.play(id, false);
    const std::vector<std::int16_t> pcm = mix(6);
    const std::int16_t expected[] = {0, 500, 1000, 2000, 3000, 3000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pcm[2 * i], expected[i]) << i;
}

TEST_F(ManualOutput, LoopingWrapsSampleExactAndAOneShotStopsAtItsEnd)
{
    // Each sample is distinct, from -5000 to 4900 in steps of 100, so any slip at the wrap shows
    // in the output.
    std::vector<std::int16_t> ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[i] = static_cast<std::int16_t>(i * 100 - 5000);
    const AudioBufferId loop = mono(ramp);
    out.play(loop, true);
    // 333 frames are three whole loops plus 33 frames, so the cursor, counted in bytes, ends at
    // 33*2 = 66.
    std::vector<std::int16_t> pcm = mix(333);
    for (int i = 0; i < 333; ++i)
        ASSERT_EQ(pcm[2 * i], ramp[i % 100]) << i;
    std::uint32_t cursor = 0;
    out.position(loop, cursor);
    EXPECT_EQ(cursor, 33u * 2);
    out.release(loop);

    const AudioBufferId once = mono(ramp);
    out.play(once, false);
    // The one-shot ends after 100 frames; the remaining 50 must be silence, and once stopped its
    // cursor is back at 0.
    pcm = mix(150);
    EXPECT_EQ(pcm[2 * 99], ramp[99]);
    for (int i = 100; i < 150; ++i)
        ASSERT_EQ(pcm[2 * i], 0) << i;
    AudioBufferStatus st;
    out.status(once, st);
    EXPECT_FALSE(st.playing);
    out.position(once, cursor);
    EXPECT_EQ(cursor, 0u);
}

TEST_F(ManualOutput, LoudSumsAreLimitedBelowFullScaleNeverWrapped)
{
    // The limiter's knee and ceiling: sums up to the knee pass unchanged,
    // louder ones bend towards the ceiling, keeping their order and sign.
    constexpr double knee = 24000.0, ceiling = 32000.0;
    // Reference curve: 14000 twice sums to 28000 and bends to 24000 + 8000*tanh(0.5), about 27698;
    // 30000 eight times sums to 240000, where tanh is near 1, so it lands just under 32000.
    const auto limited = [&](double x) {
        const double size = std::fabs(x);
        const double bent = size <= knee ? size : knee + (ceiling - knee) * std::tanh((size - knee) / (ceiling - knee));
        return x < 0 ? -bent : bent;
    };
    struct Case {
        std::int16_t level;
        int voices;
    };
    const Case cases[] = {{20000, 1}, {24000, 1}, {-24000, 1}, {14000, 2}, {30000, 1}, {30000, 8}, {-30000, 8}};
    for (const Case& c : cases) {
        std::vector<AudioBufferId> ids;
        for (int v = 0; v < c.voices; ++v) {
            ids.push_back(mono(std::vector<std::int16_t>(64, c.level)));
            out.play(ids.back(), false);
        }
        const std::vector<std::int16_t> pcm = mix(64);
        const double expected = limited(static_cast<double>(c.level) * c.voices);
        for (const std::int16_t s : pcm) {
            ASSERT_NEAR(s, expected, 1.0) << c.level << " x" << c.voices;
            // Every sample stays strictly under full scale, including the eight-voice sums.
            ASSERT_LT(std::abs(static_cast<int>(s)), 32767);
        }
        for (const AudioBufferId id : ids)
            out.release(id);
    }
}

TEST_F(ManualOutput, EightBitAndStereoSourcesKeepTheirChannels)
{
    // Four bytes of 8-bit stereo are two frames, left then right in each.
    const AudioBufferId id = out.create_buffer(PcmFormat{22050, 8, 2}, 4, false);
    AudioLock lock;
    ASSERT_TRUE(out.lock(id, 0, 0, lock));
    // Unsigned 8-bit centred on 0x80: 0xC0 is +64 and scales by 256 to 16384, 0x40 is -64, 0x80 is
    // silence and 0xD0 is +80.
    const std::uint8_t frames[] = {0xC0, 0x40, 0x80, 0xD0};
    std::memcpy(lock.part1, frames, 4);
    out.play(id, false);
    const std::vector<std::int16_t> pcm = mix(2);
    EXPECT_EQ(pcm[0], 64 * 256);
    EXPECT_EQ(pcm[1], -64 * 256);
    EXPECT_EQ(pcm[2], 0);
    EXPECT_EQ(pcm[3], 80 * 256);
}

TEST_F(ManualOutput, DuplicatesShareTheDataAndPlayOnTheirOwn)
{
    const AudioBufferId original = mono(std::vector<std::int16_t>(50, 1000));
    out.set_volume(original, -600);
    // The duplicate starts with the original's settings, here its -600 volume.
    const AudioBufferId copy = out.duplicate(original);
    ASSERT_NE(copy, kNoAudioBuffer);
    std::int32_t level = 0;
    out.volume(copy, level);
    EXPECT_EQ(level, -600);

    // A write through the original is heard on the copy.
    AudioLock lock;
    // Locks only the first sample of the original and overwrites it with 4000.
    ASSERT_TRUE(out.lock(original, 0, 2, lock));
    const std::int16_t loud = 4000;
    std::memcpy(lock.part1, &loud, 2);
    // Full level on the copy so the mixed samples equal the stored data.
    out.set_volume(copy, 0);
    out.release(original); // the copy keeps the data
    EXPECT_FALSE(out.exists(original));
    out.play(copy, false);
    const std::vector<std::int16_t> pcm = mix(2);
    // Frame 0 carries the write made through the original; frame 1 still holds the shared 1000.
    EXPECT_EQ(pcm[0], 4000);
    EXPECT_EQ(pcm[2], 1000);
}

TEST_F(ManualOutput, NotificationsFireWhenTheCursorPassesTheirOffsets)
{
    // 48 frames of mono 16-bit: 96 bytes in four blocks of 24.
    const AudioBufferId id = mono(std::vector<std::int16_t>(48, 0), 22050, true);
    // One event serves three block offsets, so it is checked again after each one is passed.
    Event block, last, stopped;
    // Offsets are in bytes; 95 is the last byte, so it is passed only once the final frame, bytes
    // 94 and 95, has played.
    const AudioNotification notes[] = {{24, &block}, {48, &block}, {72, &block}, {95, &last}, {kAudioNotifyStop, &stopped}};
    ASSERT_TRUE(out.set_notifications(id, notes));
    out.play(id, true);
    mix(12);
    EXPECT_FALSE(block.is_set());
    // After 12 frames the cursor sits at 24 and the note has not fired; playing frame 12 passes
    // offset 24.
    mix(1); // the first frame of the second block
    EXPECT_TRUE(block.wait(0));
    mix(34); // up to the last frame, not yet played
    EXPECT_TRUE(block.wait(0));
    EXPECT_FALSE(last.is_set());
    // The 48th frame ends the 96-byte buffer and passes offset 95.
    mix(1);
    EXPECT_TRUE(last.wait(0));
    EXPECT_FALSE(stopped.is_set());
    // A notification is refused while the buffer plays.
    EXPECT_FALSE(out.set_notifications(id, notes));
    out.stop(id);
    // Stopping fires the stop notification, after which notifications can be set again.
    EXPECT_TRUE(stopped.wait(0));
    EXPECT_TRUE(out.set_notifications(id, notes));
}

TEST_F(ManualOutput, AGuardedStreamPlaysOnlyWhatWasWrittenAndWaitsForMore)
{
    std::vector<std::int16_t> ramp(40);
    for (int i = 0; i < 40; ++i)
        ramp[i] = static_cast<std::int16_t>(100 + i);
    const AudioBufferId id = mono(ramp, 22050, true);
    // Only the first 10 frames, 20 bytes, count as written ahead of the cursor.
    ASSERT_TRUE(out.set_filled_ahead(id, 10 * 2));
    out.play(id, true);
    // Ten written frames play, then the stream holds at the gap and mixes silence instead of the
    // unwritten data.
    std::vector<std::int16_t> pcm = mix(15);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pcm[2 * i], ramp[i]) << i;
    for (int i = 10; i < 15; ++i)
        EXPECT_EQ(pcm[2 * i], 0) << i;
    std::uint32_t cursor = 0, ahead = 99;
    out.position(id, cursor);
    EXPECT_EQ(cursor, 20u); // waiting at the first frame not written
    ASSERT_TRUE(out.filled_ahead(id, ahead));
    EXPECT_EQ(ahead, 0u);
    // Four more frames written: they play and the stream waits again at frame 14.
    ASSERT_TRUE(out.add_filled(id, 4 * 2));
    pcm = mix(6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pcm[2 * i], ramp[10 + i]) << i;
    EXPECT_EQ(pcm[2 * 4], 0);
    // Never more than the buffer holds; static buffers take no guard.
    ASSERT_TRUE(out.add_filled(id, 1000));
    out.filled_ahead(id, ahead);
    EXPECT_EQ(ahead, 80u);
    const AudioBufferId plain = mono(ramp);
    EXPECT_FALSE(out.set_filled_ahead(plain, 10));
    EXPECT_FALSE(out.add_filled(plain, 10));
    EXPECT_FALSE(out.filled_ahead(plain, ahead));
}

TEST_F(ManualOutput, InterpolationNeverLeansOnAFrameNotYetWritten)
{
    // Four frames written, the fifth still holds old sound: at half speed
    // the last written frame is held, not blended towards the old one.
    const AudioBufferId id = mono({0, 1000, 2000, 3000, 30000, 30000}, 22050, true);
    // Only the first four frames count as written; frames 4 and 5 hold 30000.
    ASSERT_TRUE(out.set_filled_ahead(id, 4 * 2));
    out.set_frequency(id, 11025);
    out.play(id, true);
    const std::vector<std::int16_t> pcm = mix(10);
    // Frame 3 at 3000 is held rather than blended towards 30000, then the stream waits in silence.
    const std::int16_t expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000, 0, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pcm[2 * i], expected[i]) << i;
}

TEST_F(ManualOutput, BadRequestsAreRefused)
{
    const AudioBufferId id = mono(std::vector<std::int16_t>(10, 0));
    AudioLock lock;
    // The buffer has 20 bytes, so offset 20 lies outside and 21 bytes is too long.
    EXPECT_FALSE(out.lock(id, 20, 2, lock));  // offset outside
    EXPECT_FALSE(out.lock(id, 0, 21, lock));  // longer than the buffer
    // Eight bytes from offset 16 split into the last 4 bytes and the first 4.
    ASSERT_TRUE(out.lock(id, 16, 8, lock));    // wraps round the end
    EXPECT_EQ(lock.bytes1, 4u);
    EXPECT_EQ(lock.bytes2, 4u);
    EXPECT_FALSE(out.set_position(id, 20));
    Event e;
    const AudioNotification note{0, &e};
    EXPECT_FALSE(out.set_notifications(id, {&note, 1})); // a static buffer takes none
    // A 12-bit width, a 50 Hz rate and three channels are each refused.
    EXPECT_EQ(out.create_buffer(PcmFormat{22050, 12, 1}, 100, false), kNoAudioBuffer);
    EXPECT_EQ(out.create_buffer(PcmFormat{50, 16, 1}, 100, false), kNoAudioBuffer);
    EXPECT_EQ(out.create_buffer(PcmFormat{22050, 16, 3}, 100, false), kNoAudioBuffer);

    // A released buffer's id is dead, even when its slot is used again.
    out.release(id);
    const AudioBufferId next = mono(std::vector<std::int16_t>(10, 0));
    // The new buffer gets a different id even if it reuses the freed slot, so the old id stays
    // dead.
    EXPECT_NE(next, id);
    EXPECT_FALSE(out.play(id, false));
    EXPECT_FALSE(out.set_volume(id, 0));
}

TEST_F(ManualOutput, EveryOperationHasAFaultSeam)
{
    // Streamed, since set_notifications refuses static buffers.
    const AudioBufferId id = mono(std::vector<std::int16_t>(10, 0), 22050, true);
    Event e;
    const AudioNotification note{0, &e};
    AudioLock lock;
    struct Case {
        Fault fault;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {Fault::AudioBufferCreate, [&] { return out.create_buffer(PcmFormat{}, 8, false) != kNoAudioBuffer; }},
        {Fault::AudioBufferDuplicate, [&] { return out.duplicate(id) != kNoAudioBuffer; }},
        {Fault::AudioBufferLock, [&] { return out.lock(id, 0, 0, lock); }},
        {Fault::AudioBufferPlay, [&] { return out.play(id, false); }},
        {Fault::AudioBufferControl, [&] { return out.set_volume(id, 0); }},
        {Fault::AudioBufferControl, [&] { return out.set_pan(id, 0); }},
        {Fault::AudioBufferControl, [&] { return out.set_frequency(id, 8000); }},
        {Fault::AudioBufferControl, [&] { return out.set_position(id, 0); }},
        {Fault::AudioBufferNotify, [&] { return out.set_notifications(id, {&note, 1}); }},
        {Fault::AudioFormat, [&] { return out.set_format(PcmFormat{22050, 16, 2}); }},
    };
    for (const Case& c : cases) {
        // Stopped first because notifications are refused while playing and the play case leaves
        // the buffer playing.
        out.stop(id);
        // Arms a single failure: the first call must fail and the second succeed, showing the seam
        // fires only once.
        fail_next(c.fault);
        EXPECT_FALSE(c.call()) << static_cast<int>(c.fault);
        EXPECT_TRUE(c.call()) << static_cast<int>(c.fault);
    }
    // A second output because the fixture's output is already open.
    AudioOutput other;
    fail_next(Fault::AudioOpen);
    EXPECT_FALSE(other.open());
    EXPECT_TRUE(other.open());
}

TEST_F(ManualOutput, MasterVolumeScalesTheWholeMix)
{
    const AudioBufferId id = mono(std::vector<std::int16_t>(20, 20000));
    // -2000 scales by 0.1, so 20000 becomes 2000; -10000 silences the whole mix.
    out.set_master_volume(-2000);
    out.play(id, false);
    EXPECT_EQ(mix(1)[0], 2000);
    out.set_master_volume(-10000);
    EXPECT_EQ(mix(1)[0], 0);
}

// Without manual mixing the output runs by itself: on SDL's dummy device,
// and with no device at all on its own mixing thread. Either way a sound
// plays to its end and says so.
TEST(AudioOutputRunning, SoundsRunTheirCourseWithAndWithoutADevice)
{
    // The fixture is not used here, so manual mixing is switched off explicitly.
    set_manual_audio_mixing(false);
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old ? old : "";
    // dummy selects SDL's dummy device; an unknown driver leaves no device, so the output mixes on
    // its own thread.
    for (const char* driver : {"dummy", "no_such_driver"}) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        AudioOutput out;
        ASSERT_TRUE(out.open());
        EXPECT_EQ(out.has_device(), std::string(driver) == "dummy") << driver;
        // 2205 frames at 22050 Hz is 0.1 s, 4410 bytes of 16-bit mono.
        const AudioBufferId id = out.create_buffer(PcmFormat{22050, 16, 1}, 2205 * 2, true); // 0.1 s
        Event stopped;
        const AudioNotification note{kAudioNotifyStop, &stopped};
        ASSERT_TRUE(out.set_notifications(id, {&note, 1}));
        ASSERT_TRUE(out.play(id, false));
        // A tenth of a second of sound; the bound is for a slow, busy machine.
        EXPECT_TRUE(stopped.wait(30000)) << driver;
        AudioBufferStatus st;
        out.status(id, st);
        EXPECT_FALSE(st.playing);
        out.close();
    }
    // Restores the driver setting saved before the loop.
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}
