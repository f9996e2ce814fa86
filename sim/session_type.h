#pragma once

#include <cstdint>

// The type of the session being run: what the race, the simulation, the HUD
// and the results make of it. The application record (`GameApp::m_nSession`),
// the race (`Race::m_nSessionType`) and the simulation (`RaceConditions`)
// hold it as a 32-bit number, and the race header, replays, set-up sheets and
// lobby messages store it so: the values are part of those formats.
//
// Not to be mixed up with a championship event's session kinds
// (champ/championship.h, `kSessionKindPractice1`...), which the championship turns
// into a type when it prepares a race (`SessionTypeFor`).
enum SessionType : std::int32_t {
    kSessionPractice = 0,      // practice-type sessions: on a one-hour clock,
    kSessionFreePractice = 1,  // riders start in the pits, human bikes record
    kSessionQualifying = 2,    // telemetry
    kSessionGridRace = 3,      // a race from the grid that the lap count does not end
    kSessionRace = 4,          // races that end when the lap count is done
    kSessionSecondRace = 5,
    kSessionArcade = 6,        // a race on the arcade driving model, ended by the lap count too
};

// Practice, free practice and qualifying: a one-hour clock, a start from
// the pits, no finish.
inline constexpr bool IsPracticeSession(std::int32_t type)
{
    return type <= kSessionQualifying;
}

// A race from the grid (every type above the practice-type ones): the riders
// finish, and the finish is filed.
inline constexpr bool IsRaceSession(std::int32_t type)
{
    return type >= kSessionGridRace;
}

// A race the lap count ends (the two races and the arcade race): the
// unfinished riders are classified, the finish is shown from the trackside.
inline constexpr bool IsLapRace(std::int32_t type)
{
    return type >= kSessionRace;
}

// The two races of the simulation model (their times go to the simulation's
// track records; the arcade race's to the arcade's).
inline constexpr bool IsSimulationLapRace(std::int32_t type)
{
    return type == kSessionRace || type == kSessionSecondRace;
}

inline constexpr bool IsArcadeSession(std::int32_t type)
{
    return type == kSessionArcade;
}
