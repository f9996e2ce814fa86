#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/frame.h"
#include "platform/video_thread.h"
#include "tests/platform/window_fixture.h"

#include "display_presence.h"

using namespace platform;

namespace {

class VideoThread : public torvane_test::WindowFixture {};

// The colour of a pixel of the SDL window's surface, read on the video thread.
std::uint32_t window_pixel(const char* title, int x, int y)
{
    std::uint32_t colour = 0xDEADBEEF;
    run_on_video_thread([&] {
        for (Uint32 id = 1; id < 1000; ++id) {
            SDL_Window* w = SDL_GetWindowFromID(id);
            if (!w || std::strcmp(SDL_GetWindowTitle(w), title) != 0)
                continue;
            SDL_Surface* s = SDL_GetWindowSurface(w);
            if (!s || SDL_LockSurface(s) != 0)
                return;
            Uint32 raw = 0;
            std::memcpy(&raw, static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                        s->format->BytesPerPixel);
            Uint8 r, g, b;
            SDL_GetRGB(raw, s->format, &r, &g, &b);
            SDL_UnlockSurface(s);
            colour = (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
            return;
        }
    });
    return colour;
}

} // namespace

TEST_F(VideoThread, StartsOffscreenWithoutADisplayAndStopsAndStartsAgain)
{
    std::string error;
    ASSERT_TRUE(start_video_thread(&error)) << error;
    EXPECT_TRUE(video_thread_running());
    EXPECT_EQ(video_driver_name(), "offscreen");
    EXPECT_TRUE(video_is_offscreen());
    EXPECT_FALSE(has_display());
    EXPECT_TRUE(start_video_thread()); // already running

    bool ran_there = false;
    EXPECT_FALSE(on_video_thread());
    EXPECT_TRUE(run_on_video_thread([&] { ran_there = on_video_thread(); }));
    EXPECT_TRUE(ran_there);

    shutdown_video_thread();
    EXPECT_FALSE(video_thread_running());
    EXPECT_EQ(video_driver_name(), "");
    bool ran = false;
    EXPECT_FALSE(run_on_video_thread([&] { ran = true; }));
    EXPECT_FALSE(post_to_video_thread([] {}));
    EXPECT_FALSE(ran);
    shutdown_video_thread(); // twice is harmless

    ASSERT_TRUE(start_video_thread());
    EXPECT_TRUE(run_on_video_thread([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST_F(VideoThread, ShutdownForgetsWindowsClassesAndMessages)
{
    WindowHandle w = make_popup();
    ASSERT_TRUE(w);
    post_message(w, 0x400, 0, 0);
    shutdown_video_thread();
    EXPECT_FALSE(is_window(w));
    Message m;
    EXPECT_FALSE(peek_message(m, false));
    // The class can be registered again, and its windows start the thread again.
    ASSERT_TRUE(register_window_class(kClass, 0, torvane_test::recording_proc));
    WindowHandle again = make_popup();
    ASSERT_TRUE(again);
    EXPECT_NE(again, w); // handles are never reused
    EXPECT_TRUE(video_thread_running());
}

TEST_F(VideoThread, AWaitForTheThreadIsBounded)
{
    ASSERT_TRUE(start_video_thread());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The thread is held up: a bounded wait gives up; an unbounded one is not tried.
    ASSERT_TRUE(post_to_video_thread([released] { released.wait(); }));
    EXPECT_FALSE(run_on_video_thread([] {}, std::chrono::milliseconds(30)));
    release.set_value();
    EXPECT_TRUE(run_on_video_thread([] {}));

    // A thread that stops ends an unbounded wait too.
    std::promise<void> release2;
    std::shared_future<void> released2 = release2.get_future().share();
    ASSERT_TRUE(post_to_video_thread([released2] { released2.wait(); }));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release2.set_value();
        shutdown_video_thread();
    });
    run_on_video_thread([] {}, kVideoNoTimeLimit); // returns whether or not it ran
    stopper.join();
    EXPECT_FALSE(video_thread_running());
}

TEST_F(VideoThread, AFramePresentedFromAnotherThreadIsShownAndReadBack)
{
    WindowHandle w = make_popup(4, 2, "Frame");
    ASSERT_TRUE(w);
    // 16-bit 565 with a padded pitch: red, green, blue, white / black, ...
    const std::uint16_t pixels[2][6] = {
        {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1234, 0x1234},
        {0x0000, 0x0841, 0x8410, 0xFFE0, 0x1234, 0x1234},
    };
    std::thread presenter([&] {
        FrameView frame;
        frame.width = 4;
        frame.height = 2;
        frame.format = PixelFormat::Rgb565;
        frame.pixels = pixels;
        frame.pitch = sizeof pixels[0];
        std::string error;
        EXPECT_TRUE(present_frame(w, frame, &error)) << error;
    });
    presenter.join();
    const auto shown = last_presented_frame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->window, w);
    ASSERT_EQ(shown->width, 4);
    ASSERT_EQ(shown->height, 2);
    const std::vector<std::uint32_t> expected = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                                 0x000000, 0x080808, 0x848284, 0xFFFF00};
    EXPECT_EQ(shown->pixels, expected);
    EXPECT_EQ(window_pixel("Frame", 0, 0), 0xFF0000u);
    EXPECT_EQ(window_pixel("Frame", 3, 1), 0xFFFF00u);
}

TEST_F(VideoThread, AFrameOfAnotherSizeIsScaledToTheWindow)
{
    WindowHandle w = make_popup(64, 48, "Scaled");
    ASSERT_TRUE(w);
    const std::uint8_t indices[2][2] = {{1, 2}, {3, 4}};
    std::uint32_t palette[256] = {};
    palette[1] = 0x112233;
    palette[2] = 0x445566;
    palette[3] = 0x778899;
    palette[4] = 0xFFAABBCC; // the top byte is not colour
    FrameView frame;
    frame.width = 2;
    frame.height = 2;
    frame.format = PixelFormat::Indexed8;
    frame.pixels = indices;
    frame.pitch = 2;
    frame.palette = palette;
    ASSERT_TRUE(present_frame(w, frame));
    const auto shown = last_presented_frame();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixels, (std::vector<std::uint32_t>{0x112233, 0x445566, 0x778899, 0xAABBCC}));
    EXPECT_EQ(window_pixel("Scaled", 0, 0), 0x112233u);
    EXPECT_EQ(window_pixel("Scaled", 63, 0), 0x445566u);
    EXPECT_EQ(window_pixel("Scaled", 0, 47), 0x778899u);
    EXPECT_EQ(window_pixel("Scaled", 63, 47), 0xAABBCCu);
}

// In full screen a frame of another shape than the display keeps its shape:
// the largest picture of its aspect, centred, black bars beside it (above
// and below for a wider frame, left and right for a narrower one). The bars
// are filled over whatever the window showed before.
TEST_F(VideoThread, InFullScreenAFrameOfAnotherShapeStandsBetweenBlackBars)
{
    WindowHandle w = make_popup(320, 200, "Bars");
    ASSERT_TRUE(w);
    ASSERT_TRUE(set_window_full_screen(w, true));
    int width = 0, height = 0;
    ASSERT_TRUE(run_on_video_thread([&] {
        for (Uint32 id = 1; id < 1000; ++id)
            if (SDL_Window* sdl = SDL_GetWindowFromID(id); sdl && std::strcmp(SDL_GetWindowTitle(sdl), "Bars") == 0)
                if (SDL_Surface* s = SDL_GetWindowSurface(sdl)) {
                    width = s->w;
                    height = s->h;
                }
    }));
    // The offscreen driver's desktop.
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(height, 768);

    // A picture in one colour over the whole window first: the bars of the
    // next frames must not keep it.
    const auto present_colours = [&](int frame_width, int frame_height, std::uint32_t top, std::uint32_t bottom) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(frame_width) * frame_height);
        for (int y = 0; y < frame_height; ++y)
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame_width, frame_width,
                        y < frame_height / 2 ? top : bottom);
        FrameView frame;
        frame.width = frame_width;
        frame.height = frame_height;
        frame.pixels = pixels.data();
        frame.pitch = frame_width * 4;
        ASSERT_TRUE(present_frame(w, frame));
        ASSERT_TRUE(last_presented_frame());
    };
    present_colours(1024, 768, 0xFFFFFF, 0xFFFFFF);
    EXPECT_EQ(window_pixel("Bars", 0, 0), 0xFFFFFFu);

    // 320 x 200 (8:5) on 1024 x 768 (4:3): 1024 x 640 from row 64, bars of
    // 64 rows above and below.
    present_colours(320, 200, 0xFF0000, 0x0000FF);
    struct Point {
        int x, y;
        std::uint32_t colour;
    };
    const Point letterbox[] = {
        {0, 0, 0},          {1023, 63, 0},         {512, 63, 0},     {0, 64, 0xFF0000}, {1023, 64, 0xFF0000},
        {0, 703, 0x0000FF}, {1023, 703, 0x0000FF}, {0, 704, 0},      {1023, 767, 0},    {512, 704, 0},
    };
    for (const Point& p : letterbox)
        EXPECT_EQ(window_pixel("Bars", p.x, p.y), p.colour) << "letterbox at " << p.x << ", " << p.y;

    // 300 x 300 (1:1): 768 x 768 from column 128, bars of 128 columns left
    // and right.
    present_colours(300, 300, 0x00FF00, 0xFFFF00);
    const Point pillarbox[] = {
        {0, 0, 0},        {127, 384, 0},          {127, 0, 0},        {128, 0, 0x00FF00}, {895, 0, 0x00FF00},
        {128, 767, 0xFFFF00}, {895, 767, 0xFFFF00}, {896, 767, 0},    {1023, 767, 0},     {896, 0, 0},
    };
    for (const Point& p : pillarbox)
        EXPECT_EQ(window_pixel("Bars", p.x, p.y), p.colour) << "pillar box at " << p.x << ", " << p.y;

    // Back in a window, the frame fills it again with no bars.
    ASSERT_TRUE(set_window_full_screen(w, false));
    present_colours(320, 200, 0x123456, 0x123456);
    EXPECT_EQ(window_pixel("Bars", 0, 0), 0x123456u);
    EXPECT_EQ(window_pixel("Bars", 319, 199), 0x123456u);
}

TEST_F(VideoThread, EveryPixelFormatConvertsToTrueColour)
{
    struct Case {
        PixelFormat format;
        std::uint32_t pixel; // little-endian in memory
        std::uint32_t expected;
    };
    const Case cases[] = {
        {PixelFormat::Xrgb8888, 0xFF123456, 0x123456},
        {PixelFormat::Rgb565, 0xF800, 0xFF0000},
        {PixelFormat::Rgb565, 0x07E0, 0x00FF00},
        {PixelFormat::Bgr565, 0xF800, 0x0000FF},
        {PixelFormat::Bgr565, 0x001F, 0xFF0000},
        {PixelFormat::Xrgb1555, 0x7C00, 0xFF0000},
        {PixelFormat::Xrgb1555, 0x03E0, 0x00FF00},
        {PixelFormat::Xrgb1555, 0x8000, 0x000000},
        {PixelFormat::Argb4444, 0xF0F0, 0x00FF00},
        {PixelFormat::Argb4444, 0x0F0F, 0xFF00FF},
        {PixelFormat::Argb4444, 0x0008, 0x000088},
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &c.pixel, 4);
        FrameView frame;
        frame.width = frame.height = 1;
        frame.format = c.format;
        frame.pixels = bytes;
        frame.pitch = bytes_per_pixel(c.format);
        std::vector<std::uint32_t> out;
        ASSERT_TRUE(convert_to_xrgb(frame, out));
        EXPECT_EQ(out.at(0), c.expected) << "format " << static_cast<int>(c.format) << " pixel " << std::hex << c.pixel;
    }
}

// Every value of every 16-bit format converts as its channels say, each
// channel widened by repeating its top bits (full stays full), wherever the
// pixel falls in a row: rows of 261 pixels (so that the last ones come after
// the last whole group of eight) with padding after each.
TEST_F(VideoThread, EverySixteenBitValueConvertsInEveryColumn)
{
    struct Channel {
        int shift, bits;
    };
    struct Layout {
        PixelFormat format;
        Channel r, g, b;
    };
    const Layout layouts[] = {
        {PixelFormat::Rgb565, {11, 5}, {5, 6}, {0, 5}},
        {PixelFormat::Bgr565, {0, 5}, {5, 6}, {11, 5}},
        {PixelFormat::Xrgb1555, {10, 5}, {5, 5}, {0, 5}},
        {PixelFormat::Argb4444, {8, 4}, {4, 4}, {0, 4}},
    };
    const auto expand = [](std::uint32_t v, Channel c) {
        std::uint32_t value = (v >> c.shift) & ((1u << c.bits) - 1);
        std::uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += c.bits)
            out |= filled + c.bits <= 8 ? value << (8 - filled - c.bits) : value >> (filled + c.bits - 8);
        return out;
    };
    const int width = 261, pitch = 2 * width + 6;
    const int height = (65536 + width - 1) / width;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pitch) * height, 0xA5);
    for (std::uint32_t v = 0; v < 65536; ++v) {
        std::uint8_t* p = bytes.data() + (v / width) * pitch + 2 * (v % width);
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
    }
    for (const Layout& l : layouts) {
        FrameView frame;
        frame.width = width;
        frame.height = height;
        frame.format = l.format;
        frame.pixels = bytes.data();
        frame.pitch = pitch;
        std::vector<std::uint32_t> out;
        ASSERT_TRUE(convert_to_xrgb(frame, out));
        int wrong = 0;
        for (std::uint32_t v = 0; v < 65536; ++v) {
            const std::uint32_t expected = expand(v, l.r) << 16 | expand(v, l.g) << 8 | expand(v, l.b);
            const std::uint32_t got = out.at(v / width * width + v % width);
            if (got != expected && ++wrong < 5)
                ADD_FAILURE() << "format " << static_cast<int>(l.format) << " value " << std::hex << v << ": "
                              << got << " not " << expected;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// 32-bit rows keep their three colour bytes and lose the unused top one in
// every column: rows of 11 pixels (past the last whole group of four) with
// padding after each, every byte different.
TEST_F(VideoThread, ThirtyTwoBitRowsKeepTheirColourInEveryColumn)
{
    const int width = 11, height = 3, pitch = 4 * width + 8;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pitch) * height);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    FrameView frame;
    frame.width = width;
    frame.height = height;
    frame.format = PixelFormat::Xrgb8888;
    frame.pixels = bytes.data();
    frame.pitch = pitch;
    std::vector<std::uint32_t> out;
    ASSERT_TRUE(convert_to_xrgb(frame, out));
    ASSERT_EQ(out.size(), static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = bytes.data() + y * pitch + 4 * x;
            const std::uint32_t expected = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            EXPECT_EQ(out[static_cast<std::size_t>(y * width + x)], expected) << "pixel " << x << ", " << y;
        }
}

TEST_F(VideoThread, AFrameThatDoesNotDescribeValidMemoryIsRefused)
{
    WindowHandle w = make_popup();
    ASSERT_TRUE(w);
    std::uint32_t pixels[4] = {};
    FrameView good;
    good.width = 2;
    good.height = 2;
    good.pixels = pixels;
    good.pitch = 8;

    struct Case {
        const char* name;
        FrameView frame;
    };
    std::vector<Case> cases;
    cases.push_back({"no pixels", good});
    cases.back().frame.pixels = nullptr;
    cases.push_back({"zero width", good});
    cases.back().frame.width = 0;
    cases.push_back({"negative height", good});
    cases.back().frame.height = -2;
    cases.push_back({"too wide", good});
    cases.back().frame.width = kMaxFrameSide + 1;
    cases.push_back({"short pitch", good});
    cases.back().frame.pitch = 7;
    cases.push_back({"indexed without palette", good});
    cases.back().frame.format = PixelFormat::Indexed8;
    cases.back().frame.pitch = 2;
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(present_frame(w, c.frame, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    const auto shown = last_presented_frame();
    EXPECT_FALSE(shown && shown->window == w);

    EXPECT_FALSE(present_frame(WindowHandle{424242}, good));
    EXPECT_TRUE(present_frame(w, good));
    shutdown_video_thread();
    EXPECT_FALSE(present_frame(w, good)); // the window went with the thread
}

// Two windows presenting while the video thread is busy: each keeps its own
// waiting frame (one window's frame never replaces the other's), and they
// are shown in the order they were handed over.
TEST_F(VideoThread, EachWindowKeepsItsOwnWaitingFrame)
{
    WindowHandle game = make_popup(2, 1, "Game");
    WindowHandle tool = make_popup(2, 1, "Tool");
    ASSERT_TRUE(game && tool);
    const auto present = [](WindowHandle w, std::uint32_t colour) {
        const std::uint32_t pixels[2] = {colour, colour};
        FrameView frame;
        frame.width = 2;
        frame.height = 1;
        frame.pixels = pixels;
        frame.pitch = sizeof pixels;
        EXPECT_TRUE(present_frame(w, frame));
    };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(post_to_video_thread([released] { released.wait(); }));
    present(tool, 0x111111);
    present(game, 0x222222);
    present(tool, 0x333333); // replaces the tool's waiting frame only
    release.set_value();

    const auto last = last_presented_frame();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->window, tool);
    EXPECT_EQ(last->pixels[0], 0x333333u);
    const auto of_game = last_presented_frame(game);
    ASSERT_TRUE(of_game);
    EXPECT_EQ(of_game->pixels[0], 0x222222u);
    EXPECT_EQ(window_pixel("Game", 0, 0), 0x222222u);
    EXPECT_EQ(window_pixel("Tool", 1, 0), 0x333333u);
    EXPECT_FALSE(last_presented_frame(WindowHandle{9999}));
}

// A frame the same as the picture its window shows (pixels, size, format,
// palette) is neither converted nor drawn again; any difference is drawn,
// and a window made afresh draws its first frame whatever the last window
// showed. (A copied frame is kept as converted, so a copy and a frame in
// place of the same picture differ.)
TEST_F(VideoThread, AFrameLikeTheOneShownIsNotDrawnAgain)
{
    WindowHandle w = make_popup(8, 4, "Unchanged");
    ASSERT_TRUE(w);
    std::uint16_t grey[2][3] = {{0x8410, 0x8410, 0x8410}, {0x8410, 0x8410, 0x8410}};
    std::uint16_t dot[2][3] = {{0x8410, 0x8410, 0x8410}, {0x8410, 0x8410, 0x8411}};
    const std::uint8_t indices[2][3] = {{1, 1, 1}, {1, 1, 1}};
    std::uint32_t palette_a[256] = {}, palette_b[256] = {};
    palette_a[1] = 0x102030;
    palette_b[1] = 0x102031;
    const auto view = [](const void* pixels, PixelFormat format, int width, int pitch,
                         const std::uint32_t* palette = nullptr) {
        FrameView frame;
        frame.width = width;
        frame.height = 2;
        frame.format = format;
        frame.pixels = pixels;
        frame.pitch = pitch;
        frame.palette = palette;
        return frame;
    };
    // A padded pitch whose padding differs: not part of the picture.
    std::uint16_t grey_padded[2][4] = {{0x8410, 0x8410, 0x8410, 1}, {0x8410, 0x8410, 0x8410, 2}};
    const struct {
        const char* name;
        FrameView frame;
        bool in_place;
        bool drawn;
    } cases[] = {
        {"the first frame", view(grey, PixelFormat::Rgb565, 3, 6), false, true},
        {"the same again", view(grey, PixelFormat::Rgb565, 3, 6), false, false},
        {"in place", view(grey, PixelFormat::Rgb565, 3, 6), true, true},
        {"the same in place", view(grey, PixelFormat::Rgb565, 3, 6), true, false},
        {"the same with another pitch", view(grey_padded, PixelFormat::Rgb565, 3, 8), true, false},
        {"one pixel differs", view(dot, PixelFormat::Rgb565, 3, 6), true, true},
        {"the same bytes in another format", view(dot, PixelFormat::Bgr565, 3, 6), true, true},
        {"a narrower picture", view(dot, PixelFormat::Bgr565, 2, 6), true, true},
        {"indexed", view(indices, PixelFormat::Indexed8, 3, 3, palette_a), true, true},
        {"indexed again", view(indices, PixelFormat::Indexed8, 3, 3, palette_a), true, false},
        {"another palette", view(indices, PixelFormat::Indexed8, 3, 3, palette_b), true, true},
        {"a copy of it", view(indices, PixelFormat::Indexed8, 3, 3, palette_b), false, true},
        {"the same copy", view(indices, PixelFormat::Indexed8, 3, 3, palette_b), false, false},
    };
    FrameSource source;
    for (const auto& c : cases) {
        const std::uint64_t before = frames_drawn();
        source.before_write(false);
        ASSERT_TRUE(c.in_place ? present_frame_in_place(w, c.frame, source) : present_frame(w, c.frame)) << c.name;
        EXPECT_EQ(frames_drawn() - before, c.drawn ? 1u : 0u) << c.name;
    }
    // What the window shows is what was last presented, drawn or not.
    EXPECT_EQ(last_presented_frame(w)->pixels, std::vector<std::uint32_t>(6, 0x102031));
    EXPECT_EQ(window_pixel("Unchanged", 7, 3), 0x102031u);

    source.before_write(false);
    destroy_window(w);
    WindowHandle again = make_popup(8, 4, "Again");
    ASSERT_TRUE(again);
    const std::uint64_t before = frames_drawn();
    ASSERT_TRUE(present_frame(again, view(indices, PixelFormat::Indexed8, 3, 3, palette_b)));
    EXPECT_EQ(frames_drawn() - before, 1u);
    EXPECT_EQ(window_pixel("Again", 0, 0), 0x102031u);
}

// A picture handed over in place is shown as it was when it was presented,
// whatever its owner does with the memory after before_write(): a frame
// still waiting when the owner writes (or frees) it is converted first;
// one the owner replaces at once is dropped.
TEST_F(VideoThread, AFrameInPlaceIsShownAsItWasPresented)
{
    WindowHandle w = make_popup(3, 1, "InPlace");
    ASSERT_TRUE(w);
    const auto view_of = [](const std::uint16_t* pixels) {
        FrameView frame;
        frame.width = 3;
        frame.height = 1;
        frame.format = PixelFormat::Rgb565;
        frame.pixels = pixels;
        frame.pitch = 6;
        return frame;
    };
    const std::vector<std::uint32_t> red(3, 0xFF0000), green(3, 0x00FF00), blue(3, 0x0000FF);
    // Holds the video thread until released, so that frames wait.
    const auto hold_video_thread = [] {
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        EXPECT_TRUE(post_to_video_thread([released] { released.wait(); }));
        return release;
    };

    struct Case {
        const char* name;
        bool replaced;      // before_write(true), then nothing presented
        bool free_source;   // the source goes instead of being written
        bool shown_red;     // else nothing of the window shown
    };
    const Case cases[] = {
        {"written", false, false, true},
        {"freed", false, true, true},
        {"replaced", true, false, false},
    };
    for (const Case& c : cases) {
        // A window of its own, so that nothing shown before counts.
        const WindowHandle window = make_popup(3, 1, c.name);
        ASSERT_TRUE(window) << c.name;
        std::uint16_t pixels[3] = {0xF800, 0xF800, 0xF800};
        auto source = std::make_unique<FrameSource>();
        auto release = hold_video_thread();
        ASSERT_TRUE(present_frame_in_place(window, view_of(pixels), *source)) << c.name;
        if (c.free_source) {
            source.reset();
        } else {
            source->before_write(c.replaced);
        }
        std::fill(std::begin(pixels), std::end(pixels), std::uint16_t{0x07E0});
        release->set_value();
        const auto shown = last_presented_frame(window);
        EXPECT_EQ(shown.has_value(), c.shown_red) << c.name;
        if (shown && c.shown_red) {
            EXPECT_EQ(shown->pixels, red) << c.name;
        }
    }

    // Presented, written after before_write and presented again while the
    // first still waits: each frame shows its own picture; the second
    // replaces the first.
    std::uint16_t pixels[3] = {0x001F, 0x001F, 0x001F};
    FrameSource source;
    ASSERT_TRUE(present_frame_in_place(w, view_of(pixels), source));
    EXPECT_EQ(last_presented_frame(w)->pixels, blue);
    auto release = hold_video_thread();
    source.before_write(false);
    std::fill(std::begin(pixels), std::end(pixels), std::uint16_t{0xF800});
    ASSERT_TRUE(present_frame_in_place(w, view_of(pixels), source));
    source.before_write(false);
    std::fill(std::begin(pixels), std::end(pixels), std::uint16_t{0x07E0});
    ASSERT_TRUE(present_frame_in_place(w, view_of(pixels), source));
    release->set_value();
    EXPECT_EQ(last_presented_frame(w)->pixels, green);
    EXPECT_EQ(window_pixel("InPlace", 2, 0), 0x00FF00u);
    source.before_write(false);

    // An indexed picture keeps the palette it was presented with.
    std::uint8_t index[3] = {1, 1, 1};
    std::uint32_t palette[256] = {};
    palette[1] = 0x123456;
    FrameView indexed;
    indexed.width = 3;
    indexed.height = 1;
    indexed.format = PixelFormat::Indexed8;
    indexed.pixels = index;
    indexed.pitch = 3;
    indexed.palette = palette;
    release = hold_video_thread();
    ASSERT_TRUE(present_frame_in_place(w, indexed, source));
    palette[1] = 0x654321;
    release->set_value();
    EXPECT_EQ(last_presented_frame(w)->pixels, std::vector<std::uint32_t>(3, 0x123456));
    source.before_write(false);

    // Invalid pictures are refused as present_frame refuses them.
    indexed.palette = nullptr;
    std::string error;
    EXPECT_FALSE(present_frame_in_place(w, indexed, source, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(present_frame_in_place(WindowHandle{424242}, view_of(pixels), source));
}

// A thread draws and presents in place as fast as it can while the video
// thread shows its frames and another thread keeps looking at the last one
// shown: every frame drawn is one colour, so a frame shown with two colours
// was read while it was being written. (Run under ThreadSanitizer too,
// which sees such a read whether or not it shows.)
TEST_F(VideoThread, AFrameInPlaceIsNeverReadWhileItsOwnerWritesIt)
{
    const int width = 320, height = 200;
    WindowHandle w = make_popup(width, height, "Writer");
    ASSERT_TRUE(w);
    std::atomic<bool> drawing{true};
    std::atomic<int> looked{0}, mixed{0};
    std::thread observer([&] {
        while (drawing.load()) {
            const auto shown = last_presented_frame(w);
            if (!shown)
                continue;
            looked.fetch_add(1);
            if (std::count(shown->pixels.begin(), shown->pixels.end(), shown->pixels[0]) !=
                static_cast<long>(shown->pixels.size()))
                mixed.fetch_add(1);
        }
    });
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    FrameSource source;
    FrameView frame;
    frame.width = width;
    frame.height = height;
    frame.pixels = pixels.data();
    frame.pitch = 4 * width;
    for (std::uint32_t i = 1; i <= 1000 || looked.load() < 50; ++i) {
        source.before_write(i % 2 == 0);
        std::fill(pixels.begin(), pixels.end(), i * 0x010203u & 0xFFFFFFu);
        ASSERT_TRUE(present_frame_in_place(w, frame, source));
    }
    drawing.store(false);
    observer.join();
    EXPECT_EQ(mixed.load(), 0) << "of " << looked.load();
    source.before_write(false);
}

TEST_F(VideoThread, AToolWindowStaysOutOfTheTaskBarAndTheFocusCanBeGiven)
{
    WindowHandle tool = create_window(WS_EX_TOOLWINDOW, kClass, "Tool", WS_BORDER, 0, 0, 100, 80);
    ASSERT_TRUE(tool);
    show_window(tool, SW_SHOWNOACTIVATE);
    Uint32 flags = 0;
    ASSERT_TRUE(run_on_video_thread([&] {
        for (Uint32 id = 1; id < 1000; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id))
                if (std::strcmp(SDL_GetWindowTitle(w), "Tool") == 0)
                    flags = SDL_GetWindowFlags(w);
    }));
    EXPECT_TRUE(flags & SDL_WINDOW_UTILITY);
    EXPECT_TRUE(flags & SDL_WINDOW_SKIP_TASKBAR);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_TRUE(is_window_visible(tool));
    EXPECT_TRUE(set_focus(tool));
    EXPECT_FALSE(set_focus(WindowHandle{9999}));
}

TEST_F(VideoThread, EveryTaskHandedOverRunsOnceInOrderWhetherTheThreadWatchesOrSleeps)
{
    ASSERT_TRUE(start_video_thread());
    // Two senders hand over tasks back to back (the thread still watching
    // after the last one), a moment apart, and after long enough for it to
    // have gone to sleep: each sender's tasks run once each, in its order.
    constexpr int kTasks = 3000;
    std::vector<int> ran[2];
    std::atomic<bool> out_of_order{false};
    auto sender = [&](int who) {
        for (int i = 0; i < kTasks; ++i) {
            ASSERT_TRUE(post_to_video_thread([&, who, i] {
                if (!ran[who].empty() && ran[who].back() != i - 1)
                    out_of_order = true;
                ran[who].push_back(i);
            }));
            if (i % 1000 == 999)
                std::this_thread::sleep_for(std::chrono::milliseconds(3)); // past the watch
            else if (i % 10 == 9)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::thread other(sender, 1);
    sender(0);
    other.join();
    ASSERT_TRUE(run_on_video_thread([] {}));
    EXPECT_FALSE(out_of_order);
    EXPECT_EQ(ran[0].size(), std::size_t{kTasks});
    EXPECT_EQ(ran[1].size(), std::size_t{kTasks});
}
