#include "launcher/setup.h"
#include "platform/process.h"

int main()
{
    // The game is the program beside the installer.
    return RunSetup(platform::program_folder());
}
