/*
 * Gives the desktop pointer's position in main-window client pixels when the game is windowed, and
 * lets a watcher compare each look with the one before.
 */
#include "app/desktop_pointer.h"

#include <stdexcept>

#include "app/game_app.h"
#include "platform/cursor.h"

bool DesktopPointerInWindow(platform::Point& client)
{
    const GameApp* app = nullptr;
    try {
        app = &TheGameApp();
    } catch (const std::logic_error&) {
        return false;
    }
    if (app->GfxFlags & kGfxFlagFullScreen)
        return false;
    platform::Point at, origin{0, 0};
    if (!platform::get_cursor_pos(at) || !platform::client_to_screen(app->m_hWnd, origin))
        return false;
    // Screen position less the client origin's screen position: cursor at (500,300) with origin
    // (100,50) gives (400,250).
    client = {at.x - origin.x, at.y - origin.y};
    return true;
}

bool DesktopPointerWatch::Look(platform::Point& client, bool& moved, bool first_is_move)
{
    moved = false;
    if (!DesktopPointerInWindow(client))
        return false;
    // Before any look is known, only first_is_move decides.
    moved = m_bKnown ? client.x != m_Last.x || client.y != m_Last.y : first_is_move;
    m_bKnown = true;
    m_Last = client;
    return true;
}
