#pragma once

#include <array>
#include <functional>
#include <string>

class Bike;
class Race;

// The headless player's rider: rides the running race by the keys the
// player's controls are bound to, as a player at the keyboard would. On
// every race frame he looks at his bike and the track ahead (the path
// rider of tools/racesim/path_rider.h) and holds or lets go the
// accelerator, the brake and the two steering keys. A key is all or
// nothing, so he steers by holding a steering key on as many frames as the
// steering he wants calls for (a running balance of wanted and given
// steering decides each frame), as a player taps a key through a long bend.
namespace play {

// This machine's player's bike in `race`: the first human rider whose
// player is not another machine's (in a network race every player's bike
// is human); null without one.
const Bike* LocalPlayerBike(const Race* race);

// The game's key numbers the controls are bound to for the accelerator,
// the brake and the left and right steering, in that order. False, with
// the reason in `error`, when one of the four is not bound to a key.
bool RidingKeys(std::array<int, 4>& keys, std::string& error);

class KeyRider {
public:
    // `press` puts a key (the game's key number) down or up.
    explicit KeyRider(std::function<void(int key, bool down)> press);

    // He rides from the next race frame on. False, with the reason in
    // `error`, when one of the four controls he rides with is not bound
    // to a key.
    bool Start(std::string& error);
    // One race frame of `race` (none: no race is running): the keys for
    // it. He lets every key go and stops riding once his bike (this
    // machine's player's) has finished.
    void Frame(const Race* race);
    // He lets every key go and stops riding (the race has ended).
    void Stop();
    bool Riding() const { return m_riding; }

private:
    enum Key { kThrottle, kBrake, kLeft, kRight, kKeys };
    void Set(Key key, bool down);

    std::function<void(int, bool)> m_press;
    std::array<int, kKeys> m_keys{};
    std::array<bool, kKeys> m_down{};
    bool m_riding = false;
    // The steering wanted and not yet given, in full locks.
    float m_steerOwed = 0.0f;
};

} // namespace play
