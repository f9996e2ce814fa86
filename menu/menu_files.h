#pragma once

#include <string_view>

// Whether a file the menus name is there: on disk, or else as an entry of
// the archive its path leads to.
bool MenuFileOnDisk(std::string_view path);
bool MenuFileInArchive(std::string_view path);
bool MenuFileExists(std::string_view path);

#include <string>

// The menus' working folder (the calling thread's, platform/working_folder.h),
// as a native path; false when it cannot be read.
bool CurrentFolder(std::string& folder);
// Makes a folder the menus' working one: a program path (resolved like
// every path the program names) or a native path taken from CurrentFolder.
// False when it is not there. Only the calling thread's relative paths
// follow it: the process's working folder stays, so the threads beside the
// menus (loading screen, sound streams, video decoder) are not moved.
bool EnterFolder(std::string_view folder);
