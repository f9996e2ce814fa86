/*
 * Turns a TrueType font into a paletted bitmap font sheet and its kerning pairs, and serializes
 * those pairs either as text or as a binary table. render_bitmap_font starts SDL_ttf through a
 * scoped session and sizes one even-width cell from the widest glyph of characters 33..126. It
 * copies each glyph's coverage into 15 shades, then either thickens a one-pixel colon or rings the
 * glyphs with a rim. Last it gathers kerning, falling back to a fixed set of tight pairs.
 * write_bitmap_font stores the sheet and then the text pairs under one base name, and
 * write_demo_fonts renders and writes three fixed styles in turn.
 */
#include "tools/datakit/font_writer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/text_faces.h"

namespace datakit {

namespace {

constexpr int kFirstChar = 33;
constexpr int kLastChar = 126;
// Coverage levels per pixel: 0 is empty, and 1..15 are the palette entries filled in
// render_bitmap_font.
constexpr int kShades = 15;

// Appends v as four bytes, lowest first, through its unsigned form so a negative value keeps its
// two's-complement bits: -1 becomes FF FF FF FF.
void put32(std::vector<std::uint8_t>& out, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// Orders pairs by the key first << 8 | second and drops repeats of a key; the sort is stable and
// std::unique keeps the first of each run, so when a key occurs twice the adjustment that came
// first in the input survives.
std::vector<FontPair> sorted_unique(std::vector<FontPair> pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const FontPair& a, const FontPair& b) {
        return (a.first << 8 | a.second) < (b.first << 8 | b.second);
    });
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const FontPair& a, const FontPair& b) {
                                return a.first == b.first && a.second == b.second;
                            }),
                pairs.end());
    return pairs;
}

// SDL_ttf for as long as a font is being rendered.
class TtfSession {
public:
    // TTF_Init reports success as 0; the flag decides whether the destructor calls TTF_Quit, so a
    // failed start is never followed by a quit.
    TtfSession() : ok_(TTF_Init() == 0) {}
    ~TtfSession()
    {
        if (ok_)
            TTF_Quit();
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// Pairs the kit gives every font whose file carries no kerning of its own:
// the classic tight pairs, pulled in by a twelfth of the size.
std::vector<FontPair> classic_pairs(int point_size)
{
    // Size / 12 rounded down, at least 1, as a negative advance: 18 points gives -1, 30 gives -2,
    // 8 still gives -1.
    const int pull = -std::max(1, point_size / 12);
    std::vector<FontPair> pairs;
    for (const char* p : {"AV", "AW", "AT", "AY", "LT", "LV", "LY", "TA", "Ta", "Te", "To", "VA", "Va", "Ve", "WA",
                          "YA", "Yo", "Ye", "PA", "FA"})
        pairs.push_back({static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]), pull});
    return pairs;
}

} // namespace

std::string font_cfg_text(const std::vector<FontPair>& pairs)
{
    // The header line comes first; pairs follow in the order given, each as the two characters, a
    // space and the signed adjustment, e.g. "AV -1".
    std::string text = "# kerning pairs: two characters and the extra advance in pixels\n";
    for (const FontPair& p : pairs) {
        text += static_cast<char>(p.first);
        text += static_cast<char>(p.second);
        text += ' ';
        text += std::to_string(p.adjust);
        text += '\n';
    }
    return text;
}

std::vector<std::uint8_t> font_cfb_bytes(const std::vector<FontPair>& pairs_in)
{
    // Sorting here makes the keys ascend whatever order the caller used, which the per-character
    // index below relies on.
    const std::vector<FontPair> pairs = sorted_unique(pairs_in);
    std::vector<std::uint8_t> out;
    put32(out, static_cast<std::int32_t>(pairs.size()));
    for (const FontPair& p : pairs)
        put32(out, p.first << 8 | p.second);
    put32(out, 0);
    for (const FontPair& p : pairs)
        put32(out, p.adjust);
    put32(out, 0);
    std::array<std::int32_t, 256> index;
    index.fill(-1);
    // Walking from the last pair down leaves each first character's slot at its lowest index, the
    // first of its pairs in key order; characters without pairs keep -1.
    for (std::size_t i = pairs.size(); i-- > 0;)
        index[pairs[i].first] = static_cast<std::int32_t>(i);
    for (std::int32_t i : index)
        put32(out, i);
    // The table is 4 * (259 + 2n) bytes for n distinct pairs: 20 pairs give 1196.
    return out;
}

namespace {

// The glyph drawn in a character's cell: the game's texts print a
// temperature's degree sign with code 38, so that cell holds the degree
// sign (U+00B0); every other cell holds its own character.
constexpr int kDegreeCode = 38;
Uint16 glyph_of(int c)
{
    return c == kDegreeCode ? Uint16{0x00B0} : static_cast<Uint16>(c);
}

// A small face draws the colon as two dots one pixel tall, faint beside
// the digits of a time ("00:14:96" read as "001496"): such a colon's dots
// (its pixels of at least half ink) become squares of two pixels in full
// ink, with a pixel more on either side of it between digits (kerning
// pairs: the cut glyphs stand side by side). A colon with a dot taller
// than a pixel is left as it is. True when the colon was thickened.
bool thicken_thin_colon(BitmapFont& f)
{
    // The colon is 58 - 33 = 25 cells from the first, so with 16 cells a row it sits in column 9
    // of row 1.
    const int k = ':' - kFirstChar;
    const int x0 = (k % f.across) * f.cell_width, y0 = (k / f.across) * f.cell_height;
    const auto at = [&](int x, int y) -> std::uint8_t& {
        return f.sheet.pixels[static_cast<std::size_t>(y0 + y) * f.sheet.width + x0 + x];
    };
    // Any two vertically adjacent inked pixels, at any shade, mean a dot taller than a pixel, and
    // the cell is left untouched.
    for (int y = 0; y + 1 < f.cell_height; ++y)
        for (int x = 0; x < f.cell_width; ++x)
            if (at(x, y) && at(x, y + 1))
                return false;
    std::vector<std::pair<int, int>> dots;
    // Pixels of shade 8 or more (8 * 2 = 16 >= 15; 7 * 2 = 14 is not) are kept as dot corners,
    // while every pixel of the cell is cleared, so fainter anti-aliasing disappears.
    for (int y = 0; y < f.cell_height; ++y)
        for (int x = 0; x < f.cell_width; ++x) {
            if (at(x, y) * 2 >= kShades)
                dots.push_back({x, y});
            at(x, y) = 0;
        }
    // Each kept pixel grows right and down into a 2 x 2 block of full ink, clipped to the cell's
    // height and kept out of its last column so the square never touches the next cell.
    for (const auto& [x, y] : dots)
        for (int dy = 0; dy < 2 && y + dy < f.cell_height; ++dy)
            for (int dx = 0; dx < 2 && x + dx < f.cell_width - 1; ++dx)
                at(x + dx, y + dy) = static_cast<std::uint8_t>(kShades);
    return true;
}

// Rings every glyph with a dark rim `rim` pixels wide (a disc round each
// pixel of at least a third of ink), inside its cell: the rim takes entry
// 1 and the glyph's shades move up to 2..15.
void add_outline(BitmapFont& f, int rim)
{
    // A copy of the original shades: the tests read from it so that rim pixels already set to 1 in
    // this pass are never taken as ink.
    const std::vector<std::uint8_t> ink = f.sheet.pixels;
    const int w = f.sheet.width, h = f.sheet.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t& p = f.sheet.pixels[static_cast<std::size_t>(y) * w + x];
            const int v = ink[static_cast<std::size_t>(y) * w + x];
            if (v > 0) {
                // Ink 1..15 maps onto 2..15: 1 gives 2, 8 gives 2 + 7 * 13 / 14 = 8, 15 gives 15,
                // leaving entry 1 for the rim alone.
                p = static_cast<std::uint8_t>(2 + (v - 1) * (kShades - 2) / (kShades - 1));
                continue;
            }
            const int cx = x / f.cell_width, cy = y / f.cell_height;
            bool near = false;
            // Searches a disc with squared radius rim * rim + rim around the empty pixel: a rim of
            // 1 takes in the diagonals (1 + 1 = 2), a rim of 2 takes (2, 1) but not (2, 2);
            // neighbours in another cell are skipped so rims never spill across cell borders.
            for (int dy = -rim; dy <= rim && !near; ++dy)
                for (int dx = -rim; dx <= rim && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (dx * dx + dy * dy > rim * rim + rim || nx < 0 || ny < 0 || nx >= w || ny >= h ||
                        nx / f.cell_width != cx || ny / f.cell_height != cy)
                        continue;
                    // A neighbour counts from shade 5 up (5 * 3 = 15), and the search ends at the
                    // first one found.
                    near = ink[static_cast<std::size_t>(ny) * w + nx] * 3 >= kShades;
                }
            if (near)
                p = 1;
        }
}

} // namespace

bool render_bitmap_font(const FontStyle& style, BitmapFont& out, std::string& error)
{
    // Lives until the function returns, so TTF_Quit comes after the TTF_CloseFont on every path
    // that opened the font.
    TtfSession ttf;
    if (!ttf.ok()) {
        error = std::string("SDL_ttf does not start: ") + TTF_GetError();
        return false;
    }
    TTF_Font* font = TTF_OpenFont(style.ttf_file.c_str(), style.point_size);
    if (!font) {
        error = "cannot open the font \"" + style.ttf_file + "\": " + TTF_GetError();
        return false;
    }
    TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    int cell_w = 2;
    // The cell must hold every glyph's advance and its inked extent, counting any part left of the
    // origin, plus two columns: advance 10, minx -1 and maxx 9 need max(12, 9 + 1 + 2) = 12.
    // Glyphs whose metrics fail do not count.
    for (int c = kFirstChar; c <= kLastChar; ++c) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        if (TTF_GlyphMetrics(font, glyph_of(c), &minx, &maxx, &miny, &maxy, &advance) == 0)
            cell_w = std::max({cell_w, advance + 2, maxx - std::min(minx, 0) + 2});
    }
    const int rim = std::clamp(style.outline, 0, 8);
    // Adds the rim on both sides and rounds up to even: 12 with a rim of 1 gives 15 & ~1 = 14; 11
    // with no rim gives 12.
    cell_w = (cell_w + 2 * rim + 1) & ~1;
    const int cell_h = TTF_FontHeight(font) + 2 * rim;

    BitmapFont f;
    f.cell_width = cell_w;
    f.cell_height = cell_h;
    f.across = 16;
    f.first_char = kFirstChar;
    f.count = kLastChar - kFirstChar + 1;
    // 94 characters at 16 a row need (94 + 15) / 16 = 6 rows.
    const int rows = (f.count + f.across - 1) / f.across;
    f.sheet.width = cell_w * f.across;
    f.sheet.height = cell_h * rows;
    f.sheet.pixels.assign(static_cast<std::size_t>(f.sheet.width) * f.sheet.height, 0);
    // Without a rim, entries 1..15 run linearly from a quarter to the full colour: red 255 gives
    // 64 at entry 1 and 255 at entry 15. Entry 0 is not written here.
    for (int i = 1; i <= kShades; ++i) {
        const double level = 0.25 + 0.75 * (i - 1) / (kShades - 1);
        f.sheet.palette[3 * i] = static_cast<std::uint8_t>(style.red * level + 0.5);
        f.sheet.palette[3 * i + 1] = static_cast<std::uint8_t>(style.green * level + 0.5);
        f.sheet.palette[3 * i + 2] = static_cast<std::uint8_t>(style.blue * level + 0.5);
    }
    // With a rim these entries are overwritten: entry 1 takes the rim colour and 2..15 blend from
    // it at level (i - 1) / 14, reaching the full colour at 15.
    if (rim > 0) {
        const std::uint8_t dark[3] = {style.outline_red, style.outline_green, style.outline_blue};
        const std::uint8_t full[3] = {style.red, style.green, style.blue};
        for (int c = 0; c < 3; ++c)
            f.sheet.palette[3 + c] = dark[c];
        for (int i = 2; i <= kShades; ++i) {
            const double level = static_cast<double>(i - 1) / (kShades - 1);
            for (int c = 0; c < 3; ++c)
                f.sheet.palette[3 * i + c] = static_cast<std::uint8_t>(dark[c] + (full[c] - dark[c]) * level + 0.5);
        }
    }

    const SDL_Color white{255, 255, 255, 255}, black{0, 0, 0, 255};
    for (int k = 0; k < f.count; ++k) {
        const int c = kFirstChar + k;
        SDL_Surface* glyph = TTF_RenderGlyph_Shaded(font, glyph_of(c), white, black);
        if (!glyph) {
            TTF_CloseFont(font);
            error = std::string("cannot render a glyph: ") + TTF_GetError();
            return false;
        }
        // A shaded glyph is 8-bit: index 0 the background, 255 full ink.
        int minx = 0;
        TTF_GlyphMetrics(font, glyph_of(c), &minx, nullptr, nullptr, nullptr, nullptr);
        // A glyph reaching left of its origin is moved right by that overhang so its leftmost ink
        // lands inside the cell; if the metrics call fails, minx stays 0 and nothing moves.
        const int shift = minx < 0 ? -minx : 0;
        // One blank column and then the rim on the left; the rim alone at the top.
        const int x0 = (k % f.across) * cell_w + 1 + rim, y0 = (k / f.across) * cell_h + rim;
        SDL_LockSurface(glyph);
        // Copies only what fits inside the cell less the rims and its last column; rows are
        // stepped by the surface pitch, not its width.
        for (int y = 0; y < std::min(glyph->h, cell_h - 2 * rim); ++y)
            for (int x = 0; x < glyph->w && x + shift < cell_w - 1 - 2 * rim; ++x) {
                const int v = static_cast<const std::uint8_t*>(glyph->pixels)[y * glyph->pitch + x];
                // Rounds 0..255 to 0..15: 8 gives (120 + 127) / 255 = 0 and is dropped, 9 gives 1,
                // 255 gives 15.
                const int shade = (v * kShades + 127) / 255;
                if (shade > 0)
                    f.sheet.pixels[static_cast<std::size_t>(y0 + y) * f.sheet.width + x0 + x + shift] =
                        static_cast<std::uint8_t>(shade);
            }
        SDL_UnlockSurface(glyph);
        SDL_FreeSurface(glyph);
    }

    // Thickening and the outline exclude each other: with a rim the && skips the colon check, and
    // the outline then remaps the glyphs as rendered.
    const bool thin_colon = rim == 0 && thicken_thin_colon(f);
    if (rim > 0)
        add_outline(f, rim);

    // Asks SDL_ttf about all 94 x 94 ordered pairs while the font is still open; only nonzero
    // kerning is kept.
    for (int a = kFirstChar; a <= kLastChar; ++a)
        for (int b = kFirstChar; b <= kLastChar; ++b) {
            const int kern = TTF_GetFontKerningSizeGlyphs(font, glyph_of(a), glyph_of(b));
            if (kern != 0)
                f.pairs.push_back({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), kern});
        }
    TTF_CloseFont(font);
    // The classic pairs are used only when the font gave no pair at all.
    if (f.pairs.empty())
        f.pairs = classic_pairs(style.point_size);
    // The thickened colon stands a pixel further from digits on both sides; these 20 pairs come
    // after the font's, so sorted_unique keeps the font's own value for any digit-colon key it
    // already had.
    if (thin_colon)
        for (char digit = '0'; digit <= '9'; ++digit) {
            f.pairs.push_back({static_cast<std::uint8_t>(digit), static_cast<std::uint8_t>(':'), 1});
            f.pairs.push_back({static_cast<std::uint8_t>(':'), static_cast<std::uint8_t>(digit), 1});
        }
    // The stored pairs ascend by key. `out` is assigned only on success, so a failed call leaves
    // it as it was.
    f.pairs = sorted_unique(f.pairs);
    out = std::move(f);
    return true;
}

bool write_bitmap_font(const std::filesystem::path& base, const BitmapFont& font, std::string& error)
{
    // The suffix is appended, not substituted, so a base ending in "Menu" gives "Menu.pcx" and
    // "Menu.cfg" even if the name holds a dot.
    std::filesystem::path sheet = base;
    sheet += ".pcx";
    // The sheet is written first; if the text file then fails, the sheet stays on disk.
    if (!write_pcx(sheet, font.sheet, error))
        return false;
    std::filesystem::path cfg = base;
    cfg += ".cfg";
    const std::string text = font_cfg_text(font.pairs);
    if (!platform::write_file_atomic(cfg.string(), text.data(), text.size(), &error)) {
        // The message from write_file_atomic is kept, prefixed with the path.
        error = "cannot write \"" + cfg.string() + "\": " + error;
        return false;
    }
    return true;
}

bool write_demo_fonts(const std::filesystem::path& root, std::string& error)
{
    struct Demo {
        const char* name;
        const char* ttf;
        int size;
        std::uint8_t r, g, b;
    };
    // Three sizes and colours from two faces, with FontStyle's default outline of 0, so each goes
    // through the colon check.
    const Demo fonts[] = {
        {"Menu", "LiberationSans-Bold.ttf", 18, 255, 255, 255},
        {"Small", "LiberationSans-Regular.ttf", 12, 220, 220, 220},
        {"Race", "LiberationSans-Bold.ttf", 16, 255, 220, 40},
    };
    for (const Demo& d : fonts) {
        FontStyle style;
        style.ttf_file = platform::liberation_font_path(d.ttf).string();
        style.point_size = d.size;
        style.red = d.r;
        style.green = d.g;
        style.blue = d.b;
        BitmapFont font;
        // The loop stops at the first failure; fonts already written stay on disk.
        if (!render_bitmap_font(style, font, error))
            return false;
        if (!write_bitmap_font(root / "Gfx" / "Fonts" / d.name, font, error))
            return false;
    }
    return true;
}

} // namespace datakit
