/*
 * Keeps one bounded queue of events under a mutex: inject_input_event adds at the back and wakes
 * every waiter, poll_input_event takes from the front, and wait_for_input_event sleeps on the
 * condition variable until the queue holds an event.
 */
#include "platform/input_events.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::condition_variable g_arrived;
std::deque<InputEvent> g_events;

} // namespace

bool poll_input_event(InputEvent& event)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_events.empty())
        return false;
    event = g_events.front();
    g_events.pop_front();
    return true;
}

void inject_input_event(const InputEvent& event)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A full queue loses its oldest event.
        if (g_events.size() >= kInputEventCapacity)
            g_events.pop_front();
        g_events.push_back(event);
    }
    g_arrived.notify_all();
}

bool wait_for_input_event(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    // Returns true at once when an event is already waiting; the predicate also guards against
    // spurious wakeups.
    return g_arrived.wait_for(lock, limit, [] { return !g_events.empty(); });
}

void clear_input_events()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.clear();
}

} // namespace platform
