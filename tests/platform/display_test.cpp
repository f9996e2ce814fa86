/*
 * Tests for the platform display layer: the default display description, video and texture memory
 * budgets, fills, blits with and without a colour key, flipping primaries and the frames they
 * present, palettes in full screen, mode changes, a 3D device's viewport clear, depth buffer
 * refills, clippers, lost surfaces and fault seams. The fixture puts the display description back
 * before and after each test, so a test that changes it does not reach the next one. Its helpers
 * build surface specs, create surfaces through a driver and read or write single pixels under a
 * lock and unlock. Multi-byte pixels are treated as little-endian, with byte 0 as the low byte.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/fault_seam.h"
#include "platform/frame.h"
#include "tests/platform/window_fixture.h"

using namespace platform;

namespace {

// Fixture on top of the window fixture, so popups and framed windows can be made. It also carries
// the helpers that every test uses to create and probe surfaces.
class Display : public torvane_test::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Runs after the window fixture is up, so each test starts from the default description.
        reset_display_description();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the description goes back before the window
        // fixture tears down.
        reset_display_description();
        WindowFixture::TearDown();
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // that return void. On failure this returns whatever create_surface left in s, so callers that
    // go on to use the surface check it with ASSERT_TRUE.
    static std::unique_ptr<Surface> make(DisplayDriver& driver, SurfaceSpec spec, WindowHandle window = {})
    {
        std::unique_ptr<Surface> s;
        EXPECT_EQ(driver.create_surface(spec, window, s), DisplayResult::Ok);
        return s;
    }
    // Sets only size, layout and place; kind and every other field keep SurfaceSpec's defaults.
    // Place defaults to system memory.
    static SurfaceSpec offscreen(int w, int h, PixelLayout layout, MemoryPlace place = MemoryPlace::System)
    {
        SurfaceSpec spec;
        spec.width = w;
        spec.height = h;
        spec.layout = layout;
        spec.place = place;
        return spec;
    }
    // Reads pixel (x, y) at byte offset y * pitch + x * bytes per pixel. For example, (4, 3) in a
    // 16-bit surface with pitch 16 is byte 3 * 16 + 4 * 2 = 56. Two-byte pixels are joined low
    // byte first; one-byte layouts read a single byte.
    static std::uint32_t pixel(Surface& s, int x, int y)
    {
        SurfaceLock lock;
        EXPECT_EQ(s.lock(lock), DisplayResult::Ok);
        const std::uint8_t* p = lock.pixels + y * lock.pitch + x * bytes_per_pixel(s.layout());
        const std::uint32_t v = bytes_per_pixel(s.layout()) == 1 ? p[0] : (p[0] | p[1] << 8);
        s.unlock();
        return v;
    }
    // Writes the low byte, and the high byte only for 2-byte layouts. A failed ASSERT here returns
    // from this helper only, not from the calling test.
    static void put(Surface& s, int x, int y, std::uint32_t v)
    {
        SurfaceLock lock;
        ASSERT_EQ(s.lock(lock), DisplayResult::Ok);
        std::uint8_t* p = lock.pixels + y * lock.pitch + x * bytes_per_pixel(s.layout());
        p[0] = static_cast<std::uint8_t>(v);
        if (bytes_per_pixel(s.layout()) == 2)
            p[1] = static_cast<std::uint8_t>(v >> 8);
        s.unlock();
    }
};

} // namespace

// The default description checked field by field; later tests rely on these modes, the 16-bit
// desktop and the three texture formats.
TEST_F(Display, TheDefaultDescriptionIsOneDriverOneHardwareRgbDevice)
{
    const DisplayDescription d = default_display_description();
    EXPECT_EQ(d.desktop.depth, 16);
    // At least nine modes; the first nine must be exactly the list below, in this order.
    ASSERT_GE(d.modes.size(), 9u);
    const std::vector<std::vector<int>> classic = {{320, 200, 8},  {512, 384, 8},  {640, 480, 8},
                                                   {800, 600, 8},  {1024, 768, 8}, {512, 384, 16},
                                                   {640, 480, 16}, {800, 600, 16}, {1024, 768, 16}};
    for (std::size_t i = 0; i < classic.size(); ++i) {
        EXPECT_EQ(d.modes[i].width, classic[i][0]) << i;
        EXPECT_EQ(d.modes[i].height, classic[i][1]) << i;
        EXPECT_EQ(d.modes[i].depth, classic[i][2]) << i;
    }
    // The desktop is listed as a 16-bit mode (unless it is one of the above).
    const DisplayModeInfo& last = d.modes.back();
    // The desktop mode comes last and is 16-bit, so a depth-16 device starts at the desktop's
    // width.
    EXPECT_EQ(last.depth, 16);
    EXPECT_EQ(last.width, d.desktop.width);

    ASSERT_EQ(d.devices.size(), 1u);
    const DeviceInfo& dev = d.devices[0];
    EXPECT_TRUE(dev.hardware);
    EXPECT_EQ(dev.colour_model, 2);
    EXPECT_EQ(dev.depth_buffer_depths, std::vector<int>{16});
    EXPECT_TRUE(dev.compare_less && dev.compare_less_equal);
    EXPECT_TRUE(dev.perspective_textures);
    EXPECT_FALSE(dev.square_textures_only);
    // The masks let other blend bits be set; only these two must be present.
    EXPECT_EQ(dev.source_blends & (kBlendOne | kBlendSourceAlpha), kBlendOne | kBlendSourceAlpha);
    EXPECT_EQ(dev.destination_blends & (kBlendZero | kBlendInverseSourceAlpha), kBlendZero | kBlendInverseSourceAlpha);
    EXPECT_TRUE(dev.texture_blends & kTextureBlendModulate);
    EXPECT_EQ(d.texture_formats,
              (std::vector<PixelLayout>{PixelLayout::Rgb565, PixelLayout::Rgb555, PixelLayout::Argb4444}));
    EXPECT_EQ(d.dac_bits, 8);

    // 0xF000 puts alpha in the top 4 bits. Rgb555 red 0x7C00 is bits 10–14. In Bgr565 red takes
    // the low 5 bits, 0x1F.
    const PixelMasks m4444 = pixel_masks(PixelLayout::Argb4444);
    EXPECT_EQ(m4444.alpha, 0xF000u);
    EXPECT_EQ(pixel_masks(PixelLayout::Rgb555).red, 0x7C00u);
    EXPECT_EQ(pixel_masks(PixelLayout::Bgr565).red, 0x1Fu);
    EXPECT_TRUE(pixel_masks(PixelLayout::Indexed8).palettised);
}

// Budgets are charged per byte: each surface's charge is subtracted when it is created and given
// back when it is destroyed.
TEST_F(Display, VideoSurfacesAreChargedToTheirBudgets)
{
    DisplayDescription d = default_display_description();
    d.video_memory = 100000;
    d.texture_memory = 40000;
    // Set before the driver is opened; the check right after open shows the driver reports these
    // figures.
    set_display_description(d);
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);

    std::uint64_t video = 0, texture = 0;
    ASSERT_EQ(driver->free_video_memory(video), DisplayResult::Ok);
    EXPECT_EQ(video, 100000u);
    {
        // 100 x 100 x 2 bytes, rows of 200 bytes: 20,000 bytes.
        auto a = make(*driver, offscreen(100, 100, PixelLayout::Rgb565, MemoryPlace::Video));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->place(), MemoryPlace::Video);
        driver->free_video_memory(video);
        // 100,000 − 20,000 = 80,000.
        EXPECT_EQ(video, 80000u);
        // System memory is not charged.
        auto sys = make(*driver, offscreen(100, 100, PixelLayout::Rgb565));
        driver->free_video_memory(video);
        EXPECT_EQ(video, 80000u);

        // A texture takes from both budgets; the texture budget ends first.
        SurfaceSpec tex = offscreen(100, 100, PixelLayout::Argb4444, MemoryPlace::Video);
        // A texture kind in video memory is charged to the video budget and to the texture budget.
        tex.kind = SurfaceKind::Texture;
        auto t = make(*driver, tex);
        driver->free_texture_memory(texture);
        // 40,000 − 100 × 100 × 2 = 20,000 left for textures; video is now 60,000.
        EXPECT_EQ(texture, 20000u);
        // The second texture uses the last 20,000 texture bytes (video falls to 40,000), so a
        // third is refused even though video memory remains.
        auto t2 = make(*driver, tex);
        std::unique_ptr<Surface> t3;
        EXPECT_EQ(driver->create_surface(tex, {}, t3), DisplayResult::NoVideoMemory);
        EXPECT_FALSE(t3);
        // A texture must be of a texture format.
        tex.layout = PixelLayout::Indexed8;
        // InvalidArgument rather than NoVideoMemory, although the texture budget is spent: the
        // format is judged before the budget. Indexed8 is not among the three texture formats.
        EXPECT_EQ(driver->create_surface(tex, {}, t3), DisplayResult::InvalidArgument);

        // 40,000 left: a surface that does not fit falls back to system
        // memory only when it may.
        SurfaceSpec big = offscreen(200, 101, PixelLayout::Rgb565, MemoryPlace::Video);
        std::unique_ptr<Surface> b;
        EXPECT_EQ(driver->create_surface(big, {}, b), DisplayResult::NoVideoMemory);
        big.any_place = true;
        // With any_place set, the same spec succeeds and lands in system memory.
        b = make(*driver, big);
        EXPECT_EQ(b->place(), MemoryPlace::System);
    }
    // Everything given back.
    driver->free_video_memory(video);
    driver->free_texture_memory(texture);
    EXPECT_EQ(video, 100000u);
    EXPECT_EQ(texture, 40000u);
}

// Two 5 × 4 16-bit system surfaces: a is the destination and b the source in the checks below.
TEST_F(Display, LockFillBlitAndColourKey)
{
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    auto a = make(*driver, offscreen(5, 4, PixelLayout::Rgb565));
    auto b = make(*driver, offscreen(5, 4, PixelLayout::Rgb565));

    // The pitch is at least a row and the address stays put.
    SurfaceLock first, second;
    ASSERT_EQ(a->lock(first), DisplayResult::Ok);
    a->unlock();
    // A row is 5 × 2 = 10 bytes; a pitch that is a multiple of 8 and at least 10 is at least 16.
    EXPECT_GE(first.pitch, 10);
    EXPECT_EQ(first.pitch % 8, 0);
    ASSERT_EQ(a->fill(nullptr, 0x1234), DisplayResult::Ok);
    ASSERT_EQ(a->lock(second), DisplayResult::Ok);
    a->unlock();
    // A fill does not move the memory; the pointer from before the fill is still valid after it.
    EXPECT_EQ(first.pixels, second.pixels);
    // (4, 3) is the last pixel, so a nullptr rectangle means the whole surface.
    EXPECT_EQ(pixel(*a, 4, 3), 0x1234u);

    // A fill of a rectangle stops at its right and bottom edges.
    const PixelRect inner{1, 1, 3, 2};
    // Rectangles are left, top, right, bottom with right and bottom exclusive: {1, 1, 3, 2} covers
    // x 1–2 of row 1 only.
    ASSERT_EQ(a->fill(&inner, 0xF800), DisplayResult::Ok);
    EXPECT_EQ(pixel(*a, 1, 1), 0xF800u);
    EXPECT_EQ(pixel(*a, 2, 1), 0xF800u);
    // x = 3 is the right edge, so it is left alone.
    EXPECT_EQ(pixel(*a, 3, 1), 0x1234u);
    // y = 2 is the bottom edge, so it is left alone.
    EXPECT_EQ(pixel(*a, 1, 2), 0x1234u);

    // A fill large enough to be cut into stretches of rows for the worker
    // threads (a frame's clear) sets every pixel of its rectangle, down to
    // the last row, and none beside it; 8 and 16 bits.
    struct FillCase {
        PixelLayout layout;
        std::uint32_t around, inside;
    };
    // Both pixel sizes, with inside and around values that differ in every byte, so a stray write
    // on either side shows up.
    for (const FillCase c : {FillCase{PixelLayout::Rgb565, 0x0101, 0x7BEF}, FillCase{PixelLayout::Indexed8, 0x01, 0xEF}}) {
        auto big = make(*driver, offscreen(1024, 768, c.layout));
        ASSERT_EQ(big->fill(nullptr, c.around), DisplayResult::Ok);
        // Leaves three columns on the left (0–2), three on the right (1021–1023), the first row
        // and the last row (767) outside the fill.
        const PixelRect most{3, 1, 1021, 767};
        ASSERT_EQ(big->fill(&most, c.inside), DisplayResult::Ok);
        SurfaceLock lock;
        ASSERT_EQ(big->lock(lock), DisplayResult::Ok);
        const int bytes = bytes_per_pixel(c.layout);
        int wrong = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                const std::uint8_t* p = lock.pixels + y * lock.pitch + x * bytes;
                const std::uint32_t v = bytes == 1 ? p[0] : (p[0] | p[1] << 8);
                const bool inside = x >= 3 && x < 1021 && y >= 1 && y < 767;
                // Mismatches are counted rather than checked one by one, so a bad fill gives one
                // failure, not hundreds of thousands.
                wrong += v != (inside ? c.inside : c.around);
            }
        big->unlock();
        EXPECT_EQ(wrong, 0) << static_cast<int>(c.layout);
    }

    // A keyed blit leaves out exactly the key value, not its neighbours.
    b->fill(nullptr, 0x07E0);
    put(*b, 0, 0, 0x07E1);
    put(*b, 1, 0, 0x07DF);
    b->set_colour_key(0x07E0);
    // nullptr rectangles blit the whole of b onto the whole of a. Key pixels leave a's 0x1234
    // background and its 0xF800 block as they were.
    ASSERT_EQ(a->blit(nullptr, *b, nullptr, true), DisplayResult::Ok);
    EXPECT_EQ(pixel(*a, 0, 0), 0x07E1u);
    EXPECT_EQ(pixel(*a, 1, 0), 0x07DFu);
    EXPECT_EQ(pixel(*a, 2, 0), 0x1234u);
    EXPECT_EQ(pixel(*a, 1, 1), 0xF800u);
    // Unkeyed, everything is copied.
    ASSERT_EQ(a->blit(nullptr, *b, nullptr, false), DisplayResult::Ok);
    // Unkeyed, the key colour is copied like any other value.
    EXPECT_EQ(pixel(*a, 2, 0), 0x07E0u);

    // A stretched blit: one source pixel to a 2 x 2 block.
    put(*b, 0, 0, 0xAAAA);
    const PixelRect one{0, 0, 1, 1}, block{3, 2, 5, 4};
    // {0, 0, 1, 1} is one pixel; {3, 2, 5, 4} covers x 3–4 and y 2–3, so that pixel is scaled up
    // to a 2 × 2 block.
    ASSERT_EQ(a->blit(&block, *b, &one, false), DisplayResult::Ok);
    for (int y = 2; y < 4; ++y)
        for (int x = 3; x < 5; ++x)
            EXPECT_EQ(pixel(*a, x, y), 0xAAAAu);

    // Rectangles outside the surface and layouts that differ are refused.
    const PixelRect outside{3, 3, 6, 4};
    EXPECT_EQ(a->fill(&outside, 0), DisplayResult::InvalidArgument);
    EXPECT_EQ(a->blit(&outside, *b, nullptr, false), DisplayResult::InvalidArgument);
    auto c = make(*driver, offscreen(5, 4, PixelLayout::Indexed8));
    // c is 8-bit and a is 16-bit; a blit needs both surfaces in the same layout.
    EXPECT_EQ(a->blit(nullptr, *c, nullptr, false), DisplayResult::InvalidArgument);
}

// Every pixel a blit writes is the source pixel at the same fraction of the
// source rectangle, rounded down: x_src = s.left + floor((x - d.left) x
// sw / dw), likewise for y; with a colour key, the key's pixels leave the
// destination as it was. Same size, shifted, shrunk, stretched, uneven
// ratios, in both pixel sizes, and a copy within one surface.
TEST_F(Display, BlitsTakeTheSourcePixelAtTheSameFractionOfTheRectangle)
{
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    // width and height have default member initialisers, so cases that list only five fields get
    // 40 × 30 surfaces.
    struct Case {
        PixelLayout layout;
        PixelRect dest, source;
        bool keyed;
        bool within;  // the source is the destination surface
        int width = 40, height = 30;  // of both surfaces
    };
    // Row 2 shifts 17 × 11 to 17 × 11. Row 4 shrinks 39 × 29 to 13 × 7: dest x 12 takes source x 1
    // + floor(12 × 39 / 13) = 37. Row 5 stretches 7 × 5 to 37 × 28: dest x 38 takes 5 + floor(36 ×
    // 7 / 37) = 5 + 6 = 11. The within row shrinks the surface onto an overlapping part of itself.
    const Case cases[] = {
        {PixelLayout::Rgb565, {0, 0, 40, 30}, {0, 0, 40, 30}, false, false},
        {PixelLayout::Rgb565, {3, 5, 20, 16}, {11, 2, 28, 13}, false, false},
        {PixelLayout::Rgb565, {3, 5, 20, 16}, {11, 2, 28, 13}, true, false},
        {PixelLayout::Rgb565, {0, 0, 13, 7}, {1, 1, 40, 30}, false, false},
        {PixelLayout::Rgb565, {2, 1, 39, 29}, {5, 4, 12, 9}, true, false},
        {PixelLayout::Indexed8, {0, 0, 40, 30}, {0, 0, 40, 30}, true, false},
        {PixelLayout::Indexed8, {7, 3, 33, 27}, {0, 0, 17, 11}, false, false},
        {PixelLayout::Rgb565, {10, 10, 30, 25}, {0, 0, 25, 20}, false, true},
        // Large enough to be cut into stretches of rows for the workers (a
        // frame's present).
        {PixelLayout::Rgb565, {0, 0, 640, 480}, {0, 0, 640, 480}, false, false, 640, 480},
        {PixelLayout::Rgb565, {1, 2, 1000, 700}, {3, 1, 1020, 767}, true, false, 1024, 768},
        {PixelLayout::Indexed8, {0, 3, 1024, 768}, {0, 0, 1024, 765}, false, true, 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dest " << c.dest.left << "," << c.dest.top << "-" << c.dest.right << ","
                                        << c.dest.bottom << " source " << c.source.left << "," << c.source.top << "-"
                                        << c.source.right << "," << c.source.bottom << (c.keyed ? " keyed" : "")
                                        << (c.within ? " within" : ""));
        const int w = c.width, h = c.height;
        auto dest = make(*driver, offscreen(w, h, c.layout));
        auto other = make(*driver, offscreen(w, h, c.layout));
        // In the within cases source and destination are the same surface, so the blit reads
        // pixels that it also writes.
        Surface& source = c.within ? *dest : *other;
        // Test values are masked to the pixel size so that what is written is also what is read
        // back.
        const std::uint32_t mask = c.layout == PixelLayout::Indexed8 ? 0xFFu : 0xFFFFu;
        const std::uint32_t key = 7;
        const auto source_value = [&](int x, int y) -> std::uint32_t {
            // Every third pixel of a row and column carries the key.
            return (x % 3 == 0 && y % 3 == 0) ? key : ((x * 37 + y * 101 + 1) & mask);
        };
        const auto background = [&](int x, int y) -> std::uint32_t { return (x * 5 + y * 11 + 3) & mask; };
        // before holds the destination as it was; taken holds the source values. In the within
        // case both are snapshots from before the blit, so an overlapping copy must give the
        // result of reading the source before any of it was overwritten.
        std::vector<std::uint32_t> before(static_cast<std::size_t>(w * h)), taken(before.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                put(source, x, y, source_value(x, y));
                if (!c.within)
                    put(*dest, x, y, background(x, y));
                // Read back after the puts, so in the within case before equals the source
                // picture.
                before[static_cast<std::size_t>(y * w + x)] = pixel(*dest, x, y);
                taken[static_cast<std::size_t>(y * w + x)] = source_value(x, y);
            }
        // The key is set in every case; only the keyed argument decides whether it is used.
        source.set_colour_key(key);
        ASSERT_EQ(dest->blit(&c.dest, source, &c.source, c.keyed), DisplayResult::Ok);
        // The sizes are held as doubles so that floor of the scaled offset follows the formula
        // above exactly.
        const double sw = c.source.right - c.source.left, sh = c.source.bottom - c.source.top;
        const double dw = c.dest.right - c.dest.left, dh = c.dest.bottom - c.dest.top;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t expected = before[static_cast<std::size_t>(y * w + x)];
                if (x >= c.dest.left && x < c.dest.right && y >= c.dest.top && y < c.dest.bottom) {
                    // Worked example, row 2: dest x 10 gives 11 + floor(7 × 17 / 17) = 18.
                    const int sx = c.source.left + static_cast<int>(std::floor((x - c.dest.left) * sw / dw));
                    const int sy = c.source.top + static_cast<int>(std::floor((y - c.dest.top) * sh / dh));
                    const std::uint32_t v = taken[static_cast<std::size_t>(sy * w + sx)];
                    if (!(c.keyed && v == key))
                        expected = v;
                }
                // Only the first three mismatches are reported in detail; all of them are counted.
                // pixel is called again only to build the message.
                if (pixel(*dest, x, y) != expected && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << pixel(*dest, x, y) << ", not " << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A flipping primary in video memory on an 8 × 6 popup. The back surface is drawn on, and a flip
// presents it to the window.
TEST_F(Display, AFlippingPrimaryShowsItsBackInTheWindow)
{
    const WindowHandle w = make_popup(8, 6);
    ASSERT_TRUE(w);
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    SurfaceSpec spec;
    spec.kind = SurfaceKind::Primary;
    spec.width = 8;
    spec.height = 6;
    // flipping asks for a back surface, reached through back().
    spec.flipping = true;
    spec.place = MemoryPlace::Video;
    auto primary = make(*driver, spec, w);
    ASSERT_TRUE(primary && primary->back());
    // No layout is given, so the primary takes the 16-bit desktop's Rgb565.
    EXPECT_EQ(primary->layout(), PixelLayout::Rgb565);
    SurfaceLock front_before;
    primary->lock(front_before);
    primary->unlock();

    // 0xF800 is full red in 565. Presented frames hold 24-bit colour, so the 5-bit red 31 shows as
    // 0xFF0000.
    primary->back()->fill(nullptr, 0xF800);
    ASSERT_EQ(primary->flip(), DisplayResult::Ok);
    auto shown = last_presented_frame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->window, w);
    ASSERT_EQ(shown->width, 8);
    EXPECT_EQ(shown->pixels[0], 0xFF0000u);
    // After the flip the front reads the picture drawn on the back, but its memory address is the
    // same as before (checked below). The contents move; the buffers do not change places.
    EXPECT_EQ(pixel(*primary, 7, 5), 0xF800u);
    SurfaceLock front_after;
    primary->lock(front_after);
    primary->unlock();
    EXPECT_EQ(front_before.pixels, front_after.pixels);

    // A flip needs a back surface.
    auto plain = make(*driver, offscreen(4, 4, PixelLayout::Rgb565));
    // A surface made without flipping has no back, so flip is refused.
    EXPECT_EQ(plain->flip(), DisplayResult::InvalidArgument);
}

TEST_F(Display, FullScreenEightBitThroughThePalette)
{
    const WindowHandle w = make_popup(64, 48);
    ASSERT_TRUE(w);
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    // 8 DAC bits, as set in the default description.
    EXPECT_EQ(driver->dac_bits(), 8);
    // A mode is set only in full screen, and only one of the list.
    EXPECT_EQ(driver->set_mode({320, 200, 8}), DisplayResult::InvalidArgument);
    ASSERT_EQ(driver->set_exclusive(w, true), DisplayResult::Ok);
    EXPECT_TRUE(is_window_full_screen(w));
    // 321 × 200 is not in the mode list, so it is refused even in full screen.
    EXPECT_EQ(driver->set_mode({321, 200, 8}), DisplayResult::InvalidArgument);
    ASSERT_EQ(driver->set_mode({320, 200, 8}), DisplayResult::Ok);
    // The window takes the mode's size.
    Rect client;
    ASSERT_TRUE(get_client_rect(w, client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);

    SurfaceSpec spec;
    spec.kind = SurfaceKind::Primary;
    spec.place = MemoryPlace::Video;
    // A primary with no size or layout takes the current mode's 320 × 200 and its 8-bit indexed
    // layout.
    auto primary = make(*driver, spec, w);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->width(), 320);
    EXPECT_EQ(primary->height(), 200);
    EXPECT_EQ(primary->layout(), PixelLayout::Indexed8);

    // 256 entries of 24-bit colour, all black except entry 7.
    std::uint32_t entries[256] = {};
    entries[7] = 0x123456;
    std::shared_ptr<Palette> palette;
    ASSERT_EQ(driver->create_palette(entries, palette), DisplayResult::Ok);
    ASSERT_EQ(primary->set_palette(palette), DisplayResult::Ok);
    const std::uint32_t later[2] = {0xABCDEF, 0xFFFFFF};
    // Entries 255 and 256 would run past the last index, 255.
    EXPECT_EQ(palette->set_entries(255, 2, later), DisplayResult::InvalidArgument);
    // The palette changes after it is attached to the primary, and the next present still uses the
    // new entry, so the primary reads the palette when it presents rather than keeping a copy of
    // the entries.
    ASSERT_EQ(palette->set_entries(8, 1, later), DisplayResult::Ok);

    auto back = make(*driver, offscreen(320, 200, PixelLayout::Indexed8));
    back->fill(nullptr, 7);
    const PixelRect corner{0, 0, 1, 1};
    back->fill(&corner, 8);
    // A blit into the primary presents it. Pixel 0 holds index 8 and pixel 1 holds index 7, so the
    // frame shows their palette colours.
    ASSERT_EQ(primary->blit(nullptr, *back, nullptr, false), DisplayResult::Ok);
    auto shown = last_presented_frame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixels[0], 0xABCDEFu);
    EXPECT_EQ(shown->pixels[1], 0x123456u);

    // A 16-bit surface takes no palette.
    auto wide = make(*driver, offscreen(4, 4, PixelLayout::Rgb565));
    EXPECT_EQ(wide->set_palette(palette), DisplayResult::InvalidArgument);
    ASSERT_EQ(driver->set_exclusive(w, false), DisplayResult::Ok);
    // Giving up exclusive use puts the 16-bit desktop mode back.
    EXPECT_EQ(driver->current_mode().depth, 16);
    EXPECT_FALSE(is_window_full_screen(w));
}

TEST_F(Display, EachModeSizesTheFullScreenWindow)
{
    // A framed window 200 × 150, so its window rectangle is larger than its client area.
    const WindowHandle w = create_window(0, kClass, "framed", 0, 0, 0, 200, 150);
    ASSERT_TRUE(w);
    Rect frame, client;
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    ASSERT_EQ(driver->set_exclusive(w, true), DisplayResult::Ok);
    std::vector<DisplayModeInfo> modes;
    ASSERT_EQ(driver->list_modes(modes), DisplayResult::Ok);
    for (const DisplayModeInfo& m : modes) {
        // Modes wider than 1024 are skipped; only the desktop mode, listed last, can be that wide.
        if (m.width > 1024)
            continue;
        ASSERT_EQ(driver->set_mode(m), DisplayResult::Ok);
        ASSERT_TRUE(get_client_rect(w, client));
        EXPECT_EQ(client.right, m.width);
        EXPECT_EQ(client.bottom, m.height);
        EXPECT_TRUE(is_window_full_screen(w));
    }
    // A framed window keeps its frame round the client area.
    ASSERT_TRUE(get_window_rect(w, frame));
    EXPECT_GT(frame.right - frame.left, client.right);
    // A frame shown full screen still reaches the window at its own size.
    SurfaceSpec spec;
    spec.kind = SurfaceKind::Primary;
    auto primary = make(*driver, spec, w);
    ASSERT_TRUE(primary);
    primary->fill(nullptr, 0x001F);
    const auto shown = last_presented_frame();
    ASSERT_TRUE(shown);
    // The frame is as wide as the last mode the loop set: the desktop when it is at most 1024
    // wide, otherwise 1024, taken as the widest classic mode.
    EXPECT_EQ(shown->width, modes.back().width <= 1024 ? modes.back().width : 1024);
    // Giving the display back leaves full screen; a driver that goes does
    // too.
    ASSERT_EQ(driver->set_exclusive(w, false), DisplayResult::Ok);
    EXPECT_FALSE(is_window_full_screen(w));
    ASSERT_EQ(driver->set_exclusive(w, true), DisplayResult::Ok);
    // Destroying the driver while it holds the display takes the window out of full screen.
    driver.reset();
    EXPECT_FALSE(is_window_full_screen(w));
}

// A 6 × 4 video target with a depth buffer attached, a 3D device on that target, one viewport and
// one material as the background. clear writes only inside the viewport rectangle.
TEST_F(Display, TheDeviceClearsItsViewportAndZBuffer)
{
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    auto back = make(*driver, offscreen(6, 4, PixelLayout::Rgb565, MemoryPlace::Video));
    SurfaceSpec zspec = offscreen(6, 4, PixelLayout::Depth16, MemoryPlace::Video);
    zspec.kind = SurfaceKind::DepthBuffer;
    auto z = make(*driver, zspec);
    // A Z-buffer is of the depth layout, and only a Z-buffer is.
    std::unique_ptr<Surface> bad;
    // Depth16 with the default kind is refused; a depth-layout surface has to be created as a
    // DepthBuffer.
    EXPECT_EQ(driver->create_surface(offscreen(6, 4, PixelLayout::Depth16), {}, bad), DisplayResult::InvalidArgument);
    ASSERT_EQ(back->attach_depth_buffer(*z), DisplayResult::Ok);
    // A surface cannot be its own depth buffer.
    EXPECT_EQ(back->attach_depth_buffer(*back), DisplayResult::InvalidArgument);

    std::unique_ptr<Device3D> device;
    // Devices are made through the driver's 3D service.
    EXPECT_EQ(driver->create_device("Torvane 3D", *back, device), DisplayResult::InvalidArgument);
    ASSERT_EQ(driver->open_3d(), DisplayResult::Ok);
    EXPECT_EQ(driver->create_device("nothing", *back, device), DisplayResult::InvalidArgument);
    // The hardware device wants its target in video memory.
    auto sys = make(*driver, offscreen(6, 4, PixelLayout::Rgb565));
    EXPECT_EQ(driver->create_device("Torvane 3D", *sys, device), DisplayResult::InvalidArgument);
    ASSERT_EQ(driver->create_device("Torvane 3D", *back, device), DisplayResult::Ok);
    std::vector<PixelLayout> formats;
    ASSERT_EQ(device->texture_formats(formats), DisplayResult::Ok);
    // The same three formats as the description's texture_formats.
    EXPECT_EQ(formats.size(), 3u);

    // Nothing to clear before a viewport is current.
    EXPECT_EQ(device->clear(true, true), DisplayResult::InvalidArgument);
    std::unique_ptr<Viewport> viewport;
    ASSERT_EQ(device->create_viewport(viewport), DisplayResult::Ok);
    // A viewport takes a rectangle, and becomes current, once it is added.
    EXPECT_EQ(viewport->set_rect({1, 1, 5, 3}), DisplayResult::InvalidArgument);
    EXPECT_EQ(device->set_current_viewport(*viewport), DisplayResult::InvalidArgument);
    ASSERT_EQ(device->add_viewport(*viewport), DisplayResult::Ok);
    ASSERT_EQ(viewport->set_rect({1, 1, 5, 3}), DisplayResult::Ok);
    // right = 7 is past the 6-pixel target.
    EXPECT_EQ(viewport->set_rect({0, 0, 7, 4}), DisplayResult::InvalidArgument);
    ASSERT_EQ(device->set_current_viewport(*viewport), DisplayResult::Ok);
    EXPECT_EQ(device->current_viewport(), viewport.get());

    // The background is a material, named by its handle.
    std::unique_ptr<Material> material;
    ASSERT_EQ(device->create_material(material), DisplayResult::Ok);
    std::uint32_t handle = 0;
    ASSERT_EQ(material->get_handle(handle), DisplayResult::Ok);
    EXPECT_NE(handle, 0u);
    // Only a handle that a material on this device gave out is accepted.
    EXPECT_EQ(viewport->set_background(handle + 1), DisplayResult::InvalidArgument);
    ASSERT_EQ(viewport->set_background(handle), DisplayResult::Ok);
    // The colour is set after the background is chosen, and clear uses it, because the viewport
    // names the material by handle rather than copying its colour.
    ASSERT_EQ(material->set_colour(0xFF0000), DisplayResult::Ok);
    EXPECT_EQ(device->material_colour(handle), 0xFF0000u);

    back->fill(nullptr, 0x0001);
    z->fill(nullptr, 0x1111);
    ASSERT_EQ(device->clear(true, true), DisplayResult::Ok);
    // 0xFF0000 is stored as 565 red, 0xF800. The viewport {1, 1, 5, 3} covers x 1–4 and y 1–2, so
    // (1, 1) and (4, 2) are cleared while (0, 0) and (5, 3) keep the 0x0001 fill.
    EXPECT_EQ(pixel(*back, 1, 1), 0xF800u);
    EXPECT_EQ(pixel(*back, 4, 2), 0xF800u);
    EXPECT_EQ(pixel(*back, 0, 0), 0x0001u);
    EXPECT_EQ(pixel(*back, 5, 3), 0x0001u);
    // The depth clear writes 0xFFFF, again only inside the viewport.
    EXPECT_EQ(pixel(*z, 1, 1), 0xFFFFu);
    EXPECT_EQ(pixel(*z, 0, 1), 0x1111u);

    // A material that goes clears to black; a viewport that goes is no
    // longer current.
    material.reset();
    ASSERT_EQ(device->clear(true, false), DisplayResult::Ok);
    // Once the material is destroyed, its handle clears to black.
    EXPECT_EQ(pixel(*back, 1, 1), 0u);
    device->delete_viewport(*viewport);
    // Deleting the viewport clears the current slot; it is added and made current again below so
    // that later clears have a viewport.
    EXPECT_EQ(device->current_viewport(), nullptr);
    ASSERT_EQ(device->add_viewport(*viewport), DisplayResult::Ok);
    ASSERT_EQ(device->set_current_viewport(*viewport), DisplayResult::Ok);

    // A Z-buffer that goes is no longer the target's.
    z.reset();
    // Destroying the depth buffer detaches it from the target.
    EXPECT_EQ(back->depth_buffer(), nullptr);
    // A clear that asks for depth succeeds with no depth buffer attached.
    EXPECT_EQ(device->clear(false, true), DisplayResult::Ok);
    // The viewport may outlive its device.
    device.reset();
    // Once its device is gone, the viewport refuses changes.
    EXPECT_EQ(viewport->set_rect({0, 0, 2, 2}), DisplayResult::InvalidArgument);
}

// A depth buffer filled again with what its last fill wrote is left as it
// is; anything that may have written it since (a lock, a copy into it, a
// fill of another value or of less of it, a loss and restore) makes the
// next fill write every pixel again. Each case: whole fill with `first`,
// then its step, then a whole fill with 0xFFFF, read back everywhere.
TEST_F(Display, ADepthBufferFilledAgainHoldsTheFillWhateverCameBetween)
{
    // The existing comment above lists the cases. Each runs on a fresh 37 × 9 depth buffer; other
    // is a second buffer filled with 0x2222, used as the source of the copy case.
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    SurfaceSpec zspec = offscreen(37, 9, PixelLayout::Depth16, MemoryPlace::Video);
    zspec.kind = SurfaceKind::DepthBuffer;
    auto other = make(*driver, zspec);
    other->fill(nullptr, 0x2222);
    const PixelRect part{1, 1, 30, 5};
    struct Case {
        const char* name;
        std::uint32_t first;
        std::function<void(Surface&)> step;
    };
    const std::vector<Case> cases = {
        {"nothing", 0xFFFF, [](Surface&) {}},
        {"a pixel written under a lock", 0xFFFF, [](Surface& z) { put(z, 3, 2, 0x1234); }},
        {"a copy into it", 0xFFFF, [&](Surface& z) { ASSERT_EQ(z.blit(&part, *other, &part, false), DisplayResult::Ok); }},
        {"a fill of another value in part", 0xFFFF, [&](Surface& z) { z.fill(&part, 0x5555); }},
        {"a fill of the same value in part first", 0x3333, [&](Surface& z) { z.fill(&part, 0xFFFF); }},
        {"another value", 0x4444, [](Surface&) {}},
        {"lost and restored", 0xFFFF, [&](Surface& z) {
             // Restored memory reads as 0 (see the lost-surface test), so the final fill must
             // write every pixel again.
             driver->lose_surfaces();
             ASSERT_EQ(z.restore(), DisplayResult::Ok);
         }},
    };
    for (const Case& c : cases) {
        // A new buffer per case, so no case starts from what an earlier one left.
        auto z = make(*driver, zspec);
        ASSERT_EQ(z->fill(nullptr, c.first), DisplayResult::Ok);
        c.step(*z);
        ASSERT_EQ(z->fill(nullptr, 0xFFFF), DisplayResult::Ok) << c.name;
        int wrong = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 37; ++x)
                wrong += pixel(*z, x, y) != 0xFFFFu;
        EXPECT_EQ(wrong, 0) << c.name;
    }
    // A fill of a part after the whole, with the same value, and a fill of
    // the whole after that part: every pixel holds it.
    auto z = make(*driver, zspec);
    // Part, whole, then part again, all with 0x6666. The last partial fill must not spoil the
    // state that the whole fill set up.
    z->fill(&part, 0x6666);
    z->fill(nullptr, 0x6666);
    z->fill(&part, 0x6666);
    int wrong = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 37; ++x)
            wrong += pixel(*z, x, y) != 0x6666u;
    EXPECT_EQ(wrong, 0);
}

// A fill writes each pixel of its rectangle from the value, in rows that
// are one stretch of memory (pitch = row) and rows with a gap between them,
// small and large enough to be shared with the workers, 8 and 16 bits, at
// every left edge's byte offset: nothing beside the rectangle changes.
TEST_F(Display, FillsWriteExactlyTheirRectangle)
{
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    struct Case {
        int width, height;
        PixelLayout layout;
        PixelRect rect;
        std::uint32_t value;
    };
    // Widths of 641 and 1023 give odd row lengths in bytes. The left edges 0, 1, 3 and 5 start
    // rows at different byte offsets; tops and bottoms inside the surface cut rows off at either
    // end.
    const Case cases[] = {
        {640, 480, PixelLayout::Rgb565, {0, 0, 640, 480}, 0x7BEF},
        {640, 480, PixelLayout::Rgb565, {0, 7, 640, 473}, 0x0800},
        {641, 480, PixelLayout::Indexed8, {0, 0, 641, 480}, 0x5A},
        {1023, 300, PixelLayout::Rgb565, {1, 0, 1022, 300}, 0xF81F},
        {320, 200, PixelLayout::Indexed8, {0, 0, 320, 200}, 0x00},
        {320, 200, PixelLayout::Indexed8, {5, 3, 318, 199}, 0xC3},
        {33, 5, PixelLayout::Rgb565, {3, 1, 32, 4}, 0xFFFF},
        {1024, 768, PixelLayout::Rgb565, {0, 0, 1024, 768}, 0x1234},
    };
    for (const Case& c : cases) {
        auto s = make(*driver, offscreen(c.width, c.height, c.layout));
        const int bytes = bytes_per_pixel(c.layout);
        // The bytes were set to 0x11 by the memset, so a 2-byte pixel outside the fill reads
        // 0x1111.
        const std::uint32_t around = bytes == 1 ? 0x11 : 0x1111;
        SurfaceLock lock;
        ASSERT_EQ(s->lock(lock), DisplayResult::Ok);
        // Sets the whole locked area to 0x11, including the padding between each row's end and the
        // pitch.
        std::memset(lock.pixels, 0x11, static_cast<std::size_t>(lock.pitch) * c.height);
        s->unlock();
        ASSERT_EQ(s->fill(&c.rect, c.value), DisplayResult::Ok);
        ASSERT_EQ(s->lock(lock), DisplayResult::Ok);
        int wrong = 0, padding = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* p = lock.pixels + y * lock.pitch + x * bytes;
                const std::uint32_t v = bytes == 1 ? p[0] : (p[0] | p[1] << 8);
                const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                wrong += v != (inside ? c.value : around);
            }
            // Padding bytes past width × bytes per pixel must also keep their 0x11.
            for (int b = c.width * bytes; b < lock.pitch; ++b)
                padding += lock.pixels[y * lock.pitch + b] != 0x11;
        }
        s->unlock();
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height;
        EXPECT_EQ(padding, 0) << c.width << "x" << c.height;
    }
}

TEST_F(Display, SurfacesDescribeThemselvesAndAClipperKeepsBlitsInTheWindow)
{
    const WindowHandle w = make_popup(8, 6);
    ASSERT_TRUE(w);
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    SurfaceSpec spec;
    spec.kind = SurfaceKind::Primary;
    spec.width = 8;
    spec.height = 6;
    spec.flipping = true;
    spec.place = MemoryPlace::Video;
    // The same 8 × 6 flipping primary as in the flip test; its description must report what was
    // asked for.
    auto primary = make(*driver, spec, w);
    ASSERT_TRUE(primary);
    SurfaceInfo info;
    ASSERT_EQ(primary->describe(info), DisplayResult::Ok);
    EXPECT_EQ(info.kind, SurfaceKind::Primary);
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.height, 6);
    // 8 pixels × 2 bytes = 16 bytes per row, with no padding.
    EXPECT_EQ(info.pitch, 16);
    EXPECT_EQ(info.place, MemoryPlace::Video);
    Surface* back = nullptr;
    ASSERT_EQ(primary->get_back(back), DisplayResult::Ok);
    EXPECT_EQ(back, primary->back());
    auto plain = make(*driver, offscreen(4, 4, PixelLayout::Rgb565));
    // On failure get_back writes nullptr, overwriting the primary's back that was stored above.
    EXPECT_EQ(plain->get_back(back), DisplayResult::InvalidArgument);
    EXPECT_EQ(back, nullptr);

    // Without a clipper a blit reaching past the primary is refused; with
    // one it draws the part inside, from the source pixels that map there.
    auto source = make(*driver, offscreen(4, 4, PixelLayout::Rgb565));
    source->fill(nullptr, 0x1111);
    put(*source, 3, 3, 0x2222);
    // {6, 4, 10, 8} runs past the 8 × 6 primary on both the right and the bottom.
    const PixelRect past{6, 4, 10, 8};
    EXPECT_EQ(primary->blit(&past, *source, nullptr, false), DisplayResult::InvalidArgument);
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(driver->create_clipper(clipper), DisplayResult::Ok);
    // A clipper goes on a primary only, and only once it has its window.
    EXPECT_EQ(primary->set_clipper(clipper), DisplayResult::InvalidArgument);
    EXPECT_EQ(clipper->set_window(WindowHandle{}), DisplayResult::InvalidArgument);
    ASSERT_EQ(clipper->set_window(w), DisplayResult::Ok);
    EXPECT_EQ(plain->set_clipper(clipper), DisplayResult::InvalidArgument);
    ASSERT_EQ(primary->set_clipper(clipper), DisplayResult::Ok);
    // With the clipper, the same 4 × 4 to 4 × 4 blit is cut to the window. Dest (6, 4) takes
    // source (0, 0) and dest (7, 5) takes (1, 1); (5, 5) is outside the rectangle and still reads
    // 0.
    ASSERT_EQ(primary->blit(&past, *source, nullptr, false), DisplayResult::Ok);
    EXPECT_EQ(pixel(*primary, 6, 4), 0x1111u);
    EXPECT_EQ(pixel(*primary, 7, 5), 0x1111u);
    EXPECT_EQ(pixel(*primary, 5, 5), 0u);
    // Cut from the top-left instead: only dest (0, 0) is inside, and it maps to source (3, 3), the
    // 0x2222 pixel.
    const PixelRect corner{-3, -3, 1, 1};
    ASSERT_EQ(primary->blit(&corner, *source, nullptr, false), DisplayResult::Ok);
    EXPECT_EQ(pixel(*primary, 0, 0), 0x2222u);
    ASSERT_EQ(primary->fill(&past, 0x3333), DisplayResult::Ok);
    EXPECT_EQ(pixel(*primary, 7, 5), 0x3333u);
    const PixelRect away{20, 20, 30, 30};
    // A rectangle wholly outside the window is accepted and draws nothing.
    EXPECT_EQ(primary->fill(&away, 0x4444), DisplayResult::Ok);
}

TEST_F(Display, LostSurfacesRefuseWorkUntilRestored)
{
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    // Only the video-memory surface can be lost; the system one is kept as a control.
    auto video = make(*driver, offscreen(4, 4, PixelLayout::Rgb565, MemoryPlace::Video));
    auto system = make(*driver, offscreen(4, 4, PixelLayout::Rgb565));
    video->fill(nullptr, 0x5555);
    SurfaceLock before;
    video->lock(before);
    video->unlock();

    driver->lose_surfaces();
    EXPECT_TRUE(video->lost());
    EXPECT_FALSE(system->lost());
    SurfaceLock lock;
    EXPECT_EQ(video->lock(lock), DisplayResult::Lost);
    // A refused lock leaves pixels as nullptr.
    EXPECT_EQ(lock.pixels, nullptr);
    EXPECT_EQ(video->fill(nullptr, 0), DisplayResult::Lost);
    // A lost source stops the blit too, even though the destination is in system memory.
    EXPECT_EQ(system->blit(nullptr, *video, nullptr, false), DisplayResult::Lost);
    EXPECT_EQ(system->fill(nullptr, 1), DisplayResult::Ok);

    ASSERT_EQ(video->restore(), DisplayResult::Ok);
    EXPECT_FALSE(video->lost());
    EXPECT_EQ(pixel(*video, 0, 0), 0u);  // the picture is gone, the memory is back
    SurfaceLock after;
    video->lock(after);
    video->unlock();
    // Restore gives back the same memory address, with its contents cleared to 0.
    EXPECT_EQ(before.pixels, after.pixels);
}

// Builds one of each object so every operation can run. Then, for each case, one failure is armed
// on that operation's fault; the call must fail, and a second call must succeed.
TEST_F(Display, EveryOperationFailsThroughItsFaultSeam)
{
    const WindowHandle w = make_popup(8, 8);
    ASSERT_TRUE(w);
    auto driver = DisplayDriver::open();
    ASSERT_TRUE(driver);
    auto back = make(*driver, offscreen(4, 4, PixelLayout::Rgb565, MemoryPlace::Video));
    auto other = make(*driver, offscreen(4, 4, PixelLayout::Rgb565));
    SurfaceSpec zspec = offscreen(4, 4, PixelLayout::Depth16);
    zspec.kind = SurfaceKind::DepthBuffer;
    auto z = make(*driver, zspec);
    SurfaceSpec pspec;
    pspec.kind = SurfaceKind::Primary;
    // 4 × 4 primary in an 8 × 8 popup. No place is given, so it keeps the spec's default place.
    pspec.width = pspec.height = 4;
    pspec.flipping = true;
    auto primary = make(*driver, pspec, w);
    auto eight = make(*driver, offscreen(4, 4, PixelLayout::Indexed8));
    std::shared_ptr<Palette> palette;
    // nullptr entries are accepted when creating a palette.
    ASSERT_EQ(driver->create_palette(nullptr, palette), DisplayResult::Ok);
    std::unique_ptr<Device3D> device;
    ASSERT_EQ(driver->open_3d(), DisplayResult::Ok);
    ASSERT_EQ(driver->create_device("Torvane 3D", *back, device), DisplayResult::Ok);
    std::unique_ptr<Viewport> viewport;
    ASSERT_EQ(device->create_viewport(viewport), DisplayResult::Ok);
    std::unique_ptr<Viewport> spare;
    // The viewport is added here because set_rect and set_current_viewport in the cases below are
    // refused on a viewport that has not been added.
    ASSERT_EQ(device->add_viewport(*viewport), DisplayResult::Ok);
    std::unique_ptr<Material> material;
    ASSERT_EQ(device->create_material(material), DisplayResult::Ok);
    std::unique_ptr<Material> another;
    std::uint32_t handle = 0;
    ASSERT_EQ(material->get_handle(handle), DisplayResult::Ok);
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(driver->create_clipper(clipper), DisplayResult::Ok);
    ASSERT_EQ(clipper->set_window(w), DisplayResult::Ok);
    SurfaceInfo info;
    Surface* back_of_primary = nullptr;
    std::unique_ptr<Device3D> other_device;

    struct Case {
        Fault fault;
        std::function<DisplayResult()> operation;
    };
    std::unique_ptr<Surface> made;
    std::vector<std::string> names;
    std::vector<DisplayModeInfo> modes;
    std::vector<DeviceInfo> devices;
    std::vector<PixelLayout> formats;
    DisplayModeInfo mode;
    std::uint64_t bytes = 0;
    SurfaceLock lock;
    const std::uint32_t rgb[1] = {0};
    // Some faults cover more than one operation: the two memory queries, fill and blit, set_mode
    // and restore_mode, attaching a palette and setting its entries, and setting a viewport's
    // rectangle and making it current. The set_exclusive case comes before the set_mode case
    // because a mode is accepted only in full screen, and the exclusive case's second, successful
    // call leaves the window in full screen.
    const std::vector<Case> cases = {
        {Fault::DisplayDriverList, [&] { return DisplayDriver::list_drivers(names); }},
        {Fault::DisplayDesktopMode, [&] { return driver->desktop_mode(mode); }},
        {Fault::DisplayModeList, [&] { return driver->list_modes(modes); }},
        {Fault::DisplayDeviceList, [&] { return driver->list_devices(devices); }},
        {Fault::DisplayMemoryQuery, [&] { return driver->free_video_memory(bytes); }},
        {Fault::DisplayMemoryQuery, [&] { return driver->free_texture_memory(bytes); }},
        {Fault::DisplayExclusive, [&] { return driver->set_exclusive(w, true); }},
        {Fault::DisplayModeSet, [&] { return driver->set_mode({640, 480, 16}); }},
        {Fault::DisplayModeSet, [&] { return driver->restore_mode(); }},
        {Fault::SurfaceCreate, [&] { return driver->create_surface(offscreen(2, 2, PixelLayout::Rgb565), {}, made); }},
        {Fault::SurfaceLock, [&] { return back->lock(lock); }},
        {Fault::SurfaceBlit, [&] { return back->fill(nullptr, 0); }},
        {Fault::SurfaceBlit, [&] { return back->blit(nullptr, *other, nullptr, true); }},
        {Fault::SurfaceFlip, [&] { return primary->flip(); }},
        {Fault::SurfaceAttach, [&] { return back->attach_depth_buffer(*z); }},
        {Fault::SurfaceRestore, [&] { return back->restore(); }},
        {Fault::PaletteCreate, [&] { return driver->create_palette(nullptr, palette); }},
        {Fault::PaletteSet, [&] { return eight->set_palette(palette); }},
        {Fault::PaletteSet, [&] { return palette->set_entries(0, 1, rgb); }},
        {Fault::DeviceCreate, [&] { return driver->create_device("Torvane 3D", *back, other_device); }},
        {Fault::DeviceTextureFormats, [&] { return device->texture_formats(formats); }},
        {Fault::DeviceViewport, [&] { return viewport->set_rect({0, 0, 2, 2}); }},
        {Fault::DeviceViewport, [&] { return device->set_current_viewport(*viewport); }},
        {Fault::DeviceBackground, [&] { return material->set_colour(0); }},
        {Fault::DeviceClear, [&] { return device->clear(true, true); }},
        {Fault::Display3DOpen, [&] { return driver->open_3d(); }},
        {Fault::SurfaceDescribe, [&] { return back->describe(info); }},
        {Fault::SurfaceBackBuffer, [&] { return primary->get_back(back_of_primary); }},
        {Fault::ClipperCreate, [&] { return driver->create_clipper(clipper); }},
        {Fault::ClipperWindow, [&] { return clipper->set_window(w); }},
        {Fault::ClipperSet, [&] { return primary->set_clipper(clipper); }},
        {Fault::ViewportCreate, [&] { return device->create_viewport(spare); }},
        {Fault::ViewportAdd, [&] { return device->add_viewport(*viewport); }},
        {Fault::MaterialCreate, [&] { return device->create_material(another); }},
        {Fault::MaterialHandle, [&] { return material->get_handle(handle); }},
        {Fault::ViewportBackground, [&] { return viewport->set_background(handle); }},
    };
    // Each case runs twice, so each operation must also succeed when repeated on the state its
    // first successful run leaves.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        fail_next(cases[i].fault);
        EXPECT_EQ(cases[i].operation(), DisplayResult::Failed) << "case " << i;
        // The fault is used up: the same operation works again.
        EXPECT_EQ(cases[i].operation(), DisplayResult::Ok) << "case " << i;
    }
    fail_next(Fault::DisplayOpen);
    // With the open fault armed, open returns an empty pointer; the next open works.
    EXPECT_FALSE(DisplayDriver::open());
    EXPECT_TRUE(DisplayDriver::open());

    // A fault armed to fire later lets the operations before it pass.
    fail_after(Fault::SurfaceDescribe, 2);
    EXPECT_EQ(back->describe(info), DisplayResult::Ok);
    EXPECT_EQ(back->describe(info), DisplayResult::Ok);
    EXPECT_EQ(back->describe(info), DisplayResult::Failed);
    EXPECT_EQ(back->describe(info), DisplayResult::Ok);
}
