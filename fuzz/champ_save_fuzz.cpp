// Fuzz target: the input is a championship save, read as the save slots list
// reads its header and as loading it reads the whole record. A save the
// reader refuses says why; one it takes is written back and read again to
// the same bytes, and its standings, results and rider lookups are used as
// the standings screens use them. Nothing may crash, overrun or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/game_error.h"
#include "champ/championship.h"
#include "champ/championship_file.h"

namespace {

// What the standings and results screens ask a loaded championship. A
// lookup the record cannot answer throws a GameError (the game's message
// and end), never reads outside the record.
void UseRecord(Championship& champ)
{
    try {
        champ.PlayerRider();
        champ.SortStandings();
        for (int slot = 0; slot < kChampRiders; ++slot) {
            std::int32_t id = 0, points = 0;
            champ.GetRiderTotals(slot, id, points);
            champ.GetStandingPosition(id);
            champ.FindRider(id);
        }
        for (int kind = 0; kind < 4; ++kind) {
            champ.BuildStandings(champ.CurrentEventIndex, kind);
            for (int position = 0; position < kChampRiders; ++position)
                champ.GetResultAtPosition(position);
        }
    } catch (const GameError&) {
        // A lookup the record has no answer for.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    SaveHeader header;
    std::string why;
    if (ParseSaveHeader(bytes, header, why)) {
        if (header.CurrentEvent < 0 || header.CurrentEvent >= kChampEvents) __builtin_trap();
    } else if (why.empty()) {
        __builtin_trap();
    }

    auto champ = std::make_unique<Championship>();
    SavedSettings settings;
    if (!ParseChampionshipSave(bytes, *champ, settings, why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    // A save taken is one the writer can write, and reading that gives the
    // same record.
    const std::vector<std::uint8_t> written = BuildChampionshipSave(*champ, settings);
    if (written.size() != kChampionshipSaveBytes) __builtin_trap();
    auto again = std::make_unique<Championship>();
    SavedSettings settings_again;
    if (!ParseChampionshipSave(written, *again, settings_again, why)) __builtin_trap();
    if (BuildChampionshipSave(*again, settings_again) != written) __builtin_trap();
    UseRecord(*champ);
    return 0;
}
