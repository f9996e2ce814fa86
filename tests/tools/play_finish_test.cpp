// An arcade race played to the player's finish with the built headless
// player, keys only: the race's finish standings show the riders' names in
// the order they finished, and the player's own finish below them, inside
// the standings' box, and none of those who had not finished by then. The
// names are read off the frame with the overlay
// font's own pictures (the kit's font sheets), and are expected from the
// race's classification and the kit's rider table; the frame is kept as
// golden/finish_standings.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/png_image.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/pcx_sheet.h"
#include "tests/tools/play_run.h"
#include "tools/datakit/champ_files_writer.h"
#include "tools/datakit/overlay_writer.h"

namespace {

namespace fs = std::filesystem;
using torvane_test::Find;
using torvane_test::Log;
using torvane_test::PlayRun;

// A font sheet of the data folder read by the test itself, cut into its
// glyphs: `across` cells to a row from the character `first` on, each
// glyph's clear columns (index 0) at either side left out.
struct Glyph {
    int width = 0, height = 0;
    std::vector<std::uint8_t> index;  // rows of `width`
};
struct FontSheet {
    std::map<char, Glyph> glyphs;
    std::array<std::uint8_t, 768> palette{};
};

bool ReadFontSheet(const fs::path& path, const datakit::OverlayFontSpec& spec, FontSheet& out, std::string& error)
{
    torvane_test::PcxSheet sheet;
    if (!torvane_test::ReadPcxSheet(path, sheet)) {
        error = path.string() + ": not an 8-bit PCX picture, or cut short";
        return false;
    }
    out.palette = sheet.palette;
    const std::vector<std::uint8_t>& pixels = sheet.pixels;
    const int width = sheet.width, height = sheet.height, pitch = sheet.pitch;
    const int cell_w = width / spec.across, cell_h = spec.cell_height;
    for (int n = 0; n < spec.count; ++n) {
        const int cx = n % spec.across * cell_w, cy = n / spec.across * cell_h;
        if (cy + cell_h > height)
            break;
        const auto ink_in_column = [&](int x) {
            for (int y = 0; y < cell_h; ++y)
                if (pixels[static_cast<std::size_t>(cy + y) * pitch + cx + x] != 0)
                    return true;
            return false;
        };
        int left = 0, right = cell_w;
        while (left < right && !ink_in_column(left))
            ++left;
        while (right > left && !ink_in_column(right - 1))
            --right;
        Glyph g;
        g.width = right - left;
        g.height = cell_h;
        for (int y = 0; y < cell_h; ++y)
            for (int x = left; x < right; ++x)
                g.index.push_back(pixels[static_cast<std::size_t>(cy + y) * pitch + cx + x]);
        out.glyphs[static_cast<char>(spec.first + n)] = g;
    }
    return true;
}

// Every inked pixel of the glyph is on the frame at (x, y) in its colour
// (the frame passes through 16 bits: a channel may be off by a little).
// The overlay's fonts ring their glyphs with a dark rim (palette entry 1)
// that a kerned neighbour's rim may overlap: the rim is not compared, and
// one pixel of ink in 20 may differ.
bool GlyphAt(const torvane_test::PngImage& frame, const FontSheet& font, const Glyph& g, int x, int y)
{
    if (g.width <= 0 || x < 0 || y < 0 || x + g.width > frame.width || y + g.height > frame.height)
        return false;
    const bool rimmed = std::max({font.palette[3], font.palette[4], font.palette[5]}) < 40;
    const auto compared = [&](std::uint8_t index) { return index != 0 && !(rimmed && index == 1); };
    int inked = 0;
    for (const std::uint8_t index : g.index)
        inked += compared(index);
    const int allowed = inked / 20;
    int off = 0;
    for (int gy = 0; gy < g.height; ++gy)
        for (int gx = 0; gx < g.width; ++gx) {
            const std::uint8_t index = g.index[static_cast<std::size_t>(gy * g.width + gx)];
            if (!compared(index))
                continue;
            const std::uint8_t* p = &frame.pixels[3 * (static_cast<std::size_t>(y + gy) * frame.width + x + gx)];
            bool differs = false;
            for (int ch = 0; ch < 3; ++ch)
                differs = differs || std::abs(int(p[ch]) - int(font.palette[3 * index + ch])) > 12;
            if (differs && ++off > allowed)
                return false;
        }
    return inked > 0;
}

// Where the frame shows `text` in the font: the top left of its first glyph
// at or below `from_y`, each next glyph found a few pixels either side of
// where the one before and the font's spacing (or its space) put it (the
// font kerns some pairs). {-1, -1} when it is nowhere.
std::pair<int, int> FindText(const torvane_test::PngImage& frame, const FontSheet& font,
                             const datakit::OverlayFontSpec& spec, const std::string& text, int from_y)
{
    std::vector<std::pair<const Glyph*, int>> run;  // glyph, spaces before it
    int spaces = 0;
    for (const char c : text) {
        if (c == ' ' || c == '_') {
            ++spaces;
            continue;
        }
        const auto it = font.glyphs.find(c);
        if (it == font.glyphs.end())
            return {-1, -1};
        run.push_back({&it->second, spaces});
        spaces = 0;
    }
    if (run.empty())
        return {-1, -1};
    for (int y = std::max(from_y, 0); y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            if (!GlyphAt(frame, font, *run[0].first, x, y))
                continue;
            int at = x;
            bool whole = true;
            for (std::size_t k = 1; k < run.size() && whole; ++k) {
                const int expected = at + run[k - 1].first->width + spec.spacing + run[k].second * spec.space;
                whole = false;
                for (int dx = -3; dx <= 3 && !whole; ++dx)
                    if (GlyphAt(frame, font, *run[k].first, expected + dx, y)) {
                        at = expected + dx;
                        whole = true;
                    }
            }
            if (whole)
                return {x, y};
        }
    return {-1, -1};
}

class PlayFinish : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TORVANE_PLAY_PATH
        GTEST_SKIP() << "the headless player is not built";
#endif
        dir_ = torvane_test::make_temp_dir("play-finish");
        std::string error;
        ASSERT_TRUE(torvane_test::install_demo_data(dir_ / "data", error)) << error;
    }

    fs::path dir_;
};

// From the main menu: the arcade menu, its single race, the fifth circuit
// (Monza, "Next" four times), the bike shown, automatic gears; the start
// skipped; the race ridden by keys as a player does (`drive`) until the
// player's own finish (second), then a shot a second later. Afterwards the
// results menu's "Quit", the results, and out. The random numbers are seeded
// by the play, so the race is the same on every run; race frames of 0.2 s
// keep the drawn race short.
TEST_F(PlayFinish, TheFinishStandingsNameTheRidersInTheirOrderAndThePlayersPlaceBelowThem)
{
    const fs::path shots = dir_ / "shots";
    const fs::path home = dir_ / "home";
    fs::create_directories(home);
    const std::string down = "Down wait:0.3 ";
    const std::string next = "Enter wait:0.5 ";
    const PlayRun run = torvane_test::RunPlay(
        dir_, home,
        "--shots '" + shots.string() + "' --seed 7 --race-frame-time 0.2 --time-limit 900 wait:6 Enter wait:1 "
        "Enter wait:1 " + down + down + next + next + next + next + down +
            "Enter wait:1 Enter wait:0.5 Enter wait:2 Esc wait:2 drive until:^finish wait:1 shot wait:1 "
            "Esc wait:1 Left wait:0.5 Enter wait:3 Esc wait:2 Esc wait:2 Esc wait:1 Y");
    ASSERT_EQ(run.status, 0) << Log(run);
    EXPECT_EQ(Find(run, "error .*"), -1) << Log(run);
    ASSERT_GE(Find(run, "race track=Monza session=6 .*"), 0) << Log(run);
    const int finish = Find(run, "finish pos=\\d+ laps=3( .*)?");
    ASSERT_GE(finish, 0) << Log(run);
    const int place = std::stoi(run.lines[static_cast<std::size_t>(finish)].substr(std::strlen("finish pos=")));
    ASSERT_GT(Find(run, "shot file=.*", finish), finish) << Log(run);

    // The riders ahead of the player, by their places in the race's
    // classification; their names from the kit's rider table by rider id,
    // the player's the game's default one.
    std::vector<std::string> names(static_cast<std::size_t>(place)), behind;
    const datakit::RidersFile riders = datakit::demo_riders();
    const std::regex line(R"(pos=(\d+) rider=(\d+) laps=(-?\d+) time=\S+ best=\S+ status=(\w+) .*)");
    std::smatch m;
    for (const std::string& l : run.lines)
        if (std::regex_match(l, m, line)) {
            const int pos = std::stoi(m[1]), id = std::stoi(m[2]);
            const std::string& name = riders.riders.at(static_cast<std::size_t>(id)).name;
            if (pos < place && m[3] == "3" && m[4] == "finished")
                names[static_cast<std::size_t>(pos - 1)] = name;
            else if (pos > place)
                behind.push_back(name);
        }
    names.back() = "PLAYER";
    for (std::size_t k = 0; k < names.size(); ++k)
        ASSERT_FALSE(names[k].empty()) << "no finished rider in place " << k + 1 << ": " << Log(run);
    ASSERT_LE(names.size(), 6u) << "the first page holds six riders: " << Log(run);

    torvane_test::PngImage frame;
    std::string error;
    ASSERT_TRUE(torvane_test::read_png((shots / "shot001.png").string(), frame, &error)) << error;
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);

    // The overlay's small font names the riders, its large one the finish.
    std::vector<datakit::OverlayFontSpec> fonts;
    ASSERT_TRUE(datakit::demo_overlay_fonts(fonts, error)) << error;
    ASSERT_GE(fonts.size(), 3u);
    FontSheet small, large;
    ASSERT_TRUE(ReadFontSheet(dir_ / "data" / "Gfx" / "Fonts" / fonts[0].file, fonts[0], small, error)) << error;
    ASSERT_TRUE(ReadFontSheet(dir_ / "data" / "Gfx" / "Fonts" / fonts[2].file, fonts[2], large, error)) << error;

    int y = 0, x = -1;
    for (const std::string& name : names) {
        const auto [nx, ny] = FindText(frame, small, fonts[0], name, y);
        ASSERT_GE(ny, 0) << "\"" << name << "\" is not on the frame below row " << y << " (" << shots << ")";
        if (x >= 0) {
            EXPECT_EQ(nx, x) << "\"" << name << "\" is not in the names' column";
        }
        x = nx;
        y = ny + 1;
    }
    // Those who finished after the player had not when he did: not shown.
    for (const std::string& name : behind)
        EXPECT_EQ(FindText(frame, small, fonts[0], name, 0).second, -1) << "\"" << name << "\" is shown";
    const auto [bx, by] = FindText(frame, large, fonts[2], "FINISHED P" + std::to_string(place), 0);
    ASSERT_GE(by, 0) << "no \"FINISHED P" << place << "\" on the frame (" << shots << ")";
    EXPECT_GE(by, y + fonts[0].cell_height - 1) << "the finish is not below the last name";

    torvane_test::expect_rgb_golden(std::string(TORVANE_RACE_FRAMES_GOLDEN_DIR) + "/finish_standings.png", frame, 8,
                                    200);
}

} // namespace
