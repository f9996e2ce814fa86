// The overlay drawn on the 8- and 16-bit software screens: fades and box
// fills, lights and messages, times, standings and numbers, every text of
// the overlay, the finish banner, rev lights and read-outs, overlays that
// fail to load, the camera editor's read-outs and the lap message's gaps
// (its menus: hud_menu_draw_test.cpp).
#include <gtest/gtest.h>

#include "tests/race/hud_draw_fixture.h"

using namespace hud_draw_test;

namespace {

// The fade and a box fill on both screens against a plain per-pixel
// reference: on 16 bits each channel scaled by (8 - k) / 8, or mixed with
// the fill colour by its alpha; on 8 bits the darkest entry (or the
// nearest entry to the fill colour) covers k pixels of every 4 x 2 cell.
TEST_F(HudDraw, FadeAndBoxFillFollowTheirReference)
{
    for (int depth : {8, 16}) {
        Open(depth);
        const int rank[8] = {0, 4, 2, 6, 5, 1, 7, 3};
        // Fade 3/8 over the pattern.
        Pattern();
        std::vector<std::uint32_t> expected = Screen();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                std::uint32_t& v = expected[static_cast<std::size_t>(y * 640 + x)];
                if (depth == 8) {
                    if (rank[(y & 1) * 4 + (x & 3)] < 3)
                        v = static_cast<std::uint32_t>(device_.darkest_index);
                } else {
                    const std::uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                    v = (r * 5 / 8) << 11 | (g * 5 / 8) << 5 | (b * 5 / 8);
                }
            }
        FadeScreen(device_, 3);
        EXPECT_TRUE(Screen() == expected) << depth;
        ExpectGolden("fade3_" + std::to_string(depth), Image(expected));

        // A blue box of alpha 160 at (100, 50) 200 x 120, and one reaching
        // off the screen's corner.
        Pattern();
        expected = Screen();
        int nearest = 0;
        long best = 1L << 40;
        for (int i = 0; i < 256; ++i) {
            const long d = static_cast<long>(device_.palette_rgb[i][0]) * device_.palette_rgb[i][0] +
                           static_cast<long>(device_.palette_rgb[i][1]) * device_.palette_rgb[i][1] +
                           (device_.palette_rgb[i][2] - 255L) * (device_.palette_rgb[i][2] - 255L);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        const auto box = [&](int x0, int y0, int w, int h) {
            for (int y = std::max(y0, 0); y < std::min(y0 + h, 480); ++y)
                for (int x = std::max(x0, 0); x < std::min(x0 + w, 640); ++x) {
                    std::uint32_t& v = expected[static_cast<std::size_t>(y * 640 + x)];
                    if (depth == 8) {
                        // 160 x 8 / 255 = 5.02: five of eight.
                        if (rank[(y & 1) * 4 + (x & 3)] < 5)
                            v = static_cast<std::uint32_t>(nearest);
                    } else {
                        const std::uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                        const auto mix = [](std::uint32_t d, std::uint32_t s) { return (d * 95 + s * 160 + 127) / 255; };
                        v = mix(r, 0) << 11 | mix(g, 0) << 5 | mix(b, 31);
                    }
                }
        };
        box(100, 50, 200, 120);
        box(600, 440, 100, 100);
        FillScreenRect(device_, 100, 50, 200, 120, 0, 0, 255, 160);
        FillScreenRect(device_, 600, 440, 100, 100, 0, 0, 255, 160);
        EXPECT_TRUE(Screen() == expected) << depth;
        ExpectGolden("box_" + std::to_string(depth), Image(expected));
        device_.release();
    }
}

// Box fills on 16 bits over every pixel value, at the alphas and colours
// where the mix rounds at its ends, and with rows that end part-way through
// eight pixels: each channel mixed with the fill colour by its alpha.
TEST_F(HudDraw, BoxFillMixesEveryPixelValue)
{
    Open(16);
    struct Case {
        int x, y, w, h, r, g, b, a;
    };
    const Case cases[] = {
        {0, 0, 640, 480, 0, 0, 255, 160}, {3, 1, 637, 479, 255, 255, 255, 1}, {5, 0, 13, 480, 17, 200, 99, 254},
        {0, 2, 639, 478, 255, 0, 128, 255}, {1, 0, 7, 480, 40, 80, 120, 0},  {0, 0, 640, 480, 128, 64, 32, 128},
    };
    for (const Case& c : cases) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                Put(x, y, static_cast<std::uint32_t>((y * 640 + x) * 7 & 0xFFFF));
        std::vector<std::uint32_t> expected = Screen();
        const auto mix = [&](std::uint32_t d, int s, std::uint32_t top) {
            const std::uint32_t s8 = (static_cast<std::uint32_t>(s) * top + 127) / 255;
            return (d * static_cast<std::uint32_t>(255 - c.a) + s8 * static_cast<std::uint32_t>(c.a) + 127) / 255;
        };
        for (int y = c.y; y < c.y + c.h; ++y)
            for (int x = c.x; x < c.x + c.w; ++x) {
                std::uint32_t& v = expected[static_cast<std::size_t>(y * 640 + x)];
                v = mix(v >> 11, c.r, 31) << 11 | mix((v >> 5) & 63, c.g, 63) << 5 | mix(v & 31, c.b, 31);
            }
        FillScreenRect(device_, c.x, c.y, c.w, c.h, c.r, c.g, c.b, c.a);
        EXPECT_TRUE(Screen() == expected) << c.x << " " << c.w << " alpha " << c.a;
    }
}

// The overlay's fade through Update: level 0.5 draws fade surface 3, four
// eighths.
TEST_F(HudDraw, TheFadeLevelPicksItsEighth)
{
    Open(16);
    Racing();
    Clear(0xFFFF);
    hud().m_fFadeLevel = 0.5f;
    hud().m_fFadeTarget = 0.5f;
    race->m_Camera.m_fFrameTime = 0.02f;
    OverlayFrame();
    EXPECT_EQ(Pixel(10, 10), (31u * 4 / 8) << 11 | (63u * 4 / 8) << 5 | (31u * 4 / 8));
    EXPECT_EQ(Pixel(639, 479), Pixel(10, 10));
}

// The start lights at their record's place with the running frame, only
// while the onboard display is up; a centred message through its font at
// the place the font itself gives.
TEST_F(HudDraw, LightsAndMessagesAreDrawnWhereTheFileSays)
{
    Open(8);
    Racing();
    const OverlayDefinition& def = hud().Content()->def;
    const int lx = def.lights.x, ly = def.lights.y;

    // The lights sheet drawn by itself is the reference.
    lib2d_picture lights;
    ASSERT_EQ(lights.load("Gfx\\Cockpit\\Light\\Lights.pcx", 64, 16, 3, 3), 1);
    lights.set_rect(0, 640, 0, 480);
    Clear(0);
    lights.draw(lx, ly, 1);
    const std::vector<std::uint32_t> expected = Screen();

    Clear(0);
    hud().Clear(kHudOnboard);
    hud().SetStartLight(1);
    race->m_Camera.m_fFrameTime = 0.0f;
    OverlayFrame();
    EXPECT_TRUE(Screen() == std::vector<std::uint32_t>(640 * 480, 0)) << "drawn without the onboard display";
    hud().Raise(kHudOnboard);
    hud().DisableMessages(kHudOnboard); // its texts are not part of this picture
    Clear(0);
    OverlayFrame();
    EXPECT_TRUE(Screen() == expected);
    EXPECT_NE(Pixel(lx + 8, ly + 8), 0u);

    // "WRONG_WAY" (element 13) centred on x 320 in font 2.
    lib2d_font menu;
    const OverlayFont& rec = def.fonts[2];
    ASSERT_EQ(menu.load((std::string("Gfx\\Fonts\\") + rec.file).c_str(), rec.cellWidth, rec.cellHeight, rec.across,
                        rec.count, rec.first),
              1);
    menu.set_clip(0, 640, 0, 480);
    const OverlayText& text = def.elements[13].texts[0];
    ASSERT_STREQ(text.text, "WRONG_WAY");
    hud().SetStartLight(-1);
    Clear(0);
    const int x = -text.x - menu.text_width("WRONG_WAY", rec.space, rec.spacing) / 2;
    if (rec.gapDrawer)
        menu.draw_text_gap("WRONG_WAY", x, text.y, rec.space, rec.spacing);
    else
        menu.draw_text("WRONG_WAY", x, text.y, rec.space, rec.spacing);
    const std::vector<std::uint32_t> message = Screen();
    Clear(0);
    hud().Raise(0x2000);
    OverlayFrame();
    EXPECT_TRUE(Screen() == message);
}

// The time format, and the text codes of the standings and read-outs.
TEST_F(HudDraw, TimesAndStandingsPrintAsTheCodesSay)
{
    struct Time {
        float t;
        const char* text;
    };
    for (const Time& c : {Time{1499.99f, "--:--:--"}, Time{0.0f, "00:00:00"}, Time{83.456f, "01:23:45"},
                          Time{59.999f, "00:59:99"}, Time{600.5f, "10:00:50"}})
        EXPECT_EQ(FormatRaceTime(c.t), c.text) << c.t;

    Open(8);
    Racing(4, 6);
    for (int i = 0; i < 6; ++i) {
        bike(i).Laps = 1;
        bike(i).RacePosition = i + 1;
        race->m_StandingOrder[static_cast<std::size_t>(i)] = i;
    }
    Bike& viewed = *race->ViewedBike();
    viewed.LapTime = 61.25f;
    viewed.BestLap = kNoLapTime;
    viewed.Gear = 3;
    viewed.Speed = 40.1f;
    viewed.Rpm = 12345.6f;
    race->m_Camera.m_fFrameTime = 0.02f;
    race->m_Camera.SetMode(3);
    struct Case {
        const char* text;
        const char* expected;
    };
    const std::string position = "POS_" + std::string(viewed.RacePosition < 10 ? " " : "") +
                                 std::to_string(viewed.RacePosition) + "/ 6";
    for (const Case& c : {Case{"LAP_%l/%L", "LAP_ 2/ 3"}, Case{"%t_%b", "01:01:25_--:--:--"}, Case{"%g", "4"},
                          Case{"%s", "144"}, Case{"%r", "12345"}, Case{"%f", " 50"}, Case{"%v", "GAME 4"},
                          Case{"%I", "1"}, Case{"%q!", "!"}, Case{"100%", "100"}})
        EXPECT_EQ(hud().ExpandText(0, c.text), c.expected) << c.text;
    EXPECT_EQ(hud().ExpandText(0, "POS_%p/%P"), position);
    race->m_uRunFlags |= kAppFlagMiles;
    EXPECT_EQ(hud().ExpandText(0, "%s"), " 89"); // 40.1 x 2.232
    race->m_Camera.m_fFrameTime = 0.0f;
    EXPECT_EQ(hud().ExpandText(0, "%f"), "0");

    // The standings: row indices, and only finished riders in element 7 and
    // in the lists; the viewed bike's row is highlighted.
    bike(0).Status |= kBikeFinished;
    bike(1).Status |= kBikeFinished;
    bike(0).RaceTime = 125.5f;
    EXPECT_EQ(hud().ExpandText(7, "%S60b %S61b %S62b"), "1 2 ");
    EXPECT_EQ(hud().ExpandText(4, "%S42b"), "3");
    EXPECT_EQ(hud().ExpandText(7, "%S60a"), "02:05:50");
    int highlighted = -2;
    EXPECT_EQ(hud().ExpandText(3, "%Aa", &highlighted), "1\n2\n");
    const int viewedPlace = viewed.RacePosition - 1;
    EXPECT_EQ(highlighted, viewedPlace < 2 ? viewedPlace : -1);
    // Laps behind the leader instead of a time.
    bike(1).Laps = 0;
    EXPECT_EQ(hud().ExpandText(3, "%Ad"), "02:05:50\n1 LAP\n");
}

// Numbers print as their printf formats would, whatever their sign and
// however many digits they have: the read-outs' widths ("%5lld" revs,
// "%2lld" position, "%lld" gear) and the times' zero-padded fields
// ("%02lld", the sign before the zeros) of negative and large times.
TEST_F(HudDraw, NumbersPrintAsTheirFormatsWouldAtEveryWidthAndSign)
{
    Open(8);
    Racing(4, 6);
    Bike& viewed = *race->ViewedBike();
    const auto printed = [](const char* format, long long value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    for (long long v : {0LL, 1LL, -1LL, 7LL, -7LL, 10LL, -10LL, 99LL, -99LL, 100LL, 12345LL, -12345LL, 99999LL,
                        123456LL, -123456LL, 2000000000LL, -2000000000LL}) {
        SCOPED_TRACE(v);
        viewed.Rpm = static_cast<float>(v);
        EXPECT_EQ(hud().ExpandText(0, "%r"), printed("%5lld", static_cast<long long>(viewed.Rpm)));
        viewed.RacePosition = static_cast<std::int32_t>(v);
        EXPECT_EQ(hud().ExpandText(0, "<%p>"), "<" + printed("%2lld", v) + ">");
        viewed.Gear = static_cast<std::int8_t>(v);
        EXPECT_EQ(hud().ExpandText(0, "%g"), printed("%lld", viewed.Gear + 1LL));
    }
    for (float t : {-3725.37f, -61.5f, -0.25f, -0.0f, 0.004f, 9.99f, 3599.99f, 6000.0f, 1.0e7f, -1.0e7f, 3.0e9f}) {
        const long long whole = static_cast<long long>(std::clamp(t, -2.0e9f, 2.0e9f));
        const long long hundredths = static_cast<long long>(std::clamp(100.0f * t, -2.0e9f, 2.0e9f));
        char text[64];
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 60, whole % 60, hundredths % 100);
        EXPECT_EQ(FormatRaceTime(t), text) << t;
    }
}

// Where the overlay lands on every screen width it is made for: each text an
// element shows at a fixed place (not a scrolling row) lies inside the
// screen, and no two texts of one element that show together overlap. A
// text at x < 0 is centred on -x; the rectangle of a line is its width in
// its font by the font's own measure, and a cell high. A menu's entry
// shows one of its two texts (10 x entry selected, 10 x entry + 1 not).
TEST_F(HudDraw, EveryTextOfTheOverlayLandsOnTheScreenApartFromTheOthers)
{
    Open(8);
    Racing(4, 6);
    for (int i = 0; i < 6; ++i) {
        bike(i).Laps = 1;
        bike(i).RacePosition = i + 1;
        race->m_StandingOrder[static_cast<std::size_t>(i)] = i;
    }
    // The widest read-outs a race shows: a two-digit place, three-digit
    // speed, times of minutes.
    Bike& viewed = *race->ViewedBike();
    viewed.LapTime = 98.76f;
    viewed.BestLap = 97.65f;
    viewed.Gear = 5;
    viewed.Speed = 80.0f;
    input.m_fRaceClock = 754.32f;
    race->m_Camera.m_fFrameTime = 0.02f;

    struct Box {
        int x0, y0, x1, y1; // x1, y1 past the end
        int code;
        std::string what;
    };
    // Two menu codes are never shown together when they are one entry's two
    // looks, or both shown only while their (different) entries are
    // selected.
    const auto together = [](int a, int b) {
        const bool menus = a >= 10 && b >= 10;
        return !(menus && ((a / 10 == b / 10 && a != b) || (a / 10 != b / 10 && a % 2 == 0 && b % 2 == 0)));
    };
    for (const int width : {320, 640, 1024})
        for (const char kind : {'s', 'h'}) {
            const std::string file = "Data\\OP" + std::to_string(width) + kind + ".dat";
            ASSERT_TRUE(hud().CockpitLoad(file.c_str())) << file << ": " << hud().LoadError();
            const int height = width == 320 ? 200 : width * 3 / 4;
            const HudContent& content = *hud().Content();
            for (std::size_t e = 0; e < std::size(content.def.elements); ++e) {
                const OverlayElement& el = content.def.elements[e];
                std::vector<Box> boxes;
                for (const OverlayText& t : el.texts) {
                    if (t.y < 0)
                        continue;
                    int highlighted = -1;
                    const std::string text = hud().ExpandText(static_cast<int>(e), t.text, &highlighted);
                    int y = t.y;
                    std::size_t from = 0;
                    for (int line = 0; from <= text.size(); ++line) {
                        const std::size_t end = std::min(text.find('\n', from), text.size());
                        const std::string piece = text.substr(from, end - from);
                        const int f = line == highlighted ? t.font + 1 : t.font;
                        ASSERT_LT(static_cast<std::size_t>(f), content.fonts.size());
                        const lib2d_font& font = *content.fonts[static_cast<std::size_t>(f)];
                        const OverlayFont& rec = content.def.fonts[static_cast<std::size_t>(f)];
                        const int w = font.text_width(piece.c_str(), rec.space, rec.spacing);
                        const int x = t.x < 0 ? -t.x - w / 2 : t.x;
                        const std::string what = file + " " + el.name + " \"" + piece + "\"";
                        if (!piece.empty()) {
                            EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= width && y + font.cell_height <= height)
                                << what << " at " << x << ", " << y << " is " << w << " wide: off the " << width
                                << " x " << height << " screen";
                            boxes.push_back({x, y, x + w, y + font.cell_height, t.code, what});
                        }
                        if (end >= text.size())
                            break;
                        from = end + 1;
                        y += font.cell_height;
                    }
                }
                for (std::size_t a = 0; a < boxes.size(); ++a)
                    for (std::size_t b = a + 1; b < boxes.size(); ++b) {
                        const Box& p = boxes[a];
                        const Box& q = boxes[b];
                        const bool overlap = p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1;
                        EXPECT_FALSE(overlap && together(p.code, q.code)) << p.what << " overlaps " << q.what;
                    }
            }
        }
}

// The viewed rider's finish banner ("FINISHED P<n>" and his colour) comes up
// with the finish standings, which stay: on every screen width, the banner's
// text and square lie inside the standings' box and clear of its six rows
// (the bands of their squares, places, names and times), and the box lies
// on the screen.
TEST_F(HudDraw, TheFinishBannerSitsInsideTheStandingsBoxClearOfItsRows)
{
    Open(8);
    Racing(4, 6);
    for (int i = 0; i < 6; ++i) {
        bike(i).Laps = 1;
        bike(i).RacePosition = i + 1;
        bike(i).RaceTime = 598.76f + static_cast<float>(i);
        bike(i).Status |= kBikeFinished;
        race->m_StandingOrder[static_cast<std::size_t>(i)] = i;
    }
    constexpr int kStandings = 7, kBanner = 14;
    struct Rect {
        int x0, y0, x1, y1;
        std::string what;
    };
    for (const int width : {320, 640, 800, 1024}) {
        const std::string file = "Data\\OP" + std::to_string(width) + "s.dat";
        ASSERT_TRUE(hud().CockpitLoad(file.c_str())) << file << ": " << hud().LoadError();
        const int height = width == 320 ? 200 : width * 3 / 4;
        const HudContent& content = *hud().Content();
        // The place a banner prints is the one captured at the finish: two
        // digits at most.
        const auto rects = [&](int e) {
            const OverlayElement& el = content.def.elements[e];
            std::vector<Rect> out;
            for (const OverlayText& t : el.texts) {
                std::string text = hud().ExpandText(e, t.text, nullptr);
                if (e == kBanner)
                    text = std::regex_replace(text, std::regex("P\\d*$"), "P18");
                const lib2d_font& font = *content.fonts[static_cast<std::size_t>(t.font)];
                const OverlayFont& rec = content.def.fonts[static_cast<std::size_t>(t.font)];
                const int w = font.text_width(text.c_str(), rec.space, rec.spacing);
                const int x = t.x < 0 ? -t.x - w / 2 : t.x;
                if (!text.empty())
                    out.push_back({x, t.y, x + w, t.y + font.cell_height, el.name + " \"" + text + "\""});
            }
            for (const OverlaySprite& s : el.sprites)
                out.push_back({s.x, s.y, s.x + s.width, s.y + s.height, el.name + " " + s.name});
            return out;
        };
        const OverlayElement& standings = content.def.elements[kStandings];
        ASSERT_EQ(standings.boxValues, 8) << file;
        const Rect box{standings.box[0], standings.box[1], standings.box[0] + standings.box[2],
                       standings.box[1] + standings.box[3], "the standings' box"};
        EXPECT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 <= width && box.y1 <= height)
            << file << ": the standings' box " << box.x0 << ".." << box.x1 << " x " << box.y0 << ".." << box.y1
            << " is off the " << width << " x " << height << " screen";
        // A row is the band of the box its square and texts lie in, whatever
        // the width of the names it shows.
        std::vector<Rect> rows = rects(kStandings);
        for (Rect& r : rows) {
            r.x0 = box.x0;
            r.x1 = box.x1;
        }
        const std::vector<Rect> banner = rects(kBanner);
        ASSERT_EQ(banner.size(), 2u) << file;
        ASSERT_GE(rows.size(), 18u) << file;
        for (const Rect& b : banner) {
            EXPECT_TRUE(b.x0 >= box.x0 && b.y0 >= box.y0 && b.x1 <= box.x1 && b.y1 <= box.y1)
                << file << ": " << b.what << " at " << b.x0 << ".." << b.x1 << " x " << b.y0 << ".." << b.y1
                << " is outside the standings' box " << box.x0 << ".." << box.x1 << " x " << box.y0 << ".." << box.y1;
            for (const Rect& r : rows)
                EXPECT_FALSE(b.x0 < r.x1 && r.x0 < b.x1 && b.y0 < r.y1 && r.y0 < b.y1)
                    << file << ": " << b.what << " overlaps " << r.what;
        }
    }
}

// The cockpit: all rev lights drawn unlit after a redraw request, then the
// leading lights whose threshold the engine speed passes drawn lit, and
// unlit again as it falls; the speed and gear digits at their records.
// They are painted into the textures of the model's 3D cockpit that its
// cockpit file names (the dials the rider looks at), where they stay until
// painted over, and the screen is left alone.
TEST_F(HudDraw, RevLightsAndReadOutsFollowTheEngine)
{
    Open(8);
    Racing();
    Bike& viewed = *race->ViewedBike();
    const int model = viewed.GridEntry->Model;
    const HudContent::Cockpit& cockpit = hud().Content()->cockpits[model];
    ASSERT_TRUE(cockpit.loaded);
    const CockpitDefinition& def = cockpit.def;
    const std::string folder = std::string("Gfx\\Cockpit\\") + race->m_BikeModels[model].Maker.ModelName + "\\";

    // Each picture's texture: the one the cockpit file names.
    mtr_texture* speedTexture = cockpit.pictures[0].target;
    mtr_texture* gearTexture = cockpit.pictures[1].target;
    mtr_texture* revTexture = cockpit.pictures[2].target;
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(cockpit.pictures[k].target, nullptr) << k;
        EXPECT_STREQ(cockpit.pictures[k].target->name, def.textures[k]) << k;
    }
    ASSERT_EQ(cockpit.pictures[3].target, revTexture);
    // The software type's texels: bytes, rows 256 apart.
    const auto texels = [](const mtr_texture* t) {
        std::vector<std::uint8_t> out;
        for (int y = 0; y < t->height; ++y)
            out.insert(out.end(), t->pixels + y * 256, t->pixels + y * 256 + t->width);
        return out;
    };
    const auto restore = [](mtr_texture* t, const std::vector<std::uint8_t>& bytes) {
        for (int y = 0; y < t->height; ++y)
            std::copy_n(bytes.begin() + y * t->width, t->width, t->pixels + y * 256);
    };
    const std::vector<std::uint8_t> blankSpeed = texels(speedTexture), blankGear = texels(gearTexture),
                                    blankRevs = texels(revTexture);

    // The reference: the sheets drawn by themselves into the same textures.
    lib2d_picture on, off, speed, gear;
    on.set_value(revTexture);
    off.set_value(revTexture);
    speed.set_value(speedTexture);
    gear.set_value(gearTexture);
    ASSERT_EQ(on.load((folder + "RevOn.pcx").c_str(), def.pictures[2].width, def.pictures[2].height,
                      def.pictures[2].frames, def.pictures[2].frames), 1);
    ASSERT_EQ(off.load((folder + "RevOff.pcx").c_str(), def.pictures[3].width, def.pictures[3].height,
                       def.pictures[3].frames, def.pictures[3].frames), 1);
    ASSERT_EQ(speed.load((folder + "Speed.pcx").c_str(), def.pictures[0].width, def.pictures[0].height, 10, 10), 1);
    ASSERT_EQ(gear.load((folder + "Gear.pcx").c_str(), def.pictures[1].width, def.pictures[1].height, 10, 10), 1);
    struct Painted {
        std::vector<std::uint8_t> speed, gear, revs;
        bool operator==(const Painted&) const = default;
    };
    const auto painted = [&] { return Painted{texels(speedTexture), texels(gearTexture), texels(revTexture)}; };
    const auto reference = [&](int lit, const char* kmh, const char* gears) {
        restore(speedTexture, blankSpeed);
        restore(gearTexture, blankGear);
        restore(revTexture, blankRevs);
        for (std::size_t k = 0; k < def.revLights.size(); ++k)
            (static_cast<int>(k) < lit ? on : off).draw(def.revLights[k].x, def.revLights[k].y, static_cast<int>(k));
        int x = def.pictures[0].x;
        for (const char* c = kmh; *c; ++c, x += def.pictures[0].width + def.pictures[0].spacing)
            speed.draw(x, def.pictures[0].y, *c - '0');
        x = def.pictures[1].x;
        for (const char* c = gears; *c; ++c, x += def.pictures[1].width + def.pictures[1].spacing)
            gear.draw(x, def.pictures[1].y, *c - '0');
        return painted();
    };
    const auto blank = [&] {
        restore(speedTexture, blankSpeed);
        restore(gearTexture, blankGear);
        restore(revTexture, blankRevs);
    };

    viewed.Rpm = static_cast<float>(def.revLights[2].threshold) + 1.0f; // lights 0, 1, 2
    viewed.Speed = 25.0f;                                               // 90 km/h
    viewed.Gear = 2;
    Painted expected = reference(3, "090", "03");
    blank();
    Clear(0);
    const std::vector<std::uint32_t> screen = Screen();
    hud().SetViewedBike(&viewed); // asks for a redraw of every light
    hud().DrawCockpit();
    const Painted first = painted();
    EXPECT_TRUE(first == expected);
    EXPECT_NE(first.speed, blankSpeed);
    EXPECT_TRUE(Screen() == screen) << "drawn on the screen as well";

    // Falling to one light: lights 2 and 1 go out over what was drawn.
    viewed.Rpm = static_cast<float>(def.revLights[0].threshold) + 1.0f;
    expected = reference(1, "090", "03");
    // Only what changed is drawn: start from the previous picture.
    (void)reference(3, "090", "03");
    hud().DrawCockpit();
    EXPECT_TRUE(painted() == expected);

    // In miles an hour (run flags bit 5): 40 m/s is 89.5 mph, shown as 089
    // (40 x 2.232 = 89.28, truncated).
    race->m_uRunFlags |= kAppFlagMiles;
    viewed.Speed = 40.0f;
    expected = reference(1, "089", "03");
    blank();
    hud().SetViewedBike(&viewed);
    hud().DrawCockpit();
    EXPECT_TRUE(painted() == expected);
}

// Every overlay file of the kit loads with its sheets and fonts; a
// damaged one leaves the race without an overlay, saying why, and the race
// runs on; the translations are read only for a language other than 0.
TEST_F(HudDraw, OverlaysLoadOrLeaveTheRaceWithoutOne)
{
    Open(16);
    Racing();
    for (const char* file : {"Data\\OP320s.dat", "Data\\OP640h.dat", "Data\\OP800s.dat", "Data\\OP1024h.dat"}) {
        EXPECT_TRUE(hud().CockpitLoad(file)) << file << ": " << hud().LoadError();
        EXPECT_TRUE(hud().Loaded());
    }
    const auto texts = [&](int element) {
        std::string all;
        for (const OverlayText& t : hud().Content()->def.elements[element].texts)
            all += std::string(t.text) + ";";
        return all;
    };
    app.m_nLanguage = 1;
    ASSERT_TRUE(hud().CockpitLoad("Data\\OP640s.dat"));
    EXPECT_NE(texts(2).find("CONTINUE;"), std::string::npos) << texts(2);
    app.m_nLanguage = 0;
    ASSERT_TRUE(hud().CockpitLoad("Data\\OP640s.dat"));
    EXPECT_NE(texts(2).find("RESUME;"), std::string::npos) << texts(2);

    // The race list of the file with a 20th name.
    std::string text = ReadText(dir() / "Data" / "OP640s.dat");
    const std::size_t at = text.find("SINGLE_RACE\r\n");
    ASSERT_NE(at, std::string::npos);
    text.insert(text.find("END_LIST", at), "    sEXTRA\r\n");
    WriteText(dir() / "Data" / "OP640s.dat", text);
    EXPECT_FALSE(hud().CockpitLoad("Data\\OP640s.dat"));
    EXPECT_FALSE(hud().Loaded());
    EXPECT_NE(hud().LoadError().find("exactly 19"), std::string::npos) << hud().LoadError();
    // The race runs on: messages and timers without drawing.
    Clear(0);
    hud().Raise(0x2000);
    race->m_Camera.m_fFrameTime = 0.02f;
    OverlayFrame();
    EXPECT_TRUE(hud().Test(0x2000));
    EXPECT_TRUE(Screen() == std::vector<std::uint32_t>(640 * 480, 0));
    // Nothing to draw on: the sheets do not load.
    device_.release();
    EXPECT_FALSE(hud().CockpitLoad("Data\\OP640h.dat"));
}

// A race without riders edits its trackside cameras: the overlay prints the
// editor's eye and the current camera's number, lens, range and limits in
// font 4 at x 10 (the same font drawn by itself is the reference).
TEST_F(HudDraw, TheCameraEditorsReadOuts)
{
    Open(8);
    Header("Sugo", 4, 0);
    Start();
    ASSERT_TRUE(hud().CockpitLoad("Data\\OP640s.dat")) << hud().LoadError();
    CameraEditor& editor = race->m_CameraEditor;
    editor.m_Eye = Vec3(12.5f, 3.25f, -40.75f);

    const OverlayFont& rec = hud().Content()->def.fonts[4];
    lib2d_font font;
    ASSERT_EQ(font.load((std::string("Gfx\\Fonts\\") + rec.file).c_str(), rec.cellWidth, rec.cellHeight, rec.across,
                        rec.count, rec.first),
              1);
    font.set_clip(0, 640, 0, 480);
    const auto reference = [&](const std::vector<std::pair<int, std::string>>& lines) {
        Clear(0);
        for (const auto& [y, text] : lines) {
            if (rec.gapDrawer)
                font.draw_text_gap(text.c_str(), 10, y, rec.space, rec.spacing);
            else
                font.draw_text(text.c_str(), 10, y, rec.space, rec.spacing);
        }
        return Screen();
    };
    const auto drawn = [&] {
        Clear(0);
        race->m_Camera.m_fFrameTime = 0.0f;
        OverlayFrame();
        return Screen();
    };
    const std::vector<std::pair<int, std::string>> eye = {{10, "X:12.500000"}, {40, "Z:-40.750000"}, {70, "Y:3.250000"}};
    std::vector<std::uint32_t> expected = reference(eye);
    EXPECT_TRUE(drawn() == expected) << "no camera yet: the eye only";

    ASSERT_TRUE(editor.AddCamera());
    ASSERT_TRUE(editor.AddCamera());
    editor.m_fFov = 0.5235988f; // 30 degrees
    const TvCamera& camera = editor.Cameras()[editor.Current()];
    ASSERT_EQ(editor.Current(), 1);
    std::vector<std::pair<int, std::string>> all = eye;
    all.emplace_back(100, "2/2 30");
    ASSERT_EQ(camera.From, 10.0f);
    ASSERT_EQ(camera.To, 20.0f);
    all.emplace_back(130, "T[10:20]");
    // 2 and 80 degrees, which the radians give back a hair short of whole.
    all.emplace_back(160, "F[2:80]");
    expected = reference(all);
    EXPECT_TRUE(drawn() == expected);
    EXPECT_NE(expected, reference(eye));
}

// Damaged pictures and fonts the overlay files name. A picture missing from
// its folder is taken from the folder's archive; missing from both, or not a
// picture at all, it refuses the whole overlay (the race runs on without
// one, saying why); a cut-short picture loads with its missing pixels 0. A
// cockpit's damaged sheet leaves only that model without its cockpit.
TEST_F(HudDraw, DamagedSheetsAndFontsLeaveTheRaceWithoutThem)
{
    enum Damage { Missing, MissingEverywhere, Truncated, Garbage };
    struct Case {
        const char* file;
        const char* archive; // the folder's archive (MissingEverywhere)
        Damage damage;
        bool overlayLoads;
        const char* cockpitLost; // the model left without its cockpit
    };
    const Case cases[] = {
        {"Gfx/Cockpit/Flags.pcx", nullptr, Missing, true, nullptr},
        {"Gfx/Cockpit/Flags.pcx", "Gfx/Cockpit.mix", MissingEverywhere, false, nullptr},
        {"Gfx/Cockpit/Light/Lights.pcx", nullptr, Truncated, true, nullptr},
        {"Gfx/Cockpit/mouse.pcx", nullptr, Garbage, false, nullptr},
        {"Gfx/Fonts/HudBig640.pcx", "Gfx/Fonts.mix", MissingEverywhere, false, nullptr},
        {"Gfx/Fonts/HudText640.pcx", nullptr, Garbage, false, nullptr},
        {"Gfx/Cockpit/Riders.pcx", nullptr, Truncated, true, nullptr},
        {"Gfx/Cockpit/Button640.pcx", nullptr, Garbage, false, nullptr},
        {"Gfx/Cockpit/Kestrel/RevOn.pcx", "Gfx/Kestrel.mix", MissingEverywhere, true, "Kestrel"},
        {"Gfx/Cockpit/Kestrel/Speed.pcx", nullptr, Garbage, true, "Kestrel"},
    };
    Open(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Racing();
        race->m_uGfxFlags |= 0x100; // every model's cockpit
        const std::filesystem::path path = dir() / c.file;
        const std::string good = ReadText(path);
        ASSERT_FALSE(good.empty());
        std::string archive;
        if (c.damage == Missing || c.damage == MissingEverywhere)
            std::filesystem::remove(path);
        if (c.damage == MissingEverywhere) {
            ASSERT_NE(c.archive, nullptr);
            archive = ReadText(dir() / c.archive);
            ASSERT_FALSE(archive.empty()) << c.archive;
            std::filesystem::remove(dir() / c.archive);
        }
        if (c.damage == Truncated)
            WriteText(path, good.substr(0, good.size() / 3));
        if (c.damage == Garbage)
            WriteText(path, std::string(good.size(), '\x5A'));

        EXPECT_EQ(hud().CockpitLoad("Data\\OP640s.dat"), c.overlayLoads);
        EXPECT_EQ(hud().Loaded(), c.overlayLoads);
        if (!c.overlayLoads) {
            EXPECT_FALSE(hud().LoadError().empty());
        } else {
            for (int model = 0; model < kBikeModelCount; ++model) {
                const bool lost = c.cockpitLost && std::string(race->m_BikeModels[model].Maker.ModelName) == c.cockpitLost;
                EXPECT_EQ(hud().Content()->cockpits[model].loaded, !lost) << model;
            }
        }
        // The race runs on, its menus and messages with or without pictures.
        hud().Raise(kHudPauseMenu);
        Frame();
        Frame();
        EXPECT_TRUE(hud().Test(kHudPauseMenu));

        WriteText(path, good);
        if (!archive.empty())
            WriteText(dir() / c.archive, archive);
        race.reset();
    }
}

} // namespace

namespace {

// "MM:SS:HH" (after an optional "+ " or "- ") back to seconds, the sign
// kept; NaN for anything else.
double ParseShownTime(const std::string& text)
{
    std::string t = text;
    double sign = 1.0;
    if (t.size() > 2 && (t.compare(0, 2, "+ ") == 0 || t.compare(0, 2, "- ") == 0 || t.compare(0, 2, "  ") == 0)) {
        sign = t[0] == '-' ? -1.0 : 1.0;
        t = t.substr(2);
    }
    int m = 0, s = 0, h = 0;
    char tail = 0;
    if (std::sscanf(t.c_str(), "%d:%d:%d%c", &m, &s, &h, &tail) != 3)
        return std::nan("");
    return sign * (m * 60.0 + s + h / 100.0);
}

} // namespace

// The gap codes in a race, against the riders' crossings of the line as the
// test sees them (a rider's race time on the frame its lap count goes up;
// frames of 5 ms). Each time the viewed rider (at the back of the grid)
// ends a lap, a table of the five codes: %Dl its last crossing, %Dh the lap
// just ended (the first timed from the green light), %Di how much longer
// than the one before, signed, %De the gap to the rider one place ahead
// (the lap message's compared rider), %Dg the gap to the leader, both blank
// when the viewed rider leads or the other is on another lap. Before its
// first crossing only %Dl prints. On the next frame the lap message
// (element 12) drawn on the screen shows "GAP" with the gap ahead and "LAP"
// with the lap's time and difference, not the session's time left.
TEST_F(HudDraw, TheLapMessageShowsTheGapsTheCrossingsGive)
{
    Open(16);
    Header("Sugo", 4, 4, 3);
    Start();
    ASSERT_TRUE(hud().CockpitLoad("Data\\OP640s.dat")) << hud().LoadError();
    const int viewed = 3;
    race->SetViewRider(viewed);
    hud().SetViewedBike(&bike(viewed));
    std::vector<std::string> shown;
    hud().WatchTexts([&](int element, const std::string& line) {
        if (element == 12)
            shown.push_back(line);
    });
    std::vector<std::vector<double>> crossings(4);
    std::vector<int> laps(4);
    for (int i = 0; i < 4; ++i)
        laps[static_cast<std::size_t>(i)] = bike(i).Laps;

    struct Row {
        const char* code;
        bool blank;     // nothing printed
        double value;   // else this time, within the tolerance
        double tolerance;
    };
    const auto check = [&](const std::vector<Row>& rows, const std::string& when) {
        for (const Row& r : rows) {
            const std::string text = hud().ExpandText(12, r.code);
            if (r.blank) {
                EXPECT_EQ(text, "") << r.code << " " << when;
            } else {
                EXPECT_NEAR(ParseShownTime(text), r.value, r.tolerance) << r.code << " \"" << text << "\" " << when;
            }
        }
    };

    bool checkedBeforeCrossing = false;
    int checked = 0;
    bool drawnPending = false;
    double shownGap = -1.0, shownLap = 0.0, shownDelta = 0.0; // what element 12 must show next frame
    bool gapBlank = false;
    int shownChecks = 0;
    const auto watch = [&] {
        if (drawnPending) {
            // The frame drawn since the lap message went up.
            drawnPending = false;
            std::string gapLine, lapLine;
            for (const std::string& line : shown) {
                if (line.rfind("GAP", 0) == 0)
                    gapLine = line;
                if (line.rfind("LAP", 0) == 0)
                    lapLine = line;
            }
            EXPECT_FALSE(gapLine.empty()) << "the lap message shows no gap line";
            EXPECT_FALSE(lapLine.empty()) << "the lap message shows no lap line";
            if (!gapLine.empty() && !gapBlank) {
                EXPECT_NEAR(ParseShownTime(gapLine.substr(4)), shownGap, 0.011) << gapLine;
            }
            if (!gapLine.empty() && gapBlank) {
                EXPECT_EQ(gapLine.find(':'), std::string::npos) << gapLine;
            }
            if (lapLine.size() >= 12) {
                EXPECT_NEAR(ParseShownTime(lapLine.substr(4, 8)), shownLap, 0.05) << lapLine;
                if (checked >= 2) {
                    EXPECT_NEAR(ParseShownTime(lapLine.substr(13)), shownDelta, 0.08) << lapLine;
                }
            } else {
                ADD_FAILURE() << "lap line \"" << lapLine << "\"";
            }
            ++shownChecks;
        }
        shown.clear();
        for (int i = 0; i < 4; ++i) {
            auto& seen = laps[static_cast<std::size_t>(i)];
            if (bike(i).Laps > seen && bike(i).Laps >= 1)
                crossings[static_cast<std::size_t>(i)].push_back(bike(i).RaceTime);
            seen = bike(i).Laps;
        }
        const auto& mine = crossings[viewed];
        if (!checkedBeforeCrossing && mine.empty() && (flags() & kRaceRacing) && input.m_fRaceClock > 20.0f) {
            checkedBeforeCrossing = true;
            check({{"%De", true, 0, 0}, {"%Dg", true, 0, 0}, {"%Dh", true, 0, 0}, {"%Di", true, 0, 0}},
                  "before the first crossing");
        }
        // The frame the viewed rider's lap message goes up.
        if (mine.size() == static_cast<std::size_t>(checked + 1) && hud().Test(0x1000)) {
            const std::size_t n = mine.size() - 1;
            ++checked;
            const Bike* ahead = nullptr;
            const Bike* leader = nullptr;
            for (int i = 0; i < 4; ++i) {
                if (bike(i).RacePosition == bike(viewed).RacePosition - 1)
                    ahead = &bike(i);
                if (bike(i).RacePosition == 1)
                    leader = &bike(i);
            }
            const auto gapTo = [&](const Bike* other) {
                const auto& theirs = other ? crossings[static_cast<std::size_t>(other->Index)] : mine;
                if (!other || other == &bike(viewed) || theirs.size() != mine.size())
                    return Row{"", true, 0, 0};
                return Row{"", false, mine[n] - theirs[n], 0.011};
            };
            Row e = gapTo(ahead), g = gapTo(leader);
            e.code = "%De";
            g.code = "%Dg";
            const double lap = n == 0 ? mine[0] : mine[n] - mine[n - 1];
            std::vector<Row> rows = {{"%Dl", false, mine[n], 0.02}, {"%Dh", false, lap, 0.05}, e, g};
            if (n >= 1)
                rows.push_back({"%Di", false, lap - (n == 1 ? mine[0] : mine[n - 1] - mine[n - 2]), 0.08});
            check(rows, "at crossing " + std::to_string(n + 1));
            EXPECT_TRUE(!e.blank || !g.blank || ahead == nullptr) << "someone to compare with";
            gapBlank = e.blank;
            shownGap = e.value;
            shownLap = lap;
            shownDelta = n >= 1 ? rows.back().value : 0.0;
            drawnPending = true;
        }
        return checked == 2 && !drawnPending;
    };
    ASSERT_TRUE(FramesUntil(watch, 400 * 200, 5));
    EXPECT_TRUE(checkedBeforeCrossing);
    EXPECT_EQ(shownChecks, 2);
}
