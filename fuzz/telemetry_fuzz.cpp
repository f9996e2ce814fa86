// Fuzz target: the input is a session's "telem.dat". It is read as the
// set-up screens read it, cut into laps as they cut it, and every lap file
// is written and read back as the telemetry browser and the plot read a lap.
// A file the reader refuses says why; the laps hold no more samples than
// the file, each lap starting at time 0. Nothing may crash, overrun or hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/telemetry_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    TelemetryHeader header;
    std::vector<TelemetrySample> samples;
    std::string why;
    if (!ParseTelemetryFile(bytes, &header, &samples, &why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (kTelemetryHeaderBytes + samples.size() * kTelemetrySampleBytes != size) __builtin_trap();
    if (header.TrackNameText().size() > kTelemetryTrackNameBytes) __builtin_trap();

    const std::vector<std::vector<TelemetrySample>> laps = CutTelemetryLaps(samples);
    std::size_t in_laps = 0;
    for (const std::vector<TelemetrySample>& lap : laps) {
        if (lap.empty()) __builtin_trap();
        in_laps += lap.size();
        if (std::isfinite(lap.front().Time) && lap.front().Time != 0.0f) __builtin_trap();

        // The lap file as written and read again.
        const std::vector<std::uint8_t> file = TelemetryFileBytes(header, lap);
        TelemetryHeader lap_header;
        std::vector<TelemetrySample> lap_samples;
        if (!ParseTelemetryFile(file, &lap_header, &lap_samples, &why)) __builtin_trap();
        if (lap_samples.size() != lap.size()) __builtin_trap();
        if (TelemetryFileBytes(lap_header, lap_samples) != file) __builtin_trap();
    }
    if (in_laps > samples.size()) __builtin_trap();
    return 0;
}
