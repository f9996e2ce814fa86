#include "tools/racesim/path_rider.h"

#include <algorithm>
#include <cmath>

#include "sim/bike.h"
#include "sim/computer_control.h"
#include "sim/race_conditions.h"
#include "sim/race_context.h"
#include "sim/track.h"

namespace racesim {

namespace {

constexpr float kPi = 3.14159265f;

// The steering that asks for the lean of the circle through the point: the
// input the rider's lean target is made from, turned back. The lean target
// is the shaped input times the largest lean (56 degrees, less below 15 m/s);
// outside an arcade race the input is shaped by 0.792 x atan(pi x input).
void SteerAt(const Bike& bike, const Vec2& point, ControlRecord& c)
{
    const float from[2] = {bike.Position.x, bike.Position.z};
    const float to[2] = {point.x, point.z};
    const float lean = bike.LeanForRadius(TurnRadius(from, bike.Heading, to));
    const float largest = bike.Speed >= 15.0f ? 0.97738439f : std::max(bike.Speed, 1.0f) * 0.06515896f;
    const float shaped = std::clamp(lean / largest, -0.999f, 0.999f);
    const float input = CurrentRaceConditions().Arcade()
                            ? shaped
                            : std::clamp(std::tan(shaped / 0.791999377f) / kPi, -1.0f, 1.0f);
    // He steers as an analog stick does: never exactly centred, which the
    // arcade model takes for steering keys and helps.
    const long steer = std::lround(input * 127.0f);
    c.SteerInput = static_cast<std::int8_t>(steer != 0 ? steer : (input < 0.0f ? -1 : 1));
}

// The reference speed he rides at on the way into the pit lane: the pit
// lane's own from where he turns in (his look-ahead reaches its entry), and
// before that what braking at 5 m/s^2 brings down to it: he brakes upright.
float PitApproachSpeed(const Track& lane, float toEntry)
{
    const float pit = lane.Metres.front().RefSpeed;
    return std::sqrt(pit * pit + 2.0f * 5.0f * std::max(toEntry, 0.0f));
}

} // namespace

void FollowPath(const Bike& bike, float pace, bool toPits, ControlRecord& c)
{
    c.Posture = 0;
    c.Throttle = 0;
    c.Brake = 0;
    c.SteerInput = 0;
    const Track* path = bike.Path;
    if (pace <= 0.0f || !path || path->MetreCount() == 0 || path->Length <= 0.0f)
        return;
    const float ahead = 1.5f * (20.0f + 50.0f / (1.0f + std::exp(0.07f * (60.0f - bike.Speed))));
    const int metre = std::clamp(static_cast<int>(bike.Progress), 0, path->MetreCount() - 1);
    float reference = pace * path->Metres[static_cast<std::size_t>(metre)].RefSpeed;
    bool wide = std::fabs(bike.SideOffset) >= kWideOfLine;

    const Track* lane = CurrentRaceConditions().PitLane;
    const float entry = CurrentRaceContext().PitEntryDistance;
    Vec2 point;
    if (toPits && lane && lane->MetreCount() > 0 && path == CurrentRaceConditions().Circuit &&
        bike.Progress >= entry - 400.0f) {
        reference = std::min(reference, PitApproachSpeed(*lane, entry - bike.Progress - ahead));
        wide = false;
        const float intoLane = bike.Progress + ahead - entry;
        if (intoLane >= 0.0f)
            lane->DistanceToPoint(std::min(intoLane, lane->Length), &point, nullptr);
        else
            path->DistanceToPoint(bike.Progress + ahead, &point, nullptr);
    } else {
        float d = std::fmod(bike.Progress + ahead, path->Length);
        if (d < 0.0f)
            d += path->Length;
        path->DistanceToPoint(d, &point, nullptr);
    }
    SteerAt(bike, point, c);
    c.Throttle = bike.Speed < reference && !wide ? 127 : 0;
    c.Brake = bike.Speed > reference + 4.0f ? 80 : 0;
}

} // namespace racesim
