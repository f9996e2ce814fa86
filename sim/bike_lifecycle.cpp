/*
 * Sets up, places and retires one bike of a race. Init checks the grid entry, binds the rider
 * record and registers a human rider's controls with the input manager, then LoadParameters copies
 * the model's values and applies a set-up. PlaceAtStart resets per-race state and puts the bike on
 * its circuit grid slot or in its pit box. Restart and Park build on PlaceAtStart, and all three
 * show or hide the bike's render instances through the race hooks. A failed Init leaves its reason
 * in a file-level string that InitMessage returns, and every Init clears that string first.
 */
#include "sim/bike.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/player_record.h"
#include "input/input_manager.h"
#include "sim/bike_parameters.h"
#include "sim/race_conditions.h"
#include "sim/race_context.h"
#include "sim/track.h"

namespace {

// Holds the reason for the most recent failed Init; it is empty after a successful one because
// Init clears it before its first check.
std::string g_initMessage;

// Formats one integer into the message and returns false, so each check in Init can fail in a
// single statement; text longer than the buffer is cut short by snprintf.
bool FailInit(const char* format, int value)
{
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    g_initMessage = text;
    return false;
}

} // namespace

Bike::Bike() = default;

Bike::~Bike()
{
    // A human bike's controls are a target of the input manager; the race
    // removes its targets before deleting the bikes, and a bike that goes
    // first takes its own target along so no target outlives its record.
    if (IsHuman())
        if (InputManager* input = TheInputManager())
            input->RemoveTarget(&Controls);
}

const std::string& Bike::InitMessage()
{
    return g_initMessage;
}

// Returns null when the race has no model array, there is no grid entry, or the entry's model
// index is out of range, so callers must test the result before use.
const BikeModel* Bike::ModelBlock() const
{
    const RaceContext& race = CurrentRaceContext();
    if (!race.Models || !GridEntry || GridEntry->Model < 0 || GridEntry->Model >= kBikeModelCount)
        return nullptr;
    return &race.Models[GridEntry->Model];
}

bool Bike::Init(PlayerRecord* player, int index, ::GridEntry* entry)
{
    g_initMessage.clear();
    // The range checks run before any field is written, so a failure here leaves the bike's fields
    // as they were; the model and controls failures further down come after the entry is stored.
    if (index < 0 || index >= kTrackSlotCount)
        return FailInit("Rider %d has no grid slot", index);
    if (!entry)
        return FailInit("Rider %d has no entry in the bike table", index);
    if (entry->PitSlot < 0 || entry->PitSlot >= kPitSlotCount)
        return FailInit("Pit slot %d out of range in the bike table", entry->PitSlot);
    if (entry->Model < 0 || entry->Model >= kBikeModelCount)
        return FailInit("Bike model %d out of range in the bike table", entry->Model);

    // Race positions count from 1 while slot indices count from 0: slot 0 starts in position 1.
    RacePosition = index + 1;
    Index = index;
    GridEntry = entry;
    RiderEntry = player;
    // ModelBlock reads GridEntry, so the entry must be stored before this call.
    const BikeModel* model = ModelBlock();
    if (!model || !model->Loaded)
        return FailInit("Bike model %d has no parameters", entry->Model);

    // Both wheels point back to their bike.
    FrontWheel.Owner = this;
    RearWheel.Owner = this;

    const RaceConditions& conditions = CurrentRaceConditions();
    if (player) {
        // Outside a race session a human bike also records telemetry; in a race it carries only
        // the human flag.
        Flags = !IsRaceSession(conditions.SessionType) ? (kBikeHuman | kBikeTelemetry) : kBikeHuman;
        entry->BikeVariant = 0.0f;
        entry->RiderVariant = 1.0f;
        InputManager* input = TheInputManager();
        // Remote players' controls are registered as non-blocking targets and local ones as local
        // targets, both keyed by the player's network id.
        const std::uint32_t targetFlags = player->Remote() ? InputManager::kTargetNoBlock : InputManager::kTargetLocal;
        if (!input || !input->AddTarget(&Controls, targetFlags, player->NetworkId))
            return FailInit("The controls of rider %d cannot be registered", index);
        PlayerId = player->NetworkId;
    } else {
        Flags = 0;
        PlayerId = 0;
    }

    if (Flags & kBikeTelemetry) {
        // A fresh buffer of kTelemetryCapacity samples replaces any earlier one; Park writes out
        // the filled samples and resets the count.
        TelemetryBuffer = std::make_unique<TelemetrySample[]>(kTelemetryCapacity);
        TelemetryCount = 0;
    }

    // LoadParameters sets BaseWheelbase, so the live wheelbase can only be copied after it.
    LoadParameters();
    Wheelbase = BaseWheelbase;
    return true;
}

void Bike::LoadParameters()
{
    const RaceContext& race = CurrentRaceContext();
    // No null or range checks here: the caller must have passed Init's checks, so the race has
    // models and the entry's model index is valid.
    BikeModel& model = race.Models[GridEntry->Model];
    const BikeModelValues& v = model.Values;

    if (RiderEntry) {
        // Setup points into the rider's record, so the repair below rewrites the player's own
        // set-up in place; computer bikes point at the model's shared default.
        Setup = &RiderEntry->Setup;
        // A set-up never set (rake 0), or one holding a value the simulation
        // cannot use, takes the model's default; the player keeps his own
        // driving aids and limiters.
        if (Setup->SteeringHeadAngle == 0.0f || FindBadBikeSetupValue(*Setup, v.GearCount)) {
            // The rider's values are saved before the default overwrites them, so the aids and
            // both limiters survive; a non-finite limiter becomes 1.
            const BikeSetup own = *Setup;
            *Setup = model.DefaultSetup;
            Setup->PlayerFlags = own.PlayerFlags;
            Setup->FrontLimiter = std::isfinite(own.FrontLimiter) ? own.FrontLimiter : 1.0f;
            Setup->RearLimiter = std::isfinite(own.RearLimiter) ? own.RearLimiter : 1.0f;
        }
    } else {
        Setup = &model.DefaultSetup;
    }

    RearWheel.Flags = 0;
    FrontWheel.Flags = kWheelFront;

    // The model's parameters, fresh: the set-up is always applied to them.
    GearCount = v.GearCount;
    PrimaryRatio = v.PrimaryRatio;
    SprocketTeeth = v.SprocketTeeth;
    CrownTeeth = v.CrownTeeth;
    for (int g = 0; g < kMaxGears; ++g) {
        GearRatio[g] = v.GearRatio[g];
        // Every gear slot is cleared, including those beyond GearCount.
        OverallRatio[g] = 0.0f;
    }
    DragC0 = v.DragC0;
    DragC1 = v.DragC1;
    DragC2 = v.DragC2;
    EngineBrakeE0 = v.EngineBrakeE0;
    EngineBrakeE1 = v.EngineBrakeE1;
    EngineBrakeE2 = v.EngineBrakeE2;
    SideSlipDivisor = v.SideSlipDivisor;
    PowerTableSize = static_cast<std::int32_t>(v.PowerTable.size());
    // PowerTable points into the model's vector and is not a copy, so the model must outlive the
    // bike and its table must not be resized while the bike uses it.
    PowerTable = v.PowerTable.data();
    RevLimit = model.Maker.RevLimit;
    HeatSlope = model.Maker.HeatSlope;
    HeatCold = model.Maker.HeatCold;
    HeatHot = model.Maker.HeatHot;
    Mass = v.Mass;
    Weight = 0.0f;
    BaseWheelbase = v.BaseWheelbase;
    Stability = 0.0f;
    MassForward = v.MassForward;
    MassHeight = v.MassHeight;
    TyreGripScale = 0.0f;
    FrontWheel.SetParameters(v.Front);
    RearWheel.SetParameters(v.Rear);

    // The tyres load after the wheel parameters are set and before ApplySetup.
    FrontWheel.LoadTyre();
    RearWheel.LoadTyre();
    ApplySetup();
}

// Does nothing without race hooks. The cockpit is handled only when it is asked for and this bike
// is the viewed rider. Showing it shows only the first cockpit variant, while hiding it hides
// every variant.
void Bike::ShowInstances(bool shown, bool cockpit)
{
    RaceContext& race = CurrentRaceContext();
    RaceHooks* hooks = race.Hooks;
    if (!hooks)
        return;
    const bool rain = CurrentRaceConditions().Rain();
    if (cockpit && Index == race.ViewedRider) {
        if (GridEntry && GridEntry->Model >= 0 && GridEntry->Model < kBikeModelCount) {
            ml_modelinfo* const* own = race.Cockpit[GridEntry->Model];
            if (shown) {
                if (own[0])
                    hooks->ShowInstance(own[0], true);
            } else {
                for (int i = 0; i < kCockpitVariants; ++i)
                    if (own[i])
                        hooks->ShowInstance(own[i], false);
            }
        }
        if (race.SharedCockpit)
            hooks->ShowInstance(race.SharedCockpit, shown);
    }
    if (BikeInstance)
        hooks->ShowInstance(BikeInstance, shown);
    if (RiderInstance)
        hooks->ShowInstance(RiderInstance, shown);
    // Shadows are not shown in the rain; hiding hides them all.
    if (!shown || !rain) {
        if (ShadowInstance)
            hooks->ShowInstance(ShadowInstance, shown);
        if (RiderShadowInstance)
            hooks->ShowInstance(RiderShadowInstance, shown);
    }
}

// A full placement also resets visibility and all timing; Restart passes false, so lap and best
// times carry over.
void Bike::PlaceAtStart(bool full)
{
    const RaceConditions& conditions = CurrentRaceConditions();
    RaceContext& race = CurrentRaceContext();
    const bool practice = IsPracticeSession(conditions.SessionType);

    // Clearing Status drops the parked and pit-placed bits, which the steps below set again where
    // they apply.
    Status = 0;
    Rival = nullptr;
    RivalSpare = 0;
    EngineTemp = 0.0f;
    for (std::uint8_t& contact : BodyContact)
        contact = 0;
    SkidSmokeTimer = 0.0f;

    if (full) {
        // In practice the bike starts parked and unshown; in other sessions it is shown together
        // with its cockpit.
        if (!practice)
            ShowInstances(true, true);
        else
            Status |= kBikeParked; // the rider starts in the pits
        RaceTime = LapTime = 0.0f;
        LapStartTime = LastLap = LapDelta = 0.0f;
        BestLap = kNoLapTime;
    }

    // Progress to beat starts one circuit length below zero: for a 4000-unit circuit it is -4000.
    // It is 0 when there is no circuit.
    FurthestProgress = conditions.Circuit ? -conditions.Circuit->Length : 0.0f;
    RelaunchTime = -1.0f;
    for (WheelAssembly* wheel : {&FrontWheel, &RearWheel}) {
        wheel->SlideMargin = 0.0f;
        // Always-grip is cleared for every bike here and set again below only for a human bike
        // whose set-up holds that aid.
        wheel->Flags &= ~kWheelAlwaysGrips;
        wheel->Tyre.Init();
    }

    Controls.Throttle = 0;
    Controls.Brake = 0;
    Controls.SteerInput = 0;
    Controls.Posture = 0;
    Wheelbase = BaseWheelbase;
    Posture = 0.0f;
    Pitch = Heading = Roll = 0.0f;
    RiderAngles = Vec3();
    Position = Vec3();
    TurnRadius = 0.0f;
    TurnSpare = 0.0f;
    // Laps starts at -1 here; Restart sets it to 0 after calling this.
    Laps = -1;

    // The pit lane is used only in practice and only when it exists and has segments; otherwise
    // the bike goes to its grid slot.
    if (practice && conditions.PitLane && conditions.PitLane->SegmentCount() > 0)
        PlaceInPitLane();
    else
        PlaceOnCircuit();

    // Dynamics are reset only after the position and heading have been chosen.
    ResetDynamics(true);
    TargetSpeed = 0.0f;

    if (!race.Simulated() && !IsOut()) {
        // State -1 is set in practice and -2 in other sessions, and only for a race that is not
        // simulated and a bike that is not out.
        SetState(practice ? -1 : -2, 0.0f);
        if (race.Hooks) {
            if (BikeInstance)
                race.Hooks->SetAnimation(BikeInstance, 0);
            race.Hooks->UpdateModel(*this);
        }
    }

    if (IsHuman()) {
        const std::uint32_t aids = Setup ? Setup->PlayerFlags & kPlayerFlagAids : 0;
        // Flags are rebuilt from the set-up's aid bits plus the human flag, and telemetry is added
        // only in practice sessions.
        Flags = aids | kBikeHuman | (practice ? kBikeTelemetry : 0);
        // The always-grip aid takes the place of the slide limiters; without it the set-up's
        // limiters become the slide margins.
        if (aids & kPlayerFlagAlwaysGrip) {
            FrontWheel.Flags |= kWheelAlwaysGrips;
            RearWheel.Flags |= kWheelAlwaysGrips;
        } else if (Setup) {
            FrontWheel.SlideMargin = Setup->FrontLimiter;
            RearWheel.SlideMargin = Setup->RearLimiter;
        }
        // Arcade sessions override any limiter with a front margin of 1 and a rear margin of 0.
        if (conditions.SessionType == kSessionArcade) {
            FrontWheel.SlideMargin = 1.0f;
            RearWheel.SlideMargin = 0.0f;
        }
    } else {
        Flags = kBikeComputerFlags;
        FrontWheel.SlideMargin = 1.0f;
        RearWheel.SlideMargin = 1.0f;
    }

    // A bike that is already out ends up parked, which also flushes its telemetry and hides it.
    if (IsOut())
        Park();
}

// Without a circuit, or with an empty one, Progress is 0 and the bike keeps the origin position
// that PlaceAtStart set.
void Bike::PlaceOnCircuit()
{
    Track* circuit = CurrentRaceConditions().Circuit;
    Path = circuit;
    Segment = 0;
    if (!circuit || circuit->SegmentCount() == 0) {
        Progress = 0.0f;
        return;
    }
    // Progress is seeded one unit short of the circuit length before UpdateProgress runs from the
    // slot position.
    Progress = circuit->Length - 1.0f;
    // An out-of-range index falls back to slot 0.
    const int slot = Index >= 0 && Index < kTrackSlotCount ? Index : 0;
    Position = Vec3(circuit->Slots[slot].x, 0.0f, circuit->Slots[slot].z);
    UpdateProgress();
    Vec2 direction;
    circuit->DistanceToPoint(Progress, nullptr, &direction);
    // The heading is measured from +z toward +x, and the sin and cos offsets below use the same
    // convention; for example, a direction of (0, 1) gives heading 0 and moves the bike back by
    // one wheelbase along z.
    Heading = std::atan2(direction.x, direction.z);
    // One wheelbase behind the slot, facing along the track.
    Position.x -= std::sin(Heading) * Wheelbase;
    Position.z -= std::cos(Heading) * Wheelbase;
}

// The caller must ensure the lane exists and has segments. Segment becomes the first segment
// starting beyond half the lane length; for a 300-unit lane that is the first start past 150. If
// no segment qualifies, Segment stays 0.
void Bike::PlaceInPitLane()
{
    Track* lane = CurrentRaceConditions().PitLane;
    Path = lane;
    Progress = 0.0f;
    Segment = 0;
    const float half = lane->Length * 0.5f;
    for (int i = 0; i < lane->SegmentCount(); ++i) {
        if (lane->SegmentStart[static_cast<std::size_t>(i)] > half) {
            Segment = static_cast<std::uint32_t>(i);
            break;
        }
    }
    // Init has already checked PitSlot against the pit slot count.
    const int slot = GridEntry ? GridEntry->PitSlot : 0;
    Position = Vec3(lane->Slots[slot].x, 0.0f, lane->Slots[slot].z);
    UpdateProgress();
    Vec2 point;
    lane->DistanceToPoint(Progress, &point, nullptr);
    // The bike stands in its box facing the lane's centre line.
    Heading = std::atan2(point.x - Position.x, point.z - Position.z);
    Status |= kBikePitPlaced;
}

// Restart keeps race, lap-start and best times because it calls PlaceAtStart with false. It then
// counts laps from 0 and unparks the bike. A simulated race calls RejoinCircuit instead of showing
// the models.
void Bike::Restart()
{
    RaceContext& race = CurrentRaceContext();
    PlaceAtStart(false);
    LapTime = 0.0f;
    Laps = 0;
    Status &= ~kBikeParked;
    RevTarget = 0.0f;
    if (!race.Simulated())
        ShowInstances(true, true);
    else
        RejoinCircuit();
}

void Bike::Park()
{
    // The count is reset even when the write fails, so that lap's samples are dropped rather than
    // written again on the next Park.
    if ((Flags & kBikeTelemetry) && TelemetryCount > 0) {
        if (!WriteTelemetry())
            std::fprintf(stderr, "telem.dat could not be written; the lap's telemetry is dropped\n");
        TelemetryCount = 0;
    }
    Status |= kBikeParked;
    // The models are hidden only when the race is not simulated.
    if (!CurrentRaceContext().Simulated())
        ShowInstances(false, true);
}
