#pragma once

#include <array>
#include <cstdint>

// The racing teams as the game offers them to the player: five rows
// (1..5), each the rider ids of one team's five places, the first its lead
// rider (the one whose bike the arcade's bike choice gives). Places a team
// does not fill hold rider 1. Another row throws "out of range".
const std::array<std::int32_t, 5>& TeamRiders(std::int32_t row);
