#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tools/datakit/circuit_builder.h"

// The demo data's circuits under the twelve circuit names of the season,
// each a layout of its own (docs/sim-track.md, "The demo circuits"): lengths
// from 2.7 to 5.4 km, every one with a pit lane but "Sentul".
namespace datakit {

inline constexpr const char* kDemoCircuitNames[12] = {
    "Island", "Misano", "Donigton", "Hocken", "Monza", "Laguna",
    "Brands", "a1ring", "Assen", "Albacete", "Sugo", "Sentul",
};

// The description of a demo circuit by name (compared without regard to
// case); an unknown name gets Island's layout under that name.
CircuitDescription demo_circuit_description(std::string_view name);

BuiltCircuit build_demo_circuit(std::string_view name);

// Writes "<root>/Data/Tracks/<name>.dat" and, when the circuit has one,
// "<name>_pit.dat" (creating the folders). False and `error` on failure.
bool write_demo_circuit(const std::filesystem::path& root, std::string_view name, std::string& error);

// All twelve circuits and "<root>/Data/Heights.dat".
bool write_demo_tracks(const std::filesystem::path& root, std::string& error);

} // namespace datakit
