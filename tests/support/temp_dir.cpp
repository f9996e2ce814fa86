#include "tests/support/temp_dir.h"

#include "platform/fault_seam.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace torvane_test {

namespace {

// The folders make_temp_dir made while the current test runs, removed when
// it ends (see end_test_folders).
struct TestFolders {
    std::mutex mutex;
    bool in_test = false;
    std::vector<std::filesystem::path> made;
    std::filesystem::path cwd;
    std::string home;
};

TestFolders& test_folders()
{
    static TestFolders* const folders = new TestFolders;
    return *folders;
}

} // namespace

const std::filesystem::path& temp_root()
{
    // Never destroyed, so the exit handler below can still use it.
    static const std::filesystem::path* const root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvane-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create the test folder");
        // A process that ends through exit() (death tests, fatal error paths)
        // still removes its folder. A forked child shares the parent's
        // folder and leaves it alone.
        static const pid_t owner = getpid();
        std::atexit([] {
            if (getpid() != owner)
                return;
            std::error_code ec;
            std::filesystem::remove_all(temp_root(), ec);
        });
        return new std::filesystem::path(pattern);
    }();
    return *root;
}

std::filesystem::path make_temp_dir(const char* hint)
{
    static std::atomic<int> counter{0};
    auto dir = temp_root() / (std::string(hint) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    TestFolders& folders = test_folders();
    std::lock_guard lock(folders.mutex);
    if (folders.in_test)
        folders.made.push_back(dir);
    return dir;
}

std::filesystem::path make_shared_temp_dir(const char* name)
{
    auto dir = temp_root() / "shared" / name;
    std::filesystem::create_directories(dir);
    return dir;
}

void begin_test_folders()
{
    TestFolders& folders = test_folders();
    {
        std::lock_guard lock(folders.mutex);
        folders.in_test = true;
        folders.made.clear();
        std::error_code ec;
        folders.cwd = std::filesystem::current_path(ec);
        const char* home = std::getenv("TORVANE_HOME");
        folders.home = home ? home : "";
    }
    // A settings folder of the test's own (so also a player's folder of its
    // own), and no player's folder set: what one test saves is never found
    // by another.
    const std::filesystem::path home = make_temp_dir("home");
    setenv("TORVANE_HOME", home.c_str(), 1);
    platform::set_player_folder("");
    platform::invalidate_path_cache();
}

void end_test_folders()
{
    TestFolders& folders = test_folders();
    std::lock_guard lock(folders.mutex);
    folders.in_test = false;
    // A test that left the working folder below one of its own folders is
    // put back where it began, so that the next test does not start in a
    // folder that is gone.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!folders.cwd.empty() && cwd != folders.cwd)
        std::filesystem::current_path(folders.cwd, ec);
    setenv("TORVANE_HOME", folders.home.c_str(), 1);
    platform::set_player_folder("");
    platform::invalidate_path_cache();
    for (const std::filesystem::path& dir : folders.made)
        std::filesystem::remove_all(dir, ec);
    folders.made.clear();
}

void end_stuck_test(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(temp_root(), ec);
    std::abort();
}

ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd()
{
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

ScopedHome::ScopedHome(const char* hint) : home_(make_temp_dir(hint))
{
    if (const char* old = std::getenv("TORVANE_HOME"))
        old_home_ = old;
    setenv("TORVANE_HOME", home_.c_str(), 1);
    platform::clear_faults();
    platform::clear_recorded_message_boxes();
}

ScopedHome::~ScopedHome()
{
    platform::clear_faults();
    setenv("TORVANE_HOME", old_home_.c_str(), 1);
}

} // namespace torvane_test
