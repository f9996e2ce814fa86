/*
 * Turns a team row 1..5 into the index row minus 1 of a fixed table.
 */
#include "champ/racing_teams.h"

#include "app/game_error.h"

namespace {

const std::array<std::array<std::int32_t, 5>, 5> kTeamRows = {{
    {1, 3, 2, 4, 0},
    {8, 7, 5, 6, 9},
    {11, 10, 12, 1, 1},
    {14, 13, 15, 1, 1},
    {17, 16, 1, 1, 1},
}};

} // namespace

const std::array<std::int32_t, 5>& TeamRiders(std::int32_t row)
{
    // Any row outside 1..5 throws before the table is indexed.
    if (row < 1 || row > 5)
        throw GameError("out of range");
    return kTeamRows[static_cast<std::size_t>(row - 1)];
}
