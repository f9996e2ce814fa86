#pragma once

#include <string>

// The installer, `Setup`, built beside the game: it records the folder that
// holds the game (its own folder) as "Startpath" in the launcher's settings
// key, so that the launcher starts the game from there, and starts the
// game. The game finds its data from that folder (app/game_folders.h).

// Exit statuses.
inline constexpr int kSetupDone = 0;
inline constexpr int kSetupNoGame = 1;       // no game program beside the installer
inline constexpr int kSetupCannotRecord = 2; // the settings could not be written
inline constexpr int kSetupCannotStart = 3;  // recorded, but the game did not start

// Records `folder` (made absolute) as the installation and starts the game
// there; says with a message box (its text also on stderr) what went wrong.
// Returns the exit status.
int RunSetup(const std::string& folder);
