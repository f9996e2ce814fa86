// Seeds of telemetry_fuzz: a session of four rides round the demo circuit
// (the distance falls back over the line three times: two whole laps
// between the ride out and the last ride in) with a stop on the way; a
// session of one sample; a file of no samples; and damaged files the reader
// refuses: a sample count the file does not hold, a file ending inside a
// sample, a file shorter than its header.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/seeds/seed_registry.h"
#include "tools/datakit/champ_files_writer.h"

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<std::uint8_t>& out, float f)
{
    std::uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

struct Sample {
    float time, distance;
    std::uint8_t channel;
};

// The 137-byte header (track name, bike model, set-up, temperatures,
// weather, sample count) and 20 bytes a sample.
std::vector<std::uint8_t> TelemetryFile(const std::string& track, const std::vector<Sample>& samples,
                                        std::uint32_t count)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < 9; ++i)
        out.push_back(i < track.size() ? static_cast<std::uint8_t>(track[i]) : 0);
    Put32(out, 2);  // bike model
    for (std::uint32_t w : datakit::default_setup_words())
        Put32(out, w);
    PutFloat(out, 24.0f);
    PutFloat(out, 31.0f);
    Put32(out, 0);  // sunny
    Put32(out, count);
    for (const Sample& s : samples) {
        PutFloat(out, s.time);
        PutFloat(out, s.distance);
        for (int c = 0; c < 12; ++c)
            out.push_back(static_cast<std::uint8_t>(s.channel + 17 * c));
    }
    return out;
}

} // namespace

TORVANE_FUZZ_SEEDS(telemetry)
{
    std::vector<Sample> laps;
    float time = 3.0f;
    for (int lap = 0; lap < 4; ++lap) {
        for (int i = 0; i < 12; ++i) {
            // A stop half-way round the second lap: the distance jitters.
            const float jitter = (lap == 1 && i == 6) ? -0.004f : 0.0f;
            laps.push_back({time, 250.0f * static_cast<float>(i) + jitter, static_cast<std::uint8_t>(i * 20)});
            time += 2.5f;
        }
    }
    const auto n = static_cast<std::uint32_t>(laps.size());
    seeds.push_back({"telem.dat", TelemetryFile("Island", laps, n)});
    seeds.push_back({"Lap1.tlm", TelemetryFile("Island", {laps.begin(), laps.begin() + 12}, 12)});
    seeds.push_back({"one_sample.dat", TelemetryFile("LongTrackName", {{0.0f, 0.0f, 9}}, 1)});
    seeds.push_back({"no_samples.dat", TelemetryFile("Island", {}, 0)});

    seeds.push_back({"count_beyond.dat", TelemetryFile("Island", laps, n + 1)});
    std::vector<std::uint8_t> cut = TelemetryFile("Island", laps, n);
    cut.resize(cut.size() - 7);
    seeds.push_back({"ends_in_sample.dat", cut});
    cut.resize(100);
    seeds.push_back({"short_header.dat", cut});
}
