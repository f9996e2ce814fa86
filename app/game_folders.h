#pragma once

#include <string>
#include <vector>

// Where the game runs: its data folder, found before anything is read, and
// the player's own folder, where the files the game writes go (saves,
// records, set-ups, laps, replays, screenshots; platform/path_resolver.h).

// The folders that may hold the game's data, in the order they are tried:
// the working folder, the program's own folder (an installation: the folder
// that Setup records) and "data" beside the program (a build: build/Torvane
// and build/data). `program_folder` may be "" (not known).
std::vector<std::string> GameDataCandidates(const std::string& working_folder, const std::string& program_folder);

// True when `folder` holds the game's data: its riders file
// ("menu\riders.txt") or its "menu.mix" archive. (A build folder has a
// "menu" folder of its own, of object files.)
bool HoldsGameData(const std::string& folder);

// Enters the first candidate that holds the game's data and sets the
// player's folder (platform::default_player_folder()). Returns "" on
// success, else the message to show: the folders looked in and what to do.
std::string EnterGameFolders();
