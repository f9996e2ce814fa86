#pragma once
#include <filesystem>
#include <string>

namespace torvane_test {

// The test process's own temporary folder; everything a test writes goes
// below it. Created before the first test, removed when the process ends.
const std::filesystem::path& temp_root();

// A fresh, empty sub-folder of temp_root() for one test. One made while a
// test runs is removed when that test ends (the shared main calls
// end_test_folders), so that a whole test program run at once does not
// keep every test's copy of the demo data until it ends.
std::filesystem::path make_temp_dir(const char* hint = "t");

// A sub-folder of temp_root() kept until the process ends, for what several
// tests share (a data set made once): `name` is the same folder at every call.
std::filesystem::path make_shared_temp_dir(const char* name);

// Ends the process at once, for a test stuck in a call that never returns
// (a thread that cannot be joined): prints `message` (what the test waited
// for), removes the test folder and aborts, instead of leaving the test
// runner's time-out to end it without a word.
[[noreturn]] void end_stuck_test(const std::string& message);

// Called by the shared main around every test: each test gets a settings
// folder of its own (TORVANE_HOME) and starts with no player's folder set;
// at its end the folders make_temp_dir made meanwhile are removed, the
// working folder is put back where the test found it, and TORVANE_HOME and
// the player's folder are as before.
void begin_test_folders();
void end_test_folders();

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;
private:
    std::filesystem::path old_;
};

// Points TORVANE_HOME (the settings folder) at a fresh temporary folder for
// the lifetime of the object, with no armed faults and no recorded message
// boxes, and puts the old value back afterwards.
class ScopedHome {
public:
    explicit ScopedHome(const char* hint = "home");
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;
    const std::filesystem::path& path() const { return home_; }

private:
    std::filesystem::path home_;
    std::string old_home_;
};

} // namespace torvane_test
