#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bike_setup.h"

// ".set" files: exactly one BikeSetup, 108 bytes (27 little-endian words),
// written and read field by field. The race reads the track's default
// "Data\Settings\<track>.set"; a qualifying session keeps the player's
// set-up as "<track>.set" in the working folder.

// "<track>.set", the name a qualifying session saves the player's set-up
// under (the track name up to its terminator).
std::string PlayerSetupFileName(std::string_view trackName);

// The 108 bytes of a set-up file.
std::vector<std::uint8_t> SetupFileBytes(const BikeSetup& setup);

// Writes a set-up file (temporary file, then rename). False, with `error`
// saying why, when it cannot be written; an old file is then left as it was.
bool WriteSetupFile(std::string_view path, const BikeSetup& setup, std::string* error = nullptr);

// Takes a set-up from the bytes of a file: false, with `error` saying why and
// *out untouched, unless they are exactly 108 bytes and every value is one
// the simulation can use with `gearCount` gears (FindBadBikeSetupValue),
// tyres the game has ("Data\Tyres.dat" in the working folder,
// FindUnknownSetupTyre) included.
bool ParseSetupFile(std::span<const std::uint8_t> bytes, int gearCount, BikeSetup* out,
                    std::string* error = nullptr);
bool ReadSetupFileChecked(std::string_view path, int gearCount, BikeSetup* out, std::string* error = nullptr);

// ".stp", a set-up the player saved under a description (listed, loaded and
// saved by the set-up files screen): a 63-byte header (the description, the
// player's name and the track's, 21 bytes each, zero-terminated) and the
// 108-byte set-up.
inline constexpr std::size_t kSetupFileBytes = 171;
inline constexpr std::size_t kSetupTextBytes = 21;  // 20 characters and a zero byte
// The gear count a ".stp" set-up is checked with: the six gears the set-up
// screen edits.
inline constexpr int kSetupFileGears = 6;
struct SetupFile {
    std::string description, rider, track;
    BikeSetup setup;
};
// The 171 bytes of a ".stp" file (each text cut to 20 characters).
std::vector<std::uint8_t> SetupFileBytes(const SetupFile& file);
// False, `why` saying it and `out` untouched, for a file that is not exactly
// 171 bytes, whose texts are not terminated in their fields, or whose
// set-up has a value the simulation cannot run with (a tyre the game does
// not have included, as ParseSetupFile above).
bool ParseSetupFile(const std::vector<std::uint8_t>& bytes, SetupFile& out, std::string& why);
