// Fuzz target: the input is a championship save, read as the save slots list
// reads its header and as loading it reads the whole record. A save the
// reader refuses says why; one it takes is written back and read again to
// the same bytes, and its standings, results and rider lookups are used as
// the standings screens use them. The save is also loaded as the game loads
// it (Championship::Load, in a folder with the demo data's tyres): one the
// game takes is checked against the game's tables, not the reader's checks:
// the current event within the season's twelve, riders 0..31 in their five
// teams, session kinds of the game, race lengths of 1..127 laps, rider
// counts of 1..33, a weather choice and a realism level the game has, and a
// set-up on the demo data's tyres with teeth and six forward gears. Nothing
// may crash, overrun or hang.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/game_error.h"
#include "champ/championship.h"
#include "champ/championship_file.h"
#include "champ/game_settings.h"
#include "champ/save_slots.h"
#include "fuzz/in_fuzz_folder.h"
#include "platform/message_box.h"
#include "tools/datakit/tyre_data_writer.h"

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

// The folder the game loads saves from (".\\menu\\save\\"), with the demo
// data's tyres, made once.
const std::filesystem::path& fuzz_folder()
{
    static const std::filesystem::path folder = [] {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("torvane-champ-save-fuzz-" + std::to_string(stamp));
        std::filesystem::create_directories(path / "menu" / "save");
        std::string error;
        if (!datakit::write_demo_tyre_data(path, error)) __builtin_trap();
        platform::set_message_box_recording(true);
        return path;
    }();
    return folder;
}

struct RemoveFolder {
    ~RemoveFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(fuzz_folder(), ec);
    }
};

// A loaded championship and the settings it brought, against the game's
// tables.
bool FitsTheGame(const Championship& champ, const GameSettings& settings)
{
    if (champ.CurrentEventIndex < 0 || champ.CurrentEventIndex >= kChampEvents)
        return false;
    for (const ChampionshipEvent& event : champ.Events)
        if (event.SessionKind < -1 || event.SessionKind > kSessionKindLast)
            return false;
    for (const ChampionshipRider& rider : champ.Riders)
        if (rider.Id < 0 || rider.Id >= kChampRiders || rider.Team < 0 || rider.Team >= kChampTeams)
            return false;
    const RaceOptions& race = settings.Race;
    for (const std::int32_t laps : {race.NumSimulationLaps, race.NumArcadeLaps})
        if (laps < 1 || laps > 127)
            return false;
    for (const std::int32_t riders : {race.NumSimulationRiders, race.NumArcadeRiders})
        if (riders < 1 || riders > 33)
            return false;
    if (race.Weather < 0 || race.Weather > 3 || settings.RealismLevel < 0 || settings.RealismLevel > 4)
        return false;
    const BikeSetup& s = settings.PlayerSetup;
    for (const std::int32_t tyre : {s.FrontTyre, s.RearTyre})
        if (tyre < 0 || tyre >= datakit::kDemoTyreCount)
            return false;
    if (s.SprocketTeeth < 1 || s.CrownTeeth < 1)
        return false;
    for (int g = 0; g < 6; ++g)
        if (!(s.GearRatio[g] > 0.0f) || !std::isfinite(s.GearRatio[g]))
            return false;
    return true;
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

    // As the game loads it.
    const std::filesystem::path& folder = fuzz_folder();
    static RemoveFolder remove_at_exit;
    const fuzz::InFuzzFolder in_folder(folder);
    {
        std::ofstream out(folder / "menu" / "save" / "fuzz.chp", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto loaded = std::make_unique<Championship>();
    CopySaveName(loaded->FileName, "fuzz.chp");
    GameSettings game;
    game.SetDefaults();
    if (loaded->Load(game) && !FitsTheGame(*loaded, game)) __builtin_trap();
    platform::clear_recorded_message_boxes();
    return 0;
}
