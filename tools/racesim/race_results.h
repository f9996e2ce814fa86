#pragma once

#include <cstdint>
#include <vector>

#include "tools/racesim/race_sim.h"

class Race;

// The runner's hashes of a race's end (tools/racesim/race_results.cpp);
// NetworkRaceHash (race_sim.h) is the third.
namespace racesim {

// The race's saved state (`state`: as Race::SaveState wrote it) and the
// classification.
std::uint64_t StateHash(const std::vector<std::uint32_t>& state, const std::vector<RiderLine>& lines);
std::uint64_t StateHash(Race& race, const std::vector<RiderLine>& lines);

} // namespace racesim
