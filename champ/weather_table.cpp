/*
 * Loads the per-track weather table from a text file and uses it to set a race's weather. The
 * weather comes from the settings, or from the host's race options in a network game. A random
 * choice is resolved through the track's chances, with LastWeather carried between sessions of the
 * weekend modes. The chosen value sets the application's weather code, the sky colour and two
 * temperatures.
 */
#include "champ/weather_table.h"

#include <cmath>

#include "app/game_app.h"
#include "app/game_error.h"
#include "app/text_number.h"
#include "app/text_source.h"
#include "champ/champ_file_io.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "champ/text_words.h"
#include "net/lobby_player_record.h"
#include "platform/random.h"

namespace {

// These leading words of each track block are read and thrown away unchecked.
constexpr int kSkippedWordsPerTrack = 4;
// This becomes the first temperature of every network race, in place of the random draw.
constexpr float kNetworkTemperature = 26.0f;

// The decimal integer a word starts with, read as "%d" reads it: a sign,
// then digits, anything after them ignored ("30%" is 30, "25," is 25; too
// large saturates). False for a word that starts with no digits.
bool ParseInteger(const std::string& word, std::int32_t& value)
{
    return ScanDecimalInt(word.c_str(), value) != 0;
}

// The runtime generator's next value as a fraction 0..1.
float RandomFraction()
{
    return static_cast<float>(platform::rand()) / static_cast<float>(platform::RAND_MAX_VALUE);
}

// Each track block is four skipped words followed by kWeatherChoices groups of six words. In each
// group, word 1 is read but neither parsed nor kept. The function stops at the first missing word,
// non-numeric word or chance outside 0..100, with `error` naming the track.
bool ReadTable(TextSource& text, WeatherEntry (&entries)[kWeatherTracks][kWeatherChoices], std::string& error)
{
    std::string word;
    for (int track = 0; track < kWeatherTracks; ++track) {
        for (int i = 0; i < kSkippedWordsPerTrack; ++i) {
            if (!text_words::ReadWord(text, word)) {
                error = "the file ends at track " + std::to_string(track);
                return false;
            }
        }
        for (int choice = 0; choice < kWeatherChoices; ++choice) {
            std::int32_t values[6] = {};
            for (int i = 0; i < 6; ++i) {
                if (!text_words::ReadWord(text, word)) {
                    error = "the file ends at track " + std::to_string(track);
                    return false;
                }
                if (i != 1 && !ParseInteger(word, values[i])) {
                    error = "\"" + word + "\" at track " + std::to_string(track) + " does not start with a number";
                    return false;
                }
            }
            WeatherEntry& e = entries[track][choice];
            e = WeatherEntry{values[0], values[2], values[3], values[4], values[5]};
            if (e.Chance < 0 || e.Chance > 100) {
                error = "the chance " + std::to_string(e.Chance) + " at track " + std::to_string(track) +
                        " is not 0..100";
                return false;
            }
        }
    }
    return true;
}

} // namespace

WeatherTable::WeatherTable() = default;

// The entries and LastWeather are cleared first, so a failed load leaves the table at its
// defaults. The file is parsed into a scratch table and copied in only when every word was read.
bool WeatherTable::Load()
{
    m_LastError.clear();
    LastWeather = kNoLastWeather;
    for (auto& track : m_Entries)
        for (WeatherEntry& entry : track)
            entry = WeatherEntry{};
    TextSource text;
    if (!text.open(kWeatherFilePath)) {
        m_LastError = "no weather file";
        return false;
    }
    WeatherEntry entries[kWeatherTracks][kWeatherChoices];
    std::string error;
    if (!ReadTable(text, entries, error)) {
        m_LastError = error;
        // Only a damaged file is reported in a message box; a missing file just returns false.
        ReportRefusedFile(kWeatherFilePath, "damaged weather file", error);
        return false;
    }
    for (int t = 0; t < kWeatherTracks; ++t)
        for (int c = 0; c < kWeatherChoices; ++c)
            m_Entries[t][c] = entries[t][c];
    return true;
}

const WeatherEntry& WeatherTable::Entry(int track, int choice) const
{
    if (track < 0 || track >= kWeatherTracks || choice < 0 || choice >= kWeatherChoices)
        throw GameError("out of range");
    return m_Entries[track][choice];
}

WeatherEntry& WeatherTable::Entry(int track, int choice)
{
    // The non-const form reuses the const one, so there is a single range check.
    return const_cast<WeatherEntry&>(static_cast<const WeatherTable&>(*this).Entry(track, choice));
}

// The roll 0..99 is compared against cumulative chances. Example: with chances 60 and 25, rolls
// 0..59 give 0, rolls 60..84 give 1, and rolls 85..99 give 2. In the weekend modes 3 and 4, for
// session kinds up to the second race, a result of 0 right after a 2 (or 2 right after 0) is
// replaced by the previous value.
std::int32_t WeatherTable::Random(int roll, const Championship& champ)
{
    const int track = champ.CurrentEventIndex;
    const std::int32_t c0 = Entry(track, 0).Chance;
    const std::int32_t c1 = Entry(track, 1).Chance;
    std::int32_t result = roll < c0 ? 0 : roll < c0 + c1 ? 1 : 2;
    const std::int32_t kind = champ.GetSessionKind();
    const bool weekend = champ.GameMode == 3 || champ.GameMode == 4;
    if (weekend && LastWeather != kNoLastWeather && kind >= 0 && kind <= kSessionKindRace2) {
        if (result == 0 && LastWeather == 2)
            result = 2;
        else if (result == 2 && LastWeather == 0)
            result = 0;
    }
    LastWeather = result;
    return result;
}

void WeatherTable::SetTemperatures(int choice, const WeatherContext& context)
{
    const WeatherEntry& e = Entry(context.Champ.CurrentEventIndex, choice);
    // In floats: the file's integers may be anything a 32-bit value holds.
    const float range = static_cast<float>(e.FirstHigh) - static_cast<float>(e.FirstLow);
    const float first = context.NetworkGame ? kNetworkTemperature
                                            : static_cast<float>(e.FirstLow) + range * RandomFraction();
    float second = static_cast<float>(e.SecondLow);
    if (range != 0.0f) {
        second += (static_cast<float>(e.SecondHigh) - static_cast<float>(e.SecondLow)) *
                  (first - static_cast<float>(e.FirstLow)) / range;
    }
    context.App.m_fTemperature1 = first;
    context.App.m_fTemperature2 = second;
}

void WeatherTable::ChooseWeather(const WeatherContext& context)
{
    std::int32_t choice = context.Settings.Race.Weather;
    bool fromHost = false;
    LobbyPlayerRecord host;
    // When a host record is found, both the choice and the roll come from it: the roll is the
    // host's seed modulo 100, which is the same for every peer reading that record.
    if (context.NetworkGame && context.Session && FindSessionHost(*context.Session, host)) {
        choice = host.RaceOptions[kLobbyWeather];
        fromHost = true;
    }
    if (choice == kWeatherRandom) {
        const int roll = fromHost ? static_cast<int>(host.RandomSeed % 100u)
                                  : static_cast<int>(std::floor(RandomFraction() * 100.0f));
        choice = Random(roll, context.Champ);
    }
    // A choice still outside 0..2 at this point is treated as choice 0.
    if (choice < 0 || choice > 2)
        choice = 0;  // a choice from elsewhere that names no weather: sunny

    const float* sky = kSunnySky;
    switch (choice) {
    case 0:
        context.App.m_nWeather = 0;
        break;
    case 1:
        context.App.m_nWeather = 2;  // fog
        sky = kGreySky;
        break;
    default:
        context.App.m_nWeather = 1;  // rain
        sky = kGreySky;
        break;
    }
    for (int i = 0; i < 3; ++i)
        m_SkyColour[i] = sky[i];
    // The temperatures are indexed by the resolved choice 0..2, not by the weather code just
    // stored on the application record.
    SetTemperatures(choice, context);
}
