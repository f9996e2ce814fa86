// Seeds of settings_key_fuzz: key files with the values the game and the
// launcher keep (numbers, texts, bytes, "Startpath"), a key with no values;
// and damaged files the store refuses: a wrong checksum, a value count
// beyond the file, a number of three bytes, a value stored twice, a file
// shorter than its header.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seeds/seed_registry.h"
#include "platform/crc32.h"

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Value {
    std::uint32_t type;  // 1 text, 3 bytes, 4 number
    std::string name;
    std::vector<std::uint8_t> data;
};

// "TVRK", version 1, the count, each value (type, name length, name, data
// length, data), then the CRC-32 of all before it.
std::vector<std::uint8_t> KeyFile(const std::vector<Value>& values, std::uint32_t count, bool good_sum = true)
{
    std::vector<std::uint8_t> out = {'T', 'V', 'R', 'K'};
    Put32(out, 1);
    Put32(out, count);
    for (const Value& v : values) {
        Put32(out, v.type);
        Put32(out, static_cast<std::uint32_t>(v.name.size()));
        out.insert(out.end(), v.name.begin(), v.name.end());
        Put32(out, static_cast<std::uint32_t>(v.data.size()));
        out.insert(out.end(), v.data.begin(), v.data.end());
    }
    Put32(out, platform::crc32(out.data(), out.size()) ^ (good_sum ? 0u : 1u));
    return out;
}

std::vector<std::uint8_t> Text(const std::string& s)
{
    return {s.begin(), s.end()};
}

} // namespace

TORVANE_FUZZ_SEEDS(settings_key)
{
    const std::vector<Value> values = {
        {4, "HRes", {0x80, 0x02, 0, 0}},
        {4, "NumArcadeLaps", {3, 0, 0, 0}},
        {1, "Startpath", Text("/opt/torvane")},
        {1, "CDTrack", Text("Island")},
        {3, "Camera", {1, 2, 3, 4, 5, 6, 7, 8}},
        {4, "Fullscreen", {0, 0, 0, 0}},
    };
    seeds.push_back({"settings.key", KeyFile(values, static_cast<std::uint32_t>(values.size()))});
    seeds.push_back({"empty.key", KeyFile({}, 0)});

    seeds.push_back({"bad_sum.key", KeyFile(values, static_cast<std::uint32_t>(values.size()), false)});
    seeds.push_back({"count_beyond.key", KeyFile(values, 1000)});
    seeds.push_back({"short_number.key", KeyFile({{4, "HRes", {1, 2, 3}}}, 1)});
    seeds.push_back({"twice.key", KeyFile({{4, "HRes", {1, 0, 0, 0}}, {4, "hres", {2, 0, 0, 0}}}, 2)});
    seeds.push_back({"short.key", {'T', 'V', 'R', 'K', 1, 0}});
}
