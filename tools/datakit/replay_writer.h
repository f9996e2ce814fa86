#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/session_type.h"

namespace datakit {

// Writes ".rpl" input replay files (the game's layout, docs/replays.md): the
// 180-byte race header, 188 bytes per human player, the length, the record
// count and the records (a time step, then six control bytes per human).
struct ReplayFileWriter {
    int riders = 4;
    int humans = 1;
    std::string track = "Misano";
    std::uint32_t race_flags = 0;
    int laps = 3;
    int skill = 2;
    int weather = 0;
    int session = kSessionRace;
    float length = 0.0f;
    float air_temperature = 30.0f;
    float track_temperature = 45.0f;
    float best_lap = 1499.99f; // every player's; 1499.99 is none
    // Per record: its time step; every human's controls are a throttle of
    // the record's number (mod 128), the rest 0.
    std::vector<float> steps;

    std::vector<std::uint8_t> build() const;
};

} // namespace datakit
