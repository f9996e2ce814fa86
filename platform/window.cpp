/*
 * Keeps the program's window classes, windows and one message queue in process-wide records, each
 * guarded by its own mutex, and mirrors every change to the native windows by handing tasks to the
 * video thread. A call from the program first updates the window's record, then queues the WM_MOVE
 * or WM_SIZE the change causes, and only then posts the native work. Events coming back from the
 * video thread pass through deliver_window_event, which updates the same records, passes over
 * echoes of the program's own moves and queues messages. The program drains the queue with
 * peek_message, get_message or dispatch_waiting_messages, and window procedures run on the
 * draining thread with no lock of this file held, so they may call back in. Titles take a separate
 * path that is folded per window.
 */
#include "platform/window.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cursor.h"
#include "platform/fault_seam.h"
#include "platform/video_thread.h"

#include "native_window.h"
#include "window_system.h"

namespace platform {
namespace {

// Frame and caption sizes of a framed window.
constexpr int kDialogFrame = 3;
constexpr int kBorder = 1;
constexpr int kCaption = 19;

// What register_window_class stores under a class name; create_window copies the procedure into
// each window's record, so a window keeps its procedure even if the class later goes away.
struct WindowClass {
    std::uint32_t style = 0;
    WindowProc procedure = nullptr;
};

// The program-side state of one window, the only copy its getters read; the native window follows
// it through posted tasks and reports back through deliver_window_event.
struct WindowRecord {
    std::string class_name;
    WindowProc procedure = nullptr;
    std::string title;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    Rect frame;  // outer frame on the screen
    Rect client; // client area on the screen
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    // Set as soon as set_window_full_screen is called, before the video thread acts on it, so
    // moves and sizes from then on are passed over.
    bool full_screen = false;
    // Returns from full screen not yet applied by the window system: until
    // then its moves and sizes (late ones from full screen among them) are
    // not the program's window and are not taken.
    int settling = 0;
    // Set by destroy_window before WM_DESTROY is sent, so a second destroy, later native events
    // and find_window all treat the window as gone while its procedure still runs.
    bool destroying = false;
};

struct WindowSystem {
    std::mutex mutex;
    std::map<std::string, WindowClass, std::less<>> classes;
    std::map<std::uint32_t, WindowRecord> windows;
    // Starts at 1 because id 0 is the empty handle, and is never reset (not even by
    // reset_window_system), so a stale handle cannot name a newer window.
    std::uint32_t next_id = 1;
    // One string for all threads: a failure on one thread overwrites another's message.
    std::string last_error;
};

// Never destroyed: the video thread may deliver events while the program's
// static objects go away.
WindowSystem& windows_state()
{
    // The same never-destroyed pointer is used for the message queue and the pending titles below.
    static WindowSystem* instance = new WindowSystem;
    return *instance;
}

struct MessageQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    // Filled from any thread by enqueue_message; the waiters on arrived are get_message calls.
    std::deque<Message> messages;
};

MessageQueue& queue()
{
    static MessageQueue* instance = new MessageQueue;
    return *instance;
}

// Titles on their way to the video thread, one per window: a title set while
// the window's last one still waits replaces it where it lies, and only the
// first posts a task (which carries nothing but the window's id, and does
// not wake the thread). Entries and their text buffers are kept and reused,
// so a title set every frame allocates nothing.
struct TitlePost {
    std::uint32_t id = 0;
    std::string text;
    // Cleared by apply_pending_title when it takes the text, or by post_title when the task could
    // not be posted, so the next title set posts a fresh task.
    bool waiting = false; // a task for it is queued
};

struct PendingTitles {
    std::mutex mutex;
    std::vector<TitlePost> posts;
};

PendingTitles& pending_titles()
{
    static PendingTitles* instance = new PendingTitles;
    return *instance;
}

// Runs on the video thread: gives the window the title that waits for it.
void apply_pending_title(std::uint32_t id)
{
    // The text is swapped out, so both buffers keep their memory.
    static std::string text;
    {
        // The lookup needs both the id and the waiting flag: an entry whose task already ran, or
        // whose slot was handed to another window, must not be applied twice.
        PendingTitles& t = pending_titles();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = std::find_if(t.posts.begin(), t.posts.end(),
                               [id](const TitlePost& p) { return p.id == id && p.waiting; });
        if (it == t.posts.end())
            return;
        it->waiting = false;
        // After the swap the entry holds this static buffer's old storage, which the next
        // post_title fills with assign, so neither side allocates once both have grown; the static
        // is only touched from the video thread.
        text.swap(it->text);
    }
    // Called outside the lock so a new title for this window can be set while the native call
    // runs; it then waits for a new task.
    native::set_title(id, text);
}

// Queues the title for the window; false when the video thread is not
// running.
bool post_title(std::uint32_t id, std::string_view title)
{
    PendingTitles& t = pending_titles();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        TitlePost* post = nullptr;
        TitlePost* idle = nullptr;
        // The window's own entry wins; otherwise the first entry whose task is not queued is
        // remembered for reuse, even one that belonged to another window, and only when neither
        // exists does the vector grow.
        for (TitlePost& p : t.posts) {
            if (p.id == id) {
                post = &p;
                break;
            }
            if (!p.waiting && !idle)
                idle = &p;
        }
        if (!post) {
            post = idle ? idle : &t.posts.emplace_back();
            post->id = id;
            post->waiting = false;
        }
        post->text.assign(title);
        // A task is already queued for this entry and will read the newest text when it runs, so
        // the title just written replaces the waiting one with no second task.
        if (post->waiting)
            return true;
        post->waiting = true;
    }
    // Without a wake-up of its own: the title goes with the next frame or
    // other work handed to the video thread, or at its next event pump.
    if (post_to_video_thread_quietly([id] { apply_pending_title(id); }))
        return true;
    // Posting failed, so the waiting flag is cleared again; otherwise every later title for this
    // window would be held back for a task that never runs.
    std::lock_guard<std::mutex> lock(t.mutex);
    for (TitlePost& p : t.posts)
        if (p.id == id)
            p.waiting = false;
    return false;
}

// The low 16 bits of a key-down lParam hold the repeat count.
constexpr std::uint32_t kRepeatCountMask = 0xFFFF;

bool is_key_down_message(unsigned message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

// Folds the new message into the last queued one where the window system
// does so too: a mouse move replaces a mouse move still waiting, and an
// auto-repeated key adds to the repeat count of the same key still waiting.
// A program that takes one message per frame then never falls behind the
// mouse or a held key.
bool merge_with_last(std::deque<Message>& messages, const Message& message, bool key_repeat)
{
    if (messages.empty())
        return false;
    Message& last = messages.back();
    // Only the newest message can take a merge: if anything else was queued after it, order must
    // be kept and the new message is queued as it is.
    if (last.window != message.window || last.message != message.message)
        return false;
    if (message.message == WM_MOUSEMOVE) {
        last = message;
        return true;
    }
    // Only a repeat of the same key (same wParam) merges; a different key or a first press is
    // queued on its own.
    if (key_repeat && is_key_down_message(message.message) && last.wParam == message.wParam) {
        const auto bits = static_cast<std::uint32_t>(last.lParam);
        const std::uint32_t count = std::min<std::uint32_t>((bits & kRepeatCountMask) + 1, kRepeatCountMask);
        // Example: a waiting lParam whose count is 3 becomes 4 with its other bits kept; at 0xFFFF
        // the count stays 0xFFFF instead of wrapping to 0. Bit 30 is set, which in a key-down
        // lParam marks a key that was already down.
        last.lParam = static_cast<LParam>((bits & ~kRepeatCountMask) | count | (1u << 30));
        return true;
    }
    return false;
}

void drop_queued_messages_for(WindowHandle window)
{
    MessageQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    // A quit request stays: it is for the program as much as for the window.
    std::erase_if(q.messages, [&](const Message& m) { return m.window == window && m.message != WM_QUIT; });
}

struct Decorations {
    int left = 0, top = 0, right = 0, bottom = 0;
};

Decorations decorations_of(std::uint32_t style)
{
    // Popup and child windows have no frame, so their client area is the whole frame.
    if (style & (WS_POPUP | WS_CHILD))
        return {};
    // For a framed window: left and right 4 (dialog frame plus border), top 23 (dialog frame,
    // caption and border), bottom 1.
    return {kDialogFrame + kBorder, kDialogFrame + kCaption + kBorder, kDialogFrame + kBorder, kBorder};
}

// The client area of a frame; never smaller than one pixel.
Rect client_of(const Rect& frame, std::uint32_t style)
{
    const Decorations d = decorations_of(style);
    // Example for a framed window: frame {0, 0, 640, 480} gives client {4, 23, 636, 479}, 632 x
    // 456.
    Rect client{frame.left + d.left, frame.top + d.top, frame.right - d.right, frame.bottom - d.bottom};
    // A framed window only 5 pixels wide would give left 4 and right 1; the clamp makes right 5,
    // one pixel wide, so widths never go to zero or below.
    client.right = std::max(client.right, client.left + 1);
    client.bottom = std::max(client.bottom, client.top + 1);
    return client;
}

int width_of(const Rect& r) { return r.right - r.left; }
int height_of(const Rect& r) { return r.bottom - r.top; }

LParam size_lparam(const Rect& client)
{
    // Width in the low 16 bits, height in the high: 640 x 480 packs to 0x01E00280.
    return make_lparam(width_of(client), height_of(client));
}

void set_last_error(const std::string& text)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.last_error = text;
}

WindowProc procedure_of(WindowHandle window)
{
    WindowSystem& s = windows_state();
    // Copied out under the lock so the caller runs the procedure with the lock released.
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window.id);
    return it == s.windows.end() ? nullptr : it->second.procedure;
}

} // namespace

bool enqueue_message(const Message& message, MessageOrigin origin, bool key_repeat)
{
    MessageQueue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        // Only input is folded; posted messages and window-state messages are all kept, since each
        // may carry a distinct change.
        if (origin == MessageOrigin::Input && merge_with_last(q.messages, message, key_repeat))
            return true;
        // The capacity only limits input and posted messages; window-state messages (moves, sizes,
        // quit) are always queued, so the program never misses a state change because of a flood
        // of input.
        if (q.messages.size() >= kMessageQueueCapacity && origin != MessageOrigin::WindowState)
            return false;
        q.messages.push_back(message);
    }
    // Notified after the lock is released, so a woken get_message does not at once block on the
    // mutex.
    q.arrived.notify_all();
    return true;
}

// --- Classes -----------------------------------------------------------------

bool register_window_class(std::string_view name, std::uint32_t class_style, WindowProc procedure)
{
    if (name.empty() || !procedure)
        return false;
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // emplace leaves an existing class untouched and reports false, so a duplicate name never
    // replaces the first procedure.
    return s.classes.emplace(std::string(name), WindowClass{class_style, procedure}).second;
}

bool unregister_window_class(std::string_view name)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.classes.find(name);
    if (it == s.classes.end())
        return false;
    // Windows marked destroying still count, since their record is still in the map until
    // destroy_window erases it.
    for (const auto& [id, record] : s.windows) {
        if (record.class_name == name)
            return false; // still in use
    }
    s.classes.erase(it);
    return true;
}

// --- Windows -----------------------------------------------------------------

WindowHandle create_window(std::uint32_t ex_style, std::string_view class_name, std::string_view title,
                           std::uint32_t style, int x, int y, int width, int height)
{
    // The WindowCreate fault makes this call fail as a refused creation would, before any state is
    // touched.
    if (take_fault(Fault::WindowCreate)) {
        set_last_error("the window system refused to create the window");
        return {};
    }
    WindowRecord record;
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.classes.find(class_name);
        if (it == s.classes.end()) {
            s.last_error = "unknown window class \"" + std::string(class_name) + "\"";
            return {};
        }
        // Only the procedure is copied under the lock; the class can be unregistered afterwards
        // without affecting this window.
        record.procedure = it->second.procedure;
    }
    std::string error;
    if (!start_video_thread(&error)) {
        set_last_error(error);
        return {};
    }

    record.class_name = std::string(class_name);
    record.title = std::string(title);
    record.style = style;
    record.ex_style = ex_style;
    // Negative sizes are taken as zero; client_of then widens the client area to at least one
    // pixel.
    record.frame = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    record.client = client_of(record.frame, style);
    record.visible = (style & WS_VISIBLE) != 0;
    record.minimized = (style & WS_MINIMIZE) != 0;

    native::CreateRequest request;
    request.title = record.title;
    request.client = record.client;
    request.visible = record.visible;
    request.minimized = record.minimized;
    request.borderless = (style & WS_POPUP) != 0;
    request.tool = (ex_style & WS_EX_TOOLWINDOW) != 0;
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        request.id = s.next_id++;
        // The record is in the map before the native window exists, so events the video thread
        // delivers during creation find it.
        s.windows.emplace(request.id, std::move(record));
    }

    struct Outcome {
        bool created = false;
        std::string error;
    };
    // Shared with the task, so the result storage stays alive if the task runs after this call has
    // stopped waiting.
    auto outcome = std::make_shared<Outcome>();
    const bool answered = run_on_video_thread([request, outcome] {
        outcome->created = native::create(request, outcome->error);
    });
    // On any failure the record is removed again, so no half-made window is left behind and the id
    // is simply never used.
    if (!answered || !outcome->created) {
        // A creation that comes late is undone by the next task in line.
        if (!answered)
            post_to_video_thread([id = request.id] { native::destroy(id); });
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.windows.erase(request.id);
        s.last_error = answered ? "cannot create the window: " + outcome->error
                                : std::string("the video thread did not answer");
        return {};
    }
    return WindowHandle{request.id};
}

bool destroy_window(WindowHandle window)
{
    WindowProc procedure = nullptr;
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.windows.find(window.id);
        // A window already being destroyed returns false, so a procedure that calls destroy_window
        // (or def_window_proc for WM_CLOSE) from inside WM_DESTROY does not recurse.
        if (it == s.windows.end() || it->second.destroying)
            return false;
        it->second.destroying = true;
        procedure = it->second.procedure;
    }
    // Runs with no lock held, while the record still exists, so the procedure can still read its
    // window's rectangles and title.
    procedure(window, WM_DESTROY, 0, 0);
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.windows.erase(window.id);
    }
    // Only after the record is gone, so any message for it queued in the meantime is dropped too
    // (a late native event is refused by deliver_window_event once the record is gone).
    drop_queued_messages_for(window);
    // Waits (bounded) so that no event of the old window follows; a stopped
    // video thread has no window left to remove.
    run_on_video_thread([id = window.id] { native::destroy(id); });
    return true;
}

bool is_window(WindowHandle window)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.windows.count(window.id) != 0;
}

bool set_client_size(WindowHandle window, int width, int height, bool repaint)
{
    Rect frame, client;
    // get_client_rect gives the client size with origin 0, so client.right and client.bottom are
    // its width and height.
    if (!get_window_rect(window, frame) || !get_client_rect(window, client))
        return false;
    // The frame keeps its borders: for a 640 x 480 frame with a 632 x 456 client, a request for
    // 800 x 600 moves to an 808 x 624 frame.
    return move_window(window, frame.left, frame.top, width + (frame.right - frame.left) - client.right,
                       height + (frame.bottom - frame.top) - client.bottom, repaint);
}

bool move_window(WindowHandle window, int x, int y, int width, int height, bool /*repaint*/)
{
    std::vector<Message> messages;
    Rect client;
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.windows.find(window.id);
        if (it == s.windows.end())
            return false;
        WindowRecord& record = it->second;
        record.frame = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
        client = client_of(record.frame, record.style);
        // Messages are gathered under the lock and queued after it is released, so the two mutexes
        // are never held together here.
        if (client.left != record.client.left || client.top != record.client.top)
            messages.push_back({window, WM_MOVE, 0, make_lparam(client.left, client.top)});
        if (width_of(client) != width_of(record.client) || height_of(client) != height_of(record.client))
            messages.push_back({window, WM_SIZE, record.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                                size_lparam(client)});
        record.client = client;
    }
    for (const Message& m : messages)
        enqueue_message(m, MessageOrigin::WindowState);
    // The native window is sized from the client rectangle worked out here; when it reports the
    // move back, deliver_window_event sees the same origin and size and queues nothing more.
    post_to_video_thread([id = window.id, client] { native::set_client_rect(id, client); });
    return true;
}

bool show_window(WindowHandle window, int command)
{
    bool was_visible = false;
    std::vector<Message> messages;
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.windows.find(window.id);
        if (it == s.windows.end())
            return false;
        WindowRecord& record = it->second;
        was_visible = record.visible;
        // Every command but SW_HIDE, SW_SHOWNOACTIVATE among them, counts as showing the window.
        record.visible = command != SW_HIDE;
        switch (command) {
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            if (!record.minimized)
                messages.push_back({window, WM_SIZE, SIZE_MINIMIZED, 0});
            record.minimized = true;
            break;
        case SW_SHOWMAXIMIZED:
            // Maximising a minimised window sends SIZE_MAXIMIZED again even when it was maximised
            // before it was minimised.
            if (!record.maximized || record.minimized)
                messages.push_back({window, WM_SIZE, SIZE_MAXIMIZED, size_lparam(record.client)});
            record.maximized = true;
            record.minimized = false;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            // WM_SIZE is queued only on a real change of state, using the client size the record
            // already holds.
            if (record.minimized || record.maximized)
                messages.push_back({window, WM_SIZE, SIZE_RESTORED, size_lparam(record.client)});
            record.minimized = record.maximized = false;
            break;
        default:
            break;
        }
    }
    for (const Message& m : messages)
        enqueue_message(m, MessageOrigin::WindowState);
    post_to_video_thread([id = window.id, command] { native::show(id, command); });
    return was_visible;
}

bool update_window(WindowHandle window)
{
    return is_window(window);
}

bool set_window_title(WindowHandle window, std::string_view title)
{
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.windows.find(window.id);
        if (it == s.windows.end())
            return false;
        // The record's title changes at once, so window_title reads it back even before the video
        // thread has applied it.
        it->second.title.assign(title);
    }
    // Its result is not used: if the video thread is not running the title stays in the record
    // only.
    post_title(window.id, title);
    return true;
}

bool set_focus(WindowHandle window)
{
    if (!is_window(window))
        return false;
    post_to_video_thread([id = window.id] { native::focus(id); });
    return true;
}

std::string window_title(WindowHandle window)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window.id);
    return it == s.windows.end() ? std::string() : it->second.title;
}

bool get_client_rect(WindowHandle window, Rect& rect)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window.id);
    if (it == s.windows.end())
        return false;
    // Only the size is kept; the origin is always 0 in client coordinates.
    rect = {0, 0, width_of(it->second.client), height_of(it->second.client)};
    return true;
}

bool get_window_rect(WindowHandle window, Rect& rect)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window.id);
    if (it == s.windows.end())
        return false;
    rect = it->second.frame;
    return true;
}

bool client_to_screen(WindowHandle window, Point& point)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window.id);
    if (it == s.windows.end())
        return false;
    // The point is changed in place and left untouched when the window does not exist.
    point.x += it->second.client.left;
    point.y += it->second.client.top;
    return true;
}

bool is_window_visible(WindowHandle window)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window.id);
    return it != s.windows.end() && it->second.visible;
}

bool set_window_full_screen(WindowHandle window, bool full_screen)
{
    Rect client;
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.windows.find(window.id);
        if (it == s.windows.end())
            return false;
        // The record flips at once; the video thread acts on it later.
        it->second.full_screen = full_screen;
        client = it->second.client;
        // Counted up before the task is posted, so moves and sizes delivered while leaving full
        // screen are ignored from this moment on.
        if (!full_screen)
            ++it->second.settling;
    }
    if (full_screen)
        return post_to_video_thread([id = window.id] { native::set_full_screen(id, true); });
    // Back in a window, it takes the client area the program gave it. The
    // events the change leaves queued are taken (and passed over) before the
    // window counts as settled.
    const bool posted = post_to_video_thread([window, client] {
        native::set_full_screen(window.id, false);
        native::set_client_rect(window.id, client);
        native::pump_events();
        NativeEvent settled;
        settled.kind = NativeEventKind::Settled;
        settled.window = window;
        deliver_native_event(settled);
    });
    if (!posted) {
        // The task never went out, so no Settled will come; the count is taken back here,
        // otherwise moves and sizes would be ignored for good.
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.windows.find(window.id);
        if (it != s.windows.end() && it->second.settling > 0)
            --it->second.settling;
    }
    return true;
}

bool is_window_full_screen(WindowHandle window)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(window.id);
    return it != s.windows.end() && it->second.full_screen;
}

WindowHandle find_window(std::string_view class_name, std::string_view title)
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The map is ordered by id, and ids only grow, so the first match is the oldest window; an
    // empty title matches any title.
    for (const auto& [id, record] : s.windows) {
        if (record.class_name == class_name && (title.empty() || record.title == title) && !record.destroying)
            return WindowHandle{id};
    }
    return {};
}

std::string last_window_error()
{
    WindowSystem& s = windows_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.last_error;
}

// --- Messages ----------------------------------------------------------------

bool peek_message(Message& message, bool remove)
{
    // Checked before the queue so a lost display is handled even by a program that only polls.
    end_if_display_lost();
    MessageQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.messages.empty())
        return false;
    message = q.messages.front();
    if (remove)
        q.messages.pop_front();
    return true;
}

int get_message(Message& message)
{
    MessageQueue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    for (;;) {
        if (!q.messages.empty()) {
            message = q.messages.front();
            q.messages.pop_front();
            // The quit message is taken from the queue like any other; 0 only tells the caller to
            // leave its loop.
            return message.message == WM_QUIT ? 0 : 1;
        }
        // Looks again now and then: nothing can arrive from a video thread
        // that has stopped.
        if (!video_thread_running())
            return -1;
        if (display_lost()) {
            lock.unlock();
            end_if_display_lost();
            return -1;
        }
        // A bounded wait rather than an untimed one: a stopped video thread or a lost display
        // sends no notification, so they are checked again at least every 50 ms.
        q.arrived.wait_for(lock, std::chrono::milliseconds(50));
    }
}

bool translate_message(const Message& message)
{
    return is_key_down_message(message.message);
}

LResult dispatch_message(const Message& message)
{
    // Messages with no window, such as the WM_QUIT from post_quit_message, reach no procedure.
    if (!message.window)
        return 0;
    // Looked up at dispatch time, so a message queued before its window was destroyed finds no
    // procedure and answers 0.
    WindowProc procedure = procedure_of(message.window);
    return procedure ? procedure(message.window, message.message, message.wParam, message.lParam) : 0;
}

int dispatch_waiting_messages(int count)
{
    int handed = 0;
    Message message;
    // A count of zero or less takes nothing and returns 0.
    while (handed < count && peek_message(message, true)) {
        // Its result is not needed here.
        translate_message(message);
        dispatch_message(message);
        ++handed;
    }
    return handed;
}

bool post_message(WindowHandle window, unsigned message, WParam wParam, LParam lParam)
{
    // A message with no window is allowed and goes to the program; a handle that names no window
    // is refused.
    if (window && !is_window(window))
        return false;
    return enqueue_message({window, message, wParam, lParam}, MessageOrigin::Posted);
}

void post_quit_message(int exit_code)
{
    // Queued as window state, so it gets in even when the queue is full.
    enqueue_message({WindowHandle{}, WM_QUIT, static_cast<WParam>(exit_code), 0}, MessageOrigin::WindowState);
}

LResult send_message(WindowHandle window, unsigned message, WParam wParam, LParam lParam)
{
    WindowProc procedure = procedure_of(window);
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LResult def_window_proc(WindowHandle window, unsigned message, WParam /*wParam*/, LParam /*lParam*/)
{
    if (message == WM_CLOSE)
        destroy_window(window);
    return 0;
}

// --- System metrics ----------------------------------------------------------

int get_system_metric(int index)
{
    switch (index) {
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CYCAPTION: return kCaption;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        struct Desktop {
            int width = 0, height = 0;
            bool known = false;
        };
        auto desktop = std::make_shared<Desktop>();
        // The running check comes first so asking for a metric never starts the video thread; the
        // desktop structure is shared for the same reason as create_window's outcome.
        const bool answered = video_thread_running() && run_on_video_thread([desktop] {
            desktop->known = native::desktop_size(desktop->width, desktop->height);
        });
        // An unanswered call, an unknown size or a size that is not positive all fall back to 1024
        // x 768.
        if (!answered || !desktop->known || desktop->width <= 0 || desktop->height <= 0)
            return index == SM_CXSCREEN ? 1024 : 768;
        return index == SM_CXSCREEN ? desktop->width : desktop->height;
    }
    default: return 0;
    }
}

// --- The video thread's side -------------------------------------------------

bool deliver_window_event(const NativeEvent& event)
{
    std::vector<Message> messages;
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (event.kind == NativeEventKind::Quit) {
            // Every window hears it, so the program's window procedure sees it
            // in a pump that only dispatches; held while there is none.
            for (const auto& [id, record] : s.windows)
                messages.push_back({WindowHandle{id}, WM_QUIT, 0, 0});
        } else {
            auto it = s.windows.find(event.window.id);
            // Events for a removed or dying window are refused, so nothing of it is queued after
            // destroy_window.
            if (it == s.windows.end() || it->second.destroying)
                return false;
            WindowRecord& record = it->second;
            const WindowHandle window = event.window;
            switch (event.kind) {
            case NativeEventKind::CloseRequest:
                messages.push_back({window, WM_CLOSE, 0, 0});
                break;
            case NativeEventKind::Minimized:
                if (!record.minimized)
                    messages.push_back({window, WM_SIZE, SIZE_MINIMIZED, 0});
                record.minimized = true;
                break;
            case NativeEventKind::Maximized:
                if (!record.maximized || record.minimized)
                    messages.push_back({window, WM_SIZE, SIZE_MAXIMIZED, size_lparam(record.client)});
                record.maximized = true;
                record.minimized = false;
                break;
            case NativeEventKind::Restored:
                if (record.minimized || record.maximized)
                    messages.push_back({window, WM_SIZE, SIZE_RESTORED, size_lparam(record.client)});
                record.minimized = record.maximized = false;
                break;
            case NativeEventKind::Moved: {
                // An origin equal to the record's is the echo of the program's own move_window and
                // queues nothing.
                if (event.x == record.client.left && event.y == record.client.top)
                    break; // our own move coming back
                // Full screen, the window system places the window; the
                // program keeps the client area it gave.
                if (record.full_screen || record.settling > 0)
                    break;
                const Decorations d = decorations_of(record.style);
                const int w = width_of(record.client), h = height_of(record.client);
                // The client keeps its size; the frame is rebuilt around it: a framed client moved
                // to (100, 50) gives frame left 96 and top 27.
                record.client = {event.x, event.y, event.x + w, event.y + h};
                record.frame = {event.x - d.left, event.y - d.top, event.x + w + d.right, event.y + h + d.bottom};
                messages.push_back({window, WM_MOVE, 0, make_lparam(event.x, event.y)});
                break;
            }
            case NativeEventKind::Resized: {
                // A size that is not positive, or equal to the record's, is passed over, the equal
                // case being the echo of the program's own resize.
                if (event.x <= 0 || event.y <= 0
                    || (event.x == width_of(record.client) && event.y == height_of(record.client)))
                    break;
                // Full screen covers the desktop and scales the frames: the
                // program goes on drawing at the client size it gave.
                if (record.full_screen || record.settling > 0)
                    break;
                const Decorations d = decorations_of(record.style);
                // The client's origin stays; only its right and bottom edges move, and the frame
                // follows them with its border widths.
                record.client.right = record.client.left + event.x;
                record.client.bottom = record.client.top + event.y;
                record.frame.right = record.client.right + d.right;
                record.frame.bottom = record.client.bottom + d.bottom;
                // A resize reported while minimised updates the record but queues no WM_SIZE; the
                // restore that follows reports the new size.
                if (!record.minimized)
                    messages.push_back({window, WM_SIZE, record.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                                        size_lparam(record.client)});
                break;
            }
            case NativeEventKind::Settled:
                // Never drops below zero, so a Settled with no pending return is harmless.
                if (record.settling > 0)
                    --record.settling;
                break;
            case NativeEventKind::FocusGained:
            case NativeEventKind::FocusLost:
                messages.push_back({window, WM_ACTIVATEAPP, event.kind == NativeEventKind::FocusGained ? 1u : 0u, 0});
                break;
            default:
                // Kinds not handled here are reported as not taken and change no state.
                return false;
            }
        }
    }
    for (const Message& m : messages)
        enqueue_message(m, MessageOrigin::WindowState);
    // True when the event was taken; a quit counts as taken only when some window was there to
    // hear it.
    return event.kind != NativeEventKind::Quit || !messages.empty();
}

void reset_window_system()
{
    {
        WindowSystem& s = windows_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Windows and classes are cleared, but next_id is not, so handles from before the reset
        // stay invalid.
        s.windows.clear();
        s.classes.clear();
    }
    {
        MessageQueue& q = queue();
        std::lock_guard<std::mutex> lock(q.mutex);
        q.messages.clear();
    }
    {
        PendingTitles& t = pending_titles();
        std::lock_guard<std::mutex> lock(t.mutex);
        // Dropping the entries means a task still queued for a title finds none and does nothing.
        t.posts.clear();
    }
    forget_cursor_position();
}

} // namespace platform
