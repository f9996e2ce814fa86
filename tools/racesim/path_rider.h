#pragma once

#include "input/control_record.h"

class Bike;
class Track;

// A rider who rides by the track as a player sees it: only his bike, the
// track's geometry and reference speeds, and where the pit lane branches
// off are read, never a track's search hints, so the race is the one a
// replay plays back without him. Tests ride with him through the race
// runner, and the headless player turns his controls into key presses.
namespace racesim {

// He lets the throttle go while he is this far (m) off the centre line.
inline constexpr float kWideOfLine = 6.0f;

// He aims at the centre line a look-ahead in front (half as far again as a
// computer rider looks) and opens the throttle below `pace` of the
// reference speed where he is (0: he never opens it), letting it go while
// he is far off the centre line. Heading for the pits (`toPits`), he aims
// at the pit lane's centre line instead once the look-ahead reaches its
// entry, and slows to the pit lane's speed; once he is in the pit lane the
// computer control takes his bike down it. `c` gets his posture, throttle,
// brake and steering.
void FollowPath(const Bike& bike, float pace, bool toPits, ControlRecord& c);

} // namespace racesim
