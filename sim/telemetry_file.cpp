/*
 * Turns telemetry values into channel bytes and reads and writes the telemetry file: a fixed-order
 * header, a 32-bit sample count, then 20-byte samples. TelemetryFileBytes writes the header fields
 * and samples in layout order through a ByteWriter. ParseTelemetryFile reads them back in the same
 * order and checks the count against the bytes left before it reads any sample. The file functions
 * wrap these two with whole-file I/O. CutTelemetryLaps splits a session at large falls in
 * distance, and CurrentTelemetryRanges holds one range table that the whole program shares.
 */
#include "sim/telemetry_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/file.h"
#include "sim/float_conv.h"

TelemetryRanges& CurrentTelemetryRanges()
{
    // A function-local static is built on the first call and shared afterwards, so a change made
    // by the race is seen by every later caller.
    static TelemetryRanges ranges;
    return ranges;
}

std::uint8_t TelemetryByte(float value, float min, float scale)
{
    // Example: value 63.5, min 0, scale 255/127 ≈ 2.008 gives 127.5, truncated to 127; value 200
    // gives 401, whose low byte is 145, so the byte wraps.
    const std::int32_t whole = TruncToInt((value - min) * scale);
    // Going through uint32 before masking keeps the two's-complement low bits, so a whole of -1
    // becomes 255.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(whole) & 0xFFu);
}

std::uint8_t TelemetryByte(float value, const TelemetryRange& range, const TelemetryRange& fallback)
{
    // An empty range such as {3, 3} would divide by zero at the next step, so it is replaced by
    // the fallback.
    const bool usable = std::isfinite(range.Min) && std::isfinite(range.Max) && range.Max > range.Min;
    const TelemetryRange& r = usable ? range : fallback;
    // Example: gear 4 in the range 0..6 gives 4 × 255 / 6 = 170.
    const std::int32_t whole = TruncToInt((value - r.Min) * 255.0f / (r.Max - r.Min));
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(whole) & 0xFFu);
}

std::string TelemetryHeader::TrackNameText() const
{
    // strnlen stops at 9 bytes because a full name has no terminator.
    return std::string(TrackName, strnlen(TrackName, sizeof TrackName));
}

void TelemetryHeader::SetTrackName(std::string_view name)
{
    // find returns npos when there is no zero, so min falls back to the whole size; "Ab\0c" keeps
    // 2 characters.
    const std::size_t end = std::min(name.find('\0'), name.size());
    const std::size_t length = std::min(end, sizeof TrackName);
    // Clearing the whole field first stops a shorter name from leaving an older name's bytes
    // behind it.
    std::memset(TrackName, 0, sizeof TrackName);
    std::memcpy(TrackName, name.data(), length);
}

void WriteTelemetrySample(platform::ByteWriter& out, const TelemetrySample& sample)
{
    // The order, two floats then 12 bytes (20 in all), must match ReadTelemetrySample.
    out.f32(sample.Time);
    out.f32(sample.Distance);
    out.bytes(sample.Channel, sizeof sample.Channel);
}

bool ReadTelemetrySample(platform::ByteReader& in, TelemetrySample* out)
{
    // All 20 bytes are checked at once, so the reads below need no checks of their own and a short
    // tail leaves *out unchanged.
    if (!in.has(kTelemetrySampleBytes))
        return false;
    TelemetrySample s;
    s.Time = in.f32();
    s.Distance = in.f32();
    in.bytes(s.Channel, sizeof s.Channel);
    *out = s;
    return true;
}

std::vector<std::uint8_t> TelemetryFileBytes(const TelemetryHeader& header, std::span<const TelemetrySample> samples)
{
    std::vector<std::uint8_t> bytes;
    // 137 + 20n bytes, for example 2137 for 100 samples, so the vector does not grow while it is
    // written.
    bytes.reserve(kTelemetryHeaderBytes + samples.size() * kTelemetrySampleBytes);
    platform::ByteWriter out(bytes);
    out.fixed_string(std::string_view(header.TrackName, sizeof header.TrackName), kTelemetryTrackNameBytes,
                     platform::StringFit::MayFill);
    out.u32(header.Model);
    // The fields go in the same order that ParseTelemetryFile reads them back: name, model,
    // set-up, temperatures, weather, count.
    WriteBikeSetup(out, header.Setup);
    out.f32(header.AirTemperature);
    out.f32(header.TrackTemperature);
    out.u32(header.Weather);
    out.u32(static_cast<std::uint32_t>(samples.size()));
    for (const TelemetrySample& sample : samples)
        WriteTelemetrySample(out, sample);
    return bytes;
}

bool WriteTelemetryFile(std::string_view path, const TelemetryHeader& header,
                        std::span<const TelemetrySample> samples, std::string* error)
{
    return platform::write_whole_file(path, TelemetryFileBytes(header, samples), error);
}

namespace {

// Returning false lets callers write `return Fail(...)`; the message is stored only when the
// caller passed an error string.
bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

} // namespace

bool ParseTelemetryFile(std::span<const std::uint8_t> bytes, TelemetryHeader* header,
                        std::vector<TelemetrySample>* samples, std::string* error)
{
    if (bytes.size() < kTelemetryHeaderBytes)
        return Fail(error, "the telemetry file holds " + std::to_string(bytes.size()) +
                               " bytes, less than its 137-byte header");
    platform::ByteReader in(bytes);
    TelemetryHeader h;
    in.bytes(h.TrackName, kTelemetryTrackNameBytes);
    h.Model = in.u32();
    if (!ReadBikeSetup(in, &h.Setup))
        return Fail(error, "the telemetry file's set-up cannot be read");
    h.AirTemperature = in.f32();
    h.TrackTemperature = in.f32();
    h.Weather = in.u32();
    const std::uint32_t count = in.u32();
    // room is the number of whole samples that fit after the header; for example, 45 bytes with a
    // count of 2 gives room 2 but a remainder of 5, so the file is rejected.
    const std::size_t room = in.remaining() / kTelemetrySampleBytes;
    // in.ok() catches header reads that ran off the end, including a set-up that passed but left
    // too few bytes for the fields after it.
    if (!in.ok() || count != room || in.remaining() % kTelemetrySampleBytes != 0)
        return Fail(error, "the telemetry file says " + std::to_string(count) + " samples but holds " +
                               std::to_string(in.remaining()) + " bytes of samples");
    // count equals room here, so this allocation is bounded by the file's size.
    std::vector<TelemetrySample> read(count);
    for (TelemetrySample& sample : read)
        if (!ReadTelemetrySample(in, &sample))
            return Fail(error, "the telemetry file ends inside a sample");
    *header = h;
    *samples = std::move(read);
    return true;
}

bool ReadTelemetryFile(std::string_view path, TelemetryHeader* header, std::vector<TelemetrySample>* samples,
                       std::string* error)
{
    std::vector<std::uint8_t> bytes;
    if (!platform::read_whole_file(path, bytes, error))
        return false;
    return ParseTelemetryFile(bytes, header, samples, error);
}

std::vector<std::vector<TelemetrySample>> CutTelemetryLaps(std::span<const TelemetrySample> samples)
{
    // farthest starts at 0, so negative or non-finite distances never raise it.
    float farthest = 0.0f;
    for (const TelemetrySample& sample : samples)
        if (std::isfinite(sample.Distance))
            farthest = std::max(farthest, sample.Distance);
    std::vector<std::size_t> crossings;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1].Distance - samples[i].Distance > farthest / 2.0f)
            crossings.push_back(i);
    std::vector<std::vector<TelemetrySample>> laps;
    // c crossings give c - 1 laps, so fewer than two crossings give none; crossings strictly
    // increase, so each lap has at least one sample for front().
    for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
        std::vector<TelemetrySample> lap(samples.begin() + static_cast<std::ptrdiff_t>(crossings[k]),
                                         samples.begin() + static_cast<std::ptrdiff_t>(crossings[k + 1]));
        const float start = lap.front().Time;
        for (TelemetrySample& sample : lap)
            sample.Time -= start;
        laps.push_back(std::move(lap));
    }
    return laps;
}
