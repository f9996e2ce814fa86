#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "tests/support/temp_dir.h"

namespace {

// Every test leaves the process as it found it: its temporary folders go
// and the working folder is the one it started in.
class TestFolderKeeper : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { torvane_test::begin_test_folders(); }
    void OnTestEnd(const ::testing::TestInfo&) override { torvane_test::end_test_folders(); }
};

} // namespace

int main(int argc, char** argv)
{
    // No display, sound card or user settings are touched by a test.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto home = torvane_test::temp_root() / "home";
    std::filesystem::create_directories(home);
    setenv("TORVANE_HOME", home.c_str(), 1);
    platform::set_message_box_recording(true);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestFolderKeeper);
    const int result = RUN_ALL_TESTS();

    // Leave the test folder before it is removed (at exit).
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    return result;
}
