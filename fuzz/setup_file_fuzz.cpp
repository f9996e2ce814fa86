// Fuzz target: the input is a set-up file, read both as a ".stp" file of
// the set-up files screen (171 bytes: three names and a set-up) and as a
// ".set" file (the 108-byte set-up alone), in a folder holding the demo
// data's tyres ("Data\Tyres.dat"). A file the reader refuses says why; a
// set-up it takes is checked against the bike's own tables, not against the
// reader's checks: its tyres are tyres the data has, the gears of every demo
// bike model have ratios above 0 and the teeth are whole sprockets; written
// back it is read again to the same bytes. Nothing may crash, overrun or
// hang.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fuzz/in_fuzz_folder.h"
#include "sim/bike_parameters.h"
#include "sim/bike_setup.h"
#include "sim/setup_files.h"
#include "tools/datakit/bike_data_writer.h"
#include "tools/datakit/tyre_data_writer.h"

namespace {

// The folder with the demo tyres, made once.
const std::filesystem::path& fuzz_folder()
{
    static const std::filesystem::path folder = [] {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("torvane-setup-fuzz-" + std::to_string(stamp));
        std::string error;
        if (!datakit::write_demo_tyre_data(path, error)) __builtin_trap();
        return path;
    }();
    return folder;
}

struct RemoveFolder {
    ~RemoveFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(fuzz_folder(), ec);
    }
};

// The bike's tables: the demo data's tyre numbers (0 .. kDemoTyreCount - 1)
// and each demo model's gearbox.
bool FitsTheBikes(const BikeSetup& s, int gears)
{
    for (const int tyre : {s.FrontTyre, s.RearTyre})
        if (tyre < 0 || tyre >= datakit::kDemoTyreCount)
            return false;
    if (s.SprocketTeeth < 1 || s.CrownTeeth < 1)
        return false;
    for (int g = 0; g < gears; ++g)
        if (!(s.GearRatio[g] > 0.0f) || !std::isfinite(s.GearRatio[g]))
            return false;
    return true;
}

bool FitsEveryDemoBike(const BikeSetup& s)
{
    for (int model = 0; model < datakit::kDemoBikeModels; ++model) {
        const int gears = static_cast<int>(datakit::demo_bike(model).gear_ratios.size());
        if (!FitsTheBikes(s, gears < kSetupFileGears ? gears : kSetupFileGears))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path& folder = fuzz_folder();
    static RemoveFolder remove_at_exit;
    const fuzz::InFuzzFolder in_folder(folder);

    const std::vector<std::uint8_t> bytes(data, data + size);
    SetupFile file;
    std::string why;
    if (ParseSetupFile(bytes, file, why)) {
        if (!FitsEveryDemoBike(file.setup)) __builtin_trap();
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
        if (!FitsTheBikes(setup, gears)) __builtin_trap();
        if (SetupFileBytes(setup) != bytes) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
