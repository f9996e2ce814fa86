#pragma once

// What the registry settings tests share: display drivers with the modes a
// test gives them, one program's worth of settings records linked the way
// start-up links them, and a fixture with a player's folder of its own.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/game_error.h"
#include "app/registry_settings.h"
#include "app/setup_sheet.h"
#include "champ/game_settings.h"
#include "input/control_block.h"
#include "platform/fault_seam.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace registry_settings_test {

namespace fs = std::filesystem;
using platform::RegistryKey;

// The display drivers of a test: per driver, per device, the mode mask.
struct FakeDisplays {
    std::vector<std::vector<std::uint32_t>> masks{{7}};

    DisplayModeQuery Query()
    {
        DisplayModeQuery q;
        q.DriverCount = [this] { return static_cast<int>(masks.size()); };
        q.DeviceCount = [this](int driver) { return static_cast<int>(masks.at(driver).size()); };
        q.HasMode = [this](int driver, int device, int w, int h) {
            const std::uint32_t m = masks.at(driver).at(device);
            return (w == 320 && h == 200 && (m & 1)) || (w == 640 && h == 480 && (m & 2)) ||
                   (w == 800 && h == 600 && (m & 4));
        };
        return q;
    }
};

// One program's worth of settings records, linked the way start-up links them.
struct Records {
    GameApp app;
    GameSettings settings;
    ControlBlock bindings;
    std::vector<AttachedJoystick> joysticks;
    FakeDisplays displays;
    int validations = 0;

    Records() { Link(); }

    void Link()
    {
        SettingsLinks links;
        links.Settings = &settings;
        links.Bindings = &bindings;
        links.Joysticks = [this] { return joysticks; };
        // What the input manager does: bindings to joysticks that are not
        // attached are cleared.
        links.ValidateBindings = [this](ControlBlock& block) {
            ++validations;
            for (int c = 0; c < kControlCount; ++c) {
                if (IsJoystickBinding(block.Type[c]) && block.Index[c] >= joysticks.size())
                    block.ClearBinding(c);
            }
        };
        links.Displays = displays.Query();
        app.SetSettingsLinks(links);
    }
};

class RegistrySettingsTest : public ::testing::Test {
protected:

    static RegistryKey Key() { return RegistryKey(kSettingsKeyPath); }
    static std::set<std::string> StoredNames(const char* path = kSettingsKeyPath)
    {
        std::set<std::string> names;
        for (const auto& v : RegistryKey(path).values())
            names.insert(v.name);
        return names;
    }

    torvane_test::ScopedHome scoped_home_{"settings"};
    const fs::path& home_ = scoped_home_.path();
};

inline void ExpectKeyboardDefaults(const ControlBlock& b)
{
    const std::uint8_t keys[kControlCount] = {30, 44, 51, 52, 57, 56, 45, 46};
    for (int c = 0; c < kControlCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(b.Type[c], kBindKey);
        EXPECT_EQ(b.Index[c], keys[c]);
        EXPECT_EQ(b.Rise[c], 0);
        EXPECT_EQ(b.Fall[c], 0);
    }
}

} // namespace registry_settings_test
