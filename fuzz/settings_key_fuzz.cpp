// Fuzz target: the input is a settings key file. It is decoded as it
// stands, and once more with its checksum made right (so that the fuzzer
// reaches the values behind it); a file taken is encoded back to the same
// bytes. Then it is put in place as the key file of a settings folder of
// this process and used as the game and the launcher use a key: every value
// read by its name and type, one value changed (a damaged file is set aside,
// never written over) and read back. Nothing may crash, overrun or hang.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/registry.h"

namespace {

const char* const kKeyPath = "Software\\Corvantis\\TVNDemo";

// The settings folder of this process, made once and removed at its end.
const std::filesystem::path& settings_folder()
{
    static const std::filesystem::path folder = [] {
        static const int marker = 0;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("torvane-settings-fuzz-" + std::to_string(stamp) + "-" +
                                      std::to_string(reinterpret_cast<std::uintptr_t>(&marker) & 0xFFFFFF));
        setenv("TORVANE_HOME", path.c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(settings_folder(), ec);
        });
        return path;
    }();
    return folder;
}

// Names match without regard to ASCII case, as the store matches them.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

void Decode(const std::vector<std::uint8_t>& bytes)
{
    std::vector<platform::RegistryValue> values;
    std::string why;
    if (!platform::decode_registry_file(bytes, values, why)) {
        if (why.empty()) __builtin_trap();
        return;
    }
    if (platform::encode_registry_file(values) != bytes) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    Decode(bytes);
    if (bytes.size() >= 4) {
        const std::uint32_t sum = platform::crc32(bytes.data(), bytes.size() - 4);
        for (std::size_t i = 0; i < 4; ++i)
            bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        Decode(bytes);
    }

    const std::filesystem::path& folder = settings_folder();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    const auto file_name = platform::registry_file_name(kKeyPath);
    if (!file_name) __builtin_trap();
    {
        std::ofstream out(folder / *file_name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    platform::RegistryKey key(kKeyPath);
    const std::vector<platform::RegistryValue> values = key.values();
    for (const platform::RegistryValue& value : values) {
        const auto any = key.get_value(value.name);
        if (!any || any->data != value.data) __builtin_trap();
        key.get_dword(value.name);
        key.get_float(value.name);
        key.get_string(value.name);
        key.get_binary(value.name);
    }
    key.get_string("Startpath");
    key.get_dword("NumArcadeLaps");

    // A change keeps every value that was read and adds the new one.
    if (!key.set_dword("FuzzChange", 7)) __builtin_trap();
    bool had = false;
    for (const platform::RegistryValue& value : values)
        had = had || SameName(value.name, "FuzzChange");
    if (key.values().size() != values.size() + (had ? 0 : 1)) __builtin_trap();
    if (key.get_dword("FuzzChange") != 7u) __builtin_trap();
    return 0;
}
