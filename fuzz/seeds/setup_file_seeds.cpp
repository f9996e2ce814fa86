// Seeds of setup_file_fuzz: a ".stp" file of the demo data's default
// set-up with its three names, one with names filling their fields, and a
// ".set" file of that set-up alone; and damaged files the readers refuse: a
// name without its terminator, a gear ratio that is not a number, a
// sprocket without teeth, a file a byte short, a tyre the game does not
// have.
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/seeds/seed_registry.h"
#include "tools/datakit/champ_files_writer.h"

namespace {

using Words = std::array<std::uint32_t, 27>;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A name field: 21 bytes, the text then zeros (a text of 21 characters
// fills it with no terminator).
void Name(std::vector<std::uint8_t>& out, const std::string& text)
{
    for (std::size_t i = 0; i < 21; ++i)
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

std::vector<std::uint8_t> SetFile(const Words& words)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : words)
        Put32(out, w);
    return out;
}

std::vector<std::uint8_t> StpFile(const std::string& description, const std::string& rider,
                                  const std::string& track, const Words& words)
{
    std::vector<std::uint8_t> out;
    Name(out, description);
    Name(out, rider);
    Name(out, track);
    const std::vector<std::uint8_t> set = SetFile(words);
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

} // namespace

TORVANE_FUZZ_SEEDS(setup_file)
{
    const Words setup = datakit::default_setup_words();
    seeds.push_back({"bike1.stp", StpFile("wet set-up", "PLAYER", "Island", setup)});
    seeds.push_back({"full_names.stp", StpFile(std::string(20, 'D'), std::string(20, 'R'), std::string(20, 'T'), setup)});
    seeds.push_back({"Island.set", SetFile(setup)});

    seeds.push_back({"unterminated.stp", StpFile(std::string(21, 'D'), "PLAYER", "Island", setup)});
    Words nan = setup;
    nan[7] = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());  // first gear
    seeds.push_back({"gear_nan.stp", StpFile("nan", "PLAYER", "Island", nan)});
    Words sprocket = setup;
    sprocket[5] = 0;
    seeds.push_back({"no_sprocket.set", SetFile(sprocket)});
    std::vector<std::uint8_t> short_file = StpFile("short", "PLAYER", "Island", setup);
    short_file.pop_back();
    seeds.push_back({"short.stp", short_file});
    Words tyre = setup;
    tyre[25] = 99; // front tyre
    seeds.push_back({"foreign_tyre.stp", StpFile("tyre", "PLAYER", "Island", tyre)});
}
