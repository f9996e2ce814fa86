/*
 * Builds the demo championship data and turns it into game files: riders, weather and reference
 * lap times as text, and the championship save and track records as packed binary. The binary
 * writers emit each field in record order through ByteWriter, with explicit zero padding, so the
 * order of the write calls is the record layout. The demo builders depend on each other:
 * demo_riders derives its lap records from demo_rider_times, and demo_championship takes its rider
 * names and teams from demo_riders. write_demo_champ_files runs them all and writes four files
 * under a root folder.
 */
#include "tools/datakit/champ_files_writer.h"

#include <bit>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/byte_writer.h"
#include "tools/datakit/text_file_builder.h"
#include "tools/datakit/typed_list_writer.h"

namespace datakit {

namespace {

using platform::ByteWriter;

// weather_file_text uses each weather block's index to pick its header name from this table, so
// the blocks must follow this track order.
constexpr const char* kTrackNames[12] = {"Island", "Misano", "Donigton", "Hocken", "Monza",    "Laguna",
                                         "Brands", "a1ring", "Assen",    "Albacete", "Sugo", "Sentul"};

void text_field(ByteWriter& out, const std::string& text, std::size_t size)
{
    out.fixed_string(text, size);
}

// Each result takes 4 + 4 + 12 = 20 bytes: three single-byte fields, a zero byte that brings the
// u32 to a four-byte offset, the points and three floats.
void write_save_result(ByteWriter& out, const ChampSaveResult& r)
{
    out.u8(r.rider);
    out.u8(r.position);
    out.u8(r.extra);
    out.u8(0);
    out.u32(r.points);
    out.f32(r.time_a);
    out.f32(r.time_b);
    out.f32(r.time_c);
}

// A row takes 4 + 21 + 23 + 4 = 52 bytes; the two text widths add up to 44, so the trailing i32
// starts at offset 48, a multiple of four.
void write_time_row(ByteWriter& out, const RecordsTimeRow& row)
{
    out.f32(row.time);
    text_field(out, row.name, 21);
    text_field(out, row.team, 23);
    out.i32(row.position);
}

// The parent folders are created first, and the write is skipped if that fails; either step
// reports its reason through `error`.
bool write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    if (!create_folders(path.parent_path(), error))
        return false;
    return platform::write_file_atomic(path.string(), bytes, &error);
}

// Pads to at least two digits, so 7 becomes "07"; larger values keep all their digits, and 16
// bytes hold any int.
std::string two_digits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

std::string riders_file_text(const RidersFile& file)
{
    TextFileBuilder text;
    std::string teams;
    for (const std::string& team : file.teams)
        teams += (teams.empty() ? "" : " ") + team;
    text.add_line(teams);
    for (const RidersFile::Rider& rider : file.riders)
        text.add_line(rider.name + ";" + rider.team);
    // The header and the two lines per record are written only when there is at least one lap
    // record.
    if (!file.laps.empty()) {
        text.add_line("[lap] lap records: holder, then time, a word, a note");
        for (const RidersFile::LapRecord& lap : file.laps) {
            text.add_line(lap.holder);
            // A lap of 1 minute 24.15 seconds comes out as "01:24:15", followed by `skipped` and
            // `note`.
            text.add_line(two_digits(lap.minutes) + ":" + two_digits(lap.seconds) + ":" + two_digits(lap.hundredths) +
                          " " + lap.skipped + " " + lap.note);
        }
    }
    return text.text();
}

std::string weather_file_text(const WeatherFile& file)
{
    TextFileBuilder text;
    for (std::size_t t = 0; t < file.size(); ++t) {
        text.add_line(std::string(kTrackNames[t]) + " sunny fog rain");
        // Each row line holds the chance, " % ", then the four bounds in the order first_low,
        // first_high, second_low, second_high.
        for (const WeatherRow& row : file[t]) {
            text.add_line(std::to_string(row.chance) + " % " + std::to_string(row.first_low) + " " +
                          std::to_string(row.first_high) + " " + std::to_string(row.second_low) + " " +
                          std::to_string(row.second_high));
        }
    }
    return text.text();
}

std::string times_file_text(const RiderTimesTable& times)
{
    TypedListWriter list;
    list.begin_list("RIDERS_TIMES");
    for (const auto& rider : times) {
        // One record of twelve floats per rider, with the index being the track position in
        // kTrackNames.
        list.record({TypedField::f(rider[0]), TypedField::f(rider[1]), TypedField::f(rider[2]),
                     TypedField::f(rider[3]), TypedField::f(rider[4]), TypedField::f(rider[5]),
                     TypedField::f(rider[6]), TypedField::f(rider[7]), TypedField::f(rider[8]),
                     TypedField::f(rider[9]), TypedField::f(rider[10]), TypedField::f(rider[11])});
    }
    list.end_list();
    return list.text();
}

ChampSaveEvent::ChampSaveEvent()
{
    // Each entry in a block is numbered by its slot, so a block of untouched results still names
    // distinct riders 0, 1, 2, and so on.
    for (auto& block : results)
        for (std::size_t r = 0; r < block.size(); ++r)
            block[r].rider = static_cast<std::uint8_t>(r);
}

ChampionshipSave::ChampionshipSave()
{
    for (std::size_t i = 0; i < riders.size(); ++i)
        riders[i].id = static_cast<std::int32_t>(i);
    setup_words = default_setup_words();
}

// Words 0-2 stay zero. Words 3-4 hold float bit patterns, 5-6 hold integers, 7-24 hold the 18
// floats of `more`, and 25-26 hold integers. That brings i to exactly 27, the array size. bit_cast
// stores each float's exact bits, not a converted integer value.
std::array<std::uint32_t, 27> default_setup_words()
{
    const float floats[] = {0.42f, 0.1f};
    const float more[] = {2.86f, 2.058f, 1.65f, 1.428f, 1.26f, 1.12f, 0.8f, 10.0f, 8.0f, 7.0f, 3000.0f, 11000.0f,
                          1200.0f, 6600.0f, 250.0f, 2500.0f, 1000.0f, 10000.0f};
    std::array<std::uint32_t, 27> words{};
    std::size_t i = 3;
    for (float f : floats)
        words[i++] = std::bit_cast<std::uint32_t>(f);
    words[i++] = 15;
    words[i++] = 36;
    for (float f : more)
        words[i++] = std::bit_cast<std::uint32_t>(f);
    words[i++] = 4;
    words[i++] = 4;
    return words;
}

std::vector<std::uint8_t> championship_save_bytes(const ChampionshipSave& save)
{
    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    // Changing any width or the order of any call below shifts the offset of every later field in
    // the record.
    text_field(out, save.file_name, 260);
    text_field(out, save.name, 20);
    text_field(out, save.player_name, 24);
    out.i32(save.current_event);
    out.i32(save.player_standing);
    out.i32(save.player_points);
    for (const ChampSaveEvent& event : save.events) {
        out.i32(event.session_kind);
        for (const auto& block : event.results)
            for (const ChampSaveResult& r : block)
                write_save_result(out, r);
    }
    out.i32(save.entered_riders);
    for (const ChampSaveRider& rider : save.riders) {
        text_field(out, rider.name, 24);
        out.i32(rider.team);
        out.i32(rider.id);
        out.i32(rider.points);
        out.i32(rider.scores);
        out.u32(rider.kind);
        // The one-byte flag is followed by three zero bytes, so every rider entry stays a multiple
        // of four bytes.
        out.u8(rider.entered);
        out.zeros(3);
    }
    out.u8(save.standings_sorted);
    out.zeros(3);
    out.i32(save.renamed_rider);
    text_field(out, save.old_name, 21);
    out.zeros(3);
    out.zeros(128);        // 32 pointer slots
    out.i32(save.game_mode);
    out.i32(save.class_index);
    text_field(out, save.session_title, 50);
    out.zeros(2);          // reserved: the record is 32844 bytes
    for (std::int32_t option : save.race_options)
        out.i32(option);
    // This single byte is followed directly by the i32, with no padding written between them.
    out.u8(save.gear_choice);
    out.i32(save.realism_level);
    for (std::uint32_t word : save.setup_words)
        out.u32(word);
    return bytes;
}

std::vector<std::uint8_t> track_records_bytes(const TrackRecordsFile& file)
{
    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    text_field(out, file.file_name, 260);
    // For each track the writer emits every race-time column, then the best laps, then the
    // lap-record block: time, holder name and team, id and note.
    for (const RecordsTrack& track : file.tracks) {
        for (const auto& column : track.race_times)
            for (const RecordsTimeRow& row : column)
                write_time_row(out, row);
        for (const RecordsTimeRow& row : track.best_laps)
            write_time_row(out, row);
        out.f32(track.lap_record);
        text_field(out, track.holder_name, 21);
        text_field(out, track.holder_team, 23);
        out.i32(track.holder_id);
        text_field(out, track.note, 20);
    }
    return bytes;
}

RidersFile demo_riders()
{
    RidersFile file;
    file.teams = {"Draxel", "Kirova", "Yardley", "Halvorn", "Solenne"};
    // Teams follow the racing-team rows of the menus: ids 0-4, 5-9, 10-12,
    // 13-15 and 16-17. The set-up screens are named after the first letter
    // of the player's team ("game04d", "game04k", "game04y", "game04h",
    // "game04s"), so the names begin with those letters in row order.
    const char* names[18] = {"Aldo Verzani",    "Piet van Dorsten", "Hiro Kanazawa",  "Mats Lindqvist",
                             "Dario Montebelli", "Sean Galloway",   "Rafael Ortuno",  "Tomas Hrabal",
                             "Jules Marchand",  "Kai Brenner",      "Nico Saltarelli", "Owen Pritchard",
                             "Yuto Morishima",  "Lars Eklund",      "Bruno Castellan", "Ivo Petrakis",
                             "Carl Whitmore",   "Andre Duvalier"};
    const int teams[18] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
    for (int i = 0; i < 18; ++i)
        file.riders.push_back({names[i], file.teams[static_cast<std::size_t>(teams[i])]});
    const RiderTimesTable times = demo_rider_times();
    for (int t = 0; t < 12; ++t) {
        // The lap record is a little under the fastest reference time.
        const int hundredths = static_cast<int>(times[0][static_cast<std::size_t>(t)] * 100.0f) - 85;
        RidersFile::LapRecord lap;
        // The multiplier 5 and the modulus 18 share no factor, so the twelve tracks get twelve
        // different holders: 0, 5, 10, 15, 2, 7, …
        lap.holder = names[(t * 5) % 18];
        lap.minutes = hundredths / 6000;
        lap.seconds = hundredths / 100 % 60;
        lap.hundredths = hundredths % 100;
        // The note cycles through eight consecutive numbers.
        lap.note = std::to_string(1991 + t % 8);
        file.laps.push_back(lap);
    }
    return file;
}

WeatherFile demo_weather()
{
    WeatherFile file;
    for (std::size_t t = 0; t < file.size(); ++t) {
        // The multiplier 7 and the modulus 12 share no factor, so each of the twelve tracks gets a
        // different value from 14 to 25.
        const int warm = 14 + static_cast<int>(t * 7 % 12);   // 14..25 degrees of air
        const int sunny = 45 + static_cast<int>(t * 11 % 40); // 45..84 percent
        // Fog gets a third of the remainder, rounded down, and rain gets the rest, so the three
        // chances always add to 100. For track 0 they are 45, 18 and 37.
        const int fog = (100 - sunny) / 3;
        file[t][0] = {sunny, warm, warm + 8, warm + 10, warm + 25};
        file[t][1] = {fog, warm - 6, warm - 1, warm - 4, warm + 4};
        file[t][2] = {100 - sunny - fog, warm - 4, warm + 2, warm - 2, warm + 8};
    }
    return file;
}

RiderTimesTable demo_rider_times()
{
    // A base lap per track, the best lap the fastest computer rider rides
    // there on the demo data (docs/sim-track.md lists them); each rider
    // about 0.28 % slower than the one before, with some variety from track
    // to track. Unfinished riders are classified on laps drawn around these.
    const float base[12] = {85.0f, 109.5f, 99.1f, 96.0f, 66.4f, 95.0f,
                            95.3f, 97.5f, 122.0f, 93.5f, 72.7f, 75.9f};
    RiderTimesTable times{};
    for (std::size_t r = 0; r < times.size(); ++r)
        for (std::size_t t = 0; t < 12; ++t) {
            // For Misano, 109.5 × 0.28 + 0.5 = 31.16, so each rider is 31 hundredths slower than
            // the one before.
            const int step = static_cast<int>(base[t] * 0.28f + 0.5f); // hundredths per rider
            // The last term adds 0 to 40 hundredths in steps of 5. Misano rider 1 gets (7 + 3) % 9
            // = 1, so 10950 + 31 + 5 = 10986, which is 109.86 s.
            const int hundredths = static_cast<int>(base[t] * 100.0f + 0.5f) + step * static_cast<int>(r) +
                                   5 * static_cast<int>((r * 7 + t * 3) % 9);
            times[r][t] = static_cast<float>(hundredths) / 100.0f;
        }
    return times;
}

ChampionshipSave demo_championship()
{
    const RidersFile riders = demo_riders();
    ChampionshipSave save;
    save.file_name = "Default.chp";
    save.name = "Default";
    save.player_name = "PLAYER";
    save.game_mode = 4;
    for (ChampSaveEvent& event : save.events)
        event.session_kind = -1;
    for (std::size_t i = 0; i < riders.riders.size(); ++i) {
        ChampSaveRider& rider = save.riders[i];
        rider.name = riders.riders[i].name;
        // If no team name matches, the rider keeps its default team; if names repeat, the last
        // match wins.
        for (std::size_t t = 0; t < riders.teams.size(); ++t)
            if (riders.teams[t] == riders.riders[i].team)
                rider.team = static_cast<std::int32_t>(t);
    }
    // The player rides rider 3; the seven fastest computer riders race him.
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7}) {
        ChampSaveRider& rider = save.riders[static_cast<std::size_t>(id)];
        rider.entered = 1;
        rider.points = 0;
        // All eight listed riders are entered. Rider 3 gets kind 1 and the rest get kind 3.
        rider.kind = id == 3 ? 1 : 3;
    }
    // This count must agree with the eight entered flags set just above.
    save.entered_riders = 8;
    save.standings_sorted = 1;  // the entries are in standing order, as a saved championship's are
    save.player_standing = 4;  // rider 3 is fourth of eight riders without points
    save.race_options = {3, 3, 8, 8, 1, 3, 0, 1};
    return save;
}

bool write_demo_champ_files(const std::filesystem::path& root, std::string& error)
{
    // The && chain stops at the first failing write, leaving its message in `error`; files already
    // written stay in place.
    return write_text_file(root / "menu" / "Riders.txt", riders_file_text(demo_riders()), error) &&
           write_text_file(root / "menu" / "Weather.txt", weather_file_text(demo_weather()), error) &&
           write_text_file(root / "Data" / "Times.dat", times_file_text(demo_rider_times()), error) &&
           write_bytes(root / "menu" / "save" / "Default.chp", championship_save_bytes(demo_championship()), error);
}

} // namespace datakit
