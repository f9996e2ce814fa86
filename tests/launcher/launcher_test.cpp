/*
 * Tests the launcher and the installer by placing shell scripts as the game (in a game folder) and
 * as the installer (in the current folder); each script writes the folder it runs in and its
 * arguments to a record file. A test writes or removes the "Startpath" value, runs RunLauncher or
 * RunSetup, and checks the status returned, which record appeared and what message box was
 * recorded. The fixture builds three temporary folders and makes `here_` the current folder before
 * SetUp clears the settings key, the recorded message boxes and the faults. WaitForRun polls for a
 * record because the started script runs on its own.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/launcher.h"
#include "launcher/setup.h"
#include "platform/fault_seam.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What a stand-in program wrote when it ran: its working folder, then its
// argument count and arguments, one to a line.
struct Run {
    // The first line the script writes, from `pwd -P`, so symbolic links are resolved; tests
    // compare it with Canonical for that reason.
    std::string folder;
    std::vector<std::string> arguments;
};

// A stand-in for the game or the installer: a shell script that writes
// where it runs and what it was given to `record` (through a temporary
// file, so a reader never sees half of it).
void WriteStandIn(const fs::path& program, const fs::path& record)
{
    // The script writes to `record.tmp` and renames it with `mv`, so once the record file exists
    // it is complete and WaitForRun can read it at once.
    std::ofstream out(program);
    out << "#!/bin/sh\n"
        << "{ pwd -P; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << record.string() << ".tmp'\n"
        << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    out.close();
    // Replacing the permissions leaves only the owner's read, write and execute bits; without
    // execute the launcher could not run the script, and the "may not be run" test removes exactly
    // that bit.
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace);
}

// Waits (bounded) for a stand-in's record. A shell starts in milliseconds;
// the bound is for a slow, busy machine.
std::optional<Run> WaitForRun(const fs::path& record, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(record)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reads the layout the script writes: for a run with no arguments the file is "<folder>\n0\n",
    // giving that folder, a count of 0 and no arguments.
    std::ifstream in(record);
    Run run;
    std::getline(in, run.folder);
    int count = 0;
    in >> count;
    // Skips the newline after the count; without it the first getline would read an empty rest of
    // line as the first argument.
    in.ignore();
    // Stops at the count or at the end of the file, whichever comes first.
    for (std::string line; count-- > 0 && std::getline(in, line);)
        run.arguments.push_back(line);
    return run;
}

// The throwing form of fs::canonical: a missing path ends the test with an exception rather than
// comparing an empty string.
std::string Canonical(const fs::path& p)
{
    return fs::canonical(p).string();
}

// Each test has a game folder with a stand-in "Torvane", a current folder
// with a stand-in "Setup", and an empty settings key.
class Launcher : public ::testing::Test {
protected:
    // `cwd_` is declared after the three folders, so it is built from `here_` only once that
    // folder has been made.
    Launcher()
        : game_(torvane_test::make_temp_dir("game")), here_(torvane_test::make_temp_dir("here")),
          records_(torvane_test::make_temp_dir("records")), cwd_(here_)
    {
    }

    void SetUp() override
    {
        // Deleting the key first gives each test an empty settings key whatever an earlier test or
        // run left behind.
        platform::RegistryKey::delete_key(kLauncherKey);
        platform::clear_recorded_message_boxes();
        platform::clear_faults();
        WriteStandIn(game_ / kGameProgram, GameRecord());
        WriteStandIn(here_ / kInstallerProgram, InstallerRecord());
    }
    void TearDown() override
    {
        // Clears any fault that a test set but that no program start used, so it cannot make a
        // later test fail.
        platform::clear_faults();
        platform::RegistryKey::delete_key(kLauncherKey);
    }

    fs::path GameRecord() const { return records_ / "game.txt"; }
    fs::path InstallerRecord() const { return records_ / "setup.txt"; }
    platform::RegistryKey Key() const { return platform::RegistryKey(kLauncherKey); }

    // Expects exactly one recorded box; with none it returns an empty string, so the callers' find
    // checks fail instead of reading past the end.
    std::string OnlyMessage()
    {
        const auto boxes = platform::recorded_message_boxes();
        EXPECT_EQ(boxes.size(), 1u);
        return boxes.empty() ? std::string() : boxes.front().text;
    }

    const fs::path game_, here_, records_;
    torvane_test::ScopedCwd cwd_;
};

TEST_F(Launcher, StartsTheGameInTheRecordedFolderWithNoArguments)
{
    ASSERT_TRUE(Key().set_string(kStartpathValue, game_.string()));
    EXPECT_EQ(RunLauncher(), kLauncherStarted);
    const auto run = WaitForRun(GameRecord());
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->folder, Canonical(game_));
    EXPECT_TRUE(run->arguments.empty());
    // No installer record: with a value recorded, the launcher does not turn to the installer.
    EXPECT_FALSE(fs::exists(InstallerRecord()));
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

TEST_F(Launcher, AValueIsTakenUpToItsFirstZeroByte)
{
    // The value holds a zero byte and more text after it; the launcher must use only the part
    // before the zero, which names `game_`.
    std::string stored = game_.string();
    stored += '\0';
    stored += "rest of an old value";
    ASSERT_TRUE(Key().set_string(kStartpathValue, stored));
    EXPECT_EQ(RunLauncher(), kLauncherStarted);
    const auto run = WaitForRun(GameRecord());
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->folder, Canonical(game_));
}

// Without a recorded installation (no key, or the key without the value)
// the installer beside the launcher starts, in the current folder.
TEST_F(Launcher, WithoutARecordedFolderTheInstallerStartsInTheCurrentFolder)
{
    // Both settings states lead to the installer: no key at all, or a key that holds some other
    // value (HRes) but no "Startpath".
    for (const bool key_without_value : {false, true}) {
        SCOPED_TRACE(key_without_value ? "key without the value" : "no key");
        // Removes the record of the previous pass, so WaitForRun waits for this pass's run.
        fs::remove(InstallerRecord());
        platform::RegistryKey::delete_key(kLauncherKey);
        if (key_without_value) {
            ASSERT_TRUE(Key().set_dword("HRes", 640));
        }
        EXPECT_EQ(RunLauncher(), kLauncherStarted);
        const auto run = WaitForRun(InstallerRecord());
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->folder, Canonical(here_));
        EXPECT_TRUE(run->arguments.empty());
    }
    EXPECT_FALSE(fs::exists(GameRecord()));
}

TEST_F(Launcher, AMissingGameIsReportedWithItsPathAndAFailingStatus)
{
    const fs::path empty = torvane_test::make_temp_dir("empty");
    // With a folder that exists, the message names the full game path followed by the closing
    // quote and "is not there"; with a folder that does not exist only "is not there" is checked.
    const struct {
        const char* what;
        std::string folder;
        std::string expected;
    } cases[] = {
        {"no game in the folder", empty.string(), (empty / kGameProgram).string() + "\" is not there"},
        {"no such folder", (empty / "gone").string(), "is not there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::clear_recorded_message_boxes();
        ASSERT_TRUE(Key().set_string(kStartpathValue, c.folder));
        EXPECT_EQ(RunLauncher(), kLauncherCannotStart);
        const std::string text = OnlyMessage();
        EXPECT_NE(text.find("Cannot start the game"), std::string::npos) << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
    // The installer is not run in its place.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(InstallerRecord()));
}

TEST_F(Launcher, AGameThatMayNotBeRunIsReported)
{
    // Read and write only, no execute bit, so the start is refused for lack of permission.
    fs::permissions(game_ / kGameProgram, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    ASSERT_TRUE(Key().set_string(kStartpathValue, game_.string()));
    EXPECT_EQ(RunLauncher(), kLauncherCannotStart);
    EXPECT_NE(OnlyMessage().find("may not be run"), std::string::npos);
}

TEST_F(Launcher, ADamagedStartpathIsReportedAndNothingStarts)
{
    // Each case damages the value in one way: the DWORD case writes 1 through set_dword and
    // ignores `bytes`; "only a zero" is empty once cut at its first zero byte; "too long" is
    // kStartpathCapacity characters, reported as longer than 259.
    const struct {
        const char* what;
        platform::RegistryType type;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"a number", platform::RegistryType::Dword, {1, 0, 0, 0}, "not a text"},
        {"bytes", platform::RegistryType::Binary, {'/', 't', 'm', 'p'}, "not a text"},
        {"empty", platform::RegistryType::String, {}, "empty"},
        {"only a zero", platform::RegistryType::String, {0, '/', 't'}, "empty"},
        {"too long", platform::RegistryType::String, std::vector<std::uint8_t>(kStartpathCapacity, 'a'),
         "longer than 259"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::clear_recorded_message_boxes();
        platform::RegistryKey key = Key();
        if (c.type == platform::RegistryType::Dword)
            ASSERT_TRUE(key.set_dword(kStartpathValue, 1));
        else if (c.type == platform::RegistryType::Binary)
            ASSERT_TRUE(key.set_binary(kStartpathValue, c.bytes));
        else
            ASSERT_TRUE(key.set_string(kStartpathValue,
                                       std::string(c.bytes.begin(), c.bytes.end())));
        EXPECT_EQ(RunLauncher(), kLauncherBadStartpath);
        const std::string text = OnlyMessage();
        EXPECT_NE(text.find("\"Startpath\""), std::string::npos) << text;
        EXPECT_NE(text.find("damaged"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    // The longest value that fits is sound.
    ASSERT_TRUE(Key().set_string(kStartpathValue, std::string(kStartpathCapacity - 1, 'a')));
    // Reads the key directly, without running the launcher: a value of kStartpathCapacity - 1
    // characters is the longest accepted, with no damage and its full length kept.
    const RecordedInstallation fits = ReadRecordedInstallation();
    EXPECT_TRUE(fits.damage.empty());
    EXPECT_EQ(fits.folder.size(), kStartpathCapacity - 1);

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(GameRecord()));
    EXPECT_FALSE(fs::exists(InstallerRecord()));
}

TEST_F(Launcher, NeitherGameNorInstallerIsReported)
{
    // No value is recorded (SetUp deleted the key) and the installer is removed, so neither
    // program can be started; the message names the installer.
    fs::remove(here_ / kInstallerProgram);
    EXPECT_EQ(RunLauncher(), kLauncherCannotStart);
    const std::string text = OnlyMessage();
    EXPECT_NE(text.find("not installed"), std::string::npos) << text;
    EXPECT_NE(text.find(kInstallerProgram), std::string::npos) << text;
}

TEST_F(Launcher, AStartTheSystemRefusesIsReported)
{
    ASSERT_TRUE(Key().set_string(kStartpathValue, game_.string()));
    // Makes the next program start fail as though the system refused it; the game script is
    // therefore never run.
    platform::fail_next(platform::Fault::ProgramStart);
    EXPECT_EQ(RunLauncher(), kLauncherCannotStart);
    EXPECT_NE(OnlyMessage().find("refused"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(GameRecord()));
}

// The program as built, started as a player starts it, with the settings
// folder of this test process.
TEST_F(Launcher, TheBuiltProgramStartsTheGameAndEnds)
{
    ASSERT_TRUE(Key().set_string(kStartpathValue, game_.string()));
    std::string error;
    int process = 0;
    // Runs the built launcher program in `here_`; it reads the same settings key this process
    // wrote.
    ASSERT_TRUE(platform::start_program(TORVANE_LAUNCHER_PROGRAM, here_.string(), error, &process)) << error;
    EXPECT_EQ(platform::wait_for_program(process, std::chrono::seconds(120)), kLauncherStarted);
    const auto run = WaitForRun(GameRecord());
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->folder, Canonical(game_));
    EXPECT_TRUE(run->arguments.empty());

    // Without the game it ends with the failing status.
    fs::remove(game_ / kGameProgram);
    // The same program again, now with the game file removed from the recorded folder.
    ASSERT_TRUE(platform::start_program(TORVANE_LAUNCHER_PROGRAM, here_.string(), error, &process)) << error;
    EXPECT_EQ(platform::wait_for_program(process, std::chrono::seconds(120)), kLauncherCannotStart);
}

// A relative "Startpath" (or program path) is taken from the launcher's
// current folder, not from the folder the program is started in.
TEST_F(Launcher, ARelativeStartpathIsTakenFromTheCurrentFolder)
{
    // A path from `here_` to `game_`, such as "../game-1"; it resolves correctly only because the
    // launcher's current folder is `here_`.
    const fs::path relative = fs::relative(game_, here_);
    ASSERT_TRUE(relative.is_relative());
    ASSERT_TRUE(Key().set_string(kStartpathValue, relative.string()));
    EXPECT_EQ(RunLauncher(), kLauncherStarted);
    const auto run = WaitForRun(GameRecord());
    ASSERT_TRUE(run.has_value()) << "the game did not start";
    EXPECT_EQ(run->folder, Canonical(game_));
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

// The installer records its folder, made absolute, and starts the game
// there; the launcher then starts the game directly.
TEST_F(Launcher, SetupRecordsTheGamesFolderAndStartsTheGame)
{
    const fs::path relative = fs::relative(game_, here_);
    EXPECT_EQ(RunSetup(relative.string()), kSetupDone);
    // Setup was given a relative path but records an absolute one: resolved against the current
    // folder and normalized, so "../game-1" from "/tmp/here-1" becomes "/tmp/game-1".
    EXPECT_EQ(Key().get_string(kStartpathValue), game_.lexically_normal().string());
    const auto first = WaitForRun(GameRecord());
    ASSERT_TRUE(first.has_value()) << "Setup did not start the game";
    EXPECT_EQ(first->folder, Canonical(game_));
    EXPECT_TRUE(first->arguments.empty());

    // Removes Setup's record so the next wait sees only the launcher's run.
    fs::remove(GameRecord());
    EXPECT_EQ(RunLauncher(), kLauncherStarted);
    ASSERT_TRUE(WaitForRun(GameRecord()).has_value()) << "the launcher did not start the game";
    EXPECT_FALSE(fs::exists(InstallerRecord()));
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

TEST_F(Launcher, SetupWithoutAGameRecordsNothing)
{
    fs::remove(game_ / kGameProgram);
    // With no game in the folder, Setup writes no value at all, not even an empty one, and its
    // message names the full game path it looked for.
    EXPECT_EQ(RunSetup(game_.string()), kSetupNoGame);
    EXPECT_FALSE(Key().get_value(kStartpathValue).has_value());
    EXPECT_NE(OnlyMessage().find((game_ / kGameProgram).string()), std::string::npos);
}

TEST(ProgramStart, WaitingForAProgramThatIsNotOursGivesNoStatus)
{
    // Neither 0 nor 1 (the init process) is a program this process started, so waiting gives no
    // status and returns -1 within the limit.
    EXPECT_EQ(platform::wait_for_program(0, std::chrono::milliseconds(10)), -1);
    EXPECT_EQ(platform::wait_for_program(1, std::chrono::milliseconds(10)), -1);
}

} // namespace
