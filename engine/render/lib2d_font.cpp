/*
 * Loads a bitmap font from a PCX sheet of equal cells and draws strings with it into the render
 * device's back buffer. load trims each cell to the columns that hold ink, rounds that to an even
 * width, and packs the glyphs one after another: as palette indices on the software type,
 * otherwise as 16-bit colours. It also loads a description file of character-pair adjustments
 * named after the sheet. The drawing calls first check the installed device and close its open
 * batch scene. They then walk the string with a pen position and hand each glyph to put_glyph,
 * which clips it to a box and picks a copy loop by glyph and screen pixel size. glyph_offset,
 * glyph_width, key, bytes_per_pixel and colour_table are set by load and read by the drawing side.
 */
#include "engine/render/lib2d_font.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "app/mixer.h"
#include "engine/render/lib2d_error.h"
#include "engine/render/loadpcx.h"
#include "engine/render/render_device.h"
#include "platform/file.h"

namespace {

// A description file from disk, else from its archive; text files as the
// game reads them in text mode (CR LF becomes LF, 0x1A ends the text).
bool read_description(const std::string& name, bool text, std::vector<std::uint8_t>& out)
{
    out.clear();
    // The disk is tried first; only when that read fails is the name split into an archive and an
    // entry inside it.
    if (!platform::read_whole_file(name, out)) {
        const ArchivePath where = SplitArchivePath(name.c_str());
        mixer entry;
        // A nonzero result from open or load counts as failure, so a missing entry returns false
        // before anything is loaded.
        if (entry.open(where.archive.c_str(), where.entry.c_str(), "rb") != 0)
            return false;
        entry.close();
        if (entry.load(where.archive.c_str(), where.entry.c_str(), out) != 0)
            return false;
    }
    if (text) {
        std::vector<std::uint8_t> decoded;
        // The copy stops at the first 0x1A byte, and a CR is dropped only when an LF follows it,
        // so a lone CR stays: 'a' CR LF 'b' 0x1A 'c' becomes 'a' LF 'b'.
        for (std::size_t i = 0; i < out.size() && out[i] != 0x1A; ++i)
            if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n'))
                decoded.push_back(out[i]);
        out = std::move(decoded);
    }
    return true;
}

// The description's name: the sheet's name up to ".pcx" (any case), then
// the extension.
std::string description_name(const std::string& sheet, const char* extension)
{
    std::string lower = sheet;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // The search runs on a lowercased copy, but the prefix is cut from the original, so
    // "Fonts/Big.PCX" with ".cfg" gives "Fonts/Big.cfg". The last ".pcx" is the one cut, and a
    // name without it keeps its whole text before the extension.
    const std::size_t at = lower.rfind(".pcx");
    return (at == std::string::npos ? sheet : sheet.substr(0, at)) + extension;
}

// The transparent colour of 16-bit glyphs: pure blue in the screen's layout.
std::int32_t blue_key(const render_device& d)
{
    // A red mask of 0x1F puts red in the low bits, so blue lies at the top: 0x7C00 when the three
    // masks together fill 15 bits, else 0xF800. Any other layout keeps blue in the low five bits.
    if (d.red_mask == 0x1F)
        return d.red_mask + d.green_mask + d.blue_mask == 0x7FFF ? 0x7C00 : 0xF800;
    return 0x001F;
}

std::uint16_t pack_exact(const render_device& d, int r, int g, int b)
{
    // Each component drops its low bits to fit its field: white (255, 255, 255) gives 0xFFFF in
    // the 5-6-5 layouts and 0x7FFF in 5-5-5.
    if (d.red_mask == 0x1F)
        return static_cast<std::uint16_t>((b >> 3) << 11 | (g >> 2) << 5 | (r >> 3));
    if (d.red_mask + d.green_mask + d.blue_mask == 0x7FFF)
        return static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Whether text can go on the screen now; a scene the batches left open is
// drawn first, so that the text lies over what came before it.
bool device_can_draw(render_device* d)
{
    if (!d || !d->ready || !d->surfaces_valid || d->paused || d->back_buffer.empty())
        return false;
    // Ending the scene here draws the queued 3D batches before any glyph is written into the back
    // buffer.
    d->end_batch_scene();
    return true;
}

} // namespace

lib2d_font::lib2d_font()
{
    // An offset of -1 and a width of 0 mark a code with no glyph.
    std::fill(std::begin(glyph_offset), std::end(glyph_offset), -1);
    std::fill(std::begin(glyph_width), std::end(glyph_width), 0);
}

void lib2d_font::free()
{
    glyphs.clear();
    glyphs.shrink_to_fit();
    pair_count = 0;
    pair_keys.clear();
    pair_adjust.clear();
    pair_index.clear();
    colour_table.clear();
    glyph_count = cell_width = cell_height = 0;
    // Pair data and the colour table are dropped too, so a sheet that loads no pair file or needs
    // no table keeps nothing from the previous one.
    std::fill(std::begin(glyph_offset), std::end(glyph_offset), -1);
    std::fill(std::begin(glyph_width), std::end(glyph_width), 0);
}

void lib2d_font::set_clip(int left, int right, int top, int bottom)
{
    clip_left = left;
    clip_right = right;
    clip_top = top;
    clip_bottom = bottom;
}

void lib2d_font::load_pairs(const std::string& sheet)
{
    std::vector<std::uint8_t> file;
    lib2d_pairs pairs;
    bool found = false;
    // The text description is preferred. The binary one is read only when no text file is found,
    // so a text file that fails to parse leaves the font with no pairs.
    if (read_description(description_name(sheet, ".cfg"), true, file))
        found = lib2d_parse_pairs_text(file, pairs);
    else if (read_description(description_name(sheet, ".cfb"), false, file))
        found = lib2d_parse_pairs_binary(file, pairs);
    // On failure the pair fields are left as they are; load has already emptied them through free.
    if (!found)
        return;
    pair_count = pairs.count;
    pair_keys = std::move(pairs.keys);
    pair_adjust = std::move(pairs.adjust);
    pair_index = std::move(pairs.index);
}

int lib2d_font::pair_adjustment(int c, int d) const
{
    // Codes outside 0 to 255, and a font without pairs, adjust by 0.
    if (pair_count == 0 || c < 0 || c > 255 || d < 0 || d > 255)
        return 0;
    // The key puts the first code in the high byte: 'A' then 'V' gives 65 × 256 + 86 = 16726. The
    // scan starts at c's first pair and stops at a zero key or a larger key, so keys must be
    // ascending. A negative start means c has no pairs.
    const std::int32_t wanted = c << 8 | d;
    for (std::int32_t i = pair_index[static_cast<std::size_t>(c)]; i >= 0 && i < pair_count; ++i) {
        const std::int32_t k = pair_keys[static_cast<std::size_t>(i)];
        if (k == 0 || k > wanted)
            break;
        if (k == wanted)
            return pair_adjust[static_cast<std::size_t>(i)];
    }
    return 0;
}

int lib2d_font::load(const char* sheet, int w, int h, int across, int n, int first)
{
    free();
    render_device* device = installed_render_device();
    // The clip is reset to the whole display and pairs are loaded before the ready check, so both
    // happen even when load then fails.
    if (device)
        set_clip(0, device->width, 0, device->height);
    const std::string name = sheet ? sheet : "";
    load_pairs(name);
    if (!device || !device->ready) {
        lib2d_report_error(5, nullptr);
        return 0;
    }
    std::vector<std::uint8_t> pixels;
    std::uint8_t header[kPcxHeaderBytes];
    std::uint8_t palette[kPcxPaletteBytes];
    if (!loadpcx(pixels, name.c_str(), header, palette)) {
        lib2d_report_error(6, nullptr);
        return 0;
    }
    const pcx_header_fields f = read_pcx_header(header);

    // The software type keeps palette indices (a 16-bit screen maps them
    // through the colour table when drawing); the others keep colours.
    const bool indices = device->render_type == kRenderSoftware;
    // Indices take one byte per pixel, with index 0 as the key; colours take two bytes, with the
    // screen's pure blue as the key.
    bytes_per_pixel = indices ? 1 : 2;
    key = indices ? 0 : blue_key(*device);
    std::uint16_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = pack_exact(*device, palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
    // The table is kept only for indices on a 16-bit screen, so a non-empty colour_table always
    // goes with one-byte glyphs.
    if (indices && device->screen_depth == 16)
        colour_table.assign(std::begin(table), std::end(table));

    const long long P = f.bytes_per_line, R = f.rows;
    // Cells are rounded up to an even width: w = 7 gives W2 = 8, and the extra column is read as
    // index 0.
    const int W2 = (w + 1) & ~1;
    const long long grid_rows = across > 0 ? (static_cast<long long>(n) + across - 1) / across : 0;
    // The sheet must have one plane, be wide enough for across cells and tall enough for every row
    // of cells: n = 96 with across = 16 needs 6 × h rows.
    if (w <= 0 || h <= 0 || across <= 0 || n <= 0 || first < 0 || f.planes != 1 ||
        P < static_cast<long long>(across) * w || grid_rows * h > R) {
        lib2d_report_error(2, name.c_str());
        return 0;
    }

    const int bpp = bytes_per_pixel;
    std::vector<std::uint32_t> cell(static_cast<std::size_t>(W2) * h);
    // Codes past 255 are not loaded even when n asks for them.
    for (int k = 0; k < n && first + k < 256; ++k) {
        const int code = first + k;
        const std::size_t x0 = static_cast<std::size_t>(k % across) * w;
        const std::size_t y0 = static_cast<std::size_t>(k / across) * h;
        bool empty = true;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < W2; ++x) {
                const std::size_t at = (y0 + y) * static_cast<std::size_t>(P) + x0 + x;
                // Index 0 is transparent; padding columns and reads past the pixel data count as
                // 0.
                const int index = x < w && at < pixels.size() ? pixels[at] : 0;
                empty = empty && index == 0;
                cell[static_cast<std::size_t>(y) * W2 + x] =
                    indices ? static_cast<std::uint32_t>(index)
                            : (index == 0 ? static_cast<std::uint32_t>(key) : table[index]);
            }
        // An empty cell still records its offset but gets width 0.
        glyph_offset[code] = static_cast<std::int32_t>(glyphs.size());
        if (empty) {
            glyph_width[code] = 0;
            continue;
        }
        const std::uint32_t clear = indices ? 0u : static_cast<std::uint32_t>(key);
        const auto column_clear = [&](int x) {
            for (int y = 0; y < h; ++y)
                if (cell[static_cast<std::size_t>(y) * W2 + x] != clear)
                    return false;
            return true;
        };
        int left = 0;
        // left and right count the clear columns at each edge. right always includes the W2 - w
        // padding columns, since they are clear.
        while (left < w && column_clear(left))
            ++left;
        int right = 0;
        while (right < w && column_clear(W2 - 1 - right))
            ++right;
        int width = W2 - left - right;
        // The width is made even. With no clear column on the right, an odd width means left is
        // odd, so one clear column is taken back on the left; otherwise one on the right is kept.
        // Example: w = 7 with ink in columns 2 to 4 gives left 2, right 3 and width 3, which
        // becomes 4 (columns 2 to 5).
        if (width & 1) {
            if (right == 0)
                --left;
            ++width;
        }
        // Glyph rows are stored exactly width pixels wide, and two-byte values are stored low byte
        // first.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = cell[static_cast<std::size_t>(y) * W2 + left + x];
                glyphs.push_back(static_cast<std::uint8_t>(v));
                if (bpp == 2)
                    glyphs.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        glyph_width[code] = width;
        ++glyph_count;
    }
    glyphs.resize(glyphs.size() + 8, 0);
    // cell_width is the rounded width, which draw_text_ex uses to space characters.
    cell_width = W2;
    cell_height = h;
    return 1;
}

lib2d_font::Box lib2d_font::screen_box() const
{
    const render_device* d = installed_render_device();
    // The box is the device's drawn area, not the font's clip. The device must be installed, which
    // the drawing calls check first.
    return {0, d->draw_width, 0, d->draw_height};
}

namespace {

// The rows of a glyph's visible part: `rows` rows of `columns` glyph pixels
// from `src` (glyph rows `src_pitch` bytes apart) to `dst` (screen rows
// `dst_pitch` bytes apart), the key left out. One loop per kind of font and
// screen, so that no pixel asks which kind it is.
template <int SrcBytes, int DstBytes, bool Table>
void put_rows(const std::uint8_t* src, std::size_t src_pitch, std::uint8_t* dst, std::size_t dst_pitch,
              long long rows, long long columns, std::uint32_t key, const std::uint16_t* table)
{
    for (long long r = 0; r < rows; ++r, src += src_pitch, dst += dst_pitch) {
        for (long long c = 0; c < columns; ++c) {
            std::uint32_t v;
            if constexpr (SrcBytes == 2)
                v = static_cast<std::uint32_t>(src[2 * c] | src[2 * c + 1] << 8);
            else
                v = src[c];
            // The key is tested on the raw glyph value before the table maps it, so index 0 stays
            // transparent whatever its palette colour.
            if (v == key)
                continue;
            if constexpr (Table)
                v = table[v];
            std::uint8_t* p = dst + c * DstBytes;
            p[0] = static_cast<std::uint8_t>(v);
            if constexpr (DstBytes == 2)
                p[1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
}

} // namespace

void lib2d_font::put_glyph(int code, long long x, long long y, const Box& box) const
{
    const render_device* d = installed_render_device();
    const int w = glyph_width[code];
    const int bpp = bytes_per_pixel;
    const int depth_bytes = d->screen_depth == 16 ? 2 : 1;
    // The glyph is cut to the box in glyph coordinates. A glyph at y = -3 with box.top 0 starts at
    // its row 3, and the first screen row written is y + gy0 = 0.
    const long long gy0 = std::max(0LL, box.top - y), gy1 = std::min<long long>(cell_height, box.bottom - y);
    const long long gx0 = std::max(0LL, box.left - x), gx1 = std::min<long long>(w, box.right - x);
    if (gy0 >= gy1 || gx0 >= gx1)
        return;
    const std::size_t src_pitch = static_cast<std::size_t>(w) * bpp;
    const std::uint8_t* src = glyphs.data() + glyph_offset[code] + static_cast<std::size_t>(gy0) * src_pitch +
                              static_cast<std::size_t>(gx0) * bpp;
    std::uint8_t* dst = d->back_buffer.data() + static_cast<std::size_t>(y + gy0) * d->back_pitch +
                        static_cast<std::size_t>(x + gx0) * depth_bytes;
    const std::size_t dst_pitch = static_cast<std::size_t>(d->back_pitch);
    const long long rows = gy1 - gy0, columns = gx1 - gx0;
    const std::uint32_t k = static_cast<std::uint32_t>(key);
    const std::uint16_t* table = colour_table.empty() ? nullptr : colour_table.data();
    // Each combination of glyph bytes, screen bytes and table has its own instance. Two-byte
    // glyphs never come with a table, since load keeps one only for indices.
    if (bpp == 1 && depth_bytes == 1 && !table)
        put_rows<1, 1, false>(src, src_pitch, dst, dst_pitch, rows, columns, k, nullptr);
    else if (bpp == 1 && depth_bytes == 2 && table)
        put_rows<1, 2, true>(src, src_pitch, dst, dst_pitch, rows, columns, k, table);
    else if (bpp == 2 && depth_bytes == 2 && !table)
        put_rows<2, 2, false>(src, src_pitch, dst, dst_pitch, rows, columns, k, nullptr);
    else if (bpp == 1 && table)
        put_rows<1, 1, true>(src, src_pitch, dst, dst_pitch, rows, columns, k, table);
    else if (bpp == 1)
        put_rows<1, 2, false>(src, src_pitch, dst, dst_pitch, rows, columns, k, nullptr);
    else if (depth_bytes == 1)
        put_rows<2, 1, false>(src, src_pitch, dst, dst_pitch, rows, columns, k, nullptr);
}

int lib2d_font::draw_text(const char* text, int x, int y, int space, int spacing, bool underscore_drawn)
{
    render_device* d = installed_render_device();
    if (!device_can_draw(d))
        return 0;
    if (!text || !*text || cell_height == 0)
        return 1;
    const Box screen = screen_box();
    const Box box{std::max(clip_left, screen.left), std::min(clip_right, screen.right),
                  std::max(clip_top, screen.top), std::min(clip_bottom, screen.bottom)};
    // The rows are clipped only to see whether any is visible. A string wholly outside the box
    // gives 0, while an empty string gives 1.
    const long long top = std::max<long long>(y, box.top);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + cell_height, box.bottom);
    if (bottom - top < 1)
        return 0;
    draw_run(text, x, y, box, space, spacing, true, underscore_drawn);
    return 1;
}

void lib2d_font::draw_run(const char* text, long long x, int y, const Box& box, int space, int extra,
                          bool kerning, bool underscore_drawn) const
{
    long long pen = x;
    // The walk stops once the pen reaches the box's right edge. Glyphs ending left of the box
    // advance the pen without being drawn.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && pen < box.right; ++p) {
        const int c = *p;
        if (is_blank(c, underscore_drawn)) {
            pen += space;
            continue;
        }
        if (!has_glyph(c))
            continue;
        if (pen + glyph_width[c] > box.left)
            put_glyph(c, pen, y, box);
        // The advance is the glyph width, plus extra, plus (with kerning) the adjustment for this
        // code and the next one; at the end of the string the next code is 0.
        pen += static_cast<long long>(glyph_width[c]) + extra + (kerning ? pair_adjustment(c, p[1]) : 0);
    }
}

int lib2d_font::text_width(const char* text, int space, int spacing, bool underscore_drawn) const
{
    if (!text)
        return 0;
    // extra holds what the last glyph added after itself, and it is subtracted at the end: widths
    // 10 and 12 with spacing 2 give 10 + 2 + 12 + 2 - 2 = 24. A blank resets extra to 0, so the
    // spacing before a blank stays in the sum.
    long long sum = 0, extra = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int c = *p;
        if (is_blank(c, underscore_drawn)) {
            sum += space;
            extra = 0;
            continue;
        }
        if (!has_glyph(c))
            continue;
        extra = static_cast<long long>(spacing) + pair_adjustment(c, p[1]);
        sum += glyph_width[c] + extra;
    }
    return static_cast<int>(std::clamp<long long>(sum - extra, INT_MIN, INT_MAX));
}

int lib2d_font::draw_text_ex(const char* text, int x, int y, int narrowing)
{
    render_device* d = installed_render_device();
    if (!device_can_draw(d))
        return 0;
    if (!text || cell_height == 0)
        return 1;
    const Box box = screen_box();
    // Every character takes a fixed cell of cell_width less narrowing. Space and underscore always
    // advance one cell here.
    const int cell = cell_width - narrowing;
    long long pen = x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && pen < box.right; ++p) {
        const int c = *p;
        if (c == ' ' || c == '_') {
            pen += cell;
            continue;
        }
        if (!has_glyph(c))
            continue;
        // The glyph is centred, with any odd pixel on its left: a cell of 15 and width 6 give gap
        // 9 and right pad 4, so the glyph starts 5 pixels in. A glyph wider than the cell gets a
        // negative gap and starts left of the pen.
        const int gap = cell - glyph_width[c];
        const int right_pad = gap >> 1;
        const long long at = pen + (gap - right_pad);
        if (at + glyph_width[c] > box.left)
            put_glyph(c, at, y, box);
        pen += cell;
    }
    return 1;
}

int lib2d_font::draw_text_gap(const char* text, int x, int y, int space, int gap)
{
    render_device* d = installed_render_device();
    if (!device_can_draw(d))
        return 0;
    if (!text || cell_height == 0)
        return 1;
    // Unlike draw_text, this call uses no kerning, clips to the screen box rather than the font's
    // clip, and does not check that any row is visible.
    draw_run(text, x, y, screen_box(), space, gap, false);
    return 1;
}
