#include "platform/video_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include "platform/cursor.h"
#include "platform/joystick.h"
#include "platform/native_event.h"
#include "platform/spin_wait.h"
#include "platform/thread.h"

#include "native_window.h"
#include "window_system.h"

namespace platform {
namespace {

using Task = std::function<void()>;
using Clock = std::chrono::steady_clock;

enum class State { Stopped, Starting, Running, Stopping };

// How long the thread sleeps between two looks at SDL's events when no work
// is handed to it: while a joystick is attached, whose state SDL reads when
// it looks at its events, 4 ms; otherwise it sleeps until an event comes
// (on a display whose events SDL can wait for: a real one, once a window
// is open) or work is handed to it, and looks anyway every 100 ms (a quit
// signal, a joystick plugged in).
constexpr std::chrono::milliseconds kPumpInterval{4};
constexpr std::chrono::milliseconds kIdleInterval{100};

// After work has been handed to it, the thread watches for more for this
// long before it sleeps, but only while work has come at least every
// kOftenInterval kOftenStreak times in a row: a drawn frame hands over a
// picture or two every frame, and at more than 500 frames a second (faster
// than any display: an unpaced benchmark) a thread still awake takes them
// without the sender's system call to wake it (which cost the sender tens
// of microseconds a picture in a virtual machine). Frames paced to the
// display come several milliseconds apart: the thread then sleeps as soon
// as it has shown one, and an idle program costs nothing. The streak keeps
// the pictures of two windows drawn in the same frame (the race's and its
// telemetry window's), or a picture and a question, from counting as work
// that comes often: the watch, which gives the processor away between its
// looks but finds nobody to give it to on an idle machine, would then spin
// a millisecond of every paced frame.
constexpr std::chrono::microseconds kWatchBeforeSleep{1000};
constexpr std::chrono::microseconds kOftenInterval{2000};
constexpr int kOftenStreak = 8;
constexpr std::chrono::microseconds kWatchSpin{5};

struct VideoThread {
    std::mutex mutex;
    std::condition_variable wake;    // work for the thread, or stop
    std::condition_variable changed; // state changes, for starters and waiters
    std::deque<Task> tasks;
    // Counts the tasks handed over to be run at once (and the stop), for the
    // thread's watch before it sleeps.
    std::atomic<std::uint64_t> posted{0};
    // Whether the thread sleeps on `wake` (under the mutex): only then does
    // a sender wake it.
    bool sleeping = false;
    // Whether the thread waits in SDL for the window system's events: the
    // first sender (or the stop) then queues an SDL event of `wake_event`
    // to wake it, outside the mutex (SDL calls its event watchers, which
    // may hand work over, under a lock of its own). `pushing` counts those
    // under way: SDL is not shut down before they are over.
    bool waiting_for_events = false;
    std::uint32_t wake_event = 0;
    int pushing = 0;
    State state = State::Stopped;
    std::thread thread;
    std::thread::id thread_id;
    std::string driver;
    std::string start_error;
};

// Never destroyed: the thread may still be looking at it while the program's
// static objects go away.
VideoThread& video()
{
    static VideoThread* instance = new VideoThread;
    return *instance;
}

// Quit requests: signals and request_quit() count up; the video thread
// answers each new request once a window exists.
std::atomic<int> g_quit_requests{0};
std::atomic<int> g_quit_signals{0};
int g_quit_requests_answered = 0; // video thread only

void on_quit_signal(int signal_number)
{
    if (g_quit_signals.fetch_add(1) > 0) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
        return;
    }
    g_quit_requests.fetch_add(1);
}

// The display lost (video_thread.h): whether it was, the thread that started
// the video thread (the game's), what is saved before the end and the thread
// ending the program.
std::atomic<bool> g_display_lost{false};
std::atomic<std::thread::id> g_game_thread{};
std::atomic<void (*)()> g_display_lost_saver{nullptr};
std::atomic<bool> g_ending{false};
std::atomic<std::thread::id> g_ending_thread{};

[[noreturn]] void wait_for_the_end()
{
    for (;;)
        pause();
}

// Saves what the game asked for and ends the program; a second caller (on
// another thread) waits for that end.
[[noreturn]] void end_for_lost_display()
{
    if (g_ending.exchange(true))
        wait_for_the_end();
    g_ending_thread.store(std::this_thread::get_id());
    if (void (*save)() = g_display_lost_saver.load())
        save();
    std::fflush(nullptr);
    std::_Exit(kDisplayLostStatus);
}

// Xlib's handler of a broken connection (installed in place of its own,
// which ends the program with exit() on whichever thread met the break).
// It must not return: Xlib would end the program itself.
int on_display_connection_broken(void*)
{
    if (!g_display_lost.exchange(true))
        std::fprintf(stderr, "The connection to the display was lost: the game ends.\n");
    if (std::this_thread::get_id() == g_game_thread.load())
        end_for_lost_display();
    const auto deadline = Clock::now() + kDisplayLostWait;
    while (Clock::now() < deadline && !g_ending.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    end_for_lost_display();
}

// Installs the handler above in the X library SDL's x11 driver loaded (it is
// looked up, not linked: the game needs no X library of its own).
void watch_for_display_loss(const std::string& driver)
{
    if (driver != "x11")
        return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler")))
        set(on_display_connection_broken);
    dlclose(xlib); // SDL keeps it loaded
}

// Queues the event that wakes a thread waiting for SDL's events; `pushing`
// was counted up for it under the mutex.
void push_wake_event(VideoThread& v)
{
    SDL_Event event{};
    event.type = v.wake_event;
    SDL_PushEvent(&event);
    {
        std::lock_guard<std::mutex> lock(v.mutex);
        --v.pushing;
    }
    v.changed.notify_all();
}

// Called with the mutex held: whether a thread waiting for SDL's events is
// to be woken by the caller (push_wake_event, after the mutex is let go).
bool take_wake_push(VideoThread& v)
{
    if (!v.waiting_for_events)
        return false;
    v.waiting_for_events = false;
    ++v.pushing;
    return true;
}

// How the thread waits for work when there is none.
enum class IdleWait { Poll, Sleep, Events };

IdleWait idle_wait(const VideoThread& v, bool real_display)
{
    if (SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_NumJoysticks() > 0)
        return IdleWait::Poll;
    // SDL waits for events only with a window to wake; without one it
    // would look every millisecond.
    if (real_display && v.wake_event != 0 && native::any_window())
        return IdleWait::Events;
    return IdleWait::Sleep;
}

void answer_quit_requests()
{
    const int requests = g_quit_requests.load();
    if (requests == g_quit_requests_answered)
        return;
    NativeEvent quit;
    quit.kind = NativeEventKind::Quit;
    if (deliver_native_event(quit))
        g_quit_requests_answered = requests;
}

void set_sdl_hints()
{
    // Signals are ours (catch_quit_signals); a closed window is a WM_CLOSE to
    // the program, never an implicit end of the session.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Frames are finished pictures copied into the window's own surface; no
    // 3D renderer (and its driver libraries) is needed for that.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

bool is_offscreen_driver(const std::string& driver)
{
    return driver == "offscreen" || driver == "dummy";
}

bool start_sdl_video(std::string& driver, std::string& error)
{
    set_sdl_hints();
    std::string first_error;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        driver = SDL_GetCurrentVideoDriver();
    } else {
        first_error = SDL_GetError();
        SDL_Quit();
        set_sdl_hints();
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = "cannot start video: " + first_error + "; offscreen: " + SDL_GetError();
            SDL_Quit();
            return false;
        }
        driver = SDL_GetCurrentVideoDriver();
    }
    // SDL may also have settled on its offscreen driver by itself when no
    // display answered; either way, say so unless it was asked for.
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (is_offscreen_driver(driver) && !(requested && driver == requested))
        std::fprintf(stderr, "No display%s%s: the window is drawn offscreen.\n", first_error.empty() ? "" : ": ",
                     first_error.c_str());
    return true;
}

void thread_main()
{
    name_this_thread("torvane-video");
    VideoThread& v = video();
    std::string driver, error;
    const bool started = start_sdl_video(driver, error);
    const Uint32 wake_event = started ? SDL_RegisterEvents(1) : static_cast<Uint32>(-1);
    {
        std::lock_guard<std::mutex> lock(v.mutex);
        v.wake_event = wake_event == static_cast<Uint32>(-1) ? 0 : wake_event;
        v.driver = started ? driver : std::string();
        v.start_error = error;
        v.state = started ? State::Running : State::Stopped;
    }
    v.changed.notify_all();
    if (!started)
        return;
    watch_for_display_loss(driver);

    native::apply_cursor_visibility(cursor_display_count() >= 0);
    const bool real_display = !is_offscreen_driver(driver);

    // The count of tasks handed over when the thread last took them;
    // whether there were any, and how many times in a row work came within
    // kOftenInterval of the work before it.
    std::uint64_t seen = 0;
    bool worked = false;
    int often = 0;
    Clock::time_point last_work{};
    for (;;) {
        std::deque<Task> batch;
        bool stopping = false;
        if (worked && often >= kOftenStreak)
            SpinWhile([&] { return v.posted.load(std::memory_order_acquire) == seen; }, kWatchSpin,
                      kWatchBeforeSleep);
        const IdleWait wait = idle_wait(v, real_display);
        {
            std::unique_lock<std::mutex> lock(v.mutex);
            const auto woken = [&] { return !v.tasks.empty() || v.state == State::Stopping; };
            if (wait == IdleWait::Events) {
                if (!woken()) {
                    v.waiting_for_events = true;
                    lock.unlock();
                    SDL_WaitEventTimeout(nullptr, static_cast<int>(kIdleInterval.count()));
                    lock.lock();
                    v.waiting_for_events = false;
                }
            } else {
                v.sleeping = true;
                v.wake.wait_for(lock, wait == IdleWait::Poll ? kPumpInterval : kIdleInterval, woken);
                v.sleeping = false;
            }
            batch.swap(v.tasks);
            seen = v.posted.load(std::memory_order_relaxed);
            stopping = v.state == State::Stopping;
        }
        worked = !batch.empty();
        if (worked) {
            const Clock::time_point now = Clock::now();
            often = now - last_work < kOftenInterval ? std::min(often + 1, kOftenStreak) : 0;
            last_work = now;
        }
        for (Task& task : batch)
            task();
        if (stopping)
            break;
        native::pump_events();
        answer_quit_requests();
    }

    close_joysticks_on_video_thread();
    native::destroy_all();
    {
        // A sender still queueing its wake event finishes before SDL goes.
        std::unique_lock<std::mutex> lock(v.mutex);
        v.changed.wait(lock, [&] { return v.pushing == 0; });
        v.wake_event = 0;
    }
    SDL_Quit();
    {
        std::lock_guard<std::mutex> lock(v.mutex);
        v.tasks.clear(); // work handed over while stopping is not done; its waiters see the stop
        v.driver.clear();
        v.state = State::Stopped;
    }
    v.changed.notify_all();
}

// Completion of one task run for a waiting caller.
struct Completion {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
};

} // namespace

bool start_video_thread(std::string* error)
{
    VideoThread& v = video();
    std::unique_lock<std::mutex> lock(v.mutex);
    // A thread that is stopping is waited for, then started afresh.
    v.changed.wait_for(lock, kVideoWaitLimit, [&] { return v.state != State::Stopping; });
    if (v.state == State::Running)
        return true;
    if (v.state == State::Starting) {
        v.changed.wait_for(lock, kVideoWaitLimit, [&] { return v.state != State::Starting; });
    } else if (v.state == State::Stopped) {
        if (v.thread.joinable())
            v.thread.join(); // a thread whose start failed has returned
        v.state = State::Starting;
        v.start_error.clear();
        g_game_thread.store(std::this_thread::get_id());
        static bool exit_hook = (std::atexit([] { shutdown_video_thread(); }), true);
        (void)exit_hook;
        try {
            v.thread = std::thread(thread_main);
            v.thread_id = v.thread.get_id();
        } catch (const std::system_error& e) {
            v.state = State::Stopped;
            if (error)
                *error = std::string("cannot start the video thread: ") + e.what();
            return false;
        }
        if (!v.changed.wait_for(lock, kVideoWaitLimit, [&] { return v.state != State::Starting; })) {
            if (error)
                *error = "the video thread did not start in time";
            return false;
        }
    }
    if (v.state != State::Running) {
        if (error)
            *error = v.start_error.empty() ? "the video thread is not running" : v.start_error;
        return false;
    }
    return true;
}

void shutdown_video_thread()
{
    VideoThread& v = video();
    if (on_video_thread())
        return;
    end_if_display_lost();
    std::thread thread;
    bool push = false;
    {
        std::unique_lock<std::mutex> lock(v.mutex);
        v.changed.wait_for(lock, kVideoWaitLimit, [&] { return v.state != State::Starting; });
        if (v.state == State::Running)
            v.state = State::Stopping;
        thread = std::move(v.thread);
        v.posted.fetch_add(1, std::memory_order_release);
        push = take_wake_push(v);
    }
    v.wake.notify_all();
    if (push)
        push_wake_event(v);
    if (thread.joinable())
        thread.join();
    reset_window_system();
}

bool video_thread_running()
{
    VideoThread& v = video();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.state == State::Running;
}

bool on_video_thread()
{
    VideoThread& v = video();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.state != State::Stopped && std::this_thread::get_id() == v.thread_id;
}

std::string video_driver_name()
{
    VideoThread& v = video();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.driver;
}

bool video_is_offscreen()
{
    VideoThread& v = video();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.state == State::Running && is_offscreen_driver(v.driver);
}

bool post_to_video_thread_quietly(std::function<void()> task)
{
    end_if_display_lost();
    VideoThread& v = video();
    std::lock_guard<std::mutex> lock(v.mutex);
    if (v.state != State::Running)
        return false;
    v.tasks.push_back(std::move(task));
    return true;
}

bool post_to_video_thread(std::function<void()> task)
{
    end_if_display_lost();
    VideoThread& v = video();
    bool sleeping = false, push = false;
    {
        std::lock_guard<std::mutex> lock(v.mutex);
        if (v.state != State::Running)
            return false;
        v.tasks.push_back(std::move(task));
        v.posted.fetch_add(1, std::memory_order_release);
        // A thread that is not asleep sees the task before it sleeps: it
        // takes the mutex to look at the tasks first.
        sleeping = v.sleeping;
        push = take_wake_push(v);
    }
    if (sleeping)
        v.wake.notify_one();
    if (push)
        push_wake_event(v);
    return true;
}

bool run_on_video_thread(std::function<void()> task, std::chrono::milliseconds limit)
{
    if (on_video_thread()) {
        task();
        return true;
    }
    auto completion = std::make_shared<Completion>();
    const bool posted = post_to_video_thread([task = std::move(task), completion] {
        task();
        {
            std::lock_guard<std::mutex> lock(completion->mutex);
            completion->done = true;
        }
        completion->done_changed.notify_all();
    });
    if (!posted)
        return false;

    // Waits in short slices so that a thread that stops without running the
    // task ends the wait too.
    const auto deadline = Clock::now() + limit;
    std::unique_lock<std::mutex> lock(completion->mutex);
    for (;;) {
        if (completion->done_changed.wait_for(lock, std::chrono::milliseconds(20),
                                              [&] { return completion->done; }))
            return true;
        if (!video_thread_running())
            return completion->done;
        if (display_lost()) {
            lock.unlock();
            end_if_display_lost();
            return false; // another thread than the game's: the task will not run
        }
        if (limit.count() >= 0 && Clock::now() >= deadline)
            return false;
    }
}

void catch_quit_signals()
{
    struct sigaction action = {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void request_quit()
{
    g_quit_requests.fetch_add(1);
}

void set_display_lost_saver(void (*save)())
{
    g_display_lost_saver.store(save);
}

bool display_lost()
{
    return g_display_lost.load(std::memory_order_relaxed);
}

void end_if_display_lost()
{
    if (!display_lost())
        return;
    const std::thread::id self = std::this_thread::get_id();
    // The saver's own calls (a message box, a title) come back here.
    if (g_ending.load() && g_ending_thread.load() == self)
        return;
    if (self == g_game_thread.load())
        end_for_lost_display();
}

} // namespace platform
