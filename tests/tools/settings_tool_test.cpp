// The settings editor: what it lists, reads and writes is what the game's
// own settings code reads back from the store.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/temp_dir.h"
#include "tools/settings/settings_tool.h"
#include "input/control_block.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun RunTool(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    const int status = RunSettingsTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

platform::RegistryKey MainKey()
{
    return platform::RegistryKey("Software\\Corvantis\\TVNDemo");
}

} // namespace

// The binding values the tool takes are those of the game's controls.
TEST(SettingsTool, KnowsEveryControlsBindingValues)
{
    torvane_test::ScopedHome home("settings-tool");
    for (const char* control : kControlNames)
        for (const char* suffix : {"_K", "_I", "_P", "_R"}) {
            const std::string name = std::string(control) + suffix;
            EXPECT_EQ(RunTool({"set", name, "1"}).status, 0) << name;
        }
}

// "set Fullscreen 0" on a fresh store makes the dword the game reads; the
// value, listed and read back, is the one stored; a second set keeps the
// type already there.
TEST(SettingsTool, SetsListsAndGetsTheGamesValues)
{
    torvane_test::ScopedHome home("settings-tool");
    ASSERT_EQ(RunTool({"set", "Fullscreen", "0"}).status, 0);
    EXPECT_EQ(MainKey().get_dword("Fullscreen"), 0u);
    ASSERT_TRUE(MainKey().set_string("PlayerName", "ADA"));
    ASSERT_TRUE(MainKey().set_float("SoundVolume", 0.5f));
    ASSERT_TRUE(MainKey().set_binary("Blob", {0x01, 0xAB}));

    const ToolRun list = RunTool({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "Fullscreen dword 0\nPlayerName string ADA\nSoundVolume dword 1056964608\nBlob binary 01ab\n");

    const ToolRun get = RunTool({"get", "fullscreen"});
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, "0\n") << "names are matched without regard to case";

    // A whole number into a string keeps it a string; a float by its type.
    ASSERT_EQ(RunTool({"set", "PlayerName", "42"}).status, 0);
    EXPECT_EQ(MainKey().get_string("PlayerName"), "42");
    ASSERT_EQ(RunTool({"set", "--type", "float", "SoundVolume", "0.25"}).status, 0);
    EXPECT_EQ(MainKey().get_float("SoundVolume"), 0.25f);
    ASSERT_EQ(RunTool({"set", "NumArcadeLaps", "-1"}).status, 0);
    EXPECT_EQ(MainKey().get_dword("NumArcadeLaps"), 0xFFFFFFFFu);
    ASSERT_EQ(RunTool({"set", "NetPort", "0x7000"}).status, 0);
    EXPECT_EQ(MainKey().get_dword("NetPort"), 0x7000u);
    ASSERT_EQ(RunTool({"set", "CDTrack", "/music/x"}).status, 0);
    EXPECT_EQ(MainKey().get_string("CDTrack"), "/music/x");
    ASSERT_EQ(RunTool({"--key", "Software\\Corvantis\\TVN", "set", "--type", "binary", "Blob", "ff00"}).status, 0);
    EXPECT_EQ(platform::RegistryKey("Software\\Corvantis\\TVN").get_binary("Blob"),
              (std::vector<std::uint8_t>{0xFF, 0x00}));
    // A value the game reads, in other letter cases: stored under its own
    // spelling (the game's "Fullscreen" is the one listed).
    ASSERT_EQ(RunTool({"set", "fullscreen", "1"}).status, 0);
    EXPECT_EQ(MainKey().get_dword("Fullscreen"), 1u);
    EXPECT_NE(RunTool({"list"}).out.find("Fullscreen dword 1\n"), std::string::npos) << RunTool({"list"}).out;
    // A control's binding value is one the game reads.
    ASSERT_EQ(RunTool({"set", "Steer Left_K", "1"}).status, 0);

    // Another key by its path; delete.
    ASSERT_EQ(RunTool({"--key", "Software\\Corvantis\\TVN", "set", "HRes", "640"}).status, 0);
    EXPECT_EQ(platform::RegistryKey("Software\\Corvantis\\TVN").get_dword("HRes"), 640u);
    EXPECT_FALSE(MainKey().get_dword("HRes"));
    ASSERT_EQ(RunTool({"delete", "Blob"}).status, 0);
    EXPECT_FALSE(MainKey().get_value("Blob"));
}

// What cannot be done says so, changes nothing and ends with 1 (a value
// that is not there) or 2 (a bad command line).
TEST(SettingsTool, RefusesWhatItCannotDo)
{
    torvane_test::ScopedHome home("settings-tool");
    ASSERT_TRUE(MainKey().set_dword("Camera", 3));
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"get"}, 2},
        {{"get", "Missing"}, 1},
        {{"delete", "Missing"}, 1},
        {{"set", "Camera"}, 2},
        {{"set", "Camera", "three"}, 2},            // a dword stays a dword
        {{"set", "Camera", "4294967296"}, 2},       // beyond 32 bits
        {{"set", "Camera", "-2147483649"}, 2},
        {{"set", "--type", "float", "Camera", "x"}, 2},
        {{"set", "--type", "binary", "Camera", "abc"}, 2},
        {{"set", "--type", "word", "Camera", "1"}, 2},
        {{"get", "--type", "dword", "Camera"}, 2},
        {{"--key", "", "list"}, 2},
        {{"--key"}, 2},
        {{"--colour", "list"}, 2},
        // Names the game does not read are not stored.
        {{"set", "Bogus", "3"}, 1},
        {{"set", "Camera_K", "3"}, 1},
        {{"set", "Cameras", "3"}, 1},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << line;
        EXPECT_FALSE(run.err.empty()) << line;
        EXPECT_TRUE(run.out.empty()) << line;
        EXPECT_EQ(MainKey().get_dword("Camera"), 3u) << line;
    }
    EXPECT_FALSE(MainKey().get_value("Bogus"));
}
