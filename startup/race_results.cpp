/*
 * Gives each bike its championship event time before a run: lines built from the race go to the
 * championship, then each line's time B becomes the best lap of the bike with that rider id.
 */
#include <algorithm>

#include "app/game_app.h"
#include "startup/run_race.h"
#include "champ/champ_objects.h"
#include "race/race.h"
#include "race/race_results.h"

void ApplyEventTimes(Race& race, const GameApp& app)
{
    std::vector<RaceResultLine> lines = RaceResultLines(race, app);
    TheChampionship().ApplyEventTimes(lines);
    const int riders = std::min(race.m_nBikes, kMaxRaceRiders);
    // A line whose rider id matches no bike changes nothing.
    for (const RaceResultLine& line : lines)
        for (int i = 0; i < riders; ++i)
            if (app.m_RiderIds[i] == line.RiderId)
                race.m_pBikes[static_cast<std::size_t>(i)].BestLap = line.TimeB;
}
