#pragma once

#include <chrono>
#include <functional>
#include <string>

// The video thread: SDL's video, its windows and its event pump live on this
// one thread. Other threads never touch SDL; they hand it work and, where
// they need an answer, wait for it with a bound.
//
// It starts with the first window (or explicitly) and ends explicitly at the
// end of the program: shutdown_video_thread() destroys the windows, forgets
// the window classes and queued messages, shuts SDL down and joins the
// thread. It may be started again afterwards.
//
// When SDL's video cannot start with its default driver (no display), the
// thread falls back to SDL's "offscreen" driver, so that the program still
// runs and presents frames nobody sees.
namespace platform {

// Starts the thread if it is not running and waits (bounded) until SDL's
// video is up. False, with the reason in `error`, when no driver starts.
bool start_video_thread(std::string* error = nullptr);

// Ends the thread as described above. Does nothing when it is not running.
// Must not be called from the video thread itself.
void shutdown_video_thread();

bool video_thread_running();
bool on_video_thread();

// The SDL video driver in use ("x11", "wayland", "offscreen"); empty when
// the thread is not running.
std::string video_driver_name();
// True while the thread runs on SDL's offscreen (or dummy) driver, asked for
// or fallen back to: nothing it shows can be seen.
bool video_is_offscreen();

inline constexpr std::chrono::milliseconds kVideoWaitLimit{10000};
// A wait with no time limit: it still ends when the thread stops.
inline constexpr std::chrono::milliseconds kVideoNoTimeLimit{-1};

// Runs `task` on the video thread and waits for it to finish. Runs it at once
// when called on the video thread. False, with the task not run or not
// finished, when the thread is not running, stops meanwhile or does not
// answer in time.
bool run_on_video_thread(std::function<void()> task, std::chrono::milliseconds limit = kVideoWaitLimit);

// Queues `task` for the video thread without waiting. False when the thread
// is not running.
bool post_to_video_thread(std::function<void()> task);
// Queues `task` as post_to_video_thread does, without waking the thread: it
// runs in its turn with the next task that does wake it, or at the thread's
// next look at the window system's events (within 100 ms, sooner when
// an event comes). For
// work that may wait that long and comes often, such as a title set every
// frame, whose wake-up would cost more than the work.
bool post_to_video_thread_quietly(std::function<void()> task);

// Makes SIGINT and SIGTERM ask the program to end: the video thread turns the
// request into WM_QUIT for every window (held until a window exists). A
// second signal while the first is still unanswered ends the program at once
// the default way. Call it first thing in main.
void catch_quit_signals();

// Asks the program to end as a quit signal does.
void request_quit();

// The display lost under the program (the X server ends, or the connection to
// a remote display breaks). The window system cannot be used again and would
// otherwise end the program on whichever thread met the loss, with the other
// threads still running. Instead the thread that meets it says so once on
// stderr and waits; the thread that started the video thread (the game's
// own) ends the program at its next call into this layer (a task handed to
// the video thread, a wait for messages or the shutdown): `save` runs there,
// then the program ends at once with kDisplayLostStatus, without running
// static destructors or exit handlers while other threads run. Should the
// game's thread not come within kDisplayLostWait (it waits on something
// else), the thread that met the loss ends the program the same way. Every
// other thread that meets the loss waits for the end.
inline constexpr int kDisplayLostStatus = 3;
inline constexpr std::chrono::milliseconds kDisplayLostWait{5000};
// What is saved before the program ends (at most one; null for nothing).
void set_display_lost_saver(void (*save)());
// True once the display was lost.
bool display_lost();
// Ends the program as described above when the display was lost and this is
// the game's thread; does nothing otherwise.
void end_if_display_lost();

} // namespace platform
