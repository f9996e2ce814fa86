#include "platform/path_resolver.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory_listing.h"
#include "platform/working_folder.h"

namespace platform {
namespace {

// A program path is a C string: it ends at its first 0 byte.
std::string_view up_to_nul(std::string_view path)
{
    return path.substr(0, path.find('\0'));
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// A program path taken apart: its components after "." and ".." were dealt
// with, whether it starts at the root, and whether it names a folder.
struct ParsedPath {
    bool absolute = false;
    bool names_folder = false;
    std::vector<std::string> parts;
};

ParsedPath parse(std::string_view path)
{
    ParsedPath parsed;
    parsed.absolute = !path.empty() && is_separator(path.front());
    std::string_view last;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = i;
        while (j < path.size() && !is_separator(path[j]))
            ++j;
        const std::string_view part = path.substr(i, j - i);
        last = part;
        i = j + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parsed.parts.empty() && parsed.parts.back() != "..")
                parsed.parts.pop_back();
            else if (!parsed.absolute)
                parsed.parts.emplace_back("..");
            continue;
        }
        parsed.parts.emplace_back(part);
    }
    parsed.names_folder = !path.empty() && (last.empty() || last == "." || last == "..");
    return parsed;
}

void append_component(std::string& path, std::string_view name)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
}

std::string joined(const ParsedPath& parsed)
{
    std::string path = parsed.absolute ? "/" : "";
    for (const auto& part : parsed.parts)
        append_component(path, part);
    return path;
}

// The calling thread's working folder when it entered one (an absolute
// native path); "" while it works in the process's (platform/working_folder.h).
thread_local std::string entered_folder;

// The calling thread's working folder, absolute; "" when it cannot be read.
std::string here()
{
    if (!entered_folder.empty())
        return entered_folder;
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// "" stands for the working folder while a relative path is being built.
const char* for_system(const std::string& native)
{
    return native.empty() ? "." : native.c_str();
}

bool exists(const std::string& native, bool* is_folder = nullptr)
{
    struct stat st {};
    if (::stat(for_system(native), &st) != 0)
        return false;
    if (is_folder)
        *is_folder = S_ISDIR(st.st_mode);
    return true;
}

// The absolute form of a native folder path made by the resolver (relative
// ones hold only leading ".." and real names), the key of the listing cache.
std::optional<std::string> absolute_folder(const std::string& native)
{
    if (!native.empty() && native.front() == '/')
        return native;
    std::string base = here();
    if (base.empty())
        return std::nullopt;
    std::size_t i = 0;
    while (i < native.size()) {
        std::size_t j = native.find('/', i);
        if (j == std::string::npos)
            j = native.size();
        const std::string_view part = std::string_view(native).substr(i, j - i);
        i = j + 1;
        if (part == "..") {
            const std::size_t cut = base.rfind('/');
            base.erase(cut == 0 ? 1 : cut);
        } else if (!part.empty() && part != ".") {
            append_component(base, part);
        }
    }
    return base;
}

std::mutex player_folder_lock;
std::string player_folder_path;
std::string game_folder_path;   // the working folder when the player's folder was set

std::optional<std::string> resolve_in(const std::string& base, const ParsedPath& parsed, bool for_create);

// Where a relative path that stays inside the working folder is redirected:
// the player's folder, or the folder in it that stands where the working
// folder stands in the game's folder (the menus enter ".\menu\" and read
// and write from there). Nothing when no player's folder is set, the path
// climbs out or starts at the root, or the working folder is outside the
// game's.
std::string player_base(const ParsedPath& parsed)
{
    if (parsed.absolute || (!parsed.parts.empty() && parsed.parts.front() == ".."))
        return {};
    std::string mine, game;
    {
        std::lock_guard<std::mutex> guard(player_folder_lock);
        mine = player_folder_path;
        game = game_folder_path;
    }
    if (mine.empty())
        return {};
    const std::string folder = here();
    if (folder.empty())
        return {};
    if (folder == game)
        return mine;
    if (folder.size() <= game.size() || folder.compare(0, game.size(), game) != 0 || folder[game.size()] != '/')
        return {};
    const std::string below = folder.substr(game.size() + 1);
    // The player's folder may spell that folder in another case.
    ParsedPath inside;
    inside.parts = parse(below).parts;
    inside.names_folder = true;
    if (const auto found = resolve_in(mine, inside, false))
        return *found;
    return mine + "/" + below;
}

// Walks the components, matching each one against its folder. With
// `for_create`, the first missing component and everything after it are kept
// as written; otherwise a missing component means there is nothing. A
// relative path is taken from `base` (an absolute folder) when one is given,
// else from the thread's working folder.
std::optional<std::string> resolve_in(const std::string& given_base, const ParsedPath& parsed, bool for_create)
{
    const std::string& base = given_base.empty() && !parsed.absolute ? entered_folder : given_base;
    // Most paths are spelled the way they are on disk: one look settles them.
    std::string exact = base;
    for (const auto& part : parsed.parts)
        append_component(exact, part);
    if (base.empty())
        exact = joined(parsed);
    bool is_folder = false;
    if (exists(exact, &is_folder) && (is_folder || !parsed.names_folder))
        return exact.empty() ? "." : exact;

    std::string current = parsed.absolute ? "/" : base;
    for (std::size_t i = 0; i < parsed.parts.size(); ++i) {
        const std::string& part = parsed.parts[i];
        std::string candidate = current;
        append_component(candidate, part);
        if (part == ".." || exists(candidate)) {
            current = std::move(candidate);
            continue;
        }
        std::optional<DirectoryEntry> match;
        if (const auto folder = absolute_folder(current))
            match = DirectoryCache::instance().find(*folder, part);
        if (match) {
            append_component(current, match->name);
            continue;
        }
        if (!for_create)
            return std::nullopt;
        for (; i < parsed.parts.size(); ++i)
            append_component(current, parsed.parts[i]);
        return current;
    }
    if (!for_create && parsed.names_folder && !(exists(current, &is_folder) && is_folder))
        return std::nullopt;
    return current.empty() ? "." : current;
}

std::optional<std::string> resolve(std::string_view program_path, bool for_create)
{
    program_path = up_to_nul(program_path);
    if (program_path.empty())
        return for_create ? std::optional<std::string>("") : std::nullopt;
    const ParsedPath parsed = parse(program_path);
    const std::string base = player_base(parsed);
    if (base.empty())
        return resolve_in("", parsed, for_create);
    if (!for_create) {
        // A file of the player's wins; a folder is the game's when the game
        // has it (the menus enter their folder and read the game's files
        // there), the player's when only he has it.
        auto mine = resolve_in(base, parsed, false);
        bool is_folder = false;
        if (mine && !(exists(*mine, &is_folder) && is_folder))
            return mine;
        if (auto shipped = resolve_in("", parsed, false))
            return shipped;
        return mine;
    }
    // A file is created in the player's folder, in folders made there as
    // the working folder's are spelled in the path.
    std::string native = *resolve_in(base, parsed, true);
    const std::size_t last = native.find_last_of('/');
    if (last != std::string::npos && last > 0) {
        std::string folder;
        std::size_t i = 0;
        while (i < last) {
            std::size_t j = native.find('/', i + 1);
            if (j == std::string::npos || j > last)
                j = last;
            folder = native.substr(0, j);
            if (!exists(folder) && ::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
                break;  // the create that follows reports it
            i = j;
        }
    }
    return native;
}

struct ListedFile {
    std::string name;
    std::int64_t modified_ns = 0;
};

bool by_name(const ListedFile& a, const ListedFile& b)
{
    const int c = compare_ignoring_case(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
}

} // namespace

std::optional<std::string> resolve_existing(std::string_view program_path)
{
    return resolve(program_path, false);
}

std::string resolve_for_create(std::string_view program_path)
{
    return *resolve(program_path, true);
}

void set_player_folder(const std::string& native_folder)
{
    const std::string folder = here();
    std::lock_guard<std::mutex> guard(player_folder_lock);
    player_folder_path = folder.empty() ? std::string() : native_folder;
    while (player_folder_path.size() > 1 && player_folder_path.back() == '/')
        player_folder_path.pop_back();
    game_folder_path = folder;
}

std::string player_folder()
{
    std::lock_guard<std::mutex> guard(player_folder_lock);
    return player_folder_path;
}

std::string default_player_folder()
{
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    if (const std::string home = variable("TORVANE_HOME"); !home.empty())
        return home + "/saves";
    // A relative XDG_DATA_HOME is ignored, as the convention asks.
    if (const std::string data = variable("XDG_DATA_HOME"); !data.empty() && data.front() == '/')
        return data + "/torvane";
    if (const std::string home = variable("HOME"); !home.empty())
        return home + "/.local/share/torvane";
    return {};
}

bool remove_resolved_file(std::string_view program_path)
{
    program_path = up_to_nul(program_path);
    if (program_path.empty())
        return false;
    const ParsedPath parsed = parse(program_path);
    const std::string base = player_base(parsed);
    bool removed = false;
    bool kept = false;
    for (const std::string& from : base.empty() ? std::vector<std::string>{""} : std::vector<std::string>{base, ""}) {
        const auto native = resolve_in(from, parsed, false);
        if (!native)
            continue;
        if (::unlink(native->c_str()) == 0)
            removed = true;
        else
            kept = true;
    }
    return removed && !kept;
}

std::string working_folder()
{
    return here();
}

bool enter_working_folder(std::string_view folder)
{
    std::string native(up_to_nul(folder));
    if (const std::optional<std::string> resolved = resolve_existing(native))
        native = *resolved;
    bool is_folder = false;
    if (native.empty() || !exists(native, &is_folder) || !is_folder)
        return false;
    // A relative native path is taken from the thread's working folder; the
    // folder is kept spelled as the system spells it once entered (no ".",
    // "..", or links), as the process's working folder is.
    const std::optional<std::string> absolute = absolute_folder(native);
    if (!absolute)
        return false;
    char* real = ::realpath(absolute->c_str(), nullptr);
    if (!real)
        return false;
    entered_folder = real;
    std::free(real);
    // Back in the process's working folder, the thread follows it again.
    char buf[4096];
    if (::getcwd(buf, sizeof buf) && entered_folder == buf)
        entered_folder.clear();
    return true;
}

void invalidate_path_cache()
{
    DirectoryCache::instance().clear();
}

std::string normalize_program_path(std::string_view program_path)
{
    program_path = up_to_nul(program_path);
    if (program_path.empty())
        return {};
    const ParsedPath parsed = parse(program_path);
    std::string path = joined(parsed);
    if (path.empty())
        return ".";
    if (parsed.names_folder && path.back() != '/')
        path += '/';
    return path;
}

std::vector<std::string> list_files(std::string_view program_pattern, ListOrder order)
{
    program_pattern = up_to_nul(program_pattern);
    std::size_t cut = program_pattern.size();
    while (cut > 0 && !is_separator(program_pattern[cut - 1]))
        --cut;
    const std::string_view name_pattern = program_pattern.substr(cut);
    if (name_pattern.empty())
        return {};
    // The folder part keeps its separator, so it must name a folder.
    const std::string_view folder_part = cut == 0 ? std::string_view("./") : program_pattern.substr(0, cut);
    const ParsedPath parsed = parse(folder_part);
    const std::string base = player_base(parsed);
    // The player's folder first: a name found there hides the same name in
    // the working folder.
    std::vector<std::string> folders;
    if (!base.empty())
        if (const auto mine = resolve_in(base, parsed, false))
            folders.push_back(*mine);
    if (const auto shipped = resolve_in("", parsed, false))
        folders.push_back(*shipped);

    std::vector<ListedFile> files;
    for (std::size_t from = 0; from < folders.size(); ++from) {
        const auto absolute = absolute_folder(folders[from]);
        std::vector<DirectoryEntry> entries;
        if (!absolute || !DirectoryCache::instance().entries(*absolute, entries))
            continue;
        for (auto& e : entries) {
            if (e.kind != EntryKind::File || !wildcard_match(name_pattern, e.name))
                continue;
            if (from > 0 && std::any_of(files.begin(), files.end(), [&](const ListedFile& seen) {
                    return equals_ignoring_case(seen.name, e.name);
                }))
                continue;
            ListedFile f;
            f.name = std::move(e.name);
            if (order == ListOrder::ByModificationTime) {
                std::string path = *absolute;
                append_component(path, f.name);
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0)
                    continue;   // removed since the folder was listed
                f.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
            }
            files.push_back(std::move(f));
        }
    }

    switch (order) {
    case ListOrder::Unsorted: break;
    case ListOrder::ByName: std::sort(files.begin(), files.end(), by_name); break;
    case ListOrder::ByNameDescending:
        std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) { return by_name(b, a); });
        break;
    case ListOrder::ByModificationTime:
        std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
            return a.modified_ns != b.modified_ns ? a.modified_ns > b.modified_ns : by_name(a, b);
        });
        break;
    }
    std::vector<std::string> names;
    names.reserve(files.size());
    for (auto& f : files)
        names.push_back(std::move(f.name));
    return names;
}

} // namespace platform
