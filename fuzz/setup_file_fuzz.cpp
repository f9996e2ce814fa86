// Fuzz target: the input is a set-up file, read both as a ".stp" file of
// the set-up files screen (171 bytes: three names and a set-up) and as a
// ".set" file (the 108-byte set-up alone). A file the reader refuses says
// why; a set-up it takes passes the check the race makes, and written back
// it is read again to the same bytes. Nothing may crash, overrun or hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/bike_parameters.h"
#include "sim/bike_setup.h"
#include "sim/setup_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    SetupFile file;
    std::string why;
    if (ParseSetupFile(bytes, file, why)) {
        if (FindBadBikeSetupValue(file.setup, kSetupFileGears)) __builtin_trap();
        for (const std::string* text : {&file.description, &file.rider, &file.track})
            if (text->size() >= kSetupTextBytes) __builtin_trap();
        const std::vector<std::uint8_t> written = SetupFileBytes(file);
        if (written.size() != kSetupFileBytes) __builtin_trap();
        SetupFile again;
        if (!ParseSetupFile(written, again, why)) __builtin_trap();
        if (SetupFileBytes(again) != written) __builtin_trap();
    } else if (why.empty()) {
        __builtin_trap();
    }

    // The same bytes as a ".set" file, checked for a gearbox of 1..6 gears.
    const int gears = 1 + static_cast<int>(size % 6);
    BikeSetup setup;
    std::string error;
    if (ParseSetupFile(std::span<const std::uint8_t>(bytes), gears, &setup, &error)) {
        if (FindBadBikeSetupValue(setup, gears)) __builtin_trap();
        if (SetupFileBytes(setup) != bytes) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
