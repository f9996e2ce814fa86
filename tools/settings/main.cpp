/*
 * Runs the settings tool on the arguments after the program name and returns its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/settings/settings_tool.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunSettingsTool(arguments, std::cout, std::cerr);
}
