/*
 * Installs the game from a folder. It makes the folder absolute, checks that the game program is
 * there, stores the folder under the launcher's settings key, and only then starts the game. Each
 * failure shows a message box and returns its own exit status. Because the folder is recorded
 * before the start, a game that fails to start still leaves the folder recorded.
 */
#include "launcher/setup.h"

#include <filesystem>
#include <system_error>

#include "launcher/launcher.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace {

constexpr const char* kCaption = "Torvane Setup";

int Report(const std::string& text, int status)
{
    platform::message_box(text, kCaption, platform::MB_OK | platform::MB_ICONHAND);
    return status;
}

} // namespace

int RunSetup(const std::string& given_folder)
{
    const std::string folder = platform::absolute_path(given_folder);
    const std::string game = (std::filesystem::path(folder) / kGameProgram).string();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_regular_file(game, ec))
        return Report("Cannot install the game: the program \"" + game + "\" is not there.", kSetupNoGame);
    // The limit leaves a byte for the terminating zero: a folder of kStartpathCapacity - 1
    // characters passes, one of kStartpathCapacity is refused.
    if (folder.size() >= kStartpathCapacity)
        return Report("Cannot install the game: its folder \"" + folder + "\" is longer than " +
                          std::to_string(kStartpathCapacity - 1) + " characters.",
                      kSetupCannotRecord);
    platform::RegistryKey key(kLauncherKey);
    if (!key.set_string(kStartpathValue, folder))
        return Report("Cannot record the game's folder in the settings: " + key.last_error() + ".",
                      kSetupCannotRecord);
    std::string error;
    if (!platform::start_program(game, folder, error))
        return Report("The game's folder is recorded, but the game cannot start: " + error + ".",
                      kSetupCannotStart);
    return kSetupDone;
}
