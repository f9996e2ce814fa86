#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class Race;
class Track;

// The headless player's second rider: rides the running race by the keys
// the default bindings give the accelerator, the brake and the two steering
// controls, as a player at the keyboard would, with a player's limits:
// - he sees his bike (where it is, its heading, speed and lean) only as it
//   was a reaction time ago, and anticipates from there what it does while
//   his reaction runs (it goes on along the circle its lean rides and its
//   lean goes on changing as it was);
// - of the track he sees the road ahead: where its centre line runs, how
//   sharply it bends and how wide it is; never the reference speeds. The
//   speed he rides a bend at is the one his lean can hold on its bend, and
//   he brakes for it as far ahead as his braking needs;
// - every key is all or nothing and, once pressed, stays down at least
//   80 ms: he steers by pressing a steering key while the lean he wants is
//   beyond the lean he sees coming, and letting it go while it is not.
// The path rider (play/rider.h) reads the reference speeds and sees his
// bike as it is; this one is the test of the game as a player rides it.
namespace play {

// A reaction time when the step names none (s), and the range one may have.
inline constexpr double kDefaultReaction = 0.2;
inline constexpr double kMaxReaction = 1.0;

class KeyDriver {
public:
    // `press` puts a key (the game's key number) down or up.
    explicit KeyDriver(std::function<void(int key, bool down)> press);

    // He rides from the next race frame on, `reaction` seconds late. False,
    // with the reason in `error`, when one of the four controls he rides
    // with has no key in the default bindings.
    bool Start(double reaction, std::string& error);
    // One race frame of `race` (none: no race is running) at `nowMs` of the
    // play's clock: the keys for it. He lets every key go and stops riding
    // once his bike (the first human's) has finished.
    void Frame(const Race* race, std::uint32_t nowMs);
    // He lets every key go and stops riding (the race has ended).
    void Stop();
    bool Riding() const { return m_riding; }
    // His falls and barrier hits since he started riding: a fall each time
    // his bike goes down, a barrier hit each time it reaches the road's
    // edge (and not again until it is a metre back from it).
    int Incidents() const { return m_incidents; }
    int Falls() const { return m_falls; }

private:
    enum Key { kThrottle, kBrake, kLeft, kRight, kKeys };
    // What he saw of his bike on one frame.
    struct Seen {
        std::uint32_t ms = 0;
        float x = 0.0f, z = 0.0f;
        float heading = 0.0f;
        float speed = 0.0f;
        float lean = 0.0f;
        float progress = 0.0f;
        float side = 0.0f;
        bool down = false;
        const Track* path = nullptr;
        // The other riders on the road: where along it and across it, and
        // how fast.
        struct Rider {
            float progress = 0.0f, across = 0.0f, speed = 0.0f;
        };
        std::vector<Rider> others;
    };
    // Puts a key down or up; a key pressed stays down until 80 ms have
    // passed. False when the key could not go as asked (held too briefly).
    bool Set(Key key, bool down, std::uint32_t nowMs);
    void Steer(int side, std::uint32_t nowMs);

    std::function<void(int, bool)> m_press;
    std::array<int, kKeys> m_keys{};
    std::array<bool, kKeys> m_down{};
    std::array<std::uint32_t, kKeys> m_pressedAt{};
    bool m_riding = false;
    std::uint32_t m_reactionMs = 200;
    std::deque<Seen> m_seen;
    int m_incidents = 0;
    int m_falls = 0;
    bool m_wasDown = false;
    bool m_atEdge = false;
};

// The speed (m/s) a rider who sees the road ahead of `progress` on `path`
// wants at `speed`: each bend ahead taken at the lateral acceleration
// `grip` (m/s^2) its curvature allows, braking at `braking` (m/s^2) to be
// down to it in time, the first `blind` metres (what he covers before he
// reacts) without braking.
float SpeedForRoadAhead(const Track& path, float progress, float speed, float grip, float braking, float blind);

} // namespace play
