/*
 * Checks and parses a replay file held in memory: a fixed race header, one player record per human
 * rider, a float length and a record count, then fixed-size records that each begin with a time
 * step. ParseReplayFile reads these parts in that order with one ByteReader and checks each part
 * before copying it into a local ReplayFileContents. That local copy reaches the caller only once
 * everything has passed; otherwise `why` gets a readable reason. CheckReplayHeader and
 * ReplayTrackName also work on a header alone.
 */
#include "input/replay_file.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/byte_reader.h"

namespace {

// The reader is built from a raw pointer, so the caller must ensure that offset + 4 lies inside
// the span.
std::int32_t WordAt(std::span<const std::uint8_t> header, std::size_t offset)
{
    platform::ByteReader in(header.data() + offset, 4);
    return in.i32();
}

bool InRange(std::int32_t value, int lo, int hi)
{
    return value >= lo && value <= hi;
}

// Every player rides a rider of the grid, and no two the same one: the race
// gives a player the bike of the first grid rider with his id, so a player
// without one would leave the race with fewer human riders than the
// replay's records drive.
bool CheckReplayPlayers(std::span<const std::uint8_t> header, std::span<const std::uint8_t> players, int humans,
                        std::string& why)
{
    // The header has already passed CheckReplayHeader, so `riders` is within 0..kReplayMaxRiders
    // and the vector size cannot be negative.
    const std::int32_t riders = WordAt(header, kReplayHeaderRiders);
    std::vector<bool> taken(static_cast<std::size_t>(riders), false);
    for (int p = 0; p < humans; ++p) {
        const std::int32_t id = WordAt(players, static_cast<std::size_t>(p) * kReplayPlayerBytes + kReplayPlayerRider);
        int seat = -1;
        // Only the first grid seat with a matching id counts, so if two players ride id 7 and the
        // grid holds 7 twice, player 2 still finds seat 0, sees it taken and is refused.
        for (int i = 0; i < riders && seat < 0; ++i)
            if (WordAt(header, kReplayHeaderRiderIds + 4 * static_cast<std::size_t>(i)) == id)
                seat = i;
        if (seat < 0 || taken[static_cast<std::size_t>(seat)]) {
            why = "player " + std::to_string(p + 1) + " rides rider " + std::to_string(id) +
                  (seat < 0 ? ", who is not on the grid" : ", another player's rider");
            return false;
        }
        taken[static_cast<std::size_t>(seat)] = true;
    }
    return true;
}

} // namespace

bool CheckReplayHeader(std::span<const std::uint8_t> header, std::string& why)
{
    // Every later WordAt and pointer reads the header directly, so its full size must be checked
    // first.
    if (header.size() < kReplayHeaderBytes) {
        why = "the file ends inside the race header";
        return false;
    }
    const std::int32_t riders = WordAt(header, kReplayHeaderRiders);
    const std::int32_t humans = WordAt(header, kReplayHeaderHumans);
    if (!InRange(riders, 0, kReplayMaxRiders)) {
        why = "the rider count " + std::to_string(riders) + " is outside 0.." + std::to_string(kReplayMaxRiders);
        return false;
    }
    // Human riders are a subset of the grid, so their count is bounded by the rider count just
    // checked.
    if (!InRange(humans, 0, riders)) {
        why = "the human rider count " + std::to_string(humans) + " is outside 0.." + std::to_string(riders);
        return false;
    }
    struct Field {
        std::size_t offset;
        const char* name;
        int most;
    };
    static constexpr Field kFields[] = {{kReplayHeaderLaps, "laps", kReplayMaxLaps},
                                        {kReplayHeaderSkill, "skill", kReplayMaxSkill},
                                        {kReplayHeaderWeather, "weather", kReplayMaxWeather},
                                        {kReplayHeaderSession, "session type", kReplayMaxSession}};
    for (const Field& f : kFields) {
        const std::int32_t v = WordAt(header, f.offset);
        if (!InRange(v, 0, f.most)) {
            why = std::string("the ") + f.name + " " + std::to_string(v) + " is outside 0.." + std::to_string(f.most);
            return false;
        }
    }
    for (int k = 0; k < 2; ++k) {
        platform::ByteReader in(header.data() + kReplayHeaderTemperatures + 4 * static_cast<std::size_t>(k), 4);
        const float t = in.f32();
        // The negated form also rejects NaN, because every comparison with NaN is false.
        if (!(t >= kReplayMinTemperature && t <= kReplayMaxTemperature)) {
            why = std::string("the ") + (k == 0 ? "air" : "track") + " temperature is not a temperature";
            return false;
        }
    }
    const std::uint8_t* track = header.data() + kReplayHeaderTrack;
    // The terminator must lie inside the fixed field, or a later string read could run past it.
    if (!std::memchr(track, 0, kReplayHeaderTrackBytes)) {
        why = "the track name is not terminated";
        return false;
    }
    if (track[0] == 0) {
        why = "the track name is empty";
        return false;
    }
    return true;
}

std::string ReplayTrackName(std::span<const std::uint8_t> header)
{
    // This is not validated here; a short header just gives an empty name.
    if (header.size() < kReplayHeaderBytes)
        return {};
    platform::ByteReader in(header.data() + kReplayHeaderTrack, kReplayHeaderTrackBytes);
    return in.fixed_string(kReplayHeaderTrackBytes);
}

bool ParseReplayFile(std::span<const std::uint8_t> bytes, ReplayFileContents& out, std::string& why)
{
    platform::ByteReader in(bytes);
    ReplayFileContents file;
    const std::span<const std::uint8_t> header = in.view(kReplayHeaderBytes);
    if (!CheckReplayHeader(header, why))
        return false;
    file.header.assign(header.begin(), header.end());
    file.humans = WordAt(header, kReplayHeaderHumans);

    const std::size_t playerBytes = static_cast<std::size_t>(file.humans) * kReplayPlayerBytes;
    const std::span<const std::uint8_t> players = in.view(playerBytes);
    // The reader flags an overrun instead of failing at view(), so ok() must be checked before the
    // player bytes are used.
    if (!in.ok()) {
        why = "the file ends inside the player records";
        return false;
    }
    if (!CheckReplayPlayers(header, players, file.humans, why))
        return false;
    file.players.assign(players.begin(), players.end());

    file.length = in.f32();
    const std::int32_t frames = in.i32();
    if (!in.ok()) {
        why = "the file ends before the record count";
        return false;
    }
    // Both NaN and infinity fail isfinite, and a negative length is refused as well.
    if (!std::isfinite(file.length) || file.length < 0.0f) {
        why = "the replay length is not a time";
        return false;
    }
    const std::size_t recordBytes = ReplayRecordBytes(file.humans);
    // The count is compared with remaining / recordBytes rather than multiplied out, so a huge
    // count cannot overflow. For example, 1000 bytes left with 40-byte records allows at most 25
    // records.
    if (frames < 0 || static_cast<std::size_t>(frames) > in.remaining() / recordBytes) {
        why = "the record count " + std::to_string(frames) + " does not fit the " + std::to_string(in.remaining()) +
              " bytes left";
        return false;
    }
    file.frames = frames;
    const std::span<const std::uint8_t> records = in.view(static_cast<std::size_t>(frames) * recordBytes);
    for (int i = 0; i < frames; ++i) {
        platform::ByteReader record(records.data() + static_cast<std::size_t>(i) * recordBytes, 4);
        const float step = record.f32();
        // As with the temperatures, NaN fails this negated test, and a zero step is refused too.
        if (!(step > 0.0f && step <= kReplayMaxTimeStep)) {
            why = "record " + std::to_string(i) + " has no usable time step";
            return false;
        }
    }
    file.records.assign(records.begin(), records.end());
    // `out` is only written here, so on any failure the caller's previous contents stay as they
    // were.
    out = std::move(file);
    return true;
}
