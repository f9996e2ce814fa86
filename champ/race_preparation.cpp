/*
 * Builds the header of the next race on the application record from the menu settings and the
 * championship. PrepareRace resets the run flags, empties the player list, loads a reference rider
 * order from the best times, then enters either the network players or the single player and tops
 * the field up with computer riders. It then sets the session kind by game mode, the rider count,
 * skill and pace, the grid, track, laps, weather and session type, in that order. Players must be
 * entered before BuildGrid, and the session kind must be set before weather is chosen and before
 * SessionTypeFor is called.
 */
#include "champ/race_preparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "app/game_app.h"
#include "app/game_error.h"
#include "champ/best_times.h"
#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "champ/weather_table.h"
#include "net/lobby_player_record.h"
#include "net/net_session.h"
#include "platform/random.h"

namespace {

// Modes 2, 3 and 4 are simulation modes; modes 0 and 1 are the arcade modes.
bool IsSimulationMode(std::int32_t mode)
{
    return mode >= 2 && mode <= 4;
}

// Enters computer riders from the reference order until `count` riders are
// entered, then, in the order that puts the computer riders first, takes
// computer (or unmarked) entries out from the bottom while more than
// `count` are entered.
void FillField(Championship& champ, std::span<const std::int32_t, kChampComputerRiders> reference, int count)
{
    // Walks the reference order and enters each computer rider not yet entered, stopping as soon
    // as `count` riders are in. Example: a count of 8 with only the player entered adds the first
    // 7 reference riders that are not already in the field.
    for (std::int32_t id : reference) {
        if (champ.EnteredRiders >= count)
            break;
        if (!champ.FindRider(id).Entered)
            champ.AddEntry(id, kEntryComputer);
    }
    champ.SortComputerRidersFirst();
    // Only computer or unmarked entries are removed, so player entries always stay. If there are
    // more players than `count`, EnteredRiders can stay above it.
    for (int i = kChampRiders - 1; i >= 0 && champ.EnteredRiders > count; --i) {
        const ChampionshipRider& rider = champ.Riders[i];
        if (rider.Entered && (rider.Kind == kEntryComputer || rider.Kind == kEntryNone))
            champ.RemoveEntry(rider.Id);
    }
}

void CopyName(char (&field)[64], const char* name)
{
    CopyField(field, name);
}

// The players of a network game: each one's rider entered and one player
// record appended. Returns the rider count of the race.
int EnterNetworkPlayers(const RacePreparation& p, std::int32_t playerRider, bool simulation,
                        std::span<const std::int32_t, kChampComputerRiders> reference)
{
    GameApp& app = p.App;
    Championship& champ = p.Champ;
    // The template is edited as a copy and then written back, so the name, kind, rider and cleared
    // best lap are also in the template after the race is prepared.
    PlayerRecord base = app.m_PlayerTemplate;
    CopyName(base.Name, champ.PlayerName);
    base.Kind = 0;
    base.RiderIndex = playerRider;
    base.BestLap = kNoTime;
    app.m_PlayerTemplate = base;

    int players = 0;
    // Without a session the local id is 0 and the loop below enters no players.
    const std::uint32_t localId = p.Session ? p.Session->LocalPlayerId : 0;
    // Goes through the players until PlayerAt returns null.
    for (int i = 0; p.Session && p.Session->PlayerAt(i); ++i) {
        const NetPlayer& player = *p.Session->PlayerAt(i);
        LobbyPlayerRecord record;
        if (!ReadLobbyPlayerRecord(player.Data, record))
            continue;  // a player whose record never arrived
        const bool local = player.Id == localId;
        PlayerRecord entry = base;
        // The local player's record has kind 0 and keeps the championship name; a remote player's
        // record has kind -1 and takes the session's name.
        entry.Kind = local ? 0 : -1;
        entry.RiderIndex = record.Rider;
        entry.NetworkId = player.Id;
        if (!local)
            CopyName(entry.Name, player.Name);
        // A rider index outside the championship enters no rider, but the player record is still
        // appended and counted.
        if (record.Rider >= 0 && record.Rider < kChampRiders)
            champ.AddEntry(record.Rider, local ? kEntryLocalPlayer : kEntryRemotePlayer);
        app.AddPlayer(entry);
        ++players;
        if (local && record.Rider >= 0 && record.Rider < kChampRiders)
            champ.RenameRider(record.Rider, champ.PlayerName);
    }

    LobbyPlayerRecord host;
    // Starts from this program's own rider count; when a host record is found, the host's race
    // options replace it.
    std::int32_t count = simulation ? p.Settings.Race.NumSimulationRiders : p.Settings.Race.NumArcadeRiders;
    if (p.Session && FindSessionHost(*p.Session, host))
        count = host.RaceOptions[simulation ? kLobbySimulationRiders : kLobbyArcadeRiders];
    // The value 33 selects the track's default; for example, at event 0 the count becomes 32.
    if (count == kTrackDefaultRiderCount)
        count = kTrackDefaultRiders[champ.CurrentEventIndex];
    // The count is raised to at least the number of players, then kept within 1..kChampRiders.
    // Example: asking for 5 riders with 7 players gives 7.
    count = std::clamp(std::max(count, players), 1, kChampRiders);
    FillField(champ, reference, count);
    // There may be fewer riders than asked for (18 computer riders at most).
    return std::min(count, static_cast<int>(champ.EnteredRiders));
}

void EnterSinglePlayer(const RacePreparation& p, std::int32_t playerRider,
                       std::span<const std::int32_t, kChampComputerRiders> reference)
{
    GameApp& app = p.App;
    Championship& champ = p.Champ;
    // The arcade reset runs before the set-up is copied, so in modes 0 and 1 the template gets the
    // reset set-up.
    p.Settings.ResetArcadeDriving(champ.GameMode);
    PlayerRecord& player = app.m_PlayerTemplate;
    player.RiderIndex = playerRider;
    player.Kind = 0;
    player.BestLap = kNoTime;
    player.Setup = p.Settings.PlayerSetup;
    // The player races under the name he typed (the replay's header keeps
    // it, and the replay list shows it), not the template's "PLAYER".
    if (champ.PlayerName[0] != '\0') {
        // The length is found with strnlen within the field, and at most the template's size minus
        // one is copied after zero-filling, so the name always ends with a terminator.
        const std::size_t length = strnlen(champ.PlayerName, sizeof champ.PlayerName);
        std::fill(std::begin(player.Name), std::end(player.Name), '\0');
        std::copy_n(champ.PlayerName, std::min(length, sizeof player.Name - 1), player.Name);
    }
    app.AddPlayer(player);
    // A negative rider means the championship has no player rider, so no rename is made.
    if (playerRider >= 0)
        champ.RenameRider(playerRider, champ.PlayerName);
    FillField(champ, reference, kSinglePlayerRiders);
}

} // namespace

// Both arcade modes give kSessionArcade whatever the kind is. In simulation modes, practice kinds
// give kSessionPractice only in mode 2.
std::int32_t SessionTypeFor(std::int32_t gameMode, std::int32_t sessionKind)
{
    if (!IsSimulationMode(gameMode))
        return kSessionArcade;
    switch (sessionKind) {
    case kSessionKindQualifying1:
    case kSessionKindQualifying2:
    case kSessionKindWarmUp:
        return kSessionQualifying;
    case kSessionKindRace1:
        return kSessionRace;
    case kSessionKindRace2:
        return kSessionSecondRace;
    case kSessionKindPractice1:
    case kSessionKindPractice2:
        return gameMode == 2 ? kSessionPractice : kSessionFreePractice;
    case -1:
        throw GameError("e allora?");
    default:
        throw GameError("undef session");
    }
}

void PrepareRace(const RacePreparation& p)
{
    GameApp& app = p.App;
    Championship& champ = p.Champ;
    const std::int32_t mode = champ.GameMode;
    const bool simulation = IsSimulationMode(mode);
    const std::int32_t playerRider = champ.PlayerRider();
    // The offset is the floor of a random fraction 0..1 times kChampComputerRiders. A network game
    // always uses 0 instead of drawing from the local generator.
    const int offset = p.NetworkGame ? 0
                                     : static_cast<int>(std::floor(static_cast<float>(platform::rand()) /
                                                                   static_cast<float>(platform::RAND_MAX_VALUE) *
                                                                   static_cast<float>(kChampComputerRiders)));

    // The network bits belong to the multiplayer code; a network game keeps them.
    const std::uint32_t network = p.NetworkGame ? app.Flags & (kAppFlagNetwork | kAppFlagNetworkHost) : 0;
    // Every flag bit set before this call is dropped except the kept network bits; the miles bit
    // is added when Km is 0.
    app.Flags = kAppFlagMenu | network;
    if (p.Settings.Race.Km == 0)
        app.Flags |= kAppFlagMiles;

    // The player list is emptied before any AddPlayer call, so only this race's players are in it.
    app.ReleasePlayers();

    std::array<std::int32_t, kChampComputerRiders> reference{};
    // A simulation game at event 0 passes -1 in place of the event index.
    LoadBestTimes(simulation && champ.CurrentEventIndex == 0 ? -1 : champ.CurrentEventIndex, reference);

    int riders = 0;
    if (p.NetworkGame)
        riders = EnterNetworkPlayers(p, playerRider, simulation, reference);
    else
        EnterSinglePlayer(p, playerRider, reference);

    // A new session: a practice-type session before it ranks no more.
    champ.ClearSessionResults();
    // The race flags start from zero. Modes 0 and 1 set the second-race kind, and mode 0 also
    // clears the current event's results. Modes 1 and 4 set the championship flag, and mode 2 sets
    // kind 5. Mode 3 keeps whatever kind the championship already holds.
    app.RaceFlags = 0;
    switch (mode) {
    case 0:
        champ.SetSessionKind(kSessionKindRace2);
        champ.CurrentEvent().ClearResults();
        break;
    case 1:
        champ.SetSessionKind(kSessionKindRace2);
        app.RaceFlags |= kRaceFlagChampionship;
        break;
    case 2:
        champ.SetSessionKind(5);
        break;
    case 4:
        app.RaceFlags = kRaceFlagChampionship;
        break;
    default:
        break;
    }

    // A network race uses the count returned by EnterNetworkPlayers, which is capped at the
    // entered riders. A single-player race uses everyone entered.
    app.m_nRiders = p.NetworkGame ? riders : champ.EnteredRiders;
    // The options' "Rivals' skill" and "Rivals' pace" govern every race the
    // menus prepare (a network race: the host's options, which every peer
    // holds).
    app.m_nSkill = std::clamp(p.Settings.Race.CpuDifficulty, 0, 3);
    // A CpuMulti value of 0 sets the even-pace flag; any other value leaves it clear.
    if (p.Settings.Race.CpuMulti == 0)
        app.RaceFlags |= kRaceFlagEvenPace;
    champ.BuildGrid(offset, reference, p.NetworkGame, app);

    CopyField(app.m_szTrack, kTrackNames[champ.CurrentEventIndex]);
    app.m_nLaps = 3;

    const std::int32_t kind = champ.GetSessionKind();
    // The kind is read after the mode switch. In a simulation race kind no weather is chosen, so
    // the weather and temperatures already on the application record stay as they are.
    const bool simulationRace = simulation && IsRaceKind(kind);
    if (!simulationRace)
        p.Weather.ChooseWeather(WeatherContext{app, p.Settings, champ, p.Session, p.NetworkGame});

    app.m_nSession = SessionTypeFor(mode, kind);

    // This runs after Flags was reset above, and it changes only the sound and music bits of
    // GfxFlags. The filter and excluder bits are then added on top.
    p.Settings.SetAppFlags(app);
    app.GfxFlags |= kGfxFlagFilter | kGfxFlagEscluder;
}

// Uses the program-wide objects; the session pointer is g_pNetSession, and whether this is a
// network game comes from the application.
void PrepareRace()
{
    GameApp& app = TheGameApp();
    PrepareRace(RacePreparation{app, TheGameSettings(), TheChampionship(), TheWeatherTable(), g_pNetSession,
                                app.NetworkGame()});
}
