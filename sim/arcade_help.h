#pragma once

class Bike;

// The arcade model's steering help for a human rider on keys (his steering
// centred or at a full lock; sim/control_step.cpp, docs/sim-bikes.md): his
// lean target is the lean that follows the road where the bike is across
// it, plus the steering input times this share of the largest lean, held
// within the largest lean.
inline constexpr float kArcadeKeyLean = 0.6f;

// The lean (rad) that keeps `bike` on its line along the road: the circle
// from the bike to the point as far across the road a look-ahead along it
// (0.6 s of its speed, at least 12 m). False (no help: the steering acts as
// without it) without a path.
bool ArcadeRoadLean(const Bike& bike, float& lean);
