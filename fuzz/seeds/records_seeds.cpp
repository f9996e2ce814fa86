// Seeds of records_fuzz: fresh records; records with full tables of race
// times and best laps and a lap record held; and damaged files the reader
// refuses: short, a time that is not a number, a negative lap record, a
// holder id past the riders.
#include <limits>

#include "fuzz/seeds/seed_registry.h"
#include "tools/datakit/champ_files_writer.h"

TORVANE_FUZZ_SEEDS(records)
{
    datakit::TrackRecordsFile fresh;
    fresh.file_name = "BSim.bin";
    seeds.push_back({"fresh.bin", datakit::track_records_bytes(fresh)});

    datakit::TrackRecordsFile full = fresh;
    full.file_name = "BArc.bin";
    for (std::size_t t = 0; t < full.tracks.size(); ++t) {
        datakit::RecordsTrack& track = full.tracks[t];
        for (std::size_t c = 0; c < track.race_times.size(); ++c)
            for (std::size_t r = 0; r < 10; ++r)
                track.race_times[c][r] = {600.0f + 10.0f * static_cast<float>(c) + static_cast<float>(r),
                                          "RIDER " + std::to_string(r), "TEAM", static_cast<std::int32_t>(r)};
        for (std::size_t r = 0; r < 10; ++r)
            track.best_laps[r] = {95.0f + static_cast<float>(r) / 10.0f, "LAPPER", "TEAM", 0};
        track.lap_record = 94.5f;
        track.holder_name = "HOLDER";
        track.holder_team = "TEAM";
        track.holder_id = static_cast<std::int32_t>(t);
        track.note = "NOTE";
    }
    seeds.push_back({"full.bin", datakit::track_records_bytes(full)});

    const std::vector<std::uint8_t> bytes = datakit::track_records_bytes(full);
    seeds.push_back({"short.bin", {bytes.begin(), bytes.end() - 4}});

    datakit::TrackRecordsFile nan = full;
    nan.tracks[3].race_times[2][4].time = std::numeric_limits<float>::quiet_NaN();
    seeds.push_back({"time_nan.bin", datakit::track_records_bytes(nan)});

    datakit::TrackRecordsFile negative = full;
    negative.tracks[7].lap_record = -1.0f;
    seeds.push_back({"lap_record_negative.bin", datakit::track_records_bytes(negative)});

    datakit::TrackRecordsFile holder = full;
    holder.tracks[11].holder_id = 32;
    seeds.push_back({"holder_past_riders.bin", datakit::track_records_bytes(holder)});
}
