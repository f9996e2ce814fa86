#pragma once

#include <cstdint>

#include "app/game_app.h"
#include "app/stored_setting.h"
#include "platform/net_transport.h"

// The realism and detail levels and the weather choices are the game
// settings' own constants (header-only; this library does not link champ).
#include "champ/game_settings.h"

// Every value the game keeps in the settings store: name, type, the value a
// missing or refused one reads as, and the range a stored one must lie in.
// Loading and saving both take the values from here; docs/settings.md says
// what each one means. The names, their spelling and their types are those of
// the players' existing files: never change one.

// Written beside every group of either key: the product version words.
namespace settings_version {
inline constexpr WordSetting VersionMS{"VersionMS"};
inline constexpr WordSetting VersionLS{"VersionLS"};
} // namespace settings_version

// The player's settings, key "Software\Corvantis\TVNDemo" (kSettingsKeyPath).
// A value without a default is worked out by its loader (noted beside it).
namespace settings_key {
using settings_version::VersionLS;
using settings_version::VersionMS;
inline constexpr TextSetting PlayerName{"PlayerName", "PLAYER"};
inline constexpr TextSetting CDTrack{"CDTrack", ""};    // a folder path
inline constexpr TextSetting CDMusic{"CDMusic", ""};    // a folder path
inline constexpr IntSetting Camera{"Camera", 0};
inline constexpr WordSetting Fullscreen{"Fullscreen", 1}; // read only: the player's start-up choice
inline constexpr IntSetting RealismLevel{"RealismLevel", kDefaultRealismLevel, 0, kRealismLevels - 1};
inline constexpr WordSetting PlayerFlags{"PlayerFlags", 0};
inline constexpr FloatSetting FrontLimiter{"FrontLimiter", 1.0f};
inline constexpr FloatSetting RearLimiter{"RearLimiter", 1.0f};
inline constexpr IntSetting DDrawDriver{"DDrawDriver"};  // default: the renderer's last driver
inline constexpr IntSetting D3DDriver{"D3DDriver"};      // default: that driver's last device
inline constexpr IntSetting HRes{"HRes", 0};             // 0 or a mode the driver lacks: chosen from its modes
inline constexpr IntSetting DetailLevel{"DetailLevel", kDefaultDetailLevel, 0, kDetailLevels - 1};
inline constexpr IntSetting ZClipping{"ZClipping", 1000};
inline constexpr IntSetting Shrink{"Shrink", 0};
inline constexpr IntSetting Details{"Details", 2};
inline constexpr IntSetting EngineDetails{"EngineDetails", 2};
inline constexpr WordSetting GfxFlags{"GfxFlags", kGfxFlagAmbient | kGfxFlagPhotoreal | kGfxFlagDarkline};
// The race's lap counter counts to 127: a race of more laps could never end.
// A race is at least one lap: one of none would end with nobody classified
// as finished.
inline constexpr IntSetting NumArcadeLaps{"NumArcadeLaps", 3, 1, 127};
inline constexpr IntSetting NumSimulationLaps{"NumSimulationLaps", 3, 1, 127};
inline constexpr IntSetting NumArcadeRiders{"NumArcadeRiders", 10};
inline constexpr IntSetting NumSimulationRiders{"NumSimulationRiders", 10};
inline constexpr IntSetting CpuDifficulty{"CpuDifficulty", 1};
inline constexpr IntSetting Weather{"Weather", 0, 0, kWeatherRandom}; // 3: a random weather
inline constexpr IntSetting CpuMulti{"CpuMulti", 0};
inline constexpr IntSetting Km{"Km", 1};
inline constexpr WordSetting Sound{"Sound", 1};
inline constexpr FloatSetting SoundVolume{"SoundVolume", 0.61f, 0.0f, 1.0f};
inline constexpr WordSetting Music{"Music", 1};
inline constexpr FloatSetting MusicVolume{"MusicVolume", 1.0f, 0.0f, 1.0f};
inline constexpr WordSetting NetPort{"NetPort", platform::kDefaultNetPort, 1, 0xFFFF};
// The bindings' values are named after their controls (BindingValueName).
} // namespace settings_key

// The full settings key, "Software\Corvantis\TVN" (kFullSettingsKeyPath):
// a value that is missing or outside its range leaves its field as it was.
namespace full_settings_key {
using settings_version::VersionLS;
using settings_version::VersionMS;
inline constexpr WordSetting Flags{"Flags"};
inline constexpr WordSetting GfxFlags{"GfxFlags"};
inline constexpr WordSetting RaceFlags{"RaceFlags"};
inline constexpr WordSetting PlayerBikeFlags{"PlayerBikeFlags"};
inline constexpr FloatSetting FrontLimiter{"FrontLimiter"};
inline constexpr FloatSetting RearLimiter{"RearLimiter"};
inline constexpr IntSetting HRes{"HRes"};
inline constexpr IntSetting VRes{"VRes"};
inline constexpr IntSetting ZClipping{"ZClipping"};
inline constexpr IntSetting Shrink{"Shrink"};
inline constexpr IntSetting Details{"Details"};
inline constexpr IntSetting EngineDetails{"EngineDetails"};
inline constexpr IntSetting NumRiders{"NumRiders", {}, 0, 32};      // riders of a race
inline constexpr IntSetting HumanRider{"HumanRider", {}, 0};        // a rider index
inline constexpr IntSetting NumLaps{"NumLaps"};
inline constexpr IntSetting Weather{"Weather", {}, 0, 2};           // sunny, rain, fog
inline constexpr IntSetting Session{"Session", {}, 0, 6};           // session types
inline constexpr IntSetting Skill{"Skill"};
inline constexpr IntSetting DDrawDriver{"DDrawDriver"};
inline constexpr IntSetting D3DDriver{"D3DDriver"};
inline constexpr TextSetting Track{"Track"};
} // namespace full_settings_key
