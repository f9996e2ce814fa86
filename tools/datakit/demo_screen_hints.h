#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace datakit {

// The key hints at the feet of the demo menus' backgrounds, one table for
// the picture writers and for the test that holds each hint to the keys of
// the screens that show it.

// A key a hint names, and what the screens showing the hint must do with
// it. With a control, the key is that button's hot key on each of them;
// without, the key is a screen-wide key: Enter presses a button or the
// focused control, the arrows move the focus or step a slider (Left and
// Right) or a choice, Esc leaves the screen (`back`: as command 0 does);
// a letter or digit is some button's hot key. `back` on Enter: Enter's
// button gives command 0, as Esc does.
struct KeyClaim {
    const char* key;  // "Enter", "Esc", "Up", "Down", "Left", "Right", "-", "+", a capital or a digit
    const char* control = nullptr;
    bool back = false;
};

struct ScreenHint {
    const char* picture;  // the background's file in the menus' "art" folder, without ".pcx"
    std::string text;     // the hint line as drawn
    std::vector<KeyClaim> keys;
};

const std::vector<ScreenHint>& screen_hints();
// The hint line of a background picture; a picture the table does not
// have throws std::logic_error (every hint drawn is in the table).
const std::string& hint_text(std::string_view picture);

} // namespace datakit
