#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace torvane_test {

// A PCX picture of the data folder read by a test itself (8-bit, one
// plane, run-length coded): its size, pixels (rows of `pitch` bytes) and
// palette.
struct PcxSheet {
    int width = 0, height = 0, pitch = 0;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint8_t, 768> palette{};

    const std::uint8_t* Rgb(int x, int y) const
    {
        return &palette[3u * pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
                                    static_cast<std::size_t>(x)]];
    }
};

// False for a file that is not such a picture or is cut short.
inline bool ReadPcxSheet(const std::filesystem::path& path, PcxSheet& out)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 128 + 769 || d[0] != 0x0A || d[3] != 8 || d[65] != 1)
        return false;
    const auto u16 = [&](std::size_t at) { return d[at] | d[at + 1] << 8; };
    out.width = u16(8) - u16(4) + 1;
    out.height = u16(10) - u16(6) + 1;
    out.pitch = u16(66);
    if (out.width <= 0 || out.height <= 0 || out.pitch < out.width)
        return false;
    out.pixels.clear();
    const std::size_t need = static_cast<std::size_t>(out.pitch) * static_cast<std::size_t>(out.height);
    for (std::size_t at = 128; at < d.size() - 769 && out.pixels.size() < need;) {
        const std::uint8_t b = d[at++];
        const std::size_t run = b >= 0xC0 ? b & 0x3F : 1;
        const std::uint8_t v = b >= 0xC0 ? d[at++] : b;
        out.pixels.insert(out.pixels.end(), run, v);
    }
    std::copy(d.end() - 768, d.end(), out.palette.begin());
    return out.pixels.size() >= need;
}

} // namespace torvane_test
