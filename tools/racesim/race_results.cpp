/*
 * A 64-bit FNV-1a hash, fed with raw bytes, condenses a race's end into one number. StateHash
 * takes the race's whole saved state followed by the classification lines; NetworkRaceHash takes
 * only each bike's snapshot and the simulation random stream before the same lines.
 * IncidentCounter is told of rider state changes through RiderStateEntered and counts, per bike
 * index, those that CountsAsIncident accepts. Classification builds one line per rider in standing
 * order, carrying that count.
 */
#include "tools/racesim/race_results.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "platform/random.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/rider_states.h"
#include "sim/snapshot.h"

// What the runner makes of a race that has run: the riders' incidents, the
// classification lines, the hashes of the race's end and their printed
// form.

namespace racesim {

namespace {

// FNV-1a, 64 bits.
class Hash {
public:
    void Add(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            // XOR before multiply is the 1a order; the constants are the 64-bit FNV prime and
            // offset basis.
            m_value ^= p[i];
            m_value *= 0x100000001B3ull;
        }
    }
    template <class T>
    void Add(const T& value)
    {
        // Hashes the value's bytes as stored, so floats compare bit for bit and the result follows
        // the machine's byte order.
        Add(&value, sizeof value);
    }
    std::uint64_t Value() const { return m_value; }

private:
    std::uint64_t m_value = 0xCBF29CE484222325ull;
};

void AddLines(Hash& hash, const std::vector<RiderLine>& lines)
{
    // Each field is added separately and the lines in the order given, so reordering either
    // changes the hash.
    for (const RiderLine& line : lines) {
        hash.Add(line.position);
        hash.Add(line.rider);
        hash.Add(line.laps);
        hash.Add(line.race_time);
        hash.Add(line.best_lap);
        hash.Add(line.status);
        hash.Add(line.incidents);
    }
}

} // namespace

std::uint64_t StateHash(const std::vector<std::uint32_t>& state, const std::vector<RiderLine>& lines)
{
    Hash hash;
    hash.Add(state.data(), state.size() * sizeof(std::uint32_t));
    AddLines(hash, lines);
    return hash.Value();
}

std::uint64_t StateHash(Race& race, const std::vector<RiderLine>& lines)
{
    std::vector<std::uint32_t> state(race.StateWordCount());
    race.SaveState(state.data());
    return StateHash(state, lines);
}

// A negative count gives an empty counter, for which every Count is 0.
IncidentCounter::IncidentCounter(int bikes) : m_counts(static_cast<std::size_t>(std::max(bikes, 0)), 0) {}

void IncidentCounter::RiderStateEntered(const Bike& bike, std::int32_t previous, std::int32_t state)
{
    // Indexes outside the counter are ignored rather than counted.
    if (CountsAsIncident(previous, state) && bike.Index >= 0 && static_cast<std::size_t>(bike.Index) < m_counts.size())
        ++m_counts[static_cast<std::size_t>(bike.Index)];
}

int IncidentCounter::Count(int bike) const
{
    return bike >= 0 && static_cast<std::size_t>(bike) < m_counts.size() ? m_counts[static_cast<std::size_t>(bike)]
                                                                          : 0;
}

std::vector<RiderLine> Classification(Race& race, const GameApp& app, const std::vector<bool>& finishedOnTrack,
                                      const IncidentCounter& incidents)
{
    std::vector<RiderLine> lines;
    for (int k = 0; k < race.RiderCount(); ++k) {
        // Lines come in standing order: k is the standing place, and i is the bike index used for
        // every per-bike lookup.
        const int i = race.m_StandingOrder[static_cast<std::size_t>(k)];
        const Bike& bike = race.m_pBikes[i];
        RiderLine line;
        line.position = bike.RacePosition;
        line.rider = app.m_RiderIds[i];
        line.laps = bike.Laps;
        line.race_time = bike.RaceTime;
        line.best_lap = bike.BestLap;
        const auto index = static_cast<std::size_t>(i);
        // Finishing on track takes precedence over the finished flag, which gives Classified; a
        // bike beyond the size of finishedOnTrack counts as not finished on track.
        if (index < finishedOnTrack.size() && finishedOnTrack[index])
            line.status = RiderStatus::Finished;
        else if (bike.Status & kBikeFinished)
            line.status = RiderStatus::Classified;
        else
            line.status = RiderStatus::Dnf;
        line.incidents = incidents.Count(i);
        lines.push_back(line);
    }
    return lines;
}

bool CountsAsIncident(std::int32_t previous, std::int32_t state)
{
    // Falls and throws count unless the rider was already settling off the bike. The two bumped
    // states count only when entered from another state, so staying in one counts once.
    switch (state) {
    case kRiderLowSideA:
    case kRiderLowSideB:
    case kRiderThrownA:
    case kRiderThrownB:
        return !IsOffBikeSettling(previous);
    case kRiderBumped56:
    case kRiderBumped57:
        return previous != state;
    default:
        return false;
    }
}

const char* StatusName(RiderStatus status)
{
    switch (status) {
    case RiderStatus::Finished:
        return "finished";
    case RiderStatus::Classified:
        return "classified";
    case RiderStatus::Dnf:
        // Dnf and any value outside the enum reach the return after the switch.
        break;
    }
    return "dnf";
}

std::string FormatRider(const RiderLine& line)
{
    const auto seconds = [](float value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
        return std::string(text);
    };
    // A DNF prints "-" for its time, and a best lap at or above kNoLapTime also prints "-".
    const std::string time = line.status == RiderStatus::Dnf ? "-" : seconds(line.race_time);
    const std::string best = line.best_lap >= kNoLapTime ? "-" : seconds(line.best_lap);
    char text[192];
    std::snprintf(text, sizeof text, "pos=%d rider=%d laps=%d time=%s best=%s status=%s incidents=%d", line.position,
                  line.rider, line.laps, time.c_str(), best.c_str(), StatusName(line.status), line.incidents);
    return text;
}

std::string FormatSummary(const Result& result)
{
    char text[160];
    // Simulated seconds per wall second: 120 simulated in 4 wall prints 30.0, and a zero wall time
    // prints 0.
    const double speed = result.wall > 0.0 ? result.simulated / result.wall : 0.0;
    std::snprintf(text, sizeof text, "hash=%016llx simulated=%.3f wall=%.3f speed=%.1f",
                  static_cast<unsigned long long>(result.hash), result.simulated, result.wall, speed);
    return text;
}

// The bikes' saved states and the simulation's random stream: what every
// machine of a network race holds alike (the race's own state also holds
// what this machine's viewer looks at: the overlay's bike, the tracks'
// search hints).
std::uint64_t NetworkRaceHash(Race& race, const std::vector<RiderLine>& lines)
{
    Hash hash;
    std::vector<std::uint32_t> words(kBikeSnapshotWords);
    for (int i = 0; i < race.RiderCount(); ++i) {
        // Bikes are hashed in index order, one snapshot of kBikeSnapshotWords words each, reusing
        // one buffer.
        race.m_pBikes[i].SaveSnapshot(words.data(), true);
        hash.Add(words.data(), words.size() * sizeof(std::uint32_t));
    }
    // The random stream's state is hashed byte for byte, so machines whose streams have moved
    // apart differ here.
    hash.Add(platform::random_stream(platform::RandomStreamId::Simulation).state());
    AddLines(hash, lines);
    return hash.Value();
}

} // namespace racesim
