#include "app/game_error.h"
#include "app/game_folders.h"
#include "startup/program_objects.h"
#include "startup/win_main.h"
#include "platform/video_thread.h"

int main()
{
    // Ctrl+C and a polite kill close the program like its window does.
    platform::catch_quit_signals();
    return RunGuarded([] {
        // The data is found, and the player's folder set, before the first
        // file is read.
        if (const std::string problem = EnterGameFolders(); !problem.empty())
            throw GameError(problem);
        // The program-wide objects live around WinMain: built first, in
        // their order, and destroyed in reverse after it returns.
        ProgramObjects objects;
        return WinMain();
    });
}
