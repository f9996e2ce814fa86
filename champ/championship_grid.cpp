/*
 * Builds a race's starting order from the championship's entries and copies it into
 * app.m_RiderIds, padding with -1. A network game maps mode 4 to 1 and every other mode to 0
 * before the choice. Modes 0 and 1 place the computer riders in a rotated reference order,
 * followed by the players; in mode 1 after the first event, the order is the standings instead.
 * Mode 2 puts only the player's rider on the grid. The other modes list the entered riders and,
 * for a race, order them by their better qualifying time.
 */
#include <algorithm>
#include <vector>

#include "app/game_app.h"
#include "app/game_error.h"
#include "champ/championship.h"

// The starting grid of a race, from the championship's entries.

namespace {

bool IsPlayerKind(std::uint32_t kind)
{
    return kind == kEntryLocalPlayer || kind == kEntryRemotePlayer;
}

} // namespace

void Championship::BuildGrid(int offset, std::span<const std::int32_t, kChampComputerRiders> referenceOrder,
                             bool networkGame, GameApp& app)
{
    int mode = GameMode;
    if (networkGame)
        mode = mode == 4 ? 1 : 0;
    if (mode < 0 || mode > 4)
        throw GameError("??????");

    std::vector<std::int32_t> grid;
    auto enteredWith = [this](int id, auto&& test) {
        const ChampionshipRider* rider = FindRiderOrNull(id);
        return rider && rider->Entered && test(*rider);
    };

    if (mode == 0 || mode == 1) {
        if (mode == 0 || CurrentEventIndex == 0) {
            const int n = kChampComputerRiders;
            // This wraps any offset into 0..n-1. For example, with n = 18 and offset -20: -20 % 18
            // is -2 in C++, -2 + 18 = 16, and 16 % 18 = 16, so the grid starts at
            // referenceOrder[16].
            const int shift = ((offset % n) + n) % n;
            auto isComputer = [](const ChampionshipRider& r) { return r.Kind == kEntryComputer; };
            for (int i = 0; i < n; ++i) {
                const std::int32_t id = referenceOrder[(i + shift) % n];
                if (enteredWith(id, isComputer))
                    grid.push_back(id);
            }
            // Computer-kind riders with ids at or above kChampComputerRiders are not in
            // referenceOrder, so they are added after the rotated ones.
            for (int id = kChampComputerRiders; id < kChampRiders; ++id) {
                if (enteredWith(id, isComputer))
                    grid.push_back(id);
            }
            for (const ChampionshipRider& rider : Riders) {
                if (rider.Entered && IsPlayerKind(rider.Kind))
                    grid.push_back(rider.Id);
            }
            if (static_cast<int>(grid.size()) != EnteredRiders)
                throw GameError("c'e' qualcosa che non va");
        } else {
            // SortStandings reorders Riders in place, so the loop below reads the entries in
            // standing order.
            SortStandings();
            for (const ChampionshipRider& rider : Riders) {
                if (rider.Entered)
                    grid.push_back(rider.Id);
            }
        }
    } else if (mode == 2) {
        grid.push_back(PlayerRider());
        // The grid holds exactly one rider, and app.m_nRiders is set to match it.
        app.m_nRiders = 1;
    } else {
        const std::int32_t kind = GetSessionKind();
        if (kind == -1)
            throw GameError("e allora?");
        if (kind < -1 || kind > kSessionKindLast)
            throw GameError("undef session");
        if (kind == kSessionKindQualifying2)
            CopyResultBlock(CurrentEventIndex, kSessionKindQualifying1, kSessionKindQualifying2);
        for (const ChampionshipRider& rider : Riders) {
            if (rider.Entered)
                grid.push_back(rider.Id);
        }
        if (IsRaceKind(kind)) {
            const ChampionshipEvent& event = CurrentEvent();
            auto best = [&event](std::int32_t id) {
                const float t = std::min(event.GetRiderResult(kSessionKindQualifying1, id).TimeB,
                                         event.GetRiderResult(kSessionKindQualifying2, id).TimeB);
                // t == t is false only for NaN, which then gets the largest float and sorts last.
                return t == t ? t : 3.4028235e38f;  // a damaged time starts last
            };
            std::sort(grid.begin(), grid.end(), [&best](std::int32_t a, std::int32_t b) {
                const float ta = best(a);
                const float tb = best(b);
                // Equal times fall back to the rider id, which keeps the comparison a strict
                // ordering with no ties between different riders.
                return ta != tb ? ta < tb : a < b;
            });
        }
        // In these modes the entered count must equal the rider count that the app already holds.
        if (static_cast<int>(grid.size()) != app.m_nRiders)
            throw GameError("errore");
    }

    std::fill(std::begin(app.m_RiderIds), std::end(app.m_RiderIds), -1);
    // At most kChampRiders ids are copied, and the slots left over keep the -1 filled in above.
    std::copy(grid.begin(), grid.begin() + std::min<std::size_t>(grid.size(), kChampRiders), std::begin(app.m_RiderIds));
}
