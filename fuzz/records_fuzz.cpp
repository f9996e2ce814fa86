// Fuzz target: the input is a track-records file ("BSim.bin", "BArc.bin"),
// read as the game reads it at its start. A file the reader refuses says
// why; one it takes has tables the game can enter results into: results
// derived from the input are entered, and the records written and read
// back give the same bytes. Nothing may crash, overrun or hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "champ/track_records.h"

namespace {

float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    float f = 0.0f;
    if (at + 4 <= bytes.size())
        std::memcpy(&f, bytes.data() + at, 4);
    return f;
}

void RoundTrip(const TrackRecords& records)
{
    const std::vector<std::uint8_t> written = BuildTrackRecordsFile(records);
    if (written.size() != kTrackRecordsBytes) __builtin_trap();
    auto again = std::make_unique<TrackRecords>(kSimRecordsFile);
    std::string why;
    if (!ParseTrackRecordsFile(written, *again, why)) __builtin_trap();
    if (BuildTrackRecordsFile(*again) != written) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto records = std::make_unique<TrackRecords>(kSimRecordsFile);
    std::string why;
    if (!ParseTrackRecordsFile(bytes, *records, why)) {
        if (why.empty() && size != kTrackRecordsBytes) __builtin_trap();
        return 0;
    }
    RoundTrip(*records);

    // Results of every kind, times taken from the input (any float,
    // NaN and infinities included), entered as races and laps are.
    for (int track = 0; track < kRecordTracks; ++track) {
        const float race = FloatAt(bytes, 260 + 4 * static_cast<std::size_t>(track));
        const float lap = FloatAt(bytes, 1000 + 4 * static_cast<std::size_t>(track));
        RecordRules rules;
        rules.Column = track % kRecordColumns;
        rules.MayTakeLapRecord = (track & 1) != 0;
        records->AddResult(track, race, lap, "FUZZ RIDER", "FUZZ TEAM", track, rules);
        records->AddResult(track, std::fabs(race), std::fabs(lap), "FUZZ RIDER TWO", "FUZZ TEAM", 1, rules);
    }
    RoundTrip(*records);
    return 0;
}
