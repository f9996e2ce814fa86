#pragma once

// What the overlay drawing tests share: a race with a 640 x 480 software
// screen of 8 or 16 bits installed for the overlay to draw on, its pixels
// read and written, and the golden pictures the drawn screens are compared
// with.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/base/texture_record.h"
#include "engine/render/lib2d_font.h"
#include "engine/render/lib2d_picture.h"
#include "engine/render/render_device.h"
#include "platform/message_box.h"
#include "platform/video_thread.h"
#include "platform/window.h"
#include "race/camera_editor.h"
#include "race/hud_content.h"
#include "tests/race/race_fixture.h"
#include "tests/support/back_buffer_pixels.h"
#include "tests/support/png_image.h"

namespace hud_draw_test {

using namespace race_test;

inline platform::LResult WindowProc(platform::WindowHandle w, unsigned m, platform::WParam wp, platform::LParam lp)
{
    return platform::def_window_proc(w, m, wp, lp);
}

inline constexpr std::int32_t kJoystickCentre = platform::kJoystickAxisCentre;

// A race with a 640 x 480 software screen of 8 or 16 bits installed for the
// overlay to draw on.
class HudDraw : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        ASSERT_TRUE(platform::register_window_class("HudDrawTest", 0, &WindowProc));
        window_ = platform::create_window(0, "HudDrawTest", "Overlay", 0, 0, 0, 640, 480);
        set_the_render_device(&device_);
    }
    void TearDown() override
    {
        race.reset();
        device_.release();
        set_the_render_device(nullptr);
        platform::shutdown_video_thread();
        RaceFixture::TearDown();
    }

    void Open(int depth)
    {
        ASSERT_EQ(device_.enumerate_drivers(window_), 1);
        device_.software_16bit = depth == 16 ? 1 : 0;
        ASSERT_EQ(device_.init(0, 640, 480, depth, 0), 1);
        ASSERT_EQ(device_.screen_depth, depth);
        ASSERT_EQ(device_.load_palette("Gfx\\palette.pal"), 1);
    }

    // A race under way with the overlay loaded.
    void Racing(int session = 4, int riders = 4)
    {
        Header("Sugo", session, riders);
        Start();
        hud().ResetForRace();
        race->LiveFlags() |= kRaceRacing;
        input.m_fRaceClock = 10.0f;
        ASSERT_TRUE(hud().CockpitLoad("Data\\OP640s.dat")) << hud().LoadError();
    }

    std::uint32_t Pixel(int x, int y) const { return torvane_test::back_pixel(device_, x, y); }
    void Put(int x, int y, std::uint32_t v) { torvane_test::put_back_pixel(device_, x, y, v); }
    std::vector<std::uint32_t> Screen() const
    {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                out.push_back(Pixel(x, y));
        return out;
    }
    void Clear(std::uint32_t v)
    {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                Put(x, y, v);
    }
    // A test pattern: every pixel its own value.
    void Pattern()
    {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                Put(x, y, device_.screen_depth == 8 ? static_cast<std::uint32_t>((x * 7 + y * 3) & 0xFF)
                                                    : static_cast<std::uint32_t>((x * 131 + y * 977) & 0xFFFF));
    }

    // The screen as a picture (8 bits: indices with the palette; 16: RGB).
    torvane_test::PngImage Image(const std::vector<std::uint32_t>& pixels) const
    {
        torvane_test::PngImage image;
        image.width = 640;
        image.height = 480;
        image.indexed = device_.screen_depth == 8;
        if (image.indexed) {
            image.palette.resize(768);
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 3; ++c)
                    image.palette[static_cast<std::size_t>(3 * i + c)] =
                        static_cast<std::uint8_t>(device_.palette_rgb[i][c]);
            for (std::uint32_t v : pixels)
                image.pixels.push_back(static_cast<std::uint8_t>(v));
        } else {
            for (std::uint32_t v : pixels) {
                image.pixels.push_back(static_cast<std::uint8_t>(((v >> 11) & 31) * 255 / 31));
                image.pixels.push_back(static_cast<std::uint8_t>(((v >> 5) & 63) * 255 / 63));
                image.pixels.push_back(static_cast<std::uint8_t>((v & 31) * 255 / 31));
            }
        }
        return image;
    }

    // Compares the reference picture with the checked-in golden one
    // (TORVANE_UPDATE_GOLDEN=1 writes it from the reference).
    void ExpectGolden(const std::string& name, const torvane_test::PngImage& image)
    {
        const std::string path = std::string(TORVANE_OVERLAY_GOLDEN_DIR) + "/" + name + ".png";
        const char* update = std::getenv("TORVANE_UPDATE_GOLDEN");
        std::string error;
        if (update && std::strcmp(update, "1") == 0) {
            ASSERT_TRUE(torvane_test::write_png(path, image, &error)) << error;
            return;
        }
        torvane_test::PngImage golden;
        ASSERT_TRUE(torvane_test::read_png(path, golden, &error)) << path << ": " << error;
        ASSERT_EQ(golden.indexed, image.indexed);
        EXPECT_TRUE(golden.pixels == image.pixels) << name;
    }

    platform::WindowHandle window_{};
    render_device device_;
};

} // namespace hud_draw_test
