#include "tools/datakit/overlay_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/text_faces.h"
#include "tools/datakit/demo_circuits.h"
#include "tools/datakit/font_writer.h"
#include "tools/datakit/pcx_writer.h"
#include "tools/datakit/text_file_builder.h"
#include "tools/datakit/world_bike_materials.h"

namespace datakit {

namespace {

// Element names by message bit; practice-type sessions have their own
// onboard display (best lap and the time left, no position).
const std::array<const char*, 19> kRaceElements = {
    "ONBOARD", "TRACKSIDE", "PAUSE",   "RACEMENU", "START",    "RESULTS", "REPLAY",  "STANDINGS", "ARC_POS", "ARC_WIN",
    "ARC_LEAD", "SAVED",    "GAP",     "WRONGWAY", "FINISHED", "CONFIRM", "NETWAIT", "ENGINE",    "SESSIONEND"};

constexpr int kButtonFrames = 2;
constexpr int kRiderFaces = 33;    // rider ids 0..32
constexpr int kTrackFrames = 12;
constexpr int kFlagFrames = 6;
constexpr int kLightFrames = 3;
constexpr int kPanelGap = 4; // between the replay panel's buttons

struct Layout {
    int w, h, row, cell, button_w, button_h;
    int banner;  // the cell height of the messages' font (font 2)
    int margin;  // from the screen's edges to the corner read-outs
    float scale; // of the pictures drawn for 640 pixels
};

} // namespace

float overlay_scale(int width)
{
    return std::max(0.75f, static_cast<float>(width) / 640.0f);
}

std::string overlay_sheet_name(const char* base, int width)
{
    return width == 640 ? std::string(base) + ".pcx" : std::string(base) + std::to_string(width) + ".pcx";
}

namespace {

// A length of the 640-pixel overlay at `width` pixels, even.
int scaled(int length, int width)
{
    return std::max(2, static_cast<int>(static_cast<float>(length) * overlay_scale(width) / 2.0f + 0.5f) * 2);
}

Layout layout_for(int width, const std::vector<OverlayFontSpec>& fonts)
{
    Layout l{};
    l.w = width;
    l.h = width == 320 ? 200 : width * 3 / 4;
    l.scale = overlay_scale(width);
    // Even: the riders' and tracks' squares are a row across, and a
    // picture's cells are of an even width.
    l.row = ((fonts.size() > 1 ? fonts[1].cell_height : 16) + 1) & ~1;
    l.cell = fonts.size() > 1 ? fonts[1].cell_width : 16;
    l.banner = fonts.size() > 2 ? fonts[2].cell_height : l.row;
    l.margin = std::max(4, static_cast<int>(8.0f * l.scale + 0.5f));
    l.button_w = width / 5;
    l.button_h = l.row + 4;
    return l;
}

int flag_w(int width) { return scaled(32, width); }
int flag_h(int width) { return scaled(24, width); }
int lights_w(int width) { return scaled(64, width); }
int lights_h(int width) { return scaled(16, width); }

TypedField s(std::string_view v)
{
    return TypedField::s(v);
}
TypedField i(int v)
{
    return TypedField::i(v);
}

struct Element {
    std::vector<int> box;  // empty, or 8 values
    struct Sprite {
        std::string name;
        int frame, w, h, x, y, code;
    };
    struct Text {
        std::string text;
        int x, y, font, code;
    };
    std::vector<Sprite> sprites;
    std::vector<Text> texts;
};

// A menu of `labels` in a box centred on the screen: a button per entry
// (lit while selected: code 10 x entry, else 10 x entry + 1) and its label.
std::string button_sheet(const Layout& l)
{
    return "Button" + std::to_string(l.w) + ".pcx";
}

Element menu(const Layout& l, const char* title, const std::vector<const char*>& labels)
{
    const std::string button = button_sheet(l);
    Element e;
    const int bw = l.w / 2, bh = (static_cast<int>(labels.size()) + 2) * (l.button_h + 4);
    const int bx = (l.w - bw) / 2, by = (l.h - bh) / 2;
    e.box = {bx, by, bw, bh, 0, 0, 64, 160};
    e.texts.push_back({title, -(l.w / 2), by + 4, 2, 0});
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const int entry = static_cast<int>(k) + 1;
        const int y = by + (entry + 0) * (l.button_h + 4) + 4;
        const int x = (l.w - l.button_w) / 2;
        e.sprites.push_back({button, 1, l.button_w, l.button_h, x, y, 10 * entry});
        e.sprites.push_back({button, 0, l.button_w, l.button_h, x, y, 10 * entry + 1});
        e.texts.push_back({labels[k], -(l.w / 2), y + 2, 2, 10 * entry});
        e.texts.push_back({labels[k], -(l.w / 2), y + 2, 0, 10 * entry + 1});
    }
    return e;
}

Element text_only(std::vector<Element::Text> texts)
{
    Element e;
    e.texts = std::move(texts);
    return e;
}

// The replay panel's buttons: eight a row, narrower than the menus'.
std::string panel_sheet(const Layout& l)
{
    return "Panel" + std::to_string(l.w) + ".pcx";
}

// A multiple of four pixels: a sheet's cells must be of an even width.
int panel_button_w(const Layout& l)
{
    return (l.w - 9 * kPanelGap) / 8 / 4 * 4;
}

// The replay panel along the bottom of the screen: the camera's name and
// the selected entry's name over two rows of buttons in the order of their
// entries, which the arrow keys step through: the camera back and on, the
// bike ahead and behind, play or pause, from the start, back 3 frames, back
// 0.3 of a frame; back 1 frame, on 1 frame, on 0.3 of a frame, on 3 frames,
// save, hide the panel, leave the replay.
Element replay_panel(const Layout& l)
{
    struct Entry {
        int entry;
        const char* label;   // on the button
        const char* caption; // over the rows while selected
    };
    static constexpr Entry kTop[] = {{1, "C-", "CAMERA_BACK"},     {2, "C+", "CAMERA_ON"},
                                     {3, "^", "BIKE_AHEAD"},       {4, "v", "BIKE_BEHIND"},
                                     {5, "PLAY", "PLAY/PAUSE"},    {6, "|<", "FROM_THE_START"},
                                     {7, "<<<", "BACK_3_FRAMES"},  {8, "<", "BACK_0.3_FRAME"}};
    static constexpr Entry kBottom[] = {{9, "<<", "BACK_1_FRAME"},  {10, ">>", "ON_1_FRAME"},
                                        {11, ">", "ON_0.3_FRAME"},  {12, ">>>", "ON_3_FRAMES"},
                                        {14, "SAVE", "SAVE_REPLAY"}, {15, "HIDE", "HIDE_PANEL"},
                                        {17, "EXIT", "LEAVE_REPLAY"}};
    const std::string sheet = panel_sheet(l);
    const int bw = panel_button_w(l), bh = l.button_h;
    const int caption = l.row + 4;
    const int height = caption + 2 * (bh + kPanelGap) + kPanelGap;
    const int top = l.h - height;
    Element e;
    e.box = {0, top, l.w, height, 0, 0, 0, 96};
    e.texts.push_back({"%v", 8, top + 2, 1, 0});
    const int left = (l.w - 8 * bw - 7 * kPanelGap) / 2;
    const auto row = [&](const Entry* entries, std::size_t count, int y) {
        for (std::size_t k = 0; k < count; ++k) {
            const Entry& en = entries[k];
            const int x = left + static_cast<int>(k) * (bw + kPanelGap);
            e.sprites.push_back({sheet, 1, bw, bh, x, y, 10 * en.entry});
            e.sprites.push_back({sheet, 0, bw, bh, x, y, 10 * en.entry + 1});
            e.texts.push_back({en.label, -(x + bw / 2), y + 2, 0, 0});
            e.texts.push_back({en.caption, -(l.w / 2), top + 2, 1, 10 * en.entry});
        }
    };
    row(kTop, std::size(kTop), top + caption);
    row(kBottom, std::size(kBottom), top + caption + bh + kPanelGap);
    return e;
}

std::vector<Element> elements_for(const Layout& l, bool practice)
{
    std::vector<Element> out(19);
    // The right-hand read-outs start far enough in for a time ("00:00:00",
    // eight characters of about half a cell of font 1) to end inside the
    // screen, also at 320 pixels.
    const int r = l.row, m = l.margin, right = l.w - m - std::max(6 * l.w / 40, 4 * l.cell);
    if (practice)
        out[0] = text_only({{"LAP_%l", m, m, 1, 0},
                            {"BEST_%b", m, m + r, 0, 0},
                            {"%t", right, m, 1, 0},
                            {"%s_KMH", right, m + r, 0, 0},
                            {"GEAR_%g", right, m + 2 * r, 0, 0}});
    else
        out[0] = text_only({{"LAP_%l/%L", m, m, 1, 0},
                            {"POS_%p/%P", m, m + r, 1, 0},
                            {"%t", right, m, 1, 0},
                            {"%T", right, m + r, 0, 0},
                            {"%s_KMH", right, m + 2 * r, 0, 0},
                            {"GEAR_%g", right, m + 3 * r, 0, 0}});
    out[1] = text_only({{"%v", m, l.h - 2 * r - m, 1, 0}, {"%z", m, l.h - r - m, 0, 0}});
    out[2] = menu(l, "PAUSE", {"RESUME", "RESTART", "QUIT"});
    // The race menu's title says how the race ended (%Q: finished or quit).
    out[3] = menu(l, "%Q", {"RESTART", "REPLAY", "QUIT"});
    out[5] = menu(l, "RESULTS", {"RESTART", "REPLAY", "QUIT"});
    out[15] = menu(l, "QUIT_RACE?", {"YES", "NO"});

    // The start sequence: four riders a page, their faces and names.
    Element& start = out[4];
    const int sw = l.w * 3 / 4, sh = 4 * (r + 4) + 8;
    const int sx = (l.w - sw) / 2, sy = l.h / 3;
    start.box = {sx, sy, sw, sh, 0, 0, 0, 128};
    for (int k = 0; k < 4; ++k) {
        const int y = sy + 4 + k * (r + 4);
        start.sprites.push_back({overlay_sheet_name("Riders", l.w), -17, r, r, sx + 4, y, k + 1});
        start.texts.push_back({"%S4" + std::to_string(k) + "b", sx + r + 12, y, 1, k + 1});
        start.texts.push_back({"%S4" + std::to_string(k) + "c", sx + r + 48, y, 0, k + 1});
    }
    start.sprites.push_back({overlay_sheet_name("Tracks", l.w), -11, r, r, sx + sw - r - 4, sy + 4, 0});

    // The finish standings: six riders a page, as they finish, and below
    // them a row for the viewed rider's own finish (element 14, which comes
    // up with them): inside the box, clear of the riders' rows.
    Element& standings = out[7];
    const int banner_row = std::max(l.banner, r) + 4;
    const int tw = l.w * 3 / 4, th = 6 * (r + 2) + 8 + banner_row;
    const int tx = (l.w - tw) / 2, ty = std::min(l.h / 4, l.h - th - 4);
    standings.box = {tx, ty, tw, th, 0, 0, 0, 128};
    for (int k = 0; k < 6; ++k) {
        const int y = ty + 4 + k * (r + 2);
        standings.sprites.push_back({overlay_sheet_name("Riders", l.w), -32, r, r, tx + 4, y, 0});
        standings.texts.push_back({"%S6" + std::to_string(k) + "b", tx + r + 12, y, 1, 0});
        standings.texts.push_back({"%S6" + std::to_string(k) + "c", tx + r + 48, y, 0, 0});
        standings.texts.push_back({"%S6" + std::to_string(k) + "a", tx + tw - 8 * r / 2 - 8, y, 0, 0});
    }

    out[6] = replay_panel(l);

    const int mid = -(l.w / 2), y3 = l.h / 3;
    out[8] = text_only({{"POSITION_%Dj", mid, y3, 2, 0}});
    out[9] = text_only({{"%Da_WINS", mid, y3, 2, 0}, {"%Db", mid, y3 + r, 1, 0}});
    out[10] = text_only({{"LEADER_%Do", mid, y3, 2, 0}});
    out[11] = text_only({{"SAVED_AS_%F", mid, y3, 2, 0}});
    // A lap done: the rider's place, the rider ahead, the lap's time and
    // how it compares with the one before; in a race the time to the rider
    // ahead at the line, in practice the time left in the session.
    out[12] = text_only({{"%Dk_P%Dj", mid, y3, 1, 0},
                         {"AHEAD:_%Da", mid, y3 + r, 0, 0},
                         {practice ? "LEFT_%Dn" : "GAP_%De", mid, y3 + 2 * r, 0, 0},
                         {"LAP_%Dh_%Di", mid, y3 + 3 * r, 0, 0}});
    out[13] = text_only({{"WRONG_WAY", mid, y3, 2, 0}});
    // The viewed rider's finish: his place and his colour in the standings'
    // last row, the colour where the riders' colours stand.
    Element& finished = out[14];
    const int banner_y = ty + 4 + 6 * (r + 2) + 2;
    finished.texts.push_back({"FINISHED_P%Dj", mid, banner_y + (banner_row - 4 - l.banner) / 2, 2, 0});
    finished.sprites.push_back(
        {overlay_sheet_name("Riders", l.w), -32, r, r, tx + 4, banner_y + (banner_row - 4 - r) / 2, 0});
    // The network message: who the race waits for, who has left, a lost
    // host, or the host's pause.
    out[16] = text_only({{"%N", mid, y3, 2, 0}});
    out[17] = text_only({{"ENGINE_FAILURE", mid, y3, 2, 0}});
    out[18] = text_only({{"SESSION_OVER", mid, y3, 2, 0}});
    return out;
}

void write_element(TypedListWriter& out, const std::string& name, const Element& e)
{
    out.begin_list(name + "_DBOX");
    for (int v : e.box)
        out.record({i(v)});
    out.end_list();
    out.begin_list(name + "_NUM")
        .record({i(static_cast<int>(e.texts.size())), i(static_cast<int>(e.sprites.size()))})
        .end_list();
    out.begin_list(name + "_SPRITE");
    for (const Element::Sprite& sp : e.sprites)
        out.record({s(sp.name), i(sp.frame), i(sp.w), i(sp.h), i(sp.x), i(sp.y), i(sp.code)});
    out.end_list();
    out.begin_list(name + "_TEXT");
    for (const Element::Text& t : e.texts)
        out.record({s(t.text), i(t.x), i(t.y), i(t.font), i(t.code)});
    out.end_list();
}

void fill(PcxPicture& p, int x0, int y0, int w, int h, std::uint32_t rgb)
{
    const std::uint8_t ink = world_palette_index(rgb);
    for (int y = y0; y < y0 + h && y < p.height; ++y)
        for (int x = x0; x < x0 + w && x < p.width; ++x)
            p.pixels[static_cast<std::size_t>(y * p.width + x)] = ink;
}

// Six flags (frame 0 green, 1 white: last lap, 2 chequered, 3 yellow, 4
// blue, 5 red) of 32 x 24 at 640 pixels, scaled with the screen, each on a
// dark border that keeps the white and yellow flags apart from the sky.
PcxPicture flags_sheet(int width)
{
    const int w = flag_w(width), h = flag_h(width), b = std::max(1, w / 16);
    PcxPicture p = world_pcx_sheet(kFlagFrames, w, h);
    const std::uint32_t colours[kFlagFrames] = {0x20C020, 0xF0F0F0, 0, 0xF0E020, 0x2040F0, 0xF02020};
    for (int f = 0; f < kFlagFrames; ++f) {
        fill(p, f * w + 1, 1, w - 2, h - 2, 0x101010);
        const int x0 = f * w + 1 + b, y0 = 1 + b, fw = w - 2 - 2 * b, fh = h - 2 - 2 * b;
        if (f == 2) {
            for (int cy = 0; cy < 4; ++cy)
                for (int cx = 0; cx < 5; ++cx)
                    fill(p, x0 + cx * fw / 5, y0 + cy * fh / 4, (cx + 1) * fw / 5 - cx * fw / 5,
                         (cy + 1) * fh / 4 - cy * fh / 4, (cx + cy) % 2 ? 0x101010 : 0xF0F0F0);
        } else {
            fill(p, x0, y0, fw, fh, colours[f]);
        }
    }
    return p;
}

// The start lights: a row of five lamps, frame 0 dark, 1 red, 2 green, on
// a housing of 64 x 16 at 640 pixels, scaled with the screen.
PcxPicture lights_sheet(int width)
{
    const int w = lights_w(width), h = lights_h(width);
    PcxPicture p = world_pcx_sheet(kLightFrames, w, h);
    const std::uint32_t lamp[kLightFrames] = {0x402020, 0xF02020, 0x20E020};
    const int pitch = w * 12 / 64, lamp_size = w * 10 / 64, inset = (h - lamp_size) / 2;
    for (int f = 0; f < kLightFrames; ++f) {
        fill(p, f * w, 0, w, h, 0x181818);
        for (int k = 0; k < 5; ++k)
            fill(p, f * w + (w - 5 * pitch + pitch - lamp_size) / 2 + k * pitch, inset, lamp_size, lamp_size, lamp[f]);
    }
    return p;
}

// An arrow pointer: frame 0 plain, 1 pressed, 2 over an entry.
PcxPicture pointer_sheet(int size)
{
    PcxPicture p = world_pcx_sheet(3, size, size);
    const std::uint32_t colours[3] = {0xF0F0F0, 0xC0C0C0, 0xF0E020};
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < size * 3 / 4; ++y)
            fill(p, f * size, y, y / 2 + 1, 1, colours[f]);
    return p;
}

PcxPicture buttons_sheet(int w, int h)
{
    PcxPicture p = world_pcx_sheet(kButtonFrames, w, h);
    fill(p, 0, 0, w, h, 0x304060);
    fill(p, w, 0, w, h, 0xC08020);
    return p;
}

// A square for each rider id (its own colour) and each track.
PcxPicture swatches(int frames, int size, std::uint32_t seed)
{
    PcxPicture p = world_pcx_sheet(frames, size, size);
    for (int f = 0; f < frames; ++f) {
        const std::uint32_t v = (static_cast<std::uint32_t>(f) + 1u) * seed;
        fill(p, f * size + 1, 1, size - 2, size - 2, 0x404040 | (v & 0xBFBFBF));
    }
    return p;
}

} // namespace

std::string overlay_file_text(int width, const std::vector<OverlayFontSpec>& fonts)
{
    const Layout l = layout_for(width, fonts);
    TypedListWriter out;
    const int fw = flag_w(width), fh = flag_h(width), lw = lights_w(width), lh = lights_h(width);
    out.begin_list("FLAGS")
        .record({s(overlay_sheet_name("Flags", width)), i(kFlagFrames), i(fw), i(fh), i(l.w - fw - l.margin),
                 i(l.h / 12), i(-1), i(0)})
        .end_list();
    for (const char* track : kDemoCircuitNames)
        out.begin_list(track)
            .record({s(overlay_sheet_name("Lights", width)), i(kLightFrames), i(lw), i(lh), i((l.w - lw) / 2),
                     i(l.h / 8), i(-1), i(0)})
            .end_list();
    out.begin_list("NUM_FONTS").record({i(static_cast<int>(fonts.size()))}).end_list();
    out.begin_list("FONTS");
    for (const OverlayFontSpec& f : fonts)
        out.record({s(f.file), i(f.cell_width), i(f.cell_height), i(f.across), i(f.count), i(f.first), i(f.space),
                    i(f.spacing), i(f.gap_drawer)});
    out.end_list();

    for (const char* base : {"PRACTICE", "FREE_PRACTICE", "QUALIFY", "CHAMPIONSHIP", "SINGLE_RACE"})
        for (const char* arcade : {"", "_ARCADE"})
            for (const char* multi : {"", "_MULTIPLAYER"}) {
                const bool practice = std::string_view(base).find("PRACTICE") != std::string_view::npos ||
                                      std::string_view(base) == "QUALIFY";
                out.begin_list(std::string(base) + arcade + multi);
                for (std::size_t e = 0; e < kRaceElements.size(); ++e)
                    out.record({s(e == 0 && practice ? std::string("P_ONBOARD") : std::string(kRaceElements[e]))});
                out.end_list();
            }
    const std::vector<Element> race = elements_for(l, false);
    for (std::size_t e = 0; e < kRaceElements.size(); ++e)
        write_element(out, kRaceElements[e], race[e]);
    write_element(out, "P_ONBOARD", elements_for(l, true)[0]);
    return out.text();
}

std::string translation_file_text()
{
    TypedListWriter out;
    out.begin_list("TRAD");
    out.comment("language 0 text, language 1 text");
    for (const auto& [from, to] : {std::pair{"RESUME", "CONTINUE"}, std::pair{"QUIT", "LEAVE"},
                                   std::pair{"RACE_OVER", "RACE_FINISHED"}})
        out.record({s(from), s(to)});
    out.end_list();
    return out.text();
}

namespace {

// The overlay's three faces as drawn for 640 pixels: the read-outs and
// names (0), lap and position, the camera's name and the highlighted rows
// (1), the menus' titles and the messages (2). All bold, with a dark rim,
// so that they read at a glance over sky, gravel or grass.
struct OverlayFace {
    const char* base; // the sheet "<base><width>.pcx" in "Gfx/Fonts"
    int size;         // points at 640 pixels
    std::uint8_t r, g, b;
};
constexpr OverlayFace kFaces[3] = {
    {"HudText", 15, 236, 236, 236},
    {"HudRace", 18, 255, 220, 40},
    {"HudBig", 22, 255, 255, 255},
};

FontStyle face_style(const OverlayFace& face, int width)
{
    FontStyle style;
    style.ttf_file = platform::liberation_font_path("LiberationSans-Bold.ttf").string();
    style.point_size = std::max(8, static_cast<int>(static_cast<float>(face.size) * overlay_scale(width) + 0.5f));
    style.red = face.r;
    style.green = face.g;
    style.blue = face.b;
    style.outline = std::max(1, (style.point_size + 6) / 14);
    return style;
}

std::string face_file(const OverlayFace& face, int width)
{
    return std::string(face.base) + std::to_string(width) + ".pcx";
}

bool overlay_faces(int width, std::vector<OverlayFontSpec>& fonts, std::vector<BitmapFont>* sheets,
                   std::string& error)
{
    std::vector<OverlayFontSpec> cut;
    for (const OverlayFace& face : kFaces) {
        const FontStyle style = face_style(face, width);
        BitmapFont font;
        if (!render_bitmap_font(style, font, error))
            return false;
        OverlayFontSpec f;
        f.file = face_file(face, width);
        f.cell_width = font.cell_width;
        f.cell_height = font.cell_height;
        f.across = font.across;
        f.count = font.count;
        f.first = font.first_char;
        // The rims of neighbouring glyphs meet (overlapping, with the
        // kerning of a tight pair, a rim covered the edge of a thin
        // neighbour such as an 'l').
        f.space = style.point_size / 3 + style.outline;
        f.spacing = 0;
        cut.push_back(f);
        if (sheets)
            sheets->push_back(std::move(font));
    }
    fonts = {cut[0], cut[1], cut[2], cut[1], cut[0]};
    return true;
}

} // namespace

bool demo_overlay_fonts(int width, std::vector<OverlayFontSpec>& fonts, std::string& error)
{
    return overlay_faces(width, fonts, nullptr, error);
}

bool demo_overlay_fonts(std::vector<OverlayFontSpec>& fonts, std::string& error)
{
    return demo_overlay_fonts(640, fonts, error);
}

bool write_demo_overlay(const std::filesystem::path& root, std::string& error)
{
    const std::filesystem::path cockpit = root / "Gfx" / "Cockpit";
    // The game names the translations "data\trad.dat"; names are found
    // without regard to case, so it lives in "Data".
    if (!create_folders(cockpit / "Light", error) || !create_folders(root / "Data", error) ||
        !create_folders(root / "Gfx" / "Fonts", error))
        return false;
    for (int width : {320, 640, 800, 1024}) {
        std::vector<OverlayFontSpec> fonts;
        std::vector<BitmapFont> sheets;
        if (!overlay_faces(width, fonts, &sheets, error))
            return false;
        for (std::size_t k = 0; k < sheets.size(); ++k) {
            std::filesystem::path base = root / "Gfx" / "Fonts" / fonts[k].file;
            base.replace_extension();
            if (!write_bitmap_font(base, sheets[k], error))
                return false;
        }
        for (char kind : {'s', 'h'}) {
            const std::string name = "OP" + std::to_string(width) + kind + ".dat";
            if (!write_text_file(root / "Data" / name, overlay_file_text(width, fonts), error))
                return false;
        }
        // Buttons are a fifth of the screen wide, the replay panel's an
        // eighth and a little less; flags, lights and the riders' and
        // tracks' squares grow with the screen: sheets for each width.
        const Layout l = layout_for(width, fonts);
        if (!write_pcx(cockpit / button_sheet(l), buttons_sheet(l.button_w, l.button_h), error) ||
            !write_pcx(cockpit / panel_sheet(l), buttons_sheet(panel_button_w(l), l.button_h), error) ||
            !write_pcx(cockpit / overlay_sheet_name("Flags", width), flags_sheet(width), error) ||
            !write_pcx(cockpit / "Light" / overlay_sheet_name("Lights", width), lights_sheet(width), error) ||
            !write_pcx(cockpit / overlay_sheet_name("Riders", width), swatches(kRiderFaces, l.row, 0x3A5F27u), error) ||
            !write_pcx(cockpit / overlay_sheet_name("Tracks", width), swatches(kTrackFrames, l.row, 0x1F6B91u), error))
            return false;
    }
    return write_pcx(cockpit / "mouse.pcx", pointer_sheet(32), error) &&
           write_pcx(cockpit / "lmouse.pcx", pointer_sheet(16), error) &&
           write_text_file(root / "Data" / "trad.dat", translation_file_text(), error);
}

} // namespace datakit
