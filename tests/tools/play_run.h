// Runs the built headless player on a copy of the demo data and reads its
// log back: shared by the scripted plays of the tools' tests.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace torvane_test {

struct PlayRun {
    int status = -1;
    std::vector<std::string> lines; // the log
    std::string errors;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The player run in `dir` (its "data" folder, its output files) with the
// settings folder `home` and the steps and options of `arguments`.
inline PlayRun RunPlay(const std::filesystem::path& dir, const std::filesystem::path& home,
                       const std::string& arguments)
{
    PlayRun run;
#ifdef TORVANE_PLAY_PATH
    const std::filesystem::path out = dir / "out.txt";
    const std::filesystem::path err = dir / "err.txt";
    const std::string command = std::string("'") + TORVANE_PLAY_PATH + "' --data '" + (dir / "data").string() +
                                "' --home '" + home.string() + "' " + arguments + " >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream text(ReadFile(out));
    for (std::string line; std::getline(text, line);)
        run.lines.push_back(line);
    run.errors = ReadFile(err);
#else
    (void)dir;
    (void)home;
    (void)arguments;
#endif
    return run;
}

// The log and the error output, for a failure's message.
inline std::string Log(const PlayRun& run)
{
    std::string text;
    for (const std::string& line : run.lines)
        text += line + "\n";
    return text + "(stderr)\n" + run.errors;
}

// The index of the first line at or after `from` that matches, or -1.
inline int Find(const std::vector<std::string>& lines, const std::string& pattern, int from = 0)
{
    const std::regex re(pattern);
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
        if (std::regex_match(lines[static_cast<std::size_t>(i)], re))
            return i;
    return -1;
}

inline int Find(const PlayRun& run, const std::string& pattern, int from = 0)
{
    return Find(run.lines, pattern, from);
}

// The controls that took the focus, in order, from the line after
// `screen_line` (a "screen ..." line) up to the next screen's line.
inline std::vector<std::string> FocusNamesOn(const PlayRun& run, int screen_line)
{
    const std::string prefix = "focus name=";
    std::vector<std::string> focus;
    for (std::size_t i = static_cast<std::size_t>(screen_line) + 1;
         i < run.lines.size() && run.lines[i].rfind("screen ", 0) != 0; ++i)
        if (run.lines[i].rfind(prefix, 0) == 0)
            focus.push_back(run.lines[i].substr(prefix.size()));
    return focus;
}

// Every file and folder under `root` with its size, for comparing a folder
// before and after a run.
inline std::vector<std::string> TreeOf(const std::filesystem::path& root)
{
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        std::string line = std::filesystem::relative(e.path(), root).string();
        if (e.is_regular_file())
            line += " " + std::to_string(e.file_size()) + " " +
                    std::to_string(e.last_write_time().time_since_epoch().count());
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Takes the write permission off a folder tree (as an installed game's
// data has none) and gives it back when it goes.
class ReadOnlyTree {
public:
    explicit ReadOnlyTree(std::filesystem::path root) : root_(std::move(root)) { Set(false); }
    ~ReadOnlyTree() { Set(true); }
    ReadOnlyTree(const ReadOnlyTree&) = delete;
    ReadOnlyTree& operator=(const ReadOnlyTree&) = delete;

private:
    void Set(bool writable)
    {
        namespace fs = std::filesystem;
        const auto options = writable ? fs::perm_options::add : fs::perm_options::remove;
        const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(root_, ec))
            fs::permissions(e.path(), write, options, ec);
        fs::permissions(root_, write, options, ec);
    }
    std::filesystem::path root_;
};

} // namespace torvane_test
