// The shipped weekend screens driven as the menus drive them: the circuit
// chosen for a weekend opens all of its sessions whatever ran on it before,
// each session takes its title from its own label of the round, and an
// unnamed championship's save lands where the load list finds it.
#include <string>

#include <gtest/gtest.h>

#include "champ/championship.h"
#include "champ/save_slots.h"
#include "menu/menu_states.h"
#include "platform/file.h"
#include "platform/path_resolver.h"
#include "tests/screens/shipped_screens_fixture.h"

namespace {

using shipped_test::ShippedScreens;
using shipped_test::asked;

const char* const kSessionButtons[7] = {"Practice_1", "Qualify_1", "Practice_2", "Qualify_2",
                                        "Warm_up",    "Race_1",    "Race_2"};

class WeekendFlow : public ShippedScreens {};

// An arcade race on Misano leaves its event with the race's kind (3) and
// results; a weekend begun on Misano afterwards, and one begun there after
// a whole weekend, open every session with no result of before.
TEST_F(WeekendFlow, ChoosingTheCircuitOfAWeekendOpensAllItsSessions)
{
    for (const std::int32_t before : {3, 6, 0, -1}) {
        SCOPED_TRACE(before);
        Championship& champ = TheChampionship();
        champ.GameMode = 0;
        champ.CurrentEventIndex = 1;
        champ.SetSessionKind(before);
        if (before >= 0 && before <= 3) {
            champ.CurrentEvent().GetRiderResult(before, 4).Position = 0;
            champ.CurrentEvent().GetRiderResult(before, 4).TimeB = 80.0f;
        }
        // An earlier race's points, here and on another circuit.
        champ.AddEntry(4, kEntryComputer);
        champ.FindRider(4).Points = 25;
        champ.FindRider(4).Scores = 1;
        champ.Events[7].GetRiderResult(2, 4).Position = 0;
        Form& track = enter(kWeekendTrackState);
        click(track, "track01");
        EXPECT_EQ(champ.CurrentEventIndex, 1);
        EXPECT_EQ(champ.GameMode, 3);
        EXPECT_EQ(champ.GetSessionKind(), -1);
        for (int block = 0; block < 4; ++block)
            EXPECT_EQ(champ.CurrentEvent().GetRiderResult(block, 4).Position, kNoPosition) << block;
        EXPECT_EQ(champ.Events[7].GetRiderResult(2, 4).Position, kNoPosition);
        EXPECT_EQ(champ.FindRider(4).Points, 0);
        EXPECT_EQ(champ.FindRider(4).Scores, 0);
        EXPECT_TRUE(champ.FindRider(4).Entered);
        Form& sessions = enter(kWeekendSessionsState);
        for (const char* button : kSessionButtons)
            EXPECT_TRUE(enabled(sessions, button)) << button;
    }
}

// Every session of round 2 takes the title of round 2 (the warm-up's label
// was left on round 1: its handler looked it up under another name).
TEST_F(WeekendFlow, EachSessionOfARoundIsTitledWithItsCircuit)
{
    Championship& champ = TheChampionship();
    champ.GameMode = 4;
    for (const std::int32_t event : {1, 11}) {
        SCOPED_TRACE(event);
        champ.CurrentEventIndex = event;
        const auto titleOf = [&](const char* button) {
            champ.SetSessionKind(-1);
            Form& sessions = enter(kChampionshipSessionsState);
            click(sessions, button);
            const std::string title = champ.SessionTitle;
            const std::size_t dash = title.rfind(" - ");
            return dash == std::string::npos ? title : title.substr(dash + 3);
        };
        // The round's circuit, as the first practice's title ends.
        const std::string circuit = titleOf("Practice_1");
        EXPECT_FALSE(circuit.empty());
        // (Qualifying 2 and Race 1 first run the qualifyings that have no
        // result: not here.)
        for (const char* button : {"Qualify_1", "Practice_2", "Warm_up", "Race_2"})
            EXPECT_EQ(titleOf(button), circuit) << button;
    }
}

// "Start" begins a championship without a name: its first save takes a new
// slot of the simulation's kind (listed by the load screen), a second
// unnamed championship another, and a named one keeps its own.
TEST_F(WeekendFlow, AnUnnamedChampionshipIsSavedWhereTheLoadListFindsIt)
{
    Championship& champ = TheChampionship();
    const auto saveFromSessions = [&] {
        Form& sessions = enter(kChampionshipSessionsState);
        asked().clear();
        EXPECT_TRUE(click(sessions, "save"));
        EXPECT_EQ(asked(), std::vector<std::int32_t>{34}) << "told it is saved";
    };
    enter(kChampionshipStartState);
    champ.SetPlayerRider(3);
    champ.Riders[0].Points = 0;
    saveFromSessions();
    const std::string first = champ.FileName;
    EXPECT_EQ(first, MakeNewSaveName(0, "shp"));
    EXPECT_TRUE(first.ends_with(".shp")) << first;

    // Saved again: the same slot.
    saveFromSessions();
    EXPECT_EQ(std::string(champ.FileName), first);

    // Another championship begun with "Start": a slot of its own.
    enter(kChampionshipStartState);
    champ.SetPlayerRider(3);
    saveFromSessions();
    const std::string second = champ.FileName;
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.ends_with(".shp")) << second;
    platform::invalidate_path_cache();
    EXPECT_TRUE(platform::file_exists(MakeSavePath(first.c_str())));
    EXPECT_TRUE(platform::file_exists(MakeSavePath(second.c_str())));
    EXPECT_FALSE(platform::file_exists(MakeSavePath("default")));

    // Both are listed to be loaded.
    Form& load = enter(kSimLoadState);
    EXPECT_EQ(element<Label>(load, "lbl_champ").RowCount(), 2);
}

} // namespace
