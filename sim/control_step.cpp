#include <algorithm>
#include <cmath>

#include "app/approach.h"
#include "sim/arcade_help.h"
#include "sim/computer_control.h"
#include "input/input_manager.h"
#include "sim/bike.h"
#include "sim/float_conv.h"
#include "sim/race_conditions.h"
#include "sim/race_context.h"
#include "sim/track.h"

namespace {

constexpr float kControlScale = 0.007874016f;   // 1 / 127
constexpr float kMaxLeanTarget = 0.97738439f;    // 56 degrees
constexpr float kLeanTargetSlope = 0.06515896f;  // the target grows linearly up to 15 m/s
constexpr double kSteerCurveScale = 0.791999377094313; // 1 / atan(pi): full input stays 1
constexpr double kPiD = 3.14159265358979323846;
constexpr float kAimDistance = 50.0f;
constexpr float kAimLimit = 0.5f;

// The arcade model's help for a rider on keys (sim/arcade_help.h): the bike
// follows the road by itself at the distance from the centre line it has
// (the lean of the circle to the point that far across the road, the
// look-ahead's time ahead), at this share of that lean; a steering key adds
// to it, and the lean goes there this much more slowly than the
// simulation's: a tap moves the bike across the road, a held key does not
// throw it down.
constexpr float kArcadeRoadHelp = 1.0f;
constexpr float kArcadeLeanSlowdown = 1.5f;
constexpr float kArcadeHelpTime = 0.6f;   // s of the speed looked ahead
constexpr float kArcadeHelpAhead = 12.0f; // m looked ahead at the least
// Rider states in which the rider turns the bike round toward the path.
bool TurningRound(int state)
{
    return state == 23 || state == 27;
}

} // namespace

bool ArcadeRoadLean(const Bike& bike, float& lean)
{
    lean = 0.0f;
    const Track* path = bike.Path;
    if (!path || path->MetreCount() == 0 || path->Length <= 0.0f)
        return false;
    const auto wrap = [path](float d) {
        d = std::fmod(d, path->Length);
        return d < 0.0f ? d + path->Length : d;
    };
    Vec2 here;
    const float hereHeading = path->DistanceToPoint(wrap(bike.Progress), &here, nullptr);
    // Left of the centre line, across the road where the bike is.
    const float across = -(bike.Position.x - here.x) * std::cos(hereHeading) +
                         (bike.Position.z - here.z) * std::sin(hereHeading);
    Vec2 ahead;
    const float look = std::max(kArcadeHelpAhead, kArcadeHelpTime * bike.Speed);
    const float aheadHeading = path->DistanceToPoint(wrap(bike.Progress + look), &ahead, nullptr);
    const float from[2] = {bike.Position.x, bike.Position.z};
    const float to[2] = {ahead.x - std::cos(aheadHeading) * across, ahead.z + std::sin(aheadHeading) * across};
    lean = bike.LeanForRadius(TurnRadius(from, bike.Heading, to));
    return true;
}

void Bike::ControlStep(float dt)
{
    if ((Status & kBikeParked) || dt == 0.0f || (Flags & kBikeNoControl))
        return;

    PrevPosition = Position;
    PrevPitch = Pitch;
    PrevHeading = Heading;
    PrevRoll = Roll;
    PrevSideOffset = SideOffset;

    if (Status & kBikeDown)
        return;

    UpdateBodyAxes();

    const bool finishedOrPits = (Status & (kBikeFinished | kBikeInPitLane)) != 0;
    const bool pitStop = (Status & kBikePitStop) != 0;
    if (TurningRound(RiderState)) {
        if ((!IsHuman() || finishedOrPits) && !pitStop)
            SteerTowardPath();
        // Either way the rewritten (or the rider's own) controls steer the bike below.
    } else if ((!IsHuman() || Controls.PlayerLeft() || finishedOrPits) && !pitStop) {
        ComputerControl(dt);
        return;
    }

    if (Controls.LookBehind() && RiderState == -1)
        SetState(4, 0.0f);

    // The path's reference speed a step ahead.
    if (Path && Path->MetreCount() > 0) {
        float d = Progress + Speed * dt;
        if (d > Path->Length)
            d -= Path->Length;
        const int metre = TruncClamped(d, 0, Path->MetreCount() - 1);
        TargetSpeed = Path->Metres[static_cast<std::size_t>(metre)].RefSpeed;
    }

    // Below 15 m/s the lean the steering can ask for shrinks with speed.
    const float k = Speed >= 15.0f ? kMaxLeanTarget : Speed * kLeanTargetSlope;

    // The input arrives cubed; the curve makes the centre steeper again while
    // keeping full input at 1. Braking blends toward the plain input.
    const float s = static_cast<float>(Controls.SteerInput) * kControlScale;
    const float u = static_cast<float>(kSteerCurveScale * std::atan(kPiD * s));
    float shaped = s;
    if (CurrentRaceConditions().SessionType != kSessionArcade) {
        const float w = static_cast<float>(Controls.Brake) * kControlScale * FrontWheel.SetupFactor;
        shaped = (1.0f - w) * u + w * s;
    }

    RideValue = ApproachValue(RideValue, shaped, static_cast<float>(std::exp(-0.017 * Speed)) * dt, 0.3f);

    float target = shaped * k;
    // The arcade model helps a rider on keys (the computer riders turning
    // round toward the path steer as in every model).
    // The help is for steering keys, whose input is all or nothing (centred
    // or a full lock); an analog stick between them steers as before.
    const bool keyInput = Controls.SteerInput == 0 || Controls.SteerInput == 127 || Controls.SteerInput == -127;
    const bool helped = CurrentRaceConditions().SessionType == kSessionArcade && IsHuman() &&
                        !TurningRound(RiderState) && keyInput;
    float road = 0.0f;
    if (helped && ArcadeRoadLean(*this, road))
        target = std::clamp(kArcadeRoadHelp * road + kArcadeKeyLean * target, -k, k);
    const float lean = Lean.Value;
    const double gap = std::fabs(static_cast<double>(target) - lean) / kPiD;
    const float speed = std::max(Speed, 0.0f);
    float m = static_cast<float>(1.2 - 0.4 * std::fabs(shaped) - 4.0 * gap * gap * gap) -
              0.6f / (1.0f + 0.1f * speed);
    m = std::max(m, 0.1f);
    if (helped)
        m *= kArcadeLeanSlowdown;
    const float next = ApproachValue(lean, target, dt, (0.5f - 0.2f * Stability) * m);

    if (Index == CurrentRaceContext().ViewedRider) {
        if (InputManager* input = TheInputManager()) {
            const float force[2] = {5.0f * (Heading - RearWheel.Heading), 0.04f * FrontWheel.HubAccel};
            input->SetForce(force);
        }
    }

    LeanStep(next, dt);
}

// Rider states 23 and 27: aim at the centre-line point 50 m ahead at a
// walking throttle.
void Bike::SteerTowardPath()
{
    if (!Path)
        return;
    float d = Progress + kAimDistance;
    if (d > Path->Length)
        d -= Path->Length;
    Vec2 point;
    Path->DistanceToPoint(d, &point, nullptr);
    float e = Heading - std::atan2(point.x - Position.x, point.z - Position.z);
    e = std::fmod(e, 6.2831855f);
    if (e > 3.14159265f)
        e -= 6.2831855f;
    else if (e < -3.14159265f)
        e += 6.2831855f;
    e = std::clamp(e, -kAimLimit, kAimLimit);
    Controls.SteerInput = static_cast<std::int8_t>(TruncClamped(e * 127.0f, -127, 127));
    Controls.Throttle = 25;
    Controls.Brake = 0;
}
