#include "tools/play/rider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/player_record.h"
#include "input/control_block.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/track.h"
#include "tools/racesim/path_rider.h"

namespace play {

namespace {

// He rides at this much of the track's reference speeds (the computer
// riders' own, which their speed limiter holds them to).
constexpr float kPace = 1.1f;
// The braking he counts on (m/s^2) to be down to a bend's speed by the
// time he reaches it, and how far ahead (m) he looks for one.
constexpr float kBraking = 9.0f;
constexpr int kBrakingLook = 250;
// He brakes once he is this much (m/s) over the speed he wants.
constexpr float kOverSpeed = 2.0f;
// While his steering asks for more than this (of 127) he is turning as
// hard as he can and keeps the throttle shut.
constexpr int kFullTurn = 80;
// Below this speed (m/s) he opens the throttle wherever he is: stopped or
// fallen (off the line, say), he gets on and going again.
constexpr float kGetGoing = 5.0f;

// The speed he wants now: the least, over the track ahead, of each
// metre's reference speed raised by what braking takes off before it.
float WantedSpeed(const Bike& bike)
{
    const Track& path = *bike.Path;
    const int count = path.MetreCount();
    const int at = std::clamp(static_cast<int>(bike.Progress), 0, count - 1);
    float wanted = INFINITY;
    for (int d = 0; d <= kBrakingLook; d += 2) {
        const float reference = kPace * path.Metres[static_cast<std::size_t>((at + d) % count)].RefSpeed;
        wanted = std::min(wanted, std::sqrt(reference * reference + 2.0f * kBraking * static_cast<float>(d)));
    }
    return wanted;
}

} // namespace

KeyRider::KeyRider(std::function<void(int key, bool down)> press) : m_press(std::move(press)) {}

bool RidingKeys(std::array<int, 4>& keys, std::string& error)
{
    // The keys the settings bind (the controls screen's).
    const ControlBlock& block = DefaultControlBlock();
    const int controls[4] = {kControlAccelerator, kControlBrake, kControlSteerLeft, kControlSteerRight};
    for (int k = 0; k < 4; ++k) {
        if (block.Type[controls[k]] != kBindKey || block.Index[controls[k]] == 0) {
            error = std::string(kControlNames[controls[k]]) + " is not bound to a key";
            return false;
        }
        keys[static_cast<std::size_t>(k)] = block.Index[controls[k]];
    }
    return true;
}

bool KeyRider::Start(std::string& error)
{
    if (!RidingKeys(m_keys, error))
        return false;
    m_riding = true;
    m_steerOwed = 0.0f;
    return true;
}

const Bike* LocalPlayerBike(const Race* race)
{
    if (!race)
        return nullptr;
    for (int i = 0; i < race->RiderCount(); ++i) {
        const Bike& bike = race->m_pBikes[i];
        if (bike.IsHuman() && !(bike.RiderEntry && bike.RiderEntry->Remote()))
            return &bike;
    }
    return nullptr;
}

void KeyRider::Set(Key key, bool down)
{
    bool& held = m_down[static_cast<std::size_t>(key)];
    if (held == down)
        return;
    held = down;
    m_press(m_keys[static_cast<std::size_t>(key)], down);
}

void KeyRider::Stop()
{
    for (int k = 0; k < kKeys; ++k)
        Set(static_cast<Key>(k), false);
    m_riding = false;
}

void KeyRider::Frame(const Race* race)
{
    if (!m_riding || !race)
        return;
    const Bike* bike = LocalPlayerBike(race);
    if (!bike || (bike->Status & kBikeFinished)) {
        Stop();
        return;
    }
    if (!bike->Path || bike->Path->MetreCount() == 0)
        return;
    ControlRecord wanted;
    racesim::FollowPath(*bike, kPace, false, wanted);
    const float speed = WantedSpeed(*bike);
    const bool turning = std::abs(wanted.SteerInput) > kFullTurn;
    const bool wide = std::fabs(bike->SideOffset) >= racesim::kWideOfLine;
    Set(kThrottle, (bike->Speed < speed && !turning && !wide) || bike->Speed < kGetGoing || (bike->Status & kBikeDown));
    Set(kBrake, bike->Speed > speed + kOverSpeed);
    // A steering key gives a full lock: held on this frame when what is
    // owed comes to half a lock or more.
    m_steerOwed += static_cast<float>(wanted.SteerInput) / 127.0f;
    const int lock = m_steerOwed >= 0.5f ? 1 : (m_steerOwed <= -0.5f ? -1 : 0);
    m_steerOwed -= static_cast<float>(lock);
    Set(kRight, lock > 0);
    Set(kLeft, lock < 0);
}

} // namespace play
