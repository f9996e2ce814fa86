/*
 * Finds the folder holding the game's data and makes it the working folder before anything is
 * read. GameDataCandidates lists the places in trial order without repeats, HoldsGameData tests
 * each one for the riders file or the menu archive, and EnterGameFolders walks them, entering the
 * first hit, then setting the player's folder and dropping cached paths.
 */
#include "app/game_folders.h"

#include <algorithm>

#include "platform/path_resolver.h"
#include "platform/process.h"

std::vector<std::string> GameDataCandidates(const std::string& working_folder, const std::string& program_folder)
{
    std::vector<std::string> folders{working_folder};
    if (!program_folder.empty()) {
        folders.push_back(program_folder);
        folders.push_back(program_folder + "/data");
    }
    // The same folder reached twice is looked in once.
    std::vector<std::string> unique;
    // Order is kept: a program folder equal to the working folder stays first and is dropped the
    // second time.
    for (const std::string& folder : folders)
        if (std::find(unique.begin(), unique.end(), folder) == unique.end())
            unique.push_back(folder);
    return unique;
}

bool HoldsGameData(const std::string& folder)
{
    // Looked up by absolute path, so case is forgiven as for every path.
    return platform::resolve_existing(folder + "/menu/riders.txt").has_value() ||
           platform::resolve_existing(folder + "/menu.mix").has_value();
}

std::string EnterGameFolders()
{
    const std::vector<std::string> candidates =
        GameDataCandidates(platform::absolute_path("."), platform::program_folder());
    std::string looked;
    bool entered = false;
    for (const std::string& folder : candidates) {
        const std::string shown = platform::absolute_path(folder);
        looked += (looked.empty() ? "" : ", ") + shown;
        if (!HoldsGameData(folder))
            continue;
        std::string error;
        // A folder that holds the data but cannot be entered ends the search; later candidates are
        // not tried.
        if (!platform::set_current_folder(folder, error))
            return "The game's data is in " + shown + ", but " + error + ".";
        entered = true;
        break;
    }
    if (!entered)
        return "The game's data (\"menu\\riders.txt\" or \"menu.mix\") was not found in " + looked +
               ". Start the game in its data folder (for a build: build/data, as ./run does), or run Setup "
               "from the game's folder and then the launcher.";
    platform::set_player_folder(platform::default_player_folder());
    // Paths resolved against the old working folder would be wrong now, so the cache is
    // invalidated after the change.
    platform::invalidate_path_cache();
    return "";
}
