// The launcher, the installer and the game as built, run as a player runs
// them, in an installation folder of their own (the three programs and the
// demo data beside them) with an empty settings folder:
// - `launcher` finds no "Startpath" and starts `Setup`, which records the
//   installation folder and starts the game there; the game finds its data
//   ("data" beside it), runs and, told to close, saves the track records in
//   the player's folder and ends with status 0;
// - with `Setup` gone, `launcher` starts the game directly;
// - a relative "Startpath" is taken from the launcher's working folder.
//
// The game runs without a display (the test process's SDL_VIDEODRIVER is
// "offscreen") and is closed with SIGTERM, as closing its window closes it.
// Setup and the game are not children of this test but of the programs
// that start them; this process makes itself the "subreaper" of its
// descendants, so that they become its children when their parent ends,
// and it can find, close and collect exactly the games it caused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "launcher/launcher.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The children of this process that are running `program` (not ended).
std::vector<pid_t> RunningChildren(const fs::path& program)
{
    std::vector<pid_t> found;
    std::error_code ec;
    const fs::path wanted = fs::canonical(program, ec);
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // "pid (command) state ppid ...": the command may hold blanks.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) != 2 || state == 'Z' ||
            parent != static_cast<long>(getpid()))
            continue;
        std::error_code link_ec;
        if (fs::read_symlink(entry.path() / "exe", link_ec) == wanted)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// A game this test caused: closed (SIGKILL) and collected if the test ends
// before it closes it properly.
class StartedGame {
public:
    explicit StartedGame(pid_t pid) : pid_(pid) {}
    ~StartedGame()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    StartedGame(const StartedGame&) = delete;
    StartedGame& operator=(const StartedGame&) = delete;

    pid_t pid() const { return pid_; }

    // Closes the game as closing its window does; its exit status, or -1
    // when it does not end within the limit.
    int Close(std::chrono::seconds limit = std::chrono::seconds(120))
    {
        kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid_;
};

// Collects the children that have ended (a Setup that started the game).
void CollectEnded()
{
    int status = 0;
    while (waitpid(-1, &status, WNOHANG) > 0) {
    }
}

class InstalledGame : public ::testing::Test {
protected:
    void SetUp() override
    {
#if !defined(TORVANE_SETUP_PROGRAM) || !defined(TORVANE_GAME_PROGRAM)
        GTEST_SKIP() << "the installer and the game are not built";
#else
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        install_ = torvane_test::make_temp_dir("install");
        for (const char* program : {TORVANE_LAUNCHER_PROGRAM, TORVANE_SETUP_PROGRAM, TORVANE_GAME_PROGRAM})
            Place(program);
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(install_ / "data", error)) << error;
#endif
    }
    void TearDown() override
    {
        CollectEnded();
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // A program of the build in the installation folder: a hard link where
    // the file system allows one, else a copy.
    void Place(const fs::path& program)
    {
        const fs::path to = install_ / program.filename();
        std::error_code ec;
        fs::create_hard_link(program, to, ec);
        if (ec)
            fs::copy_file(program, to, ec);
        ASSERT_FALSE(ec) << "cannot place " << program << ": " << ec.message();
    }

    // Runs the installed launcher in `folder` to its end; its status.
    int RunLauncher(const fs::path& folder)
    {
        std::string error;
        int process = 0;
        EXPECT_TRUE(platform::start_program((install_ / "launcher").string(), folder.string(), error, &process))
            << error;
        return platform::wait_for_program(process, std::chrono::seconds(120));
    }

    // Waits (bounded) for the installed game to run as a child of this
    // process.
    std::optional<pid_t> WaitForGame()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (Clock::now() < deadline) {
            CollectEnded();
            const std::vector<pid_t> games = RunningChildren(install_ / kGameProgram);
            if (!games.empty())
                return games.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // The game's working folder, empty when it has ended.
    static fs::path WorkingFolder(pid_t pid)
    {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    }

    // The game, once started, runs in the installation folder and, finding
    // its data beside it, enters that folder early in its start (so either
    // may be seen first, and the data folder soon after); it is given time
    // to load its data and its menus, then closed, and ends as closing its
    // window ends it (status 0).
    void RunGameToItsEnd(const char* how)
    {
        SCOPED_TRACE(how);
        const std::optional<pid_t> pid = WaitForGame();
        ASSERT_TRUE(pid.has_value()) << "the game did not start";
        StartedGame game(*pid);
        const fs::path folder = fs::canonical(install_);
        const fs::path data = folder / "data";
        const fs::path first = WorkingFolder(*pid);
        EXPECT_TRUE(first == folder || first == data) << "started in " << first;
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (WorkingFolder(*pid) != data && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(WorkingFolder(*pid), data) << "the game did not enter its data folder";
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_EQ(kill(*pid, 0), 0) << "the game ended by itself";
        EXPECT_EQ(game.Close(), 0);
    }

    fs::path install_;
};

TEST_F(InstalledGame, TheLauncherStartsSetupOnceAndTheGameDirectlyAfterThat)
{
    torvane_test::ScopedHome home("player");
    const fs::path saves = home.path() / "saves";

    // No "Startpath": the launcher, run in the installation folder, starts
    // Setup from there, which records the folder and starts the game.
    EXPECT_EQ(RunLauncher(install_), kLauncherStarted);
    RunGameToItsEnd("started by Setup");
    const platform::RegistryKey key(kLauncherKey);
    EXPECT_EQ(key.get_string(kStartpathValue), fs::canonical(install_).string());
    // The game read its data and, at its end, saved the records in the
    // player's folder, not in its data.
    EXPECT_TRUE(fs::exists(saves / "BSim.bin"));
    EXPECT_TRUE(fs::exists(saves / "BArc.bin"));
    EXPECT_FALSE(fs::exists(install_ / "data" / "BSim.bin"));

    // Recorded: the launcher starts the game itself, from any folder; the
    // installer is not needed any more.
    fs::remove(install_ / kInstallerProgram);
    const fs::path elsewhere = torvane_test::make_temp_dir("elsewhere");
    EXPECT_EQ(RunLauncher(elsewhere), kLauncherStarted);
    RunGameToItsEnd("started by the launcher");

    // A relative "Startpath" (written by hand) is taken from the launcher's
    // working folder.
    const fs::path relative = fs::relative(install_, elsewhere);
    ASSERT_TRUE(relative.is_relative());
    ASSERT_TRUE(platform::RegistryKey(kLauncherKey).set_string(kStartpathValue, relative.string()));
    EXPECT_EQ(RunLauncher(elsewhere), kLauncherStarted);
    RunGameToItsEnd("a relative Startpath");
}

} // namespace
