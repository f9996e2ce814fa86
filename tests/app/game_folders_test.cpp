#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/game_folders.h"
#include "platform/path_resolver.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

// The game looks for its data in the working folder, its own folder, then
// "data" beside it, each folder once; a folder holds the data when it has
// the riders file (in any case) or the menu archive, and a build folder's
// own "menu" folder of object files does not count.
TEST(GameFolders, CandidatesAndWhatHoldsTheData)
{
    EXPECT_EQ(GameDataCandidates("/w", "/p"), (std::vector<std::string>{"/w", "/p", "/p/data"}));
    EXPECT_EQ(GameDataCandidates("/p", "/p"), (std::vector<std::string>{"/p", "/p/data"}));
    EXPECT_EQ(GameDataCandidates("/w", ""), (std::vector<std::string>{"/w"}));

    const fs::path root = torvane_test::make_temp_dir("folders");
    fs::create_directories(root / "build/menu");
    std::ofstream(root / "build/menu/menu.a") << "x";
    fs::create_directories(root / "build/data/Menu");
    std::ofstream(root / "build/data/Menu/RIDERS.TXT") << "x";
    fs::create_directories(root / "installed");
    std::ofstream(root / "installed/menu.mix") << "x";
    platform::invalidate_path_cache();
    EXPECT_FALSE(HoldsGameData((root / "build").string()));
    EXPECT_TRUE(HoldsGameData((root / "build/data").string()));
    EXPECT_TRUE(HoldsGameData((root / "installed").string()));
    EXPECT_FALSE(HoldsGameData((root / "nowhere").string()));
}
