#include "tools/play/driver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "race/race.h"
#include "sim/bike.h"
#include "sim/computer_control.h"
#include "sim/race_conditions.h"
#include "sim/rider_states.h"
#include "sim/track.h"
#include "tools/play/rider.h"

namespace play {

namespace {

constexpr float kGravity = 9.80665f;
constexpr float kPi = 3.14159265f;
// A key once pressed stays down this long (ms): a finger's shortest tap.
constexpr std::uint32_t kShortestHold = 80;
// The lateral acceleration (m/s^2) he takes bends at, and the braking he
// counts on: his feel for the bike, arcade and simulation apart.
constexpr float kArcadeGrip = 9.5f;
constexpr float kSimGrip = 8.0f;
constexpr float kBraking = 9.0f;
// He steers for the centre line (or his line past a rider) this many
// seconds of his speed ahead.
constexpr float kAheadTime = 2.0f;
// He lets the throttle go while his lean is beyond this (rad): opening it
// in the middle of a bend stands a bike up or slides its rear.
constexpr float kThrottleLean = 0.75f;
// The lean (rad) he lets be before he corrects it.
constexpr float kLeanDeadBand = 0.05f;
// Traffic: a rider ahead within this distance (m) and this far across
// (m) of his line is one to go by, at this margin (m) from the road's
// edge; within the closer distance he holds back to that rider's speed.
constexpr float kTrafficLook = 30.0f;
constexpr float kTrafficClose = 10.0f;
constexpr float kPassWidth = 2.5f;
constexpr float kPassMargin = 2.0f;
// A bike this close (m) to the road's edge has hit the barrier; it leaves
// it once this much further in.
constexpr float kEdgeTouch = 0.3f;
constexpr float kEdgeLeave = 1.0f;
// Below this speed (m/s), or fallen, he opens the throttle wherever he is.
constexpr float kGetGoing = 5.0f;

// The heading of the path at distance `d` (wrapped round the lap).
float HeadingAt(const Track& path, float d, Vec2* point)
{
    d = std::fmod(d, path.Length);
    if (d < 0.0f)
        d += path.Length;
    return path.DistanceToPoint(d, point, nullptr);
}

float AngleDifference(float a, float b)
{
    float d = std::fmod(a - b, 2.0f * kPi);
    if (d > kPi)
        d -= 2.0f * kPi;
    else if (d < -kPi)
        d += 2.0f * kPi;
    return d;
}

// The lean that rides the circle of radius `radius` at `speed` (the sign
// of the radius is the side).
float LeanForCircle(float radius, float speed)
{
    if (std::fabs(radius) < 1.0f)
        return 0.0f;
    const float lean = std::atan2(speed * speed, kGravity * std::fabs(radius));
    return radius > 0.0f ? lean : -lean;
}

// How far left of the centre line (m) a point is, across the road at
// distance `d` along it.
float Across(const Track& path, float d, float x, float z)
{
    Vec2 centre;
    const float h = HeadingAt(path, d, &centre);
    return -(x - centre.x) * std::cos(h) + (z - centre.z) * std::sin(h);
}

} // namespace

float SpeedForRoadAhead(const Track& path, float progress, float speed, float grip, float braking, float blind)
{
    if (path.Length <= 0.0f)
        return 0.0f;
    // He looks as far as braking from his speed takes, and a little more.
    const float look = blind + speed * speed / (2.0f * braking) + 40.0f;
    constexpr float kStep = 4.0f;
    constexpr float kSpan = 12.0f; // the bend's curvature over this much road
    float wanted = INFINITY;
    float before = HeadingAt(path, progress - kSpan / 2.0f, nullptr);
    for (float d = 0.0f; d <= look; d += kStep) {
        const float after = HeadingAt(path, progress + d + kSpan / 2.0f, nullptr);
        const float bend = std::fabs(AngleDifference(after, before)) / kSpan;
        before = HeadingAt(path, progress + d + kStep - kSpan / 2.0f, nullptr);
        if (bend < 1e-4f)
            continue;
        const float corner = std::sqrt(grip / bend);
        const float braked = std::max(d - blind, 0.0f);
        wanted = std::min(wanted, std::sqrt(corner * corner + 2.0f * braking * braked));
    }
    return wanted;
}

KeyDriver::KeyDriver(std::function<void(int key, bool down)> press) : m_press(std::move(press)) {}

bool KeyDriver::Start(double reaction, std::string& error)
{
    if (!RidingKeys(m_keys, error))
        return false;
    m_reactionMs = static_cast<std::uint32_t>(std::lround(std::clamp(reaction, 0.0, kMaxReaction) * 1000.0));
    m_seen.clear();
    m_riding = true;
    m_incidents = 0;
    m_falls = 0;
    m_wasDown = false;
    m_atEdge = false;
    return true;
}

bool KeyDriver::Set(Key key, bool down, std::uint32_t nowMs)
{
    const std::size_t k = static_cast<std::size_t>(key);
    if (m_down[k] == down)
        return true;
    if (!down && nowMs - m_pressedAt[k] < kShortestHold)
        return false;
    m_down[k] = down;
    if (down)
        m_pressedAt[k] = nowMs;
    m_press(m_keys[k], down);
    return true;
}

void KeyDriver::Stop()
{
    for (int k = 0; k < kKeys; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        if (m_down[i]) {
            m_down[i] = false;
            m_press(m_keys[i], false);
        }
    }
    m_riding = false;
    m_seen.clear();
}

// -1 the left key, 1 the right, 0 neither; a key held too briefly to let
// go stays down, and its opposite waits for it.
void KeyDriver::Steer(int side, std::uint32_t nowMs)
{
    const bool leftUp = side >= 0 ? Set(kLeft, false, nowMs) : true;
    const bool rightUp = side <= 0 ? Set(kRight, false, nowMs) : true;
    if (side < 0 && rightUp)
        Set(kLeft, true, nowMs);
    if (side > 0 && leftUp)
        Set(kRight, true, nowMs);
}

void KeyDriver::Frame(const Race* race, std::uint32_t nowMs)
{
    if (!m_riding || !race)
        return;
    const Bike* bike = nullptr;
    for (int i = 0; i < race->RiderCount() && !bike; ++i)
        if (race->m_pBikes[i].IsHuman())
            bike = &race->m_pBikes[i];
    if (!bike || (bike->Status & kBikeFinished)) {
        Stop();
        return;
    }

    // What his eyes take in now reaches his hands a reaction time later.
    Seen now;
    now.ms = nowMs;
    now.x = bike->Position.x;
    now.z = bike->Position.z;
    now.heading = bike->Heading;
    now.speed = bike->Speed;
    now.lean = bike->Lean.Value;
    now.progress = bike->Progress;
    // Riding, waiting for the start or pulling away, or riding on after a
    // bump; anything else is a fall and the game's recovery, which he
    // leaves to the game.
    const int state = bike->RiderState;
    now.down = (bike->Status & kBikeDown) != 0 ||
               !(state <= 0 || (state >= kRiderBumped56 && state <= kRiderGestureAheadLeft));
    now.path = bike->Path;
    if (bike->Path && bike->Path->Length > 0.0f) {
        now.side = Across(*bike->Path, bike->Progress, bike->Position.x, bike->Position.z);
        for (int i = 0; i < race->RiderCount(); ++i) {
            const Bike& other = race->m_pBikes[i];
            if (&other == bike || other.Path != bike->Path || (other.Status & (kBikeDown | kBikeFinished)) ||
                other.IsOut())
                continue;
            now.others.push_back(
                {other.Progress, Across(*bike->Path, other.Progress, other.Position.x, other.Position.z), other.Speed});
        }
    }
    // What happened to his bike (what he will be told, not what he rides by).
    const bool fallen = (bike->Status & kBikeDown) != 0;
    if (fallen && !m_wasDown) {
        ++m_incidents;
        ++m_falls;
    }
    m_wasDown = fallen;
    if (bike->Path && bike->Path->MetreCount() > 0 && !fallen) {
        const TrackMetre& m = bike->Path->Metres[static_cast<std::size_t>(
            std::clamp(static_cast<int>(bike->Progress), 0, bike->Path->MetreCount() - 1))];
        const float edge = std::max(m.HighBound, m.LowBound);
        const float from = std::fabs(now.side);
        if (!m_atEdge && from >= edge - kEdgeTouch) {
            ++m_incidents;
            m_atEdge = true;
        } else if (m_atEdge && from < edge - kEdgeTouch - kEdgeLeave) {
            m_atEdge = false;
        }
    }
    m_seen.push_back(now);
    // The newest sight at least a reaction time old, and the one before it
    // (the lean's rate): older ones are forgotten.
    while (m_seen.size() > 2 && nowMs - m_seen[2].ms >= m_reactionMs)
        m_seen.pop_front();
    if (nowMs - m_seen.front().ms < m_reactionMs)
        return; // nothing seen long enough ago yet: his hands stay as they are
    const bool twoSeen = m_seen.size() > 1 && nowMs - m_seen[1].ms >= m_reactionMs;
    const Seen& seen = twoSeen ? m_seen[1] : m_seen[0];
    const Seen* earlier = twoSeen ? &m_seen[0] : nullptr;
    const Track* path = seen.path;
    if (!path || path->MetreCount() == 0 || path->Length <= 0.0f)
        return;

    if (seen.down) {
        Steer(0, nowMs);
        Set(kThrottle, false, nowMs);
        Set(kBrake, false, nowMs);
        return;
    }
    const bool arcade = CurrentRaceConditions().Arcade();
    const float late = static_cast<float>(nowMs - seen.ms) / 1000.0f;
    const float v = std::max(seen.speed, 0.0f);

    // Where he expects the bike to be by now: along the circle its lean
    // rides, the lean going on at the rate it had.
    float leanRate = 0.0f;
    if (earlier && seen.ms > earlier->ms)
        leanRate = (seen.lean - earlier->lean) / (static_cast<float>(seen.ms - earlier->ms) / 1000.0f);
    const float lean = std::clamp(seen.lean + leanRate * late, -1.0f, 1.0f);
    float x = seen.x, z = seen.z, heading = seen.heading;
    constexpr int kParts = 4;
    for (int i = 0; i < kParts; ++i) {
        const float h = late / kParts;
        const float l = seen.lean + leanRate * h * (static_cast<float>(i) + 0.5f);
        if (v > 1.0f)
            heading += kGravity * std::tan(std::clamp(l, -1.2f, 1.2f)) / v * h;
        x += std::sin(heading) * v * h;
        z += std::cos(heading) * v * h;
    }
    const float progress = seen.progress + v * late;

    // Steering: the lean of the circle through the centre line a way ahead.
    const float ahead = std::max(15.0f, kAheadTime * v);
    // A rider close ahead on his line: he goes by on the side with more road,
    // and holds back behind him until there is room.
    const int metre = std::clamp(static_cast<int>(progress), 0, path->MetreCount() - 1);
    const TrackMetre& road = path->Metres[static_cast<std::size_t>(metre)];
    const float room = std::max(std::min(road.HighBound, road.LowBound) - kPassMargin, 0.0f);
    float line = 0.0f;
    float behind = INFINITY;
    for (const Seen::Rider& other : seen.others) {
        float gap = std::fmod(other.progress - seen.progress, path->Length);
        if (gap < 0.0f)
            gap += path->Length;
        if (gap <= 0.0f || gap > kTrafficLook || std::fabs(other.across - seen.side) > kPassWidth)
            continue;
        line = std::clamp(other.across > 0.0f ? other.across - kPassWidth : other.across + kPassWidth, -room, room);
        if (gap < kTrafficClose && std::fabs(other.across - seen.side) < kPassWidth)
            behind = std::min(behind, other.speed);
    }
    Vec2 aim;
    const float aimHeading = HeadingAt(*path, progress + ahead, &aim);
    const float from[2] = {x, z};
    const float to[2] = {aim.x - std::cos(aimHeading) * line, aim.z + std::sin(aimHeading) * line};
    const float wantedLean = LeanForCircle(TurnRadius(from, heading, to), std::max(v, 8.0f));
    int side = 0;
    if (wantedLean > lean + kLeanDeadBand)
        side = 1;
    else if (wantedLean < lean - kLeanDeadBand)
        side = -1;
    Steer(side, nowMs);

    // Speed: what the road ahead allows, from where he expects to be.
    const float wanted = std::min(
        SpeedForRoadAhead(*path, progress, v, arcade ? kArcadeGrip : kSimGrip, kBraking, v * late), behind);
    const bool offRoad = std::fabs(seen.side) > std::max(road.HighBound, road.LowBound);
    const bool getGoing = v < kGetGoing;
    Set(kThrottle, getGoing || (v < wanted && std::fabs(lean) < kThrottleLean && !offRoad), nowMs);
    Set(kBrake, !getGoing && v > wanted + 1.5f, nowMs);
}

} // namespace play
