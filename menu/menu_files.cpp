/*
 * Checks whether a file the menus name exists, trying the disk before the archive its path leads
 * to, and reads or changes the menus' working folder.
 */
#include "menu/menu_files.h"

#include <optional>
#include <string>

#include "app/mixer.h"
#include "platform/path_resolver.h"
#include "platform/working_folder.h"

bool MenuFileOnDisk(std::string_view path)
{
    return platform::resolve_existing(path).has_value();
}

bool MenuFileInArchive(std::string_view path)
{
    const ArchivePath where = SplitArchivePath(path);
    mixer archive;
    // The archive calls signal success with 0, so an archive that will not open counts as having
    // no such entry.
    if (archive.open_plain(where.archive.c_str(), "rb") != 0)
        return false;
    const bool found = archive.find_entry_plain(where.entry.c_str()) == 0;
    archive.close();
    return found;
}

bool MenuFileExists(std::string_view path)
{
    return MenuFileOnDisk(path) || MenuFileInArchive(path);
}

bool CurrentFolder(std::string& folder)
{
    std::string here = platform::working_folder();
    // An empty name is the failure signal, and folder is then left unchanged.
    if (here.empty())
        return false;
    folder = std::move(here);
    return true;
}

bool EnterFolder(std::string_view folder)
{
    if (!platform::enter_working_folder(folder))
        return false;
    // The path cache is dropped only after the folder has changed, so relative paths resolve
    // against the new folder.
    platform::invalidate_path_cache();
    return true;
}
