// Seeds of champ_save_fuzz: the demo data's championship at its first
// event; one half-way through its season with results and points; and
// damaged saves the reader refuses: short, long, a current event past the
// season, a name without its terminator, a rider with an unknown team, a
// race of no laps, a set-up on a tyre the game does not have.
#include "fuzz/seeds/seed_registry.h"
#include "champ/championship_file.h"
#include "tools/datakit/champ_files_writer.h"

TORVANE_FUZZ_SEEDS(champ_save)
{
    const datakit::ChampionshipSave first = datakit::demo_championship();
    seeds.push_back({"default.chp", datakit::championship_save_bytes(first)});

    datakit::ChampionshipSave midway = first;
    midway.file_name = "f1.shp";
    midway.name = "Midway";
    midway.current_event = 6;
    midway.standings_sorted = 0;
    midway.renamed_rider = 5;
    midway.old_name = "OLD NAME";
    for (int e = 0; e < 6; ++e) {
        midway.events[static_cast<std::size_t>(e)].session_kind = 3;
        for (int r = 0; r < 8; ++r) {
            datakit::ChampSaveResult& result = midway.events[static_cast<std::size_t>(e)].results[3][static_cast<std::size_t>(r)];
            result.rider = static_cast<std::uint8_t>(r);
            result.position = static_cast<std::uint8_t>((r + e) % 8);
            result.points = static_cast<std::uint32_t>(25 - 3 * ((r + e) % 8));
            result.time_a = 600.0f + static_cast<float>(r);
        }
    }
    for (int r = 0; r < 8; ++r)
        midway.riders[static_cast<std::size_t>(r)].points = 40 + 7 * r;
    seeds.push_back({"midway.shp", datakit::championship_save_bytes(midway)});

    std::vector<std::uint8_t> bytes = datakit::championship_save_bytes(first);
    seeds.push_back({"short.chp", {bytes.begin(), bytes.end() - 1}});
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    seeds.push_back({"long.chp", longer});

    datakit::ChampionshipSave past = first;
    past.current_event = 12;
    seeds.push_back({"event_past_season.chp", datakit::championship_save_bytes(past)});

    std::vector<std::uint8_t> unterminated = bytes;
    for (std::size_t i = 260; i < 280; ++i)
        unterminated[i] = 'A';
    seeds.push_back({"name_unterminated.chp", unterminated});

    datakit::ChampionshipSave team = first;
    team.riders[2].team = 9;
    seeds.push_back({"unknown_team.chp", datakit::championship_save_bytes(team)});

    std::vector<std::uint8_t> no_laps = bytes;
    for (std::size_t i = 0; i < 4; ++i)
        no_laps[kSaveOffsetRaceOptions + i] = 0;
    seeds.push_back({"no_laps.chp", no_laps});
    std::vector<std::uint8_t> tyre = bytes;
    tyre[kSaveOffsetRealism + 4 + 100] = 99; // the set-up's front tyre
    seeds.push_back({"foreign_tyre.chp", tyre});
}
