/*
 * Paints the procedural pictures of bike and rider materials as lists of 0xRRGGBB texels and packs
 * them into material libraries. A library takes one of two forms: 16-bit 5-6-5 keyed with magenta,
 * or 8-bit indexed into the track palette. The picture makers only fill WorldPicture rows.
 * world_material_library picks each material's pixel type from whether any of its frames holds
 * kWorldClear, converts each picture name once, and lays the library out; write_world_materials
 * builds both forms from the same list. The nearest-colour lookup keeps its own copy of the track
 * palette, made on first use.
 */
#include "tools/datakit/world_bike_materials.h"

#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "tools/datakit/palette_writer.h"
#include "tools/datakit/world_track_parts.h"

namespace datakit {

namespace {

// Each 8-bit channel is scaled by f and clamped to 0..255 before truncating: 0x808080 by 0.5 gives
// 0x404040, by 3 gives 0xFFFFFF.
std::uint32_t shade(std::uint32_t rgb, float f)
{
    auto ch = [&](int shift) {
        const float v = static_cast<float>((rgb >> shift) & 255u) * f;
        return static_cast<std::uint32_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v)) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

std::uint16_t rgb565(std::uint32_t rgb)
{
    // Keeps the top 5, 6 and 5 bits of red, green and blue; 0xFF00FF packs to 0xF81F, the key.
    return static_cast<std::uint16_t>((((rgb >> 19) & 31u) << 11) | (((rgb >> 10) & 63u) << 5) | ((rgb >> 3) & 31u));
}

// A small deterministic hash of a texel's place, for grain.
float grain(int x, int y)
{
    // The coordinates are mixed by multiplies, shifts and xors; only the low 8 bits are kept, so
    // the result lies in 0..1 in steps of 1/255.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 255u) / 255.0f;
}

} // namespace

WorldPicture world_solid(const std::string& name, int size, std::uint32_t colour)
{
    WorldPicture p{name, size, size, {}};
    // Brightness varies between 0.92 and 1.0 of the colour from texel to texel.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            p.rgb.push_back(shade(colour, 0.92f + 0.08f * grain(x, y)));
    return p;
}

WorldPicture world_livery(const std::string& name, int size, std::uint32_t base, std::uint32_t accent)
{
    WorldPicture p{name, size, size, {}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Bands run diagonally, shifting one texel every two rows; with size 64 the accent
            // fills bands 8..23 and the white pin stripe is band 32.
            const int band = (x + y / 2) % size;
            std::uint32_t c = band < size * 3 / 8 && band >= size / 8 ? accent : base;
            if (band == size / 2)
                c = 0xF0F0F0;
            // Shading runs from full at the top row down to just above 0.75 at the bottom.
            p.rgb.push_back(shade(c, 1.0f - 0.25f * static_cast<float>(y) / static_cast<float>(size)));
        }
    return p;
}

WorldPicture world_leather(const std::string& name, int size, std::uint32_t suit, std::uint32_t stripe)
{
    WorldPicture p{name, size, size, {}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // v is the row's centre as a fraction of the height, so the stripe and the dark lower
            // part scale with the size.
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            std::uint32_t c = suit;
            if (v > 0.36f && v < 0.44f)
                c = stripe;
            else if (v > 0.78f)
                c = shade(suit, 0.45f);
            // A dark panel down each side.
            const int across = x * 4 / size;
            // The width is split into four columns; in columns 1 and 3, with v between 0.5 and
            // 0.78, the first size/16 texels turn dark, for size 64 x 16..19 and 48..51.
            if ((across == 1 || across == 3) && v > 0.5f && v <= 0.78f && x % (size / 4) < size / 16)
                c = 0x202020;
            p.rgb.push_back(shade(c, 0.95f + 0.05f * grain(x, y)));
        }
    return p;
}

WorldPicture world_wheel(const std::string& name, int size)
{
    constexpr float kPiF = 3.14159265f;
    WorldPicture p{name, size, size, {}};
    const float r = static_cast<float>(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Texel centres relative to the picture's centre, in units of its radius, so d is 1 at
            // the middle of an edge.
            const float dx = (static_cast<float>(x) + 0.5f - r) / r, dy = (static_cast<float>(y) + 0.5f - r) / r;
            const float d = std::sqrt(dx * dx + dy * dy);
            std::uint32_t c = 0x18181A; // the tyre's wall
            if (d < 0.74f) {
                // Five spokes: texels near one of the five directions.
                const float a = std::atan2(dy, dx);
                // a over a fifth of a turn counts fifths; adding 10 lifts atan2's negative angles
                // above zero before fmod keeps the fraction, so sector is the place within a
                // fifth, 0 on a spoke's direction.
                const float sector = std::fmod(a / (2.0f * kPiF / 5.0f) + 10.0f, 1.0f);
                // The angular distance to the nearest spoke, times d, approximates the sideways
                // distance, so a spoke keeps a similar width from hub to rim.
                const bool spoke = std::min(sector, 1.0f - sector) * d < 0.06f;
                // Going out from the centre: hub below 0.16, then spoke or dark disc, then the
                // light rim above 0.64, and the tyre's wall from 0.74 out.
                c = d < 0.16f ? 0x909098 : (d > 0.64f ? 0xB8B8C0 : (spoke ? 0xC8C8D0 : 0x242428));
            }
            p.rgb.push_back(c);
        }
    return p;
}

WorldPicture world_tyre(const std::string& name, int size)
{
    WorldPicture p{name, size, size, {}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            p.rgb.push_back((x + y) % 8 == 0 ? 0x101010 : shade(0x303030, 0.9f + 0.1f * grain(x, y)));
    return p;
}

WorldPicture world_puff(const std::string& name, int size, std::uint32_t colour, float thinning)
{
    WorldPicture p{name, size, size, {}};
    const float r = static_cast<float>(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - r) / r, dy = (static_cast<float>(y) + 0.5f - r) / r;
            const float d = std::sqrt(dx * dx + dy * dy);
            // A texel stays when its grain reaches a threshold that grows with thinning and with
            // distance, so the edge thins first; at thinning 0 a texel at d 0.9 needs grain of at
            // least 0.243.
            const bool inside = d < 1.0f && grain(x, y) >= thinning * 0.9f + d * d * 0.3f;
            p.rgb.push_back(inside ? shade(colour, 1.0f - 0.3f * d) : kWorldClear);
        }
    return p;
}

WorldPicture world_dial(const std::string& name, int size, std::uint32_t rim)
{
    constexpr float kPiF = 3.14159265f;
    WorldPicture p{name, size, size, {}};
    const float r = static_cast<float>(size) * 0.5f;
    // How far a texel lies from a mark at `angle` (clockwise from up, in
    // radians), across the mark, in units of the dial's radius.
    const auto off_mark = [](float dx, float dy, float angle) {
        return std::fabs(dx * std::cos(angle) + dy * std::sin(angle));
    };
    // The projection onto the mark's own direction, (sin, -cos) with rows going down, is positive
    // on the mark's side of the centre.
    const auto along = [](float dx, float dy, float angle) { return dx * std::sin(angle) - dy * std::cos(angle); };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - r) / r, dy = (static_cast<float>(y) + 0.5f - r) / r;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d >= 1.0f) {
                p.rgb.push_back(kWorldClear);
                continue;
            }
            // Going in from the edge: the rim from 0.9 to 1, a black ring from 0.86, then the dark
            // face.
            std::uint32_t c = d > 0.9f ? rim : (d > 0.86f ? 0x000000 : 0x141418);
            // The angle of the texel, clockwise from up, and where it lies
            // along the sweep (0 at rest, 1 at the rev limit).
            const float angle = std::atan2(dx, -dy);
            const float sweep = (angle + 0.75f * kPiF) / (1.5f * kPiF);
            // In texels this is 1.6 whatever the size (radius units times size/2), so a short mark
            // lies within 1.6 texels of its line and a long one within 1.4 times that.
            const float width = 1.6f / static_cast<float>(size) * 2.0f;
            // The small margin past 0 and 1 lets the first and last marks, which straddle the
            // sweep's ends, be drawn whole.
            if (d <= 0.86f && sweep >= -0.01f && sweep <= 1.01f) {
                // The red zone: a band along the outer edge of the last fifth.
                if (sweep >= 0.8f && d > 0.78f)
                    c = 0xE01818;
                // Marks at each twentieth of the sweep: even k are long, reaching in to 0.58, odd
                // k short, from 0.7; k 16 to 20 are the red ones of the last fifth.
                for (int k = 0; k <= 20; ++k) {
                    const float a = -0.75f * kPiF + 1.5f * kPiF * static_cast<float>(k) / 20.0f;
                    const bool major = k % 2 == 0;
                    const float inner = major ? 0.58f : 0.7f;
                    // along above `inner` keeps each mark on its own side of the centre; without
                    // it the mark's line would also show on the opposite side.
                    if (along(dx, dy, a) > inner && d <= 0.86f && off_mark(dx, dy, a) < (major ? width * 1.4f : width))
                        c = k >= 16 ? 0xFF3020 : 0xF0F0F0;
                }
            }
            if (d < 0.12f)
                c = 0xB0B0B8; // the needle's hub
            p.rgb.push_back(c);
        }
    return p;
}

PcxPicture world_pcx_sheet(int frames, int frame_width, int frame_height)
{
    PcxPicture p;
    p.width = frames * frame_width;
    p.height = frame_height;
    // Every index starts at 0, which world_palette_index never returns, so texels not drawn over
    // stay apart from any painted colour.
    p.pixels.assign(static_cast<std::size_t>(p.width * p.height), 0);
    // The palette whose indices world_palette_index gives: painted into an
    // 8-bit texture of the world the indices keep their colours, and a
    // 16-bit screen or texture takes the same colours from the sheet.
    const Palette track = world::track_palette();
    // Channels are scaled by 4 into the 8-bit range, so 63 becomes 252.
    for (std::size_t i = 0; i < 256; ++i) {
        p.palette[3 * i] = static_cast<std::uint8_t>(track[i].red * 4);
        p.palette[3 * i + 1] = static_cast<std::uint8_t>(track[i].green * 4);
        p.palette[3 * i + 2] = static_cast<std::uint8_t>(track[i].blue * 4);
    }
    return p;
}

void push_world_texel_565(std::vector<std::uint8_t>& pixels, std::uint32_t rgb, bool clear, bool avoid_key)
{
    std::uint16_t v = clear ? kWorldKey565 : rgb565(rgb);
    // Flipping the lowest blue bit turns 0xF81F into 0xF81E, a nearly identical colour.
    if (!clear && avoid_key && v == kWorldKey565)
        v ^= 1u;  // a visible texel never reads as the key
    // Low byte first: 0xF81F goes out as 0x1F, then 0xF8.
    pixels.push_back(static_cast<std::uint8_t>(v));
    pixels.push_back(static_cast<std::uint8_t>(v >> 8));
}

mtt_palette world_track_mtt_palette(const char* name)
{
    mtt_palette pal;
    pal.name = name;
    const Palette demo = world::track_palette();
    // The same times-4 scaling as world_pcx_sheet, then packed 5-6-5, so this palette shows the
    // same colours as the sheets.
    for (std::size_t i = 0; i < 256; ++i)
        pal.colours[i] = rgb565(static_cast<std::uint32_t>(demo[i].red) * 4u << 16 |
                                static_cast<std::uint32_t>(demo[i].green) * 4u << 8 |
                                static_cast<std::uint32_t>(demo[i].blue) * 4u);
    return pal;
}

std::uint8_t world_palette_index(std::uint32_t rgb)
{
    // Built on the first call from the track palette in 0xRRGGBB form; later calls reuse it.
    static const std::array<std::uint32_t, 256> palette = [] {
        std::array<std::uint32_t, 256> out{};
        const Palette pal = world::track_palette();
        for (std::size_t i = 0; i < 256; ++i)
            out[i] = static_cast<std::uint32_t>(pal[i].red) * 4u << 16 | static_cast<std::uint32_t>(pal[i].green) * 4u << 8 |
                     static_cast<std::uint32_t>(pal[i].blue) * 4u;
        return out;
    }();
    // Index 0 is skipped so that it stays free for clear texels; best_d starting at -1 makes the
    // first entry tried always taken.
    int best = 1;
    long best_d = -1;
    for (int i = 1; i < 256; ++i) {
        const long dr = static_cast<long>((rgb >> 16) & 255u) - static_cast<long>((palette[static_cast<std::size_t>(i)] >> 16) & 255u);
        const long dg = static_cast<long>((rgb >> 8) & 255u) - static_cast<long>((palette[static_cast<std::size_t>(i)] >> 8) & 255u);
        const long db = static_cast<long>(rgb & 255u) - static_cast<long>(palette[static_cast<std::size_t>(i)] & 255u);
        const long d = dr * dr + dg * dg + db * db;
        // Strict less-than keeps the lowest index among equally near colours.
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

MttLibrary world_material_library(const std::vector<WorldMaterial>& materials, bool eight_bit)
{
    MttLibrary lib;
    // Remembers each colour's nearest index, so a colour repeated across texels and pictures is
    // searched for once per library.
    std::unordered_map<std::uint32_t, std::uint8_t> nearest;
    std::unordered_set<std::string> stored; // a picture shared by materials is stored once
    for (const WorldMaterial& m : materials) {
        std::vector<std::string> frame_names;
        for (const WorldPicture& f : m.frames)
            frame_names.push_back(f.name);
        // front() needs at least one frame; the material's size and its drawing words come from
        // the first frame alone.
        const WorldPicture& first = m.frames.front();
        // Pictures with clear texels are keyed: magenta in the 16-bit
        // files (type 5), index 0 in the 8-bit ones (type 6).
        bool keyed = false;
        for (const WorldPicture& f : m.frames)
            for (std::uint32_t c : f.rgb)
                keyed = keyed || c == kWorldClear;
        // 8-bit gives 6 when keyed, else 4; 16-bit gives 5 when keyed, else 1.
        const std::uint32_t type = eight_bit ? (keyed ? 6u : 4u) : (keyed ? 5u : 1u);
        mtt_material material = mtt_make_material(m.name.c_str(), frame_names, type, first.width, first.height);
        mtt_set_drawing_words(material, first.width, first.height, kWorldAmbient, kWorldDiffuse);
        for (mtt_frame& f : material.texture.frames)
            f.colour = keyed && !eight_bit ? kWorldKey565 : 0u;
        lib.materials.push_back(std::move(material));
        for (const WorldPicture& f : m.frames) {
            // Sharing goes by name: a later picture with a stored name is skipped even if its
            // texels differ, though its material still lists it.
            if (!stored.insert(f.name).second)
                continue;
            MttPicture pic;
            pic.name = f.name;
            pic.width = f.width;
            pic.height = f.height;
            pic.pixel_bytes = eight_bit ? 1 : 2;
            for (std::uint32_t c : f.rgb) {
                if (eight_bit) {
                    std::uint8_t index = 0;
                    // Clear texels become index 0, any other colour its nearest nonzero index.
                    if (c != kWorldClear) {
                        auto it = nearest.find(c);
                        if (it == nearest.end())
                            it = nearest.emplace(c, world_palette_index(c)).first;
                        index = it->second;
                    }
                    pic.pixels.push_back(index);
                } else {
                    // avoid_key is passed as true even for unkeyed pictures, so no drawn 16-bit
                    // texel ever equals the key.
                    push_world_texel_565(pic.pixels, c, c == kWorldClear, true);
                }
            }
            lib.pictures.push_back(std::move(pic));
        }
    }
    // Only the 8-bit form carries the palette its indexes refer to.
    if (eight_bit) {
        lib.palettes.push_back(world_track_mtt_palette("TRACK"));
    }
    if (eight_bit)
        mtt_software_layout(lib);
    else
        mtt_pack_atlas(lib);
    return lib;
}

bool write_world_materials(const std::filesystem::path& base, const char* wide_ext, const char* narrow_ext,
                           const std::vector<WorldMaterial>& materials, std::string& error)
{
    // += appends to the path's text with no separator, so the extensions become part of the file
    // name.
    std::filesystem::path wide = base, narrow = base;
    wide += wide_ext;
    narrow += narrow_ext;
    // The 16-bit file is written first; if it fails, the 8-bit library is never built, and `error`
    // comes from the failing write.
    return write_mtt(wide, world_material_library(materials, false), error) &&
           write_mtt(narrow, world_material_library(materials, true), error);
}

} // namespace datakit
