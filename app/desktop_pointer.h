#pragma once

#include "platform/window.h"

// In a window the game's pointer (the menus' and the race's) is where the
// desktop's pointer is; in full screen the desktop's pointer is held on the
// picture and the game's pointer moves by the mouse's motion.

// Where the desktop's pointer is over the main window, in the window's
// client pixels: false in full screen, without a main application, or
// while the window system has not told where the pointer is.
bool DesktopPointerInWindow(platform::Point& client);

// Looks at the desktop's pointer over and over: each look tells where it
// is and whether it has moved since the look before.
class DesktopPointerWatch {
public:
    // True with `client` while the pointer is known in a window (see
    // DesktopPointerInWindow); `moved` when it differs from the last look
    // (the first look counts as a move when `first_is_move`).
    bool Look(platform::Point& client, bool& moved, bool first_is_move);
    void Forget() { m_bKnown = false; }

private:
    bool m_bKnown = false;
    platform::Point m_Last;
};
