/*
 * Starts a program file in a chosen folder through posix_spawn, collects its end by polling, and
 * gives absolute forms of paths. start_program makes both paths absolute, checks the program and
 * the folder with stat and access to get a readable reason, then spawns with a chdir action so
 * that only the child changes folder. Each failing check returns through fail, which fills
 * `error`. wait_for_program polls waitpid every 5 ms until the child ends or the limit passes.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fault_seam.h"

// posix_spawn passes this list to the child as is, so it inherits the caller's environment.
extern char** environ;

namespace platform {
namespace {

bool fail(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// Says why a program file cannot be run, before the system is asked: a
// clearer reason than the start's own error code.
bool check_program(const std::string& program, std::string& error)
{
    // stat follows links, so a link to a program file passes. access with X_OK then asks whether
    // this process may execute it.
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0)
        return fail(error, "the program " + quoted(program) + " is not there");
    if (!S_ISREG(info.st_mode))
        return fail(error, quoted(program) + " is not a program file");
    if (::access(program.c_str(), X_OK) != 0)
        return fail(error, "the program " + quoted(program) + " may not be run");
    return true;
}

bool check_folder(const std::string& folder, std::string& error)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail(error, "the folder " + quoted(folder) + " is not there");
    return true;
}

} // namespace

bool start_program(const std::string& program_path, const std::string& folder_path, std::string& error,
                   int* process)
{
    if (take_fault(Fault::ProgramStart))
        return fail(error, "the system refused to start " + quoted(program_path));
    if (program_path.empty())
        return fail(error, "no program was named");
    // The program is found after its folder is entered: a relative path must
    // not be taken from there.
    const std::string program = absolute_path(program_path);
    const std::string folder = absolute_path(folder_path);
    if (!check_program(program, error) || !check_folder(folder, error))
        return false;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return fail(error, "cannot prepare the start of " + quoted(program));
    // Only the child enters `folder` before it runs the program; this process's working folder
    // stays as it was. When the action cannot be added, the spawn is skipped and that error number
    // is reported.
    int result = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    if (result == 0) {
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, hence strerror(result).
    if (result != 0)
        return fail(error, "cannot start " + quoted(program) + " in " + quoted(folder) + ": " +
                               std::strerror(result));
    if (process)
        *process = static_cast<int>(pid);
    return true;
}

// Polls rather than blocking, so the limit holds; a limit of zero checks once. -1 is returned
// alike for a running child, a foreign or already collected one, and an end that is neither an
// exit nor a signal.
int wait_for_program(int process, std::chrono::milliseconds limit)
{
    if (process <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(static_cast<pid_t>(process), &status, WNOHANG);
        if (done == static_cast<pid_t>(process)) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                return 128 + WTERMSIG(status);
            return -1;
        }
        if (done < 0 && errno != EINTR)
            return -1; // not a child of ours, or collected already
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string program_folder()
{
    std::error_code ec;
    // /proc/self/exe is Linux's link to the running program file; when it cannot be read, ec is
    // set and "" is returned.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty())
        return {};
    return self.parent_path().string();
}

std::string absolute_path(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    // lexically_normal drops "." and ".." by text alone, without resolving links, and may leave a
    // trailing separator, which the loop drops except for the root. From "/home/u", "../x/" gives
    // "/home/x".
    std::string normal = absolute.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

bool set_current_folder(const std::string& folder, std::string& error)
{
    // chdir changes the working folder of the whole process, for every thread.
    if (::chdir(folder.c_str()) != 0)
        return fail(error, "cannot enter the folder " + quoted(folder) + ": " + std::strerror(errno));
    return true;
}

} // namespace platform
