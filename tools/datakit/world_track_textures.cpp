// The demo world's pictures, drawn in code: every texel comes from a
// formula of its coordinates and a deterministic noise.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <strings.h>

#include "tools/datakit/demo_circuits.h"

#include "tools/datakit/world_bike_materials.h"
#include "tools/datakit/world_track_parts.h"

namespace datakit::world {

namespace {

std::uint32_t argb(Rgb c, std::uint32_t alpha = 255)
{
    auto q = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return alpha << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }

Picture make(const char* name, int w, int h, const std::function<std::uint32_t(int, int)>& texel, bool cut_out = false)
{
    Picture p;
    p.name = name;
    p.width = w;
    p.height = h;
    p.cut_out = cut_out;
    p.argb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.argb[static_cast<std::size_t>(y * w + x)] = texel(x, y);
    return p;
}

// Noise that tiles with period `period` in both directions, smoothed over
// a cell of `cell` texels.
double tiled_noise(int x, int y, int period, int cell, std::uint32_t seed)
{
    const int cells = std::max(1, period / cell);
    const double fx = static_cast<double>(x) / cell, fy = static_cast<double>(y) / cell;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    auto at = [&](int i, int j) { return noise(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed); };
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Glyphs of 3 x 5 dots for the boards' digits and letters (bit 2 is the
// left column).
const std::array<std::uint8_t, 5>* glyph(char c)
{
    static const std::array<std::uint8_t, 5> digits[10] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    };
    struct Letter {
        char c;
        std::array<std::uint8_t, 5> rows;
    };
    static const Letter letters[] = {
        {'A', {2, 5, 7, 5, 5}}, {'E', {7, 4, 6, 4, 7}}, {'G', {7, 4, 5, 5, 7}}, {'I', {7, 2, 2, 2, 7}},
        {'L', {4, 4, 4, 4, 7}}, {'N', {5, 7, 7, 5, 5}}, {'O', {7, 5, 5, 5, 7}}, {'P', {7, 5, 7, 4, 4}},
        {'R', {6, 5, 6, 5, 5}}, {'S', {7, 4, 7, 1, 7}}, {'T', {7, 2, 2, 2, 2}}, {'V', {5, 5, 5, 5, 2}},
        {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'C', {7, 4, 4, 4, 7}}, {'K', {5, 6, 4, 6, 5}},
    };
    if (c >= '0' && c <= '9')
        return &digits[c - '0'];
    for (const Letter& l : letters)
        if (l.c == c)
            return &l.rows;
    return nullptr;
}

// Whether (x, y) falls on a dot of `text` drawn with dots of `dot` texels
// from (left, top).
bool on_text(const std::string& text, int x, int y, int left, int top, int dot)
{
    if (y < top || y >= top + 5 * dot || x < left)
        return false;
    const int col = (x - left) / dot;
    const int index = col / 4, gx = col % 4;
    if (index >= static_cast<int>(text.size()) || gx == 3)
        return false;
    const auto* g = glyph(text[static_cast<std::size_t>(index)]);
    return g && ((*g)[static_cast<std::size_t>((y - top) / dot)] >> (2 - gx) & 1) != 0;
}

int text_width(const std::string& text, int dot) { return (static_cast<int>(text.size()) * 4 - 1) * dot; }

Picture advert(const char* name, Rgb back, Rgb front, const std::string& text, int pattern)
{
    return make(name, 64, 16, [=](int x, int y) {
        const int left = (64 - text_width(text, 2)) / 2;
        if (on_text(text, x, y, left, 3, 2))
            return argb(front);
        bool band = false;
        if (pattern == 0)
            band = y < 2 || y > 13;
        else if (pattern == 1)
            band = (x + y) % 16 < 3 && (x < left - 2 || x > 64 - left + 1);
        else if (pattern == 2)
            band = (x < left - 3 || x > 64 - left + 2) && (y % 4 < 2);
        else
            band = x < 3 || x > 60;
        return argb(band ? mix(front, back, 0.35) : back);
    });
}

Picture distance_board(const char* name, const std::string& digits)
{
    return make(name, 32, 32, [=](int x, int y) {
        if (x < 2 || x > 29 || y < 2 || y > 29)
            return argb({200, 30, 25});
        const int left = (32 - text_width(digits, 2)) / 2;
        return argb(on_text(digits, x, y, left, 11, 2) ? Rgb{15, 15, 15} : Rgb{240, 240, 235});
    });
}

Picture lamps(int frame)
{
    return make(("lamps" + std::to_string(frame)).c_str(), 64, 16, [=](int x, int y) {
        const int lamp = x / 12;
        const double cx = lamp * 12 + 8.0, cy = 8.0;
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (lamp >= 5 || d > 4.5 || x < 2)
            return argb({20, 20, 22});
        Rgb c{60, 10, 10};
        if (frame == 6)
            c = {40, 230, 60};
        else if (lamp < frame)
            c = {255, 40, 25};
        return argb(mix(c, scale(c, 0.6), d / 4.5));
    });
}

} // namespace

double noise(int x, int y, std::uint32_t seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<double>(h & 0xFFFFFF) / 16777216.0;
}

Palette track_palette()
{
    static constexpr Rgb ramps[16] = {
        {200, 200, 200}, {70, 150, 50},   {30, 95, 35},   {205, 180, 125}, {215, 35, 30},  {100, 150, 225},
        {240, 205, 40},  {225, 120, 35},  {20, 150, 150}, {40, 60, 190},   {140, 60, 170}, {120, 80, 45},
        {150, 190, 240}, {150, 150, 70},  {220, 80, 150}, {170, 150, 130},
    };
    Palette palette{};
    for (int r = 0; r < 16; ++r) {
        for (int k = 0; k < 16; ++k) {
            // 12 shades from dark to the full colour, then 4 toward white.
            const Rgb c = k < 12 ? scale(ramps[r], (k + 1) / 12.0) : mix(ramps[r], Rgb{255, 255, 255}, (k - 11) / 5.0);
            PaletteColor& p = palette[static_cast<std::size_t>(16 * r + k)];
            p.red = static_cast<std::uint8_t>(std::clamp(std::lround(c.r / 4.0), 0L, 63L));
            p.green = static_cast<std::uint8_t>(std::clamp(std::lround(c.g / 4.0), 0L, 63L));
            p.blue = static_cast<std::uint8_t>(std::clamp(std::lround(c.b / 4.0), 0L, 63L));
        }
    }
    palette[0] = PaletteColor{0, 0, 0};
    return palette;
}

const CircuitLook& circuit_look(std::string_view circuit)
{
    // In the order of kDemoCircuitNames.
    static const std::array<CircuitLook, 12> looks = [] {
        std::array<CircuitLook, 12> l{};
        CircuitLook base;
        base.grass = {70, 140, 48};
        base.ground[0] = {62, 120, 44};
        base.ground[1] = {95, 120, 55};
        base.gravel = {205, 182, 130};
        base.foliage = {40, 105, 38};
        base.pine = {25, 80, 40};
        base.bush = {60, 120, 40};
        base.trunk = {90, 65, 40};
        base.wall = {230, 225, 210};
        base.roof = {170, 175, 185};
        base.seats = {60, 90, 170};
        base.sky_top = {60, 110, 210};
        base.sky_low = {190, 215, 240};
        base.haze = {82, 118, 72};
        base.hills_near = {70, 110, 80};
        base.hills_far = {150, 175, 200};
        for (CircuitLook& c : l)
            c = base;
        // Island: open moorland under a deep sea sky: the road between
        // dry-stone walls, heather and moor grass, gorse in yellow flower,
        // hardly a tree, purple-brown hills.
        l[0].grass = {95, 135, 55};
        l[0].ground_pattern = GroundPattern::Patches;
        l[0].ground[0] = {125, 65, 120};
        l[0].ground[1] = {115, 130, 55};
        l[0].barrier = BarrierLook::Stone;
        l[0].stone = {175, 160, 130};
        l[0].bush = {55, 95, 35};
        l[0].blossom = {245, 205, 30};
        l[0].blossoms = 0.4;
        l[0].sky_top = {40, 95, 200};
        l[0].sky_low = {170, 210, 240};
        l[0].haze = {100, 75, 95};
        l[0].hills = 1.2;
        l[0].hills_near = {100, 62, 108};
        l[0].hills_far = {135, 160, 210};
        l[0].trees = 0.03, l[0].pines = 0.02, l[0].bushes = 0.35;
        // Misano: the Adriatic coast: parched grass, umbrella pines, terracotta
        // roofs, a hazy warm sky, flat land.
        l[1].grass = {120, 140, 60};
        l[1].ground[0] = {140, 135, 70};
        l[1].ground[1] = {118, 128, 62};
        l[1].pine = {45, 90, 45};
        l[1].roof = {185, 90, 55};
        l[1].wall = {235, 215, 175};
        l[1].seats = {200, 50, 40};
        l[1].sky_top = {90, 140, 215};
        l[1].sky_low = {225, 225, 215};
        l[1].haze = {150, 145, 95};
        l[1].hills = 0.5;
        l[1].hills_near = {120, 120, 56};
        l[1].hills_far = {190, 190, 190};
        l[1].trees = 0.05, l[1].pines = 0.3, l[1].bushes = 0.1;
        l[1].pine_shape = PineShape::Umbrella;
        l[1].trunk = {105, 80, 60};
        // Donigton: English parkland: rolling pasture in a patchwork of
        // greens, broad oaks standing alone and in clumps, dark hedges,
        // red-brick walls under slate roofs, green rolling hills under a
        // grey-blue sky.
        l[2].grass = {55, 130, 45};
        l[2].ground_pattern = GroundPattern::Patches;
        l[2].ground[0] = {45, 110, 40};
        l[2].ground[1] = {85, 140, 55};
        l[2].tree_shape = TreeShape::Oak;
        l[2].foliage = {35, 85, 30};
        l[2].foliage2 = {75, 120, 40};
        l[2].foliage_mix = 0.6;
        l[2].trunk = {75, 60, 45};
        l[2].bush = {30, 75, 28};
        l[2].wall = {160, 75, 55};
        l[2].roof = {80, 85, 95};
        l[2].seats = {40, 60, 150};
        l[2].sky_top = {110, 135, 175};
        l[2].sky_low = {200, 205, 210};
        l[2].haze = {80, 110, 75};
        l[2].hills = 1.1;
        l[2].hills_near = {52, 112, 38};
        l[2].hills_far = {75, 127, 79};
        l[2].trees = 0.2, l[2].pines = 0.0, l[2].bushes = 0.35;
        l[2].tree_size = 1.35;
        // Hocken: the dark forest all round, tall spruces, grey
        // concrete, a pale sky.
        l[3].grass = {60, 125, 50};
        l[3].pine = {20, 65, 35};
        l[3].ground[0] = {40, 85, 40};
        l[3].ground[1] = {55, 100, 45};
        l[3].wall = {190, 190, 185};
        l[3].roof = {80, 85, 90};
        l[3].seats = {230, 230, 230};
        l[3].sky_top = {90, 130, 200};
        l[3].sky_low = {210, 220, 230};
        l[3].hills = 0.6;
        l[3].hills_near = {30, 70, 40};
        l[3].trees = 0.05, l[3].pines = 0.6, l[3].bushes = 0.05;
        l[3].tree_size = 1.5;
        // Monza: the royal park: a tall dense wood of plane trees close
        // to the track (their crowns high on pale mottled trunks), old
        // grey concrete stands, flat land with the wood's dark line on the
        // horizon, a warm hazy light.
        l[4].grass = {75, 145, 50};
        l[4].ground[0] = {55, 95, 40};
        l[4].ground[1] = {95, 100, 55};
        l[4].gravel = {210, 185, 135};
        l[4].tree_shape = TreeShape::Plane;
        l[4].foliage = {60, 115, 35};
        l[4].foliage2 = {150, 160, 60};
        l[4].foliage_mix = 0.7;
        l[4].trunk = {140, 130, 105};
        l[4].bush = {50, 100, 35};
        l[4].wall = {185, 180, 165};
        l[4].roof = {145, 145, 140};
        l[4].seats = {70, 125, 80};
        l[4].sky_top = {85, 130, 200};
        l[4].sky_low = {240, 225, 190};
        l[4].haze = {120, 125, 70};
        l[4].hills = 0.45;
        l[4].hills_near = {30, 95, 38};
        l[4].hills_far = {75, 127, 79};
        l[4].trees = 0.7, l[4].pines = 0.0, l[4].bushes = 0.05;
        l[4].tree_size = 1.75;
        // Laguna: golden dry grass on bare brown hills, a few dark oaks, a
        // hard blue sky.
        l[5].grass = {185, 160, 80};
        l[5].ground[0] = {175, 150, 80};
        l[5].ground[1] = {150, 125, 65};
        l[5].gravel = {200, 170, 120};
        l[5].foliage = {50, 80, 40};
        l[5].bush = {110, 115, 60};
        l[5].wall = {230, 220, 200};
        l[5].roof = {140, 110, 80};
        l[5].seats = {230, 200, 40};
        l[5].sky_top = {40, 100, 220};
        l[5].sky_low = {160, 200, 240};
        l[5].haze = {170, 150, 95};
        l[5].hills = 2.2;
        l[5].hills_near = {150, 120, 70};
        l[5].hills_far = {180, 160, 130};
        l[5].trees = 0.1, l[5].pines = 0.0, l[5].bushes = 0.15;
        // Brands: an autumn wood in rust and gold, dark hedges, stubble
        // fields and pasture on rolling hills, a changeable grey sky.
        l[6].grass = {65, 140, 50};
        l[6].ground_pattern = GroundPattern::Patches;
        l[6].ground[0] = {190, 165, 85};
        l[6].ground[1] = {80, 135, 50};
        l[6].foliage = {175, 90, 35};
        l[6].foliage2 = {210, 165, 45};
        l[6].foliage_mix = 1.0;
        l[6].bush = {40, 90, 30};
        l[6].wall = {240, 240, 235};
        l[6].roof = {60, 65, 75};
        l[6].seats = {215, 40, 35};
        l[6].sky_top = {95, 115, 160};
        l[6].sky_low = {205, 205, 200};
        l[6].haze = {120, 120, 75};
        l[6].hills = 1.6;
        l[6].hills_near = {65, 120, 60};
        l[6].trees = 0.35, l[6].pines = 0.0, l[6].bushes = 0.35;
        l[6].tree_size = 1.2;
        // a1ring: an alpine valley: high mountains, meadows up their slopes
        // and bare rock above, blue massifs behind, spruces, lush meadows,
        // a clear sky.
        l[7].grass = {80, 160, 55};
        l[7].ground[0] = {75, 150, 55};
        l[7].ground[1] = {95, 160, 65};
        l[7].pine = {20, 70, 40};
        l[7].wall = {235, 230, 220};
        l[7].roof = {120, 60, 45};
        l[7].seats = {40, 130, 60};
        l[7].sky_top = {35, 90, 210};
        l[7].sky_low = {175, 205, 240};
        l[7].hills = 3.0;
        l[7].hills_near = {60, 128, 43};
        l[7].hills_rock = {128, 112, 98};
        l[7].rock_line = 0.3;
        l[7].hills_far = {120, 152, 192};
        l[7].trees = 0.05, l[7].pines = 0.4, l[7].bushes = 0.05;
        // Assen: flat Dutch polder: bright grass, fields in strips of
        // yellow and pink flowers, hardly a tree, no hills, a wide pale
        // sky, orange stands.
        l[8].grass = {85, 165, 60};
        l[8].ground_pattern = GroundPattern::FlowerStrips;
        l[8].ground[0] = {70, 140, 50};
        l[8].ground[1] = {100, 160, 60};
        l[8].wall = {150, 70, 50};
        l[8].roof = {70, 70, 75};
        l[8].seats = {230, 120, 30};
        l[8].sky_top = {100, 140, 210};
        l[8].sky_low = {220, 230, 240};
        l[8].hills = 0.15;
        l[8].hills_near = {80, 130, 70};
        l[8].trees = 0.03, l[8].pines = 0.0, l[8].bushes = 0.12;
        // Albacete: the dusty Spanish plateau: ochre earth, yellow verges,
        // a few olive bushes, far flat mesas, a white-hot sky.
        l[9].grass = {190, 165, 90};
        l[9].ground[0] = {200, 160, 100};
        l[9].ground[1] = {175, 140, 85};
        l[9].gravel = {215, 190, 150};
        l[9].foliage = {95, 110, 55};
        l[9].bush = {120, 125, 70};
        l[9].wall = {240, 235, 220};
        l[9].roof = {190, 100, 60};
        l[9].seats = {40, 60, 180};
        l[9].sky_top = {110, 150, 220};
        l[9].sky_low = {235, 230, 215};
        l[9].haze = {195, 165, 110};
        l[9].hills = 0.9;
        l[9].hills_near = {175, 140, 100};
        l[9].hills_far = {210, 190, 165};
        l[9].trees = 0.02, l[9].pines = 0.0, l[9].bushes = 0.18;
        // Sugo: wooded Japanese mountains close round the valley: dense dark
        // forest, high ridges wooded to their tops, blue ones behind, teal
        // roofs.
        l[10].grass = {70, 150, 60};
        l[10].foliage = {30, 90, 45};
        l[10].pine = {20, 75, 50};
        l[10].wall = {225, 225, 225};
        l[10].roof = {40, 120, 120};
        l[10].seats = {140, 60, 170};
        l[10].sky_top = {70, 120, 200};
        l[10].sky_low = {200, 215, 230};
        l[10].hills = 2.6;
        l[10].hills_near = {30, 95, 38};
        l[10].hills_far = {100, 140, 150};
        l[10].trees = 0.35, l[10].pines = 0.35, l[10].bushes = 0.1;
        // Sentul: tropical Java: deep wet green and red earth, palms and
        // broad-leaved trees, red gravel, jungle ridges, a humid white
        // sky, red roofs.
        l[11].grass = {50, 150, 45};
        l[11].ground_pattern = GroundPattern::Patches;
        l[11].ground[0] = {40, 130, 40};
        l[11].ground[1] = {170, 85, 50};
        l[11].gravel = {195, 115, 75};
        l[11].pine_shape = PineShape::Palm;
        l[11].pine = {55, 135, 40};
        l[11].trunk = {125, 100, 75};
        l[11].foliage = {25, 110, 30};
        l[11].bush = {40, 130, 35};
        l[11].wall = {240, 240, 230};
        l[11].roof = {200, 60, 40};
        l[11].seats = {230, 200, 40};
        l[11].sky_top = {140, 170, 210};
        l[11].sky_low = {235, 240, 240};
        l[11].haze = {70, 120, 65};
        l[11].hills = 1.8;
        l[11].hills_near = {30, 100, 45};
        l[11].hills_far = {150, 175, 170};
        l[11].trees = 0.3, l[11].pines = 0.3, l[11].bushes = 0.25;
        l[11].tree_size = 1.2;
        return l;
    }();
    for (std::size_t i = 0; i < looks.size(); ++i)
        if (circuit.size() == std::string_view(kDemoCircuitNames[i]).size() &&
            strncasecmp(circuit.data(), kDemoCircuitNames[i], circuit.size()) == 0)
            return looks[i];
    return looks[0];
}

const std::vector<Picture>& track_pictures(const CircuitLook& look)
{
    static std::map<const CircuitLook*, std::vector<Picture>> made;
    const auto found = made.find(&look);
    if (found != made.end())
        return found->second;
    const std::vector<Picture> pictures = [&look] {
        std::vector<Picture> p;
        p.push_back(make("asphalt", 64, 64, [](int x, int y) {
            const double n = tiled_noise(x, y, 64, 4, 1) * 0.5 + noise(x, y, 2) * 0.5;
            return argb(scale(Rgb{92, 92, 96}, 0.82 + 0.3 * n));
        }));
        p.push_back(make("pitasphalt", 64, 64, [](int x, int y) {
            const double n = noise(x, y, 3);
            return argb(scale(Rgb{118, 116, 112}, 0.85 + 0.25 * n));
        }));
        p.push_back(make("line", 8, 8, [](int x, int y) { return argb(scale(Rgb{245, 245, 240}, 0.95 + 0.05 * noise(x, y, 4))); }));
        p.push_back(make("yellowpaint", 8, 8, [](int, int) { return argb({235, 200, 30}); }));
        // Four bands along the track per texture height (1 m each at 4 m a
        // repeat): red, white, red, white.
        p.push_back(make("kerb", 16, 64, [](int x, int y) {
            const Rgb c = (y / 16) % 2 == 0 ? Rgb{205, 30, 28} : Rgb{240, 240, 236};
            return argb(scale(c, 0.9 + 0.1 * std::sin(x * 3.14159 / 16.0)));
        }));
        p.push_back(make("checker", 64, 64, [](int x, int y) {
            return argb(((x / 8) + (y / 8)) % 2 == 0 ? Rgb{20, 20, 20} : Rgb{240, 240, 240});
        }));
        p.push_back(make("grass", 64, 64, [&look](int x, int y) {
            const double n = tiled_noise(x, y, 64, 8, 5) * 0.6 + noise(x, y, 6) * 0.4;
            const double stripe = (y / 32) % 2 == 0 ? 1.0 : 0.9;
            return argb(scale(look.grass, (0.75 + 0.35 * n) * stripe));
        }));
        p.push_back(make("ground", 64, 64, [&look](int x, int y) {
            const double n = tiled_noise(x, y, 64, 16, 7) * 0.7 + noise(x, y, 8) * 0.3;
            switch (look.ground_pattern) {
            case GroundPattern::Mixed:
                break;
            case GroundPattern::Patches:
            {
                // Each texel one plant or the other, never a mix of the two
                // (which would be a dull brown-grey), in patches of a few
                // metres with ragged edges.
                const double p = tiled_noise(x, y, 64, 16, 7) * 0.85 + noise(x, y, 8) * 0.15;
                return argb(scale(p < 0.5 ? look.ground[0] : look.ground[1], 0.85 + 0.25 * noise(x, y, 36)));
            }
            case GroundPattern::FlowerStrips: {
                // Strips of 4 m (16 texels at the ground's 16 m repeat):
                // flowers, leaves, flowers of another colour, leaves.
                static const Rgb flowers[2] = {{240, 205, 40}, {225, 80, 150}};
                const int strip = y / 16;
                const double k = 0.85 + 0.25 * noise(x, y, 37);
                if (strip % 2 == 1 || (y % 16) < 2)
                    return argb(scale(look.ground[0], k));
                return argb(scale(flowers[(strip / 2 + x / 32) % 2], k));
            }
            }
            return argb(mix(look.ground[0], look.ground[1], n));
        }));
        p.push_back(make("gravel", 64, 64, [&look](int x, int y) {
            const double n = noise(x, y, 9);
            return argb(scale(look.gravel, 0.72 + 0.38 * n));
        }));
        p.push_back(make("concrete", 64, 64, [](int x, int y) {
            const double n = tiled_noise(x, y, 64, 8, 10) * 0.5 + noise(x, y, 11) * 0.5;
            const bool joint = x % 32 == 0;
            return argb(scale(Rgb{185, 183, 176}, joint ? 0.7 : 0.88 + 0.15 * n));
        }));
        p.push_back(make("armco", 64, 16, [&look](int x, int y) {
            if (look.barrier == BarrierLook::Stone) {
                // Courses of rough stones (4 texels, 20 cm high), each
                // stone its own shade, dark joints between them.
                const int course = y / 4;
                const int shift = (course % 2) * 5;
                const int stone = (x + shift) / 10;
                if (y % 4 == 3 || (x + shift) % 10 == 0)
                    return argb(scale(look.stone, 0.45));
                const double k = 0.7 + 0.35 * noise(stone % 7, course, 38) + 0.08 * noise(x, y, 39);
                return argb(scale(look.stone, k));
            }
            // Two grooves along the rail, a post every half texture.
            const bool groove = y == 5 || y == 10;
            const bool post = x % 32 < 2 && y > 12;
            return argb(scale(Rgb{175, 180, 185}, groove ? 0.6 : (post ? 0.45 : 0.9 + 0.1 * noise(x, y, 12))));
        }));
        p.push_back(make("tyres", 32, 32, [](int x, int y) {
            // Stacked tyres seen from the side, every other row red and white.
            const int row = y / 8;
            const double cx = (x % 8) + 0.5 - 4.0, cy = (y % 8) + 0.5 - 4.0;
            const double r = std::hypot(cx, cy);
            if (r < 1.5)
                return argb({10, 10, 10});
            const Rgb band = row % 2 == 0 ? Rgb{200, 40, 35} : Rgb{230, 230, 230};
            return argb(r < 3.8 ? scale(Rgb{30, 30, 32}, 0.8 + 0.3 * noise(x, y, 13)) : scale(band, 0.8));
        }));
        p.push_back(make("stand", 64, 64, [&look](int x, int y) {
            // Rows of seats with spectators in many colours.
            if (y % 8 < 2)
                return argb({150, 150, 150});
            static const Rgb shirts[6] = {{210, 40, 35}, {240, 220, 60}, {40, 80, 200}, {240, 240, 240}, {40, 140, 60}, {230, 120, 30}};
            const double n = noise(x / 2, y / 8, 14);
            if (n < 0.55 && x % 2 == 0)
                return argb(shirts[static_cast<int>(n * 100) % 6]);
            return argb(look.seats);
        }));
        p.push_back(make("roof", 32, 32, [&look](int x, int y) {
            return argb(scale(look.roof, x % 4 < 2 ? 0.95 : 0.8 + 0.05 * noise(x, y, 15)));
        }));
        p.push_back(make("garage", 64, 64, [](int x, int y) {
            // A roller door framed in white with a band of windows above.
            if (y < 14)
                return argb((x % 16 < 12 && y > 3 && y < 11) ? Rgb{70, 110, 150} : Rgb{235, 235, 230});
            if (x < 6 || x > 57 || y < 18)
                return argb({235, 235, 230});
            return argb(scale(Rgb{140, 145, 150}, y % 4 == 0 ? 0.7 : 1.0));
        }));
        p.push_back(make("wall", 32, 32, [&look](int x, int y) { return argb(scale(look.wall, 0.9 + 0.1 * noise(x, y, 16))); }));
        p.push_back(make("tree", 64, 64, [&look](int x, int y) {
            const double px = x + 0.5, py = y + 0.5;
            const double cx = px - 32.0;
            // Patches of the second colour (an autumn wood's rust and gold,
            // the sunlit side of a summer crown) through the leaves.
            const auto leaves = [&](double darken) {
                const double t = look.foliage_mix * std::clamp(2.5 * (tiled_noise(x, y, 64, 8, 40) - 0.3), 0.0, 1.0);
                return argb(scale(mix(look.foliage, look.foliage2, t), (0.6 + 0.5 * noise(x, y, 18)) * darken));
            };
            switch (look.tree_shape) {
            case TreeShape::Round: {
                const double cy = py - 26.0;
                const double edge = 24.0 + 5.0 * (tiled_noise(x, y, 64, 4, 17) - 0.5);
                if (std::hypot(cx, cy * 1.1) < edge && y < 52)
                    return leaves(1.0);
                if (std::fabs(cx) < 3.0 && y >= 40)
                    return argb(look.trunk);
                break;
            }
            case TreeShape::Oak: {
                // A crown of rounded lobes spreading across the whole
                // (wide) board, its underside dark, on a short thick trunk
                // that parts into two limbs.
                static constexpr double lobes[][3] = {{32, 22, 16}, {15, 28, 12}, {49, 28, 12}, {22, 14, 11},
                                                      {43, 13, 11}, {6, 35, 6},   {58, 35, 6},  {32, 29, 11}};
                const double ragged = 3.0 * (tiled_noise(x, y, 64, 4, 17) - 0.5);
                for (const auto& l : lobes)
                    if (std::hypot(px - l[0], (py - l[1]) * 1.15) < l[2] + ragged && py < 44.0)
                        return leaves(1.1 - 0.45 * std::clamp((py - 14.0) / 30.0, 0.0, 1.0));
                const double spread = py < 46.0 ? (46.0 - py) * 0.45 : 0.0;
                if (py >= 36.0 && (std::fabs(cx) < 3.5 || std::fabs(cx - spread) < 1.6 || std::fabs(cx + spread) < 1.6))
                    return argb(scale(look.trunk, 0.85 + 0.2 * noise(x, y / 3, 43)));
                break;
            }
            case TreeShape::Plane: {
                // A tall crown high up, a long pale trunk mottled with
                // patches of paler bark.
                const double cy = py - 20.0;
                const double edge = 19.0 + 4.0 * (tiled_noise(x, y, 64, 4, 17) - 0.5);
                if (std::hypot(cx * 1.2, cy * 0.95) < edge && py < 42.0)
                    return leaves(1.1 - 0.4 * std::clamp((py - 8.0) / 34.0, 0.0, 1.0));
                const double fork = py < 44.0 ? (44.0 - py) * 0.3 : 0.0;
                if (py >= 30.0 && (std::fabs(cx) < 2.2 || std::fabs(cx - fork) < 1.2 || std::fabs(cx + fork) < 1.2))
                    return argb(scale(look.trunk, noise(x / 2, y / 3, 44) < 0.45 ? 1.3 : 1.0));
                break;
            }
            }
            return std::uint32_t{0};
        }, true));
        p.push_back(make("pine", 32, 64, [&look](int x, int y) {
            const double px = x + 0.5, py = y + 0.5;
            const double cx = std::fabs(px - 16.0);
            const Rgb leaves = scale(look.pine, 0.6 + 0.5 * noise(x, y, 20));
            switch (look.pine_shape) {
            case PineShape::Spruce:
                if (y < 56 && cx < (y + 2) * 0.27 + 1.0 * (noise(x, y, 19) - 0.5))
                    return argb(leaves);
                if (cx < 2.0 && y >= 52)
                    return argb({80, 60, 40});
                break;
            case PineShape::Umbrella: {
                // A broad flat-topped crown, flat below, on a bare trunk
                // that forks under it.
                const double top = 6.0 + 3.0 * (cx / 16.0) * (cx / 16.0) + 1.5 * (noise(x / 2, 0, 19) - 0.5);
                const double bottom = 21.0 - 3.0 * (cx / 16.0) * (cx / 16.0) + 1.5 * (noise(x / 2, 1, 19) - 0.5);
                if (cx < 15.5 && py > top && py < bottom)
                    return argb(leaves);
                const double lean = py < 34.0 ? (34.0 - py) * 0.35 : 0.0;
                if (py >= 18.0 && (std::fabs(px - 16.0 - lean) < 1.3 || std::fabs(px - 16.0 + lean) < 1.1))
                    return argb(look.trunk);
                break;
            }
            case PineShape::Palm: {
                // A thin leaning trunk, rings on it, and a crown of seven
                // drooping fronds from its top.
                constexpr double kLean = 0.0015;
                const double tx = 16.0 + (64.0 - py) * (64.0 - py) * kLean;
                if (py > 15.0 && std::fabs(px - tx) < 1.2 + (py - 15.0) * 0.01)
                    return argb(scale(look.trunk, y % 3 == 0 ? 0.7 : 1.0));
                const double hx = 16.0 + 49.0 * 49.0 * kLean, hy = 14.0;
                for (int f = 0; f < 7; ++f) {
                    const double a = kPi * (0.05 + 0.9 * f / 6.0); // from right to left
                    const double dx = std::cos(a), lift = std::sin(a);
                    const double reach = f == 3 ? 7.0 : 12.0;
                    for (int k = 1; k <= static_cast<int>(reach); ++k) {
                        const double t = k;
                        const double fx = hx + dx * t;
                        const double fy = hy - lift * t * 0.6 + 0.045 * t * t;
                        const double half = 1.6 * (1.0 - t / (reach + 2.0));
                        if (std::hypot(px - fx, py - fy) < half + 0.4)
                            return argb(leaves);
                    }
                }
                break;
            }
            }
            return std::uint32_t{0};
        }, true));
        p.push_back(make("bush", 32, 32, [&look](int x, int y) {
            const double cx = x + 0.5 - 16.0, cy = y + 0.5 - 22.0;
            if (std::hypot(cx * 0.8, cy * 1.3) < 12.0 + 3.0 * (noise(x / 3, y / 3, 21) - 0.5) && y < 31) {
                // Flowers in clusters of 2 x 2 texels (gorse's yellow).
                if (noise(x / 2, y / 2, 41) < look.blossoms)
                    return argb(scale(look.blossom, 0.85 + 0.2 * noise(x, y, 42)));
                return argb(scale(look.bush, 0.6 + 0.5 * noise(x, y, 22)));
            }
            return std::uint32_t{0};
        }, true));
        p.push_back(make("marshal", 32, 32, [](int x, int y) {
            if (y < 4)
                return argb({240, 240, 240});
            if (y > 10 && y < 18 && x > 6 && x < 26)
                return argb({60, 80, 100});
            return argb(scale(Rgb{235, 120, 30}, 0.9 + 0.1 * noise(x, y, 23)));
        }));
        p.push_back(make("metal", 32, 32, [](int x, int y) {
            const bool brace = (x + y) % 16 < 2 || (x - y + 32) % 16 < 2 || x < 2 || x > 29;
            return argb(brace ? Rgb{60, 62, 66} : Rgb{120, 124, 130});
        }));
        for (int f = 0; f < kStartLightFrames; ++f)
            p.push_back(lamps(f));
        p.push_back(advert("ad0", {200, 30, 30}, {250, 250, 250}, "TORVANE", 0));
        p.push_back(advert("ad1", {30, 60, 170}, {250, 220, 40}, "OIL", 1));
        p.push_back(advert("ad2", {245, 215, 40}, {25, 25, 25}, "TYRES", 2));
        p.push_back(advert("ad3", {30, 130, 60}, {245, 245, 245}, "SPARK", 3));
        p.push_back(distance_board("dist100", "100"));
        p.push_back(distance_board("dist200", "200"));
        p.push_back(distance_board("dist300", "300"));
        return p;
    }();
    return made.emplace(&look, pictures).first->second;
}

std::vector<Picture> sky_pictures(int weather, const CircuitLook& look)
{
    const bool sunny = weather == 0;
    std::vector<Picture> p;
    // Names holding "skynf" keep the sky out of the fog. The sky is one
    // smooth gradient per row, the same across: texel noise here is
    // stretched over the whole dome, into rectangles of different blues.
    p.push_back(make(sunny ? "skynf_sky" : "skynf_skyr", 16, 64, [=, &look](int, int y) {
        // Rows 0 to 55 the sky from the zenith to the horizon, the rest
        // the haze of the far ground below it.
        const Rgb top = sunny ? look.sky_top : mix(Rgb{95, 100, 108}, look.sky_top, 0.1);
        const Rgb low = sunny ? look.sky_low : Rgb{150, 155, 160};
        const Rgb haze = sunny ? look.haze : mix(Rgb{92, 104, 90}, look.haze, 0.3);
        if (y >= 56)
            return argb(haze);
        const double t = y / 55.0;
        return argb(mix(top, low, t * t));
    }));
    p.push_back(make(sunny ? "skynf_hills" : "skynf_hillsr", kHillsPictureWidth, kHillsPictureRows, [=, &look](int x, int y) {
        // The backdrop's colours by height (row 0 the tallest a ridge may
        // stand, the last row its foot): the near range's lit slopes in
        // columns 0 to 3, its shaded slopes in 4 to 7, the far range in 8
        // to 15. The ranges' outline is their mesh's (world_track_files.cpp):
        // an outline drawn in texels is stretched into steps of many pixels.
        // The near range's colours are shades of one colour (and of the
        // rock's), so that on the rasteriser they stay on one ramp of the
        // palette; the far range is flat in the haze.
        const Rgb far = sunny ? look.hills_far : mix(Rgb{135, 140, 148}, look.hills_far, 0.2);
        if (x >= 8)
            return argb(far);
        const double height = 1.0 - (y + 0.5) / kHillsPictureRows;
        const bool rock = height > look.rock_line;
        Rgb near = rock ? look.hills_rock : look.hills_near;
        if (!sunny)
            near = mix(rock ? Rgb{110, 112, 115} : Rgb{90, 100, 96}, near, 0.3);
        return argb(scale(near, (0.85 + 0.15 * height) * (x >= 4 ? kHillsShade : 1.0)));
    }));
    if (sunny) {
        p.push_back(make("skynf_sun", 32, 32, [](int x, int y) {
            const double r = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
            if (r < 7.0)
                return argb({255, 252, 235});
            if (r < 15.0)
                return argb(mix(Rgb{255, 240, 180}, Rgb{200, 220, 245}, (r - 7.0) / 8.0));
            return std::uint32_t{0};
        }, true));
    }
    return p;
}

std::vector<MaterialSpec> track_materials()
{
    std::vector<MaterialSpec> m = {
        {mat::asphalt, {"asphalt"}},   {mat::pit_asphalt, {"pitasphalt"}}, {mat::line, {"line"}},
        {mat::paint, {"yellowpaint"}}, {mat::kerb, {"kerb"}},              {mat::start, {"checker"}},
        {mat::grass, {"grass"}},       {mat::ground, {"ground"}},          {mat::gravel, {"gravel"}},
        {mat::concrete, {"concrete"}}, {mat::armco, {"armco"}},            {mat::tyres, {"tyres"}},
        {mat::stand, {"stand"}},       {mat::roof, {"roof"}},              {mat::garage, {"garage"}},
        {mat::wall, {"wall"}},         {mat::tree, {"tree"}},              {mat::pine, {"pine"}},
        {mat::bush, {"bush"}},         {mat::marshal, {"marshal"}},        {mat::metal, {"metal"}},
    };
    MaterialSpec lights{mat::lamps, {}};
    for (int f = 0; f < kStartLightFrames; ++f)
        lights.pictures.push_back("lamps" + std::to_string(f));
    m.push_back(lights);
    for (int i = 0; i < 4; ++i)
        m.push_back({mat::ads[i], {"ad" + std::to_string(i)}});
    for (int i = 0; i < 3; ++i)
        m.push_back({mat::distance[i], {"dist" + std::to_string((i + 1) * 100)}});
    return m;
}

std::vector<MaterialSpec> sky_materials(int weather)
{
    const bool sunny = weather == 0;
    std::vector<MaterialSpec> m = {
        {mat::sky, {sunny ? "skynf_sky" : "skynf_skyr"}},
        {mat::hills, {sunny ? "skynf_hills" : "skynf_hillsr"}},
    };
    if (sunny)
        m.push_back({mat::sun, {"skynf_sun"}});
    return m;
}

MttLibrary material_library(const std::vector<MaterialSpec>& materials, const std::vector<Picture>& pictures,
                            bool palettised)
{
    MttLibrary lib;
    const Picture* const none = nullptr;
    for (const MaterialSpec& spec : materials) {
        const Picture* first = none;
        for (const Picture& p : pictures)
            if (!spec.pictures.empty() && p.name == spec.pictures.front())
                first = &p;
        if (!first)
            throw std::invalid_argument("material " + spec.name + " shows a picture that is not drawn");
        const std::uint32_t type = palettised ? (first->cut_out ? 6u : 4u) : (first->cut_out ? 5u : 1u);
        mtt_material m = mtt_make_material(spec.name.c_str(), spec.pictures, type, first->width, first->height);
        mtt_set_drawing_words(m, first->width, first->height, kWorldAmbient, kWorldDiffuse);
        for (mtt_frame& f : m.texture.frames) {
            f.colour = !palettised && first->cut_out ? kWorldKey565 : 0u;
            f.palette = 0;
        }
        lib.materials.push_back(std::move(m));
    }
    for (const Picture& p : pictures) {
        bool used = false;
        for (const MaterialSpec& spec : materials)
            used = used || std::find(spec.pictures.begin(), spec.pictures.end(), p.name) != spec.pictures.end();
        if (!used)
            continue;
        MttPicture out;
        out.name = p.name;
        out.width = p.width;
        out.height = p.height;
        out.pixel_bytes = palettised ? 1 : 2;
        for (std::uint32_t c : p.argb) {
            const bool clear = p.cut_out && (c >> 24) == 0;
            if (palettised)
                out.pixels.push_back(clear ? 0 : world_palette_index(c));
            else
                push_world_texel_565(out.pixels, c, clear, p.cut_out);
        }
        lib.pictures.push_back(std::move(out));
    }
    if (palettised)
        lib.palettes.push_back(world_track_mtt_palette("track"));
    if (palettised)
        mtt_software_layout(lib);
    else
        mtt_pack_atlas(lib);
    return lib;
}

} // namespace datakit::world
