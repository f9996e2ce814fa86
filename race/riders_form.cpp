#include <algorithm>
#include <vector>

#include "app/game_app.h"
#include "platform/random.h"
#include "race/race.h"

// Each computer rider's form on the day. The riders' reference laps (their
// times in "Data\Times.dat") and bikes say how good they are; at every start
// of the race the simulation's random stream, just seeded from the race's
// seed, draws each rider's form: how close he rides to the reference speeds
// of the circuit (from kCornerSpread below them up to them) and how far his
// engine's power divisor (and with it the laps estimated for him if the race
// ends before he finishes) moves either way. The same seed gives the same day
// to every peer, every replay and every restart; another seed another day, on
// which a rider from further back may win. (With a pace fixed per rider and
// the same reference speeds for all, the field finished in grid order.)

namespace {

// A rider's lap and power divisor on the day move by up to this fraction
// either way.
constexpr float kFormSpread = 0.015f;
// A rider on his worst day rides this fraction below the circuit's reference
// speeds, on his best day at them (never above, where the speeds leave no
// margin of grip).
constexpr float kCornerSpread = 0.16f;

} // namespace

// "Rivals' pace" EVEN (race flag kRaceFlagEvenPace): every computer rider's
// usual reference lap and power divisor are those of the field's middle
// rider (the median: riders of the later classes, timed at a multiple of
// the slowest, do not drag it).
void Race::EvenTheRidersPace()
{
    if (!m_bEvenPace)
        return;
    std::vector<UsualPace> field;
    for (int i = 0; i < RiderCount(); ++i)
        if (!m_pBikes[i].IsHuman())
            field.push_back(m_UsualPace[i]);
    if (field.empty())
        return;
    std::sort(field.begin(), field.end(),
              [](const UsualPace& a, const UsualPace& b) { return a.RefLapTime < b.RefLapTime; });
    const UsualPace middle = field[(field.size() - 1) / 2];
    for (int i = 0; i < RiderCount(); ++i) {
        if (m_pBikes[i].IsHuman())
            continue;
        m_UsualPace[i] = middle;
        m_GridEntries[i].RefLapTime = middle.RefLapTime;
        m_GridEntries[i].PowerDivisor = middle.PowerDivisor;
    }
}

void Race::DrawRidersForm()
{
    platform::RandomStream& stream = platform::random_stream(platform::RandomStreamId::Simulation);
    // The stream's first value after a seed follows the seed closely (seeds
    // 1, 2, 3 give 41, 44, 48): it is not used.
    stream.next();
    const float max = static_cast<float>(platform::RAND_MAX_VALUE);
    for (int i = 0; i < RiderCount(); ++i) {
        // Every grid place draws, so the stream's use does not depend on
        // which places humans take. u in [-1, 1], most often near 0.
        const float u = (static_cast<float>(stream.next()) + static_cast<float>(stream.next())) / max - 1.0f;
        Bike& bike = m_pBikes[i];
        if (bike.IsHuman())
            continue;
        const float factor = 1.0f + kFormSpread * u;
        GridEntry& entry = m_GridEntries[i];
        entry.RefLapTime = m_UsualPace[i].RefLapTime * factor;
        entry.PowerDivisor = m_UsualPace[i].PowerDivisor * factor;
        bike.CornerPace = 1.0f - kCornerSpread * 0.5f * (1.0f + u);
    }
}
