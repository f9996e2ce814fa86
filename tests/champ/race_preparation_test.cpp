/*
 * Tests of race preparation: how a championship's state becomes a ready race in GameApp. The
 * fixture writes the demo files, loads "Default.chp" and the weather table, and fixes the random
 * seed. Each test then sets the game mode, the player's rider, the event index and the session
 * kind, calls PrepareRace through Prep() and checks the grid, the player list and the race header.
 * Some tests call BuildGrid with a reference order from LoadBestTimes, or call SessionTypeFor,
 * directly. Network tests fill a NetSession with lobby records before preparing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/game_error.h"
#include "champ/best_times.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "champ/race_preparation.h"
#include "champ/weather_table.h"
#include "net/lobby_player_record.h"
#include "net/net_session.h"
#include "platform/random.h"
#include "tests/champ/champ_fixture.h"

using champ_fixture::ChampTest;
using champ_fixture::ThrownText;

namespace {

using Reference = std::array<std::int32_t, kTimesRiders>;

class RacePreparationTest : public ChampTest {
protected:
    RacePreparationTest()
    {
        // The demo files must exist before the Championship constructor reads "Default.chp" from
        // them.
        WriteDemoFiles();
        champ_ = std::make_unique<Championship>("Default.chp");
        CopyField(champ_->PlayerName, "Tester");
        weather_.Load();
        // A fixed seed makes any random grid offset the same on every run of a test.
        platform::srand(5);
    }

    // A new RacePreparation is built on each call, over the fixture's current app, settings,
    // championship and weather. The defaults, no session and network false, give a local race; the
    // network tests pass their session.
    RacePreparation Prep(const NetSession* session = nullptr, bool network = false)
    {
        return RacePreparation{app_, settings_, *champ_, weather_, session, network};
    }

    // Only the first m_nRiders ids are copied, so the -1 after the last rider is never part of the
    // result.
    std::vector<std::int32_t> Grid() const { return {app_.m_RiderIds, app_.m_RiderIds + app_.m_nRiders}; }

    static Reference ReferenceFor(int track)
    {
        // Value-initialised, so any slot that LoadBestTimes leaves unfilled reads 0.
        Reference order{};
        LoadBestTimes(track, order);
        return order;
    }

    // The first `count` riders of the reference order other than `except`.
    static std::vector<std::int32_t> FirstOf(const Reference& order, int count, std::set<std::int32_t> except)
    {
        std::vector<std::int32_t> ids;
        // The whole order is walked, but only ids not in `except` are added, and only while fewer
        // than `count` are held. For example, order {3, 7, 1, 9}, count 2 and except {3} give {7,
        // 1}.
        for (std::int32_t id : order) {
            if (static_cast<int>(ids.size()) < count && !except.count(id))
                ids.push_back(id);
        }
        return ids;
    }

    GameApp app_;
    GameSettings settings_;
    std::unique_ptr<Championship> champ_;
    WeatherTable weather_;
};

} // namespace

TEST_F(RacePreparationTest, AFreshChampionshipRacesThePlayerAndSevenComputerRiders)
{
    champ_->GameMode = 4;
    champ_->SetPlayerRider(3);
    champ_->SetSessionKind(kSessionKindQualifying1);
    PrepareRace(Prep());

    // Event 0 of a simulation mode: the reference is the season's total.
    std::vector<std::int32_t> expected = FirstOf(ReferenceFor(-1), 7, {3});
    expected.push_back(3);
    std::sort(expected.begin(), expected.end());  // the entries in entry order: ids ascending
    EXPECT_EQ(app_.m_nRiders, 8);
    EXPECT_EQ(champ_->EnteredRiders, 8);
    EXPECT_EQ(Grid(), expected);
    for (std::int32_t id : expected)
        EXPECT_EQ(champ_->FindRider(id).Kind, id == 3 ? kEntryLocalPlayer : kEntryComputer);
    // Index 8 is one past the eight riders; -1 ends the grid.
    EXPECT_EQ(app_.m_RiderIds[8], -1);

    ASSERT_EQ(app_.m_nHumans, 1);
    ASSERT_EQ(app_.m_Players.size(), 1u);
    EXPECT_EQ(app_.m_Players[0].RiderIndex, 3);
    EXPECT_EQ(app_.m_Players[0].Kind, 0);
    EXPECT_EQ(app_.m_Players[0].BestLap, kNoTime);
    // The player races under his own name (the replay keeps it), not the
    // template's "PLAYER".
    EXPECT_STREQ(app_.m_Players[0].Name, "Tester");
    // The player's driving setup comes from the settings; CrownTeeth stands in for the whole
    // setup.
    EXPECT_EQ(app_.m_Players[0].Setup.CrownTeeth, settings_.PlayerSetup.CrownTeeth);
    EXPECT_STREQ(champ_->FindRider(3).Name, "Tester");  // the player's rider takes his name

    EXPECT_EQ(app_.Flags, kAppFlagMenu);
    EXPECT_STREQ(app_.m_szTrack, "Island");
    EXPECT_EQ(app_.m_nLaps, 3);
    EXPECT_EQ(app_.m_nSkill, settings_.Race.CpuDifficulty);  // "Rivals' skill"
    EXPECT_EQ(app_.RaceFlags, kRaceFlagChampionship | kRaceFlagEvenPace);  // "Rivals' pace" EVEN
    EXPECT_EQ(app_.m_nSession, 2);  // qualifying: a timed session
    // The mask tests only these two bits, so other GfxFlags bits may be set or clear.
    EXPECT_EQ(app_.GfxFlags & (kGfxFlagFilter | kGfxFlagEscluder), kGfxFlagFilter | kGfxFlagEscluder);

    // Preparing the next session keeps the same eight riders.
    champ_->SetSessionKind(kSessionKindQualifying2);
    PrepareRace(Prep());
    EXPECT_EQ(Grid(), expected);
    EXPECT_EQ(app_.m_nHumans, 1);
}

// "Rivals' skill" and "Rivals' pace" govern the race prepared: the skill
// (held within 0..3) goes to the race header, EVEN pace sets its flag.
TEST_F(RacePreparationTest, TheRivalsSkillAndPaceReachTheRaceHeader)
{
    champ_->GameMode = 0;
    champ_->SetPlayerRider(20);
    struct Case {
        std::int32_t difficulty;
        std::int32_t multi;
        std::int32_t skill;
        bool even;
    } const cases[] = {{0, 0, 0, true}, {3, 1, 3, false}, {2, 0, 2, true}, {7, 1, 3, false}, {-1, 0, 0, true}};
    for (const Case& c : cases) {
        settings_.Race.CpuDifficulty = c.difficulty;
        settings_.Race.CpuMulti = c.multi;
        PrepareRace(Prep());
        // The streamed value names the failing case in the test output.
        EXPECT_EQ(app_.m_nSkill, c.skill) << c.difficulty;
        EXPECT_EQ((app_.RaceFlags & kRaceFlagEvenPace) != 0, c.even) << c.multi;
    }
}

TEST_F(RacePreparationTest, AnArcadeRaceIsSessionSixOverThreeLaps)
{
    champ_->GameMode = 0;
    champ_->SetPlayerRider(20);
    champ_->CurrentEventIndex = 6;
    // Every kind tried gives the arcade session, and the kind is rewritten to Race2.
    for (std::int32_t kind : {0, 2, 4, 6}) {
        champ_->SetSessionKind(kind);
        // The old result is set again before each preparation, so each pass proves it is cleared.
        champ_->Events[6].GetRiderResult(3, 0).Position = 2;  // an old result
        PrepareRace(Prep());
        EXPECT_EQ(app_.m_nSession, kSessionArcade) << kind;
        EXPECT_EQ(app_.m_nLaps, 3);
        EXPECT_STREQ(app_.m_szTrack, "Brands");
        EXPECT_EQ(champ_->GetSessionKind(), kSessionKindRace2);
        EXPECT_EQ(champ_->Events[6].GetRiderResult(3, 0).Position, kNoPosition);  // cleared
        EXPECT_EQ(app_.RaceFlags, kRaceFlagEvenPace);
        // The arcade reset of the driving values.
        EXPECT_EQ(settings_.PlayerSetup.FrontLimiter, 0.0f);
        EXPECT_EQ(settings_.PlayerSetup.PlayerFlags, 66u);
    }
}

TEST_F(RacePreparationTest, TheFirstArcadeGridIsTheReferenceRotatedByTheOffset)
{
    champ_->GameMode = 1;
    champ_->SetPlayerRider(20);
    champ_->CurrentEventIndex = 0;
    const Reference order = ReferenceFor(0);
    // Entering every computer rider and copying the count into m_nRiders matters: BuildGrid throws
    // "errore" when the two disagree, as a later test shows.
    for (int id = 0; id < kChampComputerRiders; ++id)
        champ_->AddEntry(id, kEntryComputer);
    app_.m_nRiders = champ_->EnteredRiders;

    for (int offset : {0, 5, 17}) {
        champ_->BuildGrid(offset, order, false, app_);
        for (int i = 0; i < kChampComputerRiders; ++i)
            EXPECT_EQ(app_.m_RiderIds[i], order[(i + offset) % 18]) << offset << " " << i;
        EXPECT_EQ(app_.m_RiderIds[18], 20);  // the player after the computer riders
    }

    // The same random offset gives the same grid.
    platform::srand(77);
    PrepareRace(Prep());
    const std::vector<std::int32_t> first = Grid();
    platform::srand(77);
    PrepareRace(Prep());
    EXPECT_EQ(Grid(), first);

    // Later events of an arcade championship start in standing order.
    const std::int32_t leader = app_.m_RiderIds[5];  // a computer rider of this field
    champ_->CurrentEventIndex = 1;
    // Fifty points make this rider the leader. StandingsSorted is cleared so the new points are
    // taken into account.
    champ_->FindRider(leader).Points = 50;
    champ_->StandingsSorted = 0;
    PrepareRace(Prep());
    EXPECT_EQ(app_.m_RiderIds[0], leader);
}

TEST_F(RacePreparationTest, DistancesInMilesSetRunFlagBitFive)
{
    champ_->GameMode = 0;
    champ_->SetPlayerRider(1);
    settings_.Race.Km = 0;
    PrepareRace(Prep());
    // Bit five is 32, so 33 is the value 1 seen with kilometres plus that bit.
    EXPECT_EQ(app_.Flags, 33u);
    settings_.Race.Km = 1;
    PrepareRace(Prep());
    EXPECT_EQ(app_.Flags, 1u);
}

TEST_F(RacePreparationTest, ARaceStartsByTheBestTimeOfTheTwoQualifyingSessions)
{
    champ_->GameMode = 3;
    champ_->SetPlayerRider(3);
    champ_->CurrentEventIndex = 2;
    // Rider 3 is the player's and comes from SetPlayerRider, so only the other seven are added.
    for (int id : {0, 1, 2, 4, 5, 6, 7})
        champ_->AddEntry(id, kEntryComputer);
    ChampionshipEvent& event = champ_->Events[2];
    const float q1[] = {91.0f, 90.0f, 93.0f, 88.0f, 95.0f, 89.5f, 92.0f, 94.0f};
    // Rider 1 has no second time, so his first time, 90, counts. Riders 0 and 7 tie at 89, and 0
    // starts ahead.
    const float q2[] = {89.0f, kNoTime, 92.5f, 90.0f, 87.5f, 96.0f, 91.0f, 89.0f};
    for (int id = 0; id < 8; ++id) {
        event.GetRiderResult(0, id).TimeB = q1[id];
        event.GetRiderResult(1, id).TimeB = q2[id];
    }
    champ_->SetSessionKind(kSessionKindRace1);
    // The weather is set before preparing so the test can show that the race keeps it.
    app_.m_nWeather = 2;
    app_.m_fTemperature1 = 17.0f;
    app_.m_fTemperature2 = 21.0f;
    PrepareRace(Prep());
    // Best times: 0 89, 1 90, 2 92.5, 3 88, 4 87.5, 5 89.5, 6 91, 7 89.
    EXPECT_EQ(Grid(), (std::vector<std::int32_t>{4, 3, 0, 7, 5, 1, 6, 2}));
    EXPECT_EQ(app_.m_nSession, 4);
    // A simulation race keeps the weather of the sessions before it.
    EXPECT_EQ(app_.m_nWeather, 2);
    EXPECT_EQ(app_.m_fTemperature1, 17.0f);
    EXPECT_EQ(app_.m_fTemperature2, 21.0f);
    EXPECT_EQ(app_.RaceFlags, kRaceFlagEvenPace);

    // The second qualifying starts from the first one's results.
    champ_->SetSessionKind(kSessionKindQualifying2);
    PrepareRace(Prep());
    // Rider 1 had no second qualifying time; after preparing, it holds his first-session 90.
    EXPECT_EQ(event.GetRiderResult(1, 1).TimeB, 90.0f);
    EXPECT_EQ(app_.m_nSession, 2);
}

TEST_F(RacePreparationTest, APracticeOfModeTwoIsThePlayerAlone)
{
    champ_->GameMode = 2;
    champ_->SetPlayerRider(8);
    champ_->CurrentEventIndex = 9;
    PrepareRace(Prep());
    // In mode 2 at event 9 the kind becomes 5, which maps to session type 0: a practice with one
    // rider.
    EXPECT_EQ(champ_->GetSessionKind(), 5);
    EXPECT_EQ(app_.m_nSession, 0);
    EXPECT_EQ(app_.m_nRiders, 1);
    EXPECT_EQ(Grid(), (std::vector<std::int32_t>{8}));
    EXPECT_STREQ(app_.m_szTrack, "Albacete");
}

TEST_F(RacePreparationTest, SessionTypesByKindAndMode)
{
    struct Case {
        std::int32_t mode, kind, type;
    };
    // Modes 0 and 1 give type 6 for any kind, even -1. Modes 2 to 4 map each kind from 0 to 6 to a
    // timed session type.
    const Case cases[] = {{2, 0, 2}, {3, 1, 2}, {4, 6, 2}, {4, 2, 4}, {3, 3, 5}, {2, 4, 0}, {2, 5, 0},
                          {3, 4, 1}, {4, 5, 1}, {0, 2, 6}, {1, 4, 6}, {0, -1, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(SessionTypeFor(c.mode, c.kind), c.type) << c.mode << " " << c.kind;
    // A negative kind and a kind past 6 fail with different messages.
    EXPECT_EQ(ThrownText([] { SessionTypeFor(3, -1); }), "e allora?");
    EXPECT_EQ(ThrownText([] { SessionTypeFor(4, 7); }), "undef session");
}

TEST_F(RacePreparationTest, InconsistentChampionshipsAreRefused)
{
    const Reference order = ReferenceFor(0);
    // Mode 5 is outside the modes the grid builder accepts.
    champ_->GameMode = 5;
    EXPECT_EQ(ThrownText([&] { champ_->BuildGrid(0, order, false, app_); }), "??????");

    champ_->GameMode = 4;
    champ_->SetPlayerRider(3);
    champ_->SetSessionKind(kSessionKindQualifying1);
    app_.m_nRiders = 5;  // the entries say 1
    EXPECT_EQ(ThrownText([&] { champ_->BuildGrid(0, order, false, app_); }), "errore");

    // PrepareRace passes on the same refusal that SessionTypeFor gives for a negative kind.
    champ_->SetSessionKind(-1);
    EXPECT_EQ(ThrownText([&] { PrepareRace(Prep()); }), "e allora?");

    // A computer rider that is entered but not marked as one.
    champ_->GameMode = 0;
    // The count is synced first, so the mismatch check passes and only the unmarked entry can be
    // refused.
    champ_->AddEntry(30, kEntryNone);
    app_.m_nRiders = champ_->EnteredRiders;
    EXPECT_EQ(ThrownText([&] { champ_->BuildGrid(0, order, false, app_); }), "c'e' qualcosa che non va");
}

TEST_F(RacePreparationTest, ANetworkGameEntersEveryPlayerAndTheHostsField)
{
    auto session = std::make_unique<NetSession>();
    session->LocalPlayerId = 1;
    struct Player {
        std::uint32_t id;
        const char* name;
        std::int32_t slot, rider;
    };
    // Player 1 matches LocalPlayerId and takes slot 0, so it is the host whose record decides the
    // race options.
    for (const Player& p : {Player{1, "HOST", 0, 5}, Player{2, "Guest", 1, 12}, Player{3, "Other", 2, 9}}) {
        LobbyPlayerRecord record;
        record.PlayerId = p.id;
        record.SlotIndex = p.slot;
        record.Rider = p.rider;
        // Every record asks for six arcade riders and the track's default simulation field;
        // weather option 1 is the host's choice.
        record.RaceOptions[kLobbyArcadeRiders] = 6;
        record.RaceOptions[kLobbySimulationRiders] = kTrackDefaultRiderCount;
        record.RaceOptions[kLobbyWeather] = 1;
        const auto bytes = BuildLobbyPlayerRecord(record);
        session->AddPlayer(p.name, p.id, bytes.data(), bytes.size());
    }
    champ_->GameMode = 1;  // an arcade championship: the grid of mode 0
    champ_->CurrentEventIndex = 3;
    // The network bits stay after preparation, and the menu flag is added to them.
    app_.Flags = kAppFlagNetwork | kAppFlagNetworkHost;
    PrepareRace(Prep(session.get(), true));

    EXPECT_EQ(app_.Flags, kAppFlagMenu | kAppFlagNetwork | kAppFlagNetworkHost);
    ASSERT_EQ(app_.m_nHumans, 3);
    EXPECT_EQ(app_.m_Players[0].Kind, 0);
    // The local player races under the championship's player name, not the lobby name "HOST".
    EXPECT_STREQ(app_.m_Players[0].Name, "Tester");
    EXPECT_EQ(app_.m_Players[0].RiderIndex, 5);
    // Remote players get kind -1 and keep their lobby player id as NetworkId.
    EXPECT_EQ(app_.m_Players[1].Kind, -1);
    EXPECT_STREQ(app_.m_Players[1].Name, "Guest");
    EXPECT_EQ(app_.m_Players[1].NetworkId, 2u);
    EXPECT_EQ(app_.m_Players[2].RiderIndex, 9);
    EXPECT_EQ(champ_->FindRider(5).Kind, kEntryLocalPlayer);
    EXPECT_EQ(champ_->FindRider(12).Kind, kEntryRemotePlayer);
    EXPECT_STREQ(champ_->FindRider(5).Name, "Tester");

    // Six riders: three computer riders in the reference order (offset 0),
    // then the players' riders in entry order.
    std::vector<std::int32_t> expected = FirstOf(ReferenceFor(3), 3, {5, 9, 12});
    for (std::int32_t id : {5, 9, 12})
        expected.push_back(id);
    EXPECT_EQ(app_.m_nRiders, 6);
    EXPECT_EQ(Grid(), expected);
    // The host's weather choice 1 (fog) at 26 degrees.
    EXPECT_EQ(app_.m_nWeather, 2);
    EXPECT_EQ(app_.m_fTemperature1, 26.0f);

    // A simulation championship asks for the track's default field (19 at
    // Sentul); 18 computer riders at most can join the three players' riders,
    // which are computer riders' ids here, so the race has 18 riders.
    champ_->ClearEntries();
    champ_->GameMode = 4;
    champ_->CurrentEventIndex = 11;
    champ_->SetSessionKind(kSessionKindRace1);
    PrepareRace(Prep(session.get(), true));
    EXPECT_EQ(app_.m_nRiders, 18);
    EXPECT_EQ(champ_->EnteredRiders, 18);
}

TEST_F(RacePreparationTest, ANetworkFieldIsCutToTheRiderCount)
{
    auto session = std::make_unique<NetSession>();
    session->LocalPlayerId = 4;
    LobbyPlayerRecord host;
    host.PlayerId = 4;
    host.SlotIndex = 0;
    host.Rider = 20;
    // The host asks for four riders, so ten entries left from an earlier race must be cut down to
    // four.
    host.RaceOptions[kLobbyArcadeRiders] = 4;
    const auto bytes = BuildLobbyPlayerRecord(host);
    session->AddPlayer("HOST", 4, bytes.data(), bytes.size());

    champ_->GameMode = 0;
    for (int id = 0; id < 10; ++id)
        champ_->AddEntry(id, kEntryComputer);  // left over from a bigger race
    PrepareRace(Prep(session.get(), true));
    EXPECT_EQ(champ_->EnteredRiders, 4);
    EXPECT_EQ(app_.m_nRiders, 4);
    EXPECT_EQ(champ_->FindRider(20).Entered, 1);
    // The player's rider 20 takes the last of the four slots, after the computer riders.
    EXPECT_EQ(app_.m_RiderIds[3], 20);
    // No network bits were set on app_ here, so only the menu flag is present.
    EXPECT_EQ(app_.Flags, kAppFlagMenu);
}
