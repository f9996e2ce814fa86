#pragma once

#include <string>
#include <string_view>

// The working folder that relative program paths are resolved against
// (platform/path_resolver.h). Each thread has its own: the process's working
// folder until the thread enters another one. The process's own working
// folder never changes, so a thread that enters a folder (the menus enter
// theirs while they load its files) never moves the files the other threads
// (the loading screen, the sound streams, the video decoder) open.
namespace platform {

// The calling thread's working folder, an absolute native path; "" when the
// process's cannot be read.
std::string working_folder();

// Makes a folder the calling thread's working folder: a program path
// (resolved against the thread's working folder, as every path the program
// names) or a native path taken from working_folder(). False, nothing
// changed, when it names no folder. Entering the process's working folder
// makes the thread follow the process's again.
bool enter_working_folder(std::string_view folder);

} // namespace platform
