// The screen binding by name and the handlers' own rules, on small screens
// of their own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "app/game_error.h"
#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "champ/track_records.h"
#include "menu/form.h"
#include "menu/image.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/screen_hooks.h"
#include "menu/scroll_bar.h"
#include "platform/message_box.h"
#include "screens/arcade_screens.h"
#include "screens/front_screens.h"
#include "screens/navigation.h"
#include "screens/screen_binding.h"
#include "screens/screen_text.h"
#include "tests/menu/menu_fixture.h"
#include "tests/menu/picture_box_fixture.h"
#include "tools/datakit/champ_files_writer.h"
#include "tools/datakit/menu_widget_art.h"

namespace {

using namespace menu_test;

// Each case gives a dialogue state, whether the game is networked and whether this machine hosts,
// and the page DialogueMessagePage must return, with -1 for no page. The cases sit on range edges:
// 29 still gives page 9 while 30 gives 0, and 49 and 51 give -1 on either side of 50, which gives
// 4.
TEST(DialoguePages, TheStateOfTheDialogueSetPicksThePage)
{
    struct Case {
        std::int32_t state;
        bool network, host;
        std::int32_t page;
    };
    // The network flags matter only for some states. State 32 gives page 0 alone but page 2 for a
    // network host, while 33 and 35 both give page 1 with different flags.
    const Case cases[] = {
        {1, false, false, 1},   {10, false, false, 0}, {14, false, false, 4}, {19, false, false, 9},
        {29, false, false, 9},  {30, false, false, 0}, {31, true, true, 0},   {32, false, false, 0},
        {32, true, true, 2},    {34, true, false, 3},  {33, false, false, 1}, {35, true, false, 1},
        {36, false, false, -1}, {49, false, false, -1}, {50, false, false, 4}, {51, false, false, -1},
        {-1, false, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogueMessagePage(c.state, c.network, c.host), c.page)
            << "state " << c.state << (c.network ? (c.host ? " host" : " joined") : "");
}

// A row without a trailing star must equal the whole screen name, ignoring case. A starred row
// matches any name that begins with the text before the star, including that text alone: "Brows"
// matches "Brows*" but "Brow" does not.
TEST(ScreenTable, RowsMatchTheirNameOrTheBeginningOfANameIgnoringCase)
{
    struct Case {
        const char* row;
        const char* screen;
        bool matches;
    };
    const Case cases[] = {
        {"opt0201", "OPT0201", true}, {"opt0201", "opt02011", false}, {"opt0201", "opt020", false},
        {"Brows*", "browsE01", true}, {"Brows*", "Brows", true},        {"Brows*", "Brow", false},
        {"Explorer*", "EXPLORER2", true}, {"Explorer*", "Explore", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowMatches(ScreenRow{.name = c.row}, c.screen), c.matches) << c.row << " / " << c.screen;
    // Every screen has one row: no row's name (or family) matches another's,
    // in either order and whatever the case.
    const auto rows = ScreenTable();
    // Checking every name for null first, with ASSERT, stops the test before RowMatches is handed
    // a null name in the pair loop below.
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_NE(rows[i].name, nullptr) << "row " << i;
    // Every ordered pair is compared, because matching is not symmetric. A family row such as
    // "Brows*" is caught against a longer name only when it is the row side.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j)
            if (i != j)
                EXPECT_FALSE(RowMatches(rows[i], rows[j].name)) << rows[i].name << " and " << rows[j].name;
}

TEST(Navigation, CallingAScreenReturnsToTheCallerAndLeavesItsArgument)
{
    MenuManager manager;
    // The screen handlers reach the manager through this global. It is cleared at the end so no
    // later test holds a pointer to this local manager.
    SetCurrentMenuManager(&manager);
    manager.SetScreens({"start01", "Explorer"});
    // Each pair ties a state to a screen index in the order given to SetScreens, so state 900
    // calls "Explorer" at index 1.
    manager.m_StateScreens = {{19, 0}, {900, 1}};
    manager.m_nState = 19;
    // "start01" UserID 1: the page browser on its first page; the button's
    // own command does not run.
    EXPECT_FALSE(MainMenuCommand(1));
    // Calling state 900 from 19 makes 900 the next state and remembers 19 as the return state. The
    // callee screen gets pending state 19 and argument 0.
    EXPECT_EQ(manager.m_nNextState, 900);
    EXPECT_EQ(manager.m_nReturnState, 19);
    EXPECT_EQ(manager.Screen(1)->m_nPendingState, 19);
    EXPECT_EQ(manager.Screen(1)->m_nArgument, 0);
    // Other UserIDs let it run.
    EXPECT_TRUE(MainMenuCommand(2));
    // A state without a screen cannot be called: a message, and the
    // manager stays as it was.
    platform::clear_recorded_message_boxes();
    // Index -1 marks state 900 as having no screen.
    manager.m_StateScreens = {{19, 0}, {900, -1}};
    // Both states are reset so the checks below can show that a failed call changes neither the
    // next state nor the return state.
    manager.m_nNextState = manager.m_nState = 19;
    manager.m_nReturnState = -1;
    EXPECT_FALSE(CallScreen(900, 0));
    EXPECT_EQ(manager.m_nNextState, 19);
    EXPECT_EQ(manager.m_nReturnState, -1);
    // One recorded box since the clear above means the failed call reported itself exactly once.
    EXPECT_EQ(platform::recorded_message_boxes().size(), 1u);
    SetCurrentMenuManager(nullptr);
}

class ArcadeTrack : public MenuFixture {
protected:
    // A track screen named `name` with a strip of `frames` frames named
    // `strip` and one button with a UserID.
    Form& track_screen(const std::string& name, const char* strip, int frames)
    {
        // The strip is written with thirteen frames. The loop then removes the frame files
        // numbered from `frames` to 12, so 12 removes only t12.pcx; numbers below 10 carry a
        // leading zero, as in t07.pcx.
        data_.strip("art/t", 20, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
        for (int i = frames; i < 13; ++i)
            std::filesystem::remove(dir_ / "art" / ("t" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".pcx"));
        datakit::FormFileWriter file = screen_file(name);
        file.begin("Image", strip);
        place(file, 0, 0, 20, 10);
        file.key_bool("Animated", false).key("Graphic", "art/t").end();
        file.begin("CommandButton", "go");
        place(file, 0, 20, 20, 10);
        file.key("UserID", 7).key("Command", 1).end();
        file.end();
        data_.screen(name, file);
        return load_screen(name);
    }

    void SetUp() override
    {
        MenuFixture::SetUp();
        // The handlers read and write settings_ through this global. It is installed before the
        // handlers and cleared only after they are removed in TearDown.
        SetTheGameSettings(&settings_);
        InstallScreenHandlers();
    }
    void TearDown() override
    {
        // An empty ScreenHooks removes the installed handlers, so later tests start without them.
        SetScreenHooks(ScreenHooks{});
        SetTheGameSettings(nullptr);
        MenuFixture::TearDown();
    }

    GameSettings settings_;
};

TEST_F(ArcadeTrack, TheStripIsFoundIgnoringCaseAndItsFrameIsTheTrackOfANetworkRace)
{
    // The screen and strip are named in a different case from the names used to look them up,
    // which is what this test checks.
    Form& form = track_screen("ARCADE04", "Track", 12);
    settings_.ArcadeTrack = 7;
    show(0);
    Image* strip = dynamic_cast<Image*>(form.FindElement("track"));
    ASSERT_NE(strip, nullptr);
    // On show, the strip's current frame is taken from settings_.ArcadeTrack, here 7.
    EXPECT_EQ(strip->m_Strip.m_nCurrent, 7);
    // In a network game the track goes to the race header.
    app_.Flags = kAppFlagNetwork;
    strip->m_Strip.SetState(4);
    EXPECT_TRUE(ScreenCommand(*form.FindElement("go")));
    EXPECT_EQ(settings_.ArcadeTrack, 4);
    EXPECT_STREQ(app_.m_szTrack, "Monza");
}

TEST_F(ArcadeTrack, AFrameOfTwelveOrMoreIsOutOfRangeAndNoStripIsNotFound)
{
    Form& form = track_screen("Arcade04", "track", 13);
    show(0);
    // Frame 12 is one past the last accepted frame, 11. The command throws "out of range" and
    // leaves settings_.ArcadeTrack at 0.
    dynamic_cast<Image*>(form.FindElement("track"))->m_Strip.SetState(12);
    try {
        ScreenCommand(*form.FindElement("go"));
        ADD_FAILURE() << "accepted";
    } catch (const GameError& e) {
        EXPECT_STREQ(e.what(), "out of range");
    }
    EXPECT_EQ(settings_.ArcadeTrack, 0);

    // This screen names its image "map", so no strip is found and the command throws "not found".
    Form& other = track_screen("Arcade04", "map", 3);
    try {
        ScreenCommand(*other.FindElement("go"));
        ADD_FAILURE() << "accepted";
    } catch (const GameError& e) {
        EXPECT_STREQ(e.what(), "not found");
    }
}

// The bike choice's transmission buttons: 2 automatic, 3 manual, 4 no
// change; taking a bike needs the carousel.
TEST_F(ArcadeTrack, TheBikeChoiceSetsTheGearsAndNeedsItsCarousel)
{
    // Four buttons with UserIDs 1 to 4 and command 9 are placed 12 pixels apart, so none overlap.
    datakit::FormFileWriter file = screen_file("MArcade3");
    for (int id : {1, 2, 3, 4}) {
        file.begin("CommandButton", "b" + std::to_string(id));
        place(file, 0, 12 * id, 20, 10);
        file.key("UserID", id).key("Command", 9).end();
    }
    file.end();
    data_.screen("MArcade3", file);
    Form& form = load_screen("MArcade3");
    show(0);
    struct Case {
        int id;
        std::uint8_t before, after;
    };
    // Button 2 sets GearChoice to 0 and button 3 sets it to 1. Button 4 leaves either value as it
    // was.
    for (const Case& c : {Case{2, 1, 0}, Case{3, 0, 1}, Case{4, 1, 1}, Case{4, 0, 0}}) {
        SCOPED_TRACE(c.id);
        settings_.GearChoice = c.before;
        EXPECT_TRUE(ScreenCommand(*form.FindElement(("b" + std::to_string(c.id)).c_str())));
        EXPECT_EQ(settings_.GearChoice, c.after);
    }
    // Button 1 takes a bike and needs the carousel. This screen has none, so it throws "not
    // found".
    try {
        ScreenCommand(*form.FindElement("b1"));
        ADD_FAILURE() << "accepted";
    } catch (const GameError& e) {
        EXPECT_STREQ(e.what(), "not found");
    }
}

// The arcade's circuit list: twelve rows, ten shown at a time from the
// bar's position, the ten right above the bar; a row above y = 100 is
// hidden too.
class ArcadeCircuits : public ArcadeTrack {
protected:
    void SetUp() override
    {
        ArcadeTrack::SetUp();
        std::string error;
        ASSERT_TRUE(datakit::write_demo_champ_files(dir_, error)) << error;
        ASSERT_TRUE(datakit::write_scroll_tick_picture(data_.root(), error)) << error;
        data_.game_font("fonts/menu", GameFontWords{}, kInkWhite, kInkYellow);
        // The demo championship files, the scroll tick picture and the menu font are all written
        // before champ_.Start(), so the rows have track names and records to show.
        champ_.Start();
    }

    // The list with its bar at `barTop`, the rows 20 pixels apart.
    Form& list_screen(int barTop)
    {
        datakit::FormFileWriter file = screen_file("Arcade07");
        file.begin("HScrollBar", "list");
        place(file, 0, barTop, 200, 12);
        // A bar range of 0..2 with twelve rows and ten shown gives each position its own window of
        // ten rows.
        file.key("Max", 2).key("Min", 0).key("Step", 1).end();
        for (int row = 0; row < 12; ++row) {
            file.begin("Label", "row" + std::string(row < 10 ? "0" : "") + std::to_string(row));
            // Rows start at y = 40, 20 pixels apart. The test expects the handler to move them, so
            // these tops are only the starting layout.
            place(file, 0, 40 + 20 * row, 600, 16);
            file.key("FontName", "fonts/menu.pcx").key("FontType", "gamefont").end();
        }
        file.end();
        data_.screen("Arcade07", file);
        return load_screen("Arcade07");
    }
    static Label& row(Form& form, int r)
    {
        return *dynamic_cast<Label*>(form.FindElement(("row" + std::string(r < 10 ? "0" : "") + std::to_string(r)).c_str()));
    }

    ChampObjects champ_;
};

TEST_F(ArcadeCircuits, TenRowsFromTheBarsPositionStandRightAboveTheBar)
{
    // 83.375 seconds shows in row 0 as 01:23:37: one minute, 23 seconds and 37 hundredths, with
    // the half hundredth dropped. The holder's name is shown in upper case.
    TheArcadeRecords().Track(0).LapRecord = 83.375f;
    CopyField(TheArcadeRecords().Track(0).HolderName, "Test Rider");
    struct Case {
        int barTop;
        std::vector<int> positions;  // set one after the other, drawn after each
        int first;                   // the first row shown at the last one
        int shown;                   // how many rows are shown
    };
    // With the bar at 280 and position 0, row 0's top is 280 - 20 * 10 = 80, above y = 100, so
    // only rows 1 to 9 show. The case {2, 1, 0} moves back to 0 and checks that rows hidden at
    // position 2 return.
    for (const Case& c : {Case{300, {0}, 0, 10}, Case{300, {2}, 2, 10}, Case{300, {2, 1, 0}, 0, 10},
                          Case{280, {0}, 1, 9}, Case{280, {2}, 3, 9}}) {
        SCOPED_TRACE(::testing::Message() << "bar at " << c.barTop << ", position " << c.positions.back());
        Form& form = list_screen(c.barTop);
        show(0);
        char text[64] = {};
        row(form, 0).GetText(text, sizeof text);
        EXPECT_EQ(std::string(text), " 1  " + UpperCase(kTrackNames[0]) + "  01:23:37  TEST RIDER");
        auto& bar = *dynamic_cast<ScrollBar*>(form.FindElement("list"));
        for (int position : c.positions) {
            bar.SetPos(position);
            // Row tops and visibility are checked only after ScreenDraw, which must return true
            // after each move of the bar.
            EXPECT_TRUE(ScreenDraw(form));
        }
        int shown = 0;
        for (int r = 0; r < 12; ++r) {
            const int position = c.positions.back();
            // For example, with the bar at 300 and position 2, row 5 stands at 300 - 20 * (10 - 3)
            // = 160. Row 2 is at 100, the first row shown.
            EXPECT_EQ(row(form, r).GetTop(), c.barTop - 20 * (10 - (r - position))) << r;
            const bool visible = row(form, r).IsVisibleInState();
            EXPECT_EQ(visible, r >= c.first && r < c.first + c.shown) << r;
            shown += visible ? 1 : 0;
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// The track screen's 3D view shows the arcade track too: the carousel's
// item of that event, at once; a track it has no item for leaves it.
class ArcadeTrackView : public PictureBoxFixture {
protected:
    void SetUp() override
    {
        PictureBoxFixture::SetUp();
        SetTheGameSettings(&settings_);
        InstallScreenHandlers();
    }
    void TearDown() override
    {
        SetScreenHooks(ScreenHooks{});
        SetTheGameSettings(nullptr);
        PictureBoxFixture::TearDown();
    }
    GameSettings settings_;
};

TEST_F(ArcadeTrackView, TheViewShowsTheArcadeTrack)
{
    // The carousel written here holds five bike items.
    write_carousel("c.ole", bike_carousel(5));
    // Track 3 selects carousel item 3. Track 7 has no item among the five, so the view stays on
    // item 0.
    for (const auto& [track, item] : {std::pair{3, 3}, {7, 0}}) {
        SCOPED_TRACE(track);
        datakit::FormFileWriter file = screen_file("Arcade04");
        file.begin("PictureBox", "OLE1");
        place(file, 160, 120, 320, 240).key("FileName", "c.ole").end();
        file.end();
        data_.screen("Arcade04", file);
        Form& form = load_screen("Arcade04");
        settings_.ArcadeTrack = track;
        show(0);
        EXPECT_EQ(box(form).CurrentItem(), item);
        // A TurnState of 0 right after show means no turn toward the item is under way.
        EXPECT_EQ(box(form).TurnState(), 0);
    }
}

} // namespace
