/*
 * Keeps the program's windows as SDL windows and maps the program's window ids to SDL's, both
 * ways. It creates, shows, resizes, puts into full screen and destroys those windows. It presents
 * frames by converting them into each window's surface, scaled by nearest pixel and letterboxed in
 * full screen. It pumps SDL events: redraw requests go to a listener, and the events the program
 * uses are translated to NativeEvent and delivered. The id maps, the tool-window set and the
 * scratch buffers are heap statics that are never freed. The listeners are set through
 * set_window_listener.
 */
#include "native_window.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include <SDL.h>

#include "platform/native_event.h"
#include "platform/video_thread.h"

namespace platform::native {
namespace {

// Our window ids and SDL's, both ways. Touched by the video thread only.
std::map<std::uint32_t, SDL_Window*>& by_id()
{
    // Allocated once and never deleted, so the map is not destroyed at program exit.
    static auto* windows = new std::map<std::uint32_t, SDL_Window*>;
    return *windows;
}

std::map<Uint32, std::uint32_t>& by_sdl_id()
{
    static auto* ids = new std::map<Uint32, std::uint32_t>;
    return *ids;
}

// The frame hand-over's listener (set_window_listener).
void (*g_redraw_handler)(std::uint32_t) = nullptr;
// Called with our id after its SDL window is destroyed, by both destroy and destroy_all.
void (*g_gone_handler)(std::uint32_t) = nullptr;

void report_gone(std::uint32_t id)
{
    if (g_gone_handler)
        g_gone_handler(id);
}

// Tool windows: shown without taking the focus.
std::set<std::uint32_t>& tool_windows()
{
    static auto* ids = new std::set<std::uint32_t>;
    return *ids;
}

// Shows a window; a tool window, or any window asked to, without taking
// the focus from the window that has it.
void show_window_as_made(std::uint32_t id, SDL_Window* window, bool keep_focus = false)
{
    // The no-activation hint is global, so it is set only around this one SDL_ShowWindow and
    // turned off right after. Otherwise every window shown later would also come up without focus.
    const bool tool = keep_focus || tool_windows().count(id) != 0;
    if (tool)
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    SDL_ShowWindow(window);
    if (tool)
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
}

SDL_Window* find(std::uint32_t id)
{
    auto it = by_id().find(id);
    // An unknown id gives nullptr. The public calls below then do nothing.
    return it == by_id().end() ? nullptr : it->second;
}

WindowHandle handle_of(Uint32 sdl_window_id)
{
    auto it = by_sdl_id().find(sdl_window_id);
    // Events for an SDL window not in the map, such as one already destroyed, get an empty handle.
    return it == by_sdl_id().end() ? WindowHandle{} : WindowHandle{it->second};
}

// SDL's masks cover both the left and right keys, so either Shift key sets kModShift.
unsigned modifiers_of(Uint16 mod)
{
    unsigned m = 0;
    if (mod & KMOD_SHIFT)
        m |= kModShift;
    if (mod & KMOD_CTRL)
        m |= kModCtrl;
    if (mod & KMOD_ALT)
        m |= kModAlt;
    return m;
}

// SDL's event as ours; false for events the program does not use.
bool translate(const SDL_Event& e, NativeEvent& out)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        out.window = handle_of(e.window.windowID);
        // For MOVED, data1 and data2 are the new position. For SIZE_CHANGED they are the new size.
        // Both land in x and y.
        out.x = e.window.data1;
        out.y = e.window.data2;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.kind = NativeEventKind::CloseRequest; return true;
        case SDL_WINDOWEVENT_MINIMIZED: out.kind = NativeEventKind::Minimized; return true;
        case SDL_WINDOWEVENT_MAXIMIZED: out.kind = NativeEventKind::Maximized; return true;
        case SDL_WINDOWEVENT_RESTORED: out.kind = NativeEventKind::Restored; return true;
        case SDL_WINDOWEVENT_MOVED: out.kind = NativeEventKind::Moved; return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED: out.kind = NativeEventKind::Resized; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = NativeEventKind::FocusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = NativeEventKind::FocusLost; return true;
        default: return false;
        }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.kind = e.type == SDL_KEYDOWN ? NativeEventKind::KeyDown : NativeEventKind::KeyUp;
        out.window = handle_of(e.key.windowID);
        out.sdl_keycode = e.key.keysym.sym;
        out.sdl_scancode = e.key.keysym.scancode;
        out.modifiers = modifiers_of(e.key.keysym.mod);
        out.repeat = e.key.repeat != 0;
        return true;
    case SDL_TEXTINPUT:
        out.kind = NativeEventKind::Text;
        out.window = handle_of(e.text.windowID);
        out.text = e.text.text;
        return true;
    case SDL_MOUSEMOTION:
        out.kind = NativeEventKind::MouseMotion;
        out.window = handle_of(e.motion.windowID);
        out.x = e.motion.x;
        out.y = e.motion.y;
        out.dx = e.motion.xrel;
        out.dy = e.motion.yrel;
        out.buttons_held = e.motion.state;
        // Motion events carry no modifier state, so the state comes from SDL at translation time,
        // not at the time of the motion.
        out.modifiers = modifiers_of(static_cast<Uint16>(SDL_GetModState()));
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? NativeEventKind::MouseButtonDown : NativeEventKind::MouseButtonUp;
        out.window = handle_of(e.button.windowID);
        out.x = e.button.x;
        out.y = e.button.y;
        out.button = e.button.button;
        // The held buttons are read from SDL's current state rather than from the event. For a
        // down event this includes the button just pressed.
        out.buttons_held = SDL_GetMouseState(nullptr, nullptr);
        out.modifiers = modifiers_of(static_cast<Uint16>(SDL_GetModState()));
        return true;
    case SDL_MOUSEWHEEL:
        out.kind = NativeEventKind::MouseWheel;
        out.window = handle_of(e.wheel.windowID);
        // Flipped wheels report inverted values, so negating them keeps one meaning for the sign.
        // For example, y = 1 with FLIPPED becomes -1.
        out.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        // The wheel's position comes from the current mouse state, which also fills x and y.
        out.buttons_held = SDL_GetMouseState(&out.x, &out.y);
        out.modifiers = modifiers_of(static_cast<Uint16>(SDL_GetModState()));
        return true;
    default:
        return false;
    }
}

// Each flag lets one failure kind print once per process, with SDL's last error. Later failures of
// that kind stay silent.
void report_once(bool& reported, const char* what)
{
    if (!reported) {
        std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
        reported = true;
    }
}

} // namespace

// The client rect is given as edges. For example, left 100 and right 740 make a window 640 wide.
// Nothing is registered unless SDL made the window.
bool create(const CreateRequest& request, std::string& error)
{
    Uint32 flags = 0;
    if (!request.visible)
        flags |= SDL_WINDOW_HIDDEN;
    if (request.minimized)
        flags |= SDL_WINDOW_MINIMIZED;
    if (request.borderless)
        flags |= SDL_WINDOW_BORDERLESS;
    if (request.tool)
        flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
    const Rect& c = request.client;
    SDL_Window* window = SDL_CreateWindow(request.title.c_str(), c.left, c.top, c.right - c.left,
                                          c.bottom - c.top, flags);
    if (!window) {
        error = SDL_GetError();
        return false;
    }
    by_id()[request.id] = window;
    if (request.tool)
        tool_windows().insert(request.id);
    // The reverse map lets an event's SDL window id be traced back to our id.
    by_sdl_id()[SDL_GetWindowID(window)] = request.id;
    return true;
}

// An unknown id does nothing and reports nothing. The window is taken out of all three maps before
// it is destroyed, so no later lookup finds a dead pointer.
void destroy(std::uint32_t id)
{
    SDL_Window* window = find(id);
    if (!window)
        return;
    by_sdl_id().erase(SDL_GetWindowID(window));
    by_id().erase(id);
    tool_windows().erase(id);
    SDL_DestroyWindow(window);
    report_gone(id);
}

void destroy_all()
{
    for (auto& [id, window] : by_id()) {
        SDL_DestroyWindow(window);
        report_gone(id);
    }
    // The maps are cleared only after the loop, since clearing them inside it would end the
    // iteration.
    by_id().clear();
    by_sdl_id().clear();
    tool_windows().clear();
}

void set_client_rect(std::uint32_t id, const Rect& client)
{
    if (SDL_Window* window = find(id)) {
        SDL_SetWindowPosition(window, client.left, client.top);
        SDL_SetWindowSize(window, client.right - client.left, client.bottom - client.top);
    }
}

// The command values follow the SW_ constants. A hide does not go through show_window_as_made, and
// any command not listed here just shows the window.
void show(std::uint32_t id, int command)
{
    SDL_Window* window = find(id);
    if (!window)
        return;
    switch (command) {
    case SW_HIDE:
        SDL_HideWindow(window);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        show_window_as_made(id, window);
        SDL_MinimizeWindow(window);
        break;
    case SW_SHOWMAXIMIZED:
        show_window_as_made(id, window);
        SDL_MaximizeWindow(window);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        show_window_as_made(id, window);
        SDL_RestoreWindow(window);
        break;
    case SW_SHOWNOACTIVATE:
        // Only this command, beside a tool window, shows a window without taking the focus.
        show_window_as_made(id, window, true);
        break;
    default:
        show_window_as_made(id, window);
        break;
    }
}

void set_full_screen(std::uint32_t id, bool full_screen)
{
    SDL_Window* window = find(id);
    if (!window)
        return;
    if (full_screen) {
        // Full screen covers the desktop. The window is given the desktop's
        // place and size first: without a window manager to carry out the
        // full-screen request the window would keep the size it was made
        // with (a few pixels across).
        SDL_Rect bounds;
        // A failed lookup gives -1. The resize is then skipped and full screen is still asked for.
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
        }
    }
    // DESKTOP full screen keeps the desktop's mode, so no mode switch takes place.
    SDL_SetWindowFullscreen(window, full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // In full screen the pointer stays on the picture: a click beside it
    // cannot land on another program and take the focus away.
    SDL_SetWindowGrab(window, full_screen ? SDL_TRUE : SDL_FALSE);
}

void focus(std::uint32_t id)
{
    if (SDL_Window* window = find(id))
        SDL_RaiseWindow(window);
}

void set_title(std::uint32_t id, const std::string& title)
{
    if (SDL_Window* window = find(id))
        SDL_SetWindowTitle(window, title.c_str());
}

namespace {

// The scratch rows of a scaled present (video thread only).
struct PresentScratch {
    std::vector<std::uint32_t> row;     // one source row, converted
    std::vector<int> columns;           // the source column of each target column
    std::vector<std::uint32_t> picture; // a whole converted picture (other window formats)
};

PresentScratch& scratch()
{
    // Reused across frames, so the vectors keep their capacity and a steady frame size allocates
    // nothing.
    static auto* instance = new PresentScratch;
    return *instance;
}

// Writes the picture into `fit` of a 32-bit XRGB target, nearest pixel:
// each source row converted once (straight into the target when no
// horizontal scaling is needed), a target row that shows the same source
// row as the one above copied from it.
void convert_scaled(const FrameView& frame, SDL_Surface* target, const SDL_Rect& fit)
{
    PresentScratch& s = scratch();
    // With equal widths, the column table and the row buffer are neither filled nor used.
    const bool same_width = fit.w == frame.width;
    if (!same_width) {
        s.row.resize(static_cast<std::size_t>(frame.width));
        s.columns.resize(static_cast<std::size_t>(fit.w));
        for (int x = 0; x < fit.w; ++x)
            s.columns[static_cast<std::size_t>(x)] =
                static_cast<int>(static_cast<long long>(x) * frame.width / fit.w);
    }
    const auto* source = static_cast<const std::uint8_t*>(frame.pixels);
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    int previous = -1;
    std::uint32_t* previous_out = nullptr;
    for (int y = 0; y < fit.h; ++y) {
        // For example, 240 source rows in a 480-row fit map target rows 0 and 1 both to source row
        // 0. Row 1 is then copied from row 0 rather than converted again.
        const int sy = static_cast<int>(static_cast<long long>(y) * frame.height / fit.h);
        // The pitch is in bytes, so the row start is found on the byte pointer. fit.x is then
        // added in 32-bit pixels.
        auto* out = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(fit.y + y) * target->pitch) +
                    fit.x;
        if (sy == previous) {
            std::memcpy(out, previous_out, static_cast<std::size_t>(fit.w) * 4);
        } else {
            const std::uint8_t* row = source + static_cast<std::size_t>(sy) * static_cast<std::size_t>(frame.pitch);
            if (same_width) {
                convert_row_to_xrgb(frame, row, out);
            } else {
                convert_row_to_xrgb(frame, row, s.row.data());
                for (int x = 0; x < fit.w; ++x)
                    out[x] = s.row[static_cast<std::size_t>(s.columns[static_cast<std::size_t>(x)])];
            }
        }
        previous = sy;
        previous_out = out;
    }
}

// Fills what lies outside `fit` black.
void fill_bars(SDL_Surface* target, const SDL_Rect& fit)
{
    // The top and bottom bars span the full width. The left and right bars span only the fit's
    // height, so the corners are not filled twice.
    const SDL_Rect bars[4] = {
        {0, 0, target->w, fit.y},
        {0, fit.y + fit.h, target->w, target->h - fit.y - fit.h},
        {0, fit.y, fit.x, fit.h},
        {fit.x + fit.w, fit.y, target->w - fit.x - fit.w, fit.h},
    };
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0)
            SDL_FillRect(target, &bar, 0);
}


void request_redraw(Uint32 sdl_window_id)
{
    // Windows not in the maps, and a missing handler, are ignored.
    const WindowHandle window = handle_of(sdl_window_id);
    if (window && g_redraw_handler)
        g_redraw_handler(window.id);
}

} // namespace

void present(std::uint32_t id, const FrameView& frame)
{
    // The flags are shared by all windows, so each failure kind is reported once per process.
    static bool surface_reported = false, blit_reported = false;
    SDL_Window* window = find(id);
    if (!window)
        return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) {
        report_once(surface_reported, "Cannot draw into the window");
        return;
    }
    const int width = frame.width, height = frame.height;
    SDL_Rect fit{0, 0, target->w, target->h};
    // Only a full-screen window keeps the frame's aspect. A window of any other size has the frame
    // stretched over its whole surface.
    if ((width != target->w || height != target->h) && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) {
        // Full screen: the largest picture of the frame's aspect, centred,
        // with black bars beside it.
        const long long tw = target->w, th = target->h;
        // Compares aspect ratios by cross-multiplying. For example, a 1920×1080 target and a
        // 640×480 frame give 921600 > 691200, so the height fills. The width is then 1080 * 640 /
        // 480 = 1440, x = 240 and y = 0.
        if (tw * height <= th * width) {
            fit.w = target->w;
            fit.h = static_cast<int>(tw * height / width);
        } else {
            fit.h = target->h;
            fit.w = static_cast<int>(th * width / height);
        }
        fit.x = (target->w - fit.w) / 2;
        fit.y = (target->h - fit.h) / 2;
    }
    // A zero-sized frame or window, or a fit that rounds to nothing, draws nothing and does not
    // update the window.
    if (fit.w <= 0 || fit.h <= 0)
        return;
    int result = 0;
    const Uint32 format = target->format->format;
    // Both formats keep a 32-bit pixel with red, green and blue in the same bits, so rows can be
    // written straight in.
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        fill_bars(target, fit);
        if (SDL_MUSTLOCK(target))
            result = SDL_LockSurface(target);
        if (result == 0) {
            convert_scaled(frame, target, fit);
            if (SDL_MUSTLOCK(target))
                SDL_UnlockSurface(target);
        }
    } else {
        // Another window format: converted whole, then blitted by SDL.
        PresentScratch& s = scratch();
        // The source surface borrows s.picture's memory. The vector must stay unchanged until
        // SDL_FreeSurface.
        convert_to_xrgb(frame, s.picture);
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(s.picture.data(), width, height, 32, width * 4,
                                                                 SDL_PIXELFORMAT_RGB888);
        if (!source) {
            report_once(blit_reported, "Cannot show the frame");
            return;
        }
        fill_bars(target, fit);
        // A plain blit when the sizes match, and SDL's scaler otherwise.
        result = fit.w == width && fit.h == height ? SDL_BlitSurface(source, nullptr, target, &fit)
                                                   : SDL_BlitScaled(source, nullptr, target, &fit);
        SDL_FreeSurface(source);
    }
    // The window is updated only when the drawing succeeded.
    if (result != 0 || SDL_UpdateWindowSurface(window) != 0)
        report_once(blit_reported, "Cannot show the frame");
}

void set_window_listener(void (*redraw)(std::uint32_t id), void (*gone)(std::uint32_t id))
{
    // A null pointer turns that notification off.
    g_redraw_handler = redraw;
    g_gone_handler = gone;
}

void apply_cursor_visibility(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void pump_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            // The session is ending: answered as a quit signal is, once a
            // window can hear it.
            request_quit();
            // continue skips translation, so the quit is never delivered as a window event.
            continue;
        }
        if (event.type == SDL_WINDOWEVENT) {
            switch (event.window.event) {
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // A redraw is asked for before the translated event is delivered. Resize and
                // restore also go on to be delivered.
                request_redraw(event.window.windowID);
                break;
            default:
                break;
            }
        }
        NativeEvent translated;
        if (translate(event, translated))
            deliver_native_event(translated);
    }
}

bool any_window()
{
    return !by_id().empty();
}

int refresh_rate(std::uint32_t id)
{
    SDL_DisplayMode mode;
    SDL_Window* window = find(id);
    // In full screen the window's own mode is used when it names a rate. Otherwise the current
    // mode of the window's display is used, or display 0 for no window or a failed lookup.
    if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) &&
        SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

bool desktop_size(int& width, int& height)
{
    SDL_DisplayMode mode;
    // Only display 0 is asked. On failure, width and height are left unchanged.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

} // namespace platform::native
