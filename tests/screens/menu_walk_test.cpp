// A walk over the demo menu sets as shipped: every state the sets'
// transitions reach and every state the game's code sets itself has a
// screen (or ends its set), and each of those screens is entered and drawn
// with the screen handlers installed without a missing element; races start
// only where the menus resume after a race; the sets' screen numbers stay
// within their screens; a list scrolled by a bar has a row for each of the
// bar's positions; and every screen's layout holds together: its elements
// stay on the screen and on their panel, focusable elements do not overlap
// and every text fits its rectangle.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "input/input_manager.h"
#include "engine/render/lib2d_picture.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/image.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/screen_hooks.h"
#include "menu/scroll_bar.h"
#include "platform/clock.h"
#include "screens/live_labels.h"
#include "screens/navigation.h"
#include "screens/screen_binding.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/demo_data.h"
#include "tools/datakit/demo_menu_builder.h"

namespace {

const std::filesystem::path& walk_folder()
{
    static const std::filesystem::path folder = torvane_test::install_named_demo_data("menu-walk");
    return folder;
}

std::int32_t NoAnswer(const char*, std::int32_t)
{
    return 0;
}

// The states of "menu" the game's code sets or tests itself, besides what
// the transitions reach.
const std::vector<std::int32_t> kCodeStates = {
    // the main menu (the start state 18 becomes 19)
    19,
    // where the menus resume after a race, and the states they resume from
    2, 4, 9, 29, 37, 50, 53, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 85, 86, 99,
    101, 102, 106,
    // called from the in-session menus, the set-up and the telemetry
    81, 82, 83, 92, 97, 98,
    // riders and tracks
    22, 23, 24, 25, 26, 27, 32, 33, 34, 35, 36, 37, 43, 44, 45, 46, 47, 48,
    // championship files and what follows a load
    6, 7, 8, 40, 41, 42, 50, 51,
    // results, the season's end, the page browser
    104, 105, 107, 900,
    // the network game
    200, 201, 203, 302, 304, 309, 310, 319, 321, 322, 323, 324, 325, 326, 327, 328, 329, 332, 333, 334, 335, 336,
    344, 345, 346, 347, 348, 351, 369, 370, 376, 377,
    // the network weekend's game mode and a joined player's circuit
    320, 349};

// The dialogue states the screens ask.
const std::vector<std::int32_t> kDialogueStates = {1,  10, 11, 12, 14, 15, 16, 17, 18, 19,
                                                   26, 27, 29, 32, 33, 34, 35, 40, 50};

// The states a race may start from: the states the menus resume in after it.
const std::set<std::int32_t> kResumeStates = {4, 9, 53, 63, 64, 65, 66, 67, 68, 69, 70,
                                              71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 131};

struct SetSpec {
    const char* file;
    std::vector<std::int32_t> states;
};

class MenuWalk : public menu_test::MenuFixture {
protected:
    MenuWalk() : cwd_(walk_folder()) {}

    void SetUp() override
    {
        MenuFixture::SetUp();
        // The arcade bike choice of the main set holds a carousel.
        open_menu_engine("menu\\3d\\podium.pal");
        SetTheGameSettings(&settings_);
        SetTheInputManager(&input_);
        champ_.Start();
        // A simulation championship at its first event, the player entered.
        Championship& champ = TheChampionship();
        champ.GameMode = 4;
        for (int id = 0; id < 8; ++id)
            champ.AddEntry(id, id == 3 ? kEntryLocalPlayer : kEntryComputer);
        champ.SetSessionKind(kSessionKindQualifying1);
        // The longest session title of the season, so that the screens show
        // it whole or the layout check says so.
        std::snprintf(champ.SessionTitle, sizeof champ.SessionTitle, "%s", "Saturday - Qualifying 2 - Albacete");
        InstallScreenHandlers();
        SetDialogueRunner(&NoAnswer);
        ResetLiveLabels();
        platform::set_test_clock(1000);
    }
    void TearDown() override
    {
        SetDialogueRunner(nullptr);
        SetScreenHooks(ScreenHooks{});
        platform::clear_test_clock();
        MenuFixture::TearDown();
        SetTheInputManager(nullptr);
        SetTheGameSettings(nullptr);
    }

    // The set loaded with every screen into `set`, made current.
    void load(MenuManager& set, const char* file)
    {
        SetCurrentMenuManager(&set);
        set.Load(file);
        set.LoadAllScreens();
    }

    // Enters the screen of `state` as the menus would and draws it once;
    // what went wrong, or empty. `shown`, when given, looks at the screen
    // while it is shown.
    std::string enter(MenuManager& set, std::int32_t state, const std::function<void(Form&)>& shown = {})
    {
        try {
            const std::int32_t index = set.ScreenForState(state);
            if (index < 0)
                return {};
            set.m_nState = state;
            set.m_nShownScreen = index;
            Form& form = *set.Screen(index);
            form.ShowScreen();
            form.Invalidate();
            form.PaintAll();
            // With TORVANE_MENU_SHOTS naming a folder, each screen is kept
            // there as a picture.
            if (const char* folder = std::getenv("TORVANE_MENU_SHOTS")) {
                std::filesystem::create_directories(folder);
                const std::string file = std::string(form.Name()) + "-" + std::to_string(state) + ".png";
                torvane_test::write_png((std::filesystem::path(folder) / file).string(), screenshot());
            }
            if (shown)
                shown(form);
            form.LeaveScreen();
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    torvane_test::ScopedCwd cwd_;
    GameSettings settings_;
    InputManager input_;
    ChampObjects champ_;
};

TEST_F(MenuWalk, EveryStateOfEverySetFindsAScreenThatShowsWithoutAMissingElement)
{
    std::vector<std::int32_t> menu_states = kCodeStates;
    const SetSpec sets[] = {{".\\menu\\menu.dat", menu_states},
                            {".\\menu\\menudial.dat", kDialogueStates},
                            {".\\menu\\MultiDlg.dat", {1, 2, 3, 4, 5}},
                            {".\\menu\\startvid.dat", {1}}};
    for (const SetSpec& spec : sets) {
        SCOPED_TRACE(spec.file);
        MenuManager set;
        load(set, spec.file);
        std::set<std::int32_t> states(spec.states.begin(), spec.states.end());
        states.insert(set.m_nInitState == 18 ? 19 : set.m_nInitState);
        for (const MenuManager::Transition& t : set.m_Transitions) {
            states.insert(t.state);
            states.insert(t.next);
        }
        // A state without a screen of its own is an end state (screen -1).
        std::vector<std::int32_t> missing;
        for (std::int32_t state : states) {
            bool listed = false;
            for (const MenuManager::StateScreen& s : set.m_StateScreens)
                listed = listed || s.state == state;
            if (!listed)
                missing.push_back(state);
        }
        std::ostringstream list;
        for (std::int32_t state : missing)
            list << ' ' << state;
        EXPECT_TRUE(missing.empty()) << "states without a screen:" << list.str();

        for (std::int32_t state : states) {
            if (std::find(missing.begin(), missing.end(), state) != missing.end())
                continue;
            const std::string what = enter(set, state);
            EXPECT_EQ(what, "") << "state " << state << " ("
                                << (set.ScreenForState(state) >= 0 ? set.Screen(set.ScreenForState(state))->Name()
                                                                   : "end")
                                << ")";
        }
        set.Reset();
    }
    SetCurrentMenuManager(&manager_);
}

// Every network state, and every state the network screens lead to, has a
// screen of its own: none shows the stand-in (whose Esc leaves the menus
// in the session).
TEST_F(MenuWalk, NoNetworkStateShowsTheStandIn)
{
    MenuManager set;
    load(set, ".\\menu\\menu.dat");
    std::set<std::int32_t> states;
    for (std::int32_t state : kCodeStates)
        if (state >= 200 && state < 900)
            states.insert(state);
    for (const MenuManager::Transition& t : set.m_Transitions)
        if (t.state >= 200 && t.state < 900)
            states.insert(t.next);
    // And no network state at all shows it (one that nothing reaches has
    // no place in the set).
    for (const MenuManager::StateScreen& s : set.m_StateScreens)
        if (s.state >= 200 && s.state < 900)
            states.insert(s.state);
    for (std::int32_t state : states) {
        const std::int32_t index = set.ScreenForState(state);
        if (index >= 0) {
            EXPECT_STRNE(set.Screen(index)->Name(), "standin") << "state " << state;
        }
    }
    // The screens the menus start in after a network race, and the
    // championship races' menus, are the ones their handlers expect.
    const std::pair<std::int32_t, const char*> expected[] = {
        {201, "Multi03"}, {310, "Multi03"}, {329, "Sim10"},   {351, "Sim11"},
        {369, "Game03c"}, {370, "Game03c"}, {376, "Game03c"}, {377, "Game03c"},
    };
    for (const auto& [state, name] : expected) {
        const std::int32_t index = set.ScreenForState(state);
        ASSERT_GE(index, 0) << "state " << state;
        EXPECT_STREQ(set.Screen(index)->Name(), name) << "state " << state;
    }
    set.Reset();
    SetCurrentMenuManager(&manager_);
}

TEST_F(MenuWalk, StateZeroEndsTheMainSetAndRacesStartOnlyWhereTheMenusResume)
{
    MenuManager set;
    load(set, ".\\menu\\menu.dat");
    EXPECT_EQ(set.ScreenForState(0), -1);
    for (const MenuManager::Transition& t : set.m_Transitions) {
        bool ends = false;
        for (const MenuManager::StateScreen& s : set.m_StateScreens)
            ends = ends || (s.state == t.next && s.screen < 0);
        // A non-zero command into an end state ends the menus with a race.
        if (t.command != 0 && ends) {
            EXPECT_TRUE(kResumeStates.count(t.state)) << "a race starts from state " << t.state;
        }
    }
    set.Reset();
    SetCurrentMenuManager(&manager_);
}

// The states a player reaches through the transitions alone from `from`.
std::set<std::int32_t> Reachable(const MenuManager& set, std::int32_t from)
{
    std::set<std::int32_t> seen = {from};
    std::vector<std::int32_t> open = {from};
    while (!open.empty()) {
        const std::int32_t state = open.back();
        open.pop_back();
        for (const MenuManager::Transition& t : set.m_Transitions)
            if (t.state == state && seen.insert(t.next).second)
                open.push_back(t.next);
    }
    return seen;
}

// The championship files, the arcade options and replay list, and the
// option screens of the in-session menus have a way in from the main menu
// (or, for the latter, from the options' screen the sessions call), and
// those option screens go back to it.
TEST_F(MenuWalk, TheFileAndOptionScreensAreReachedThroughTheTables)
{
    MenuManager set;
    load(set, ".\\menu\\menu.dat");
    const std::set<std::int32_t> from_main = Reachable(set, 19);
    for (std::int32_t state : {6, 7, 8, 40, 41, 42, 80, 130, 120, 121, 123, 124, 125, 131})
        EXPECT_TRUE(from_main.count(state)) << "state " << state << " has no way in from the main menu";
    const std::set<std::int32_t> from_session = Reachable(set, 92);
    for (std::int32_t state : {93, 94, 95}) {
        EXPECT_TRUE(from_session.count(state)) << "state " << state;
        std::int32_t back = -1;
        for (const MenuManager::Transition& t : set.m_Transitions)
            if (t.state == state && t.command == 0)
                back = t.next;
        EXPECT_EQ(back, 92) << "state " << state << " goes back elsewhere";
    }
    // No way from the in-session options leads out of the session's menus.
    for (std::int32_t state : from_session)
        EXPECT_TRUE(state >= 92 && state <= 95) << "from 92 the tables reach " << state;
    set.Reset();
    SetCurrentMenuManager(&manager_);
}

TEST_F(MenuWalk, ScreenNumbersStayWithinTheSetAndScrollBarsWithinTheirLists)
{
    for (const char* file : {".\\menu\\menu.dat", ".\\menu\\menudial.dat", ".\\menu\\MultiDlg.dat",
                             ".\\menu\\startvid.dat"}) {
        SCOPED_TRACE(file);
        MenuManager set;
        load(set, file);
        for (const MenuManager::StateScreen& s : set.m_StateScreens)
            EXPECT_LT(s.screen, set.ScreenCount()) << "state " << s.state;
        for (std::int32_t index : set.m_Preload)
            EXPECT_LT(index, set.ScreenCount());
        for (std::int32_t i = 0; i < set.ScreenCount(); ++i) {
            Form& form = *set.Screen(i);
            for (std::int32_t e = 0; e < form.ElementCount(); ++e) {
                const auto* bar = dynamic_cast<const ScrollBar*>(form.Element(e));
                const auto* list = bar ? dynamic_cast<const Label*>(bar->Linked()) : nullptr;
                if (!list || list->RowCount() < 2)
                    continue;
                const std::int32_t positions = (bar->m_nMaximum - bar->m_nMinimum) / bar->m_nStep + 1;
                EXPECT_LE(positions, list->RowCount()) << form.Name() << " " << bar->Name();
            }
        }
        set.Reset();
    }
    SetCurrentMenuManager(&manager_);
}

// Where the key hint at the foot of a screen (light text on the darkened
// band from y 444 of its full-screen background picture) is drawn: the
// rectangle of the light pixels in the band, or none when the screen has
// no such background or no hint.
struct HintBox {
    std::int32_t left = -1, top = 480, right = -1, bottom = -1;  // inclusive
    bool found() const { return left >= 0; }
};
HintBox FootHint(const Form& form)
{
    constexpr std::int32_t kBandTop = 444, kScreenWidth = 640, kScreenHeight = 480;
    HintBox columns;
    const auto* image = dynamic_cast<const Image*>(form.FindElement("background"));
    if (!image || image->GetLeft() != 0 || image->GetTop() != 0 || image->m_nWidth != kScreenWidth ||
        image->m_nHeight != kScreenHeight || image->m_Strip.m_Frames.empty() || !image->m_Strip.m_Frames[0])
        return columns;
    const lib2d_picture& picture = *image->m_Strip.m_Frames[0];
    // Only the 16-bit 565 frames the menus' display gives are read.
    if (picture.bytes_per_pixel != 2 || picture.frames.empty())
        return columns;
    const lib2d_picture::frame& frame = picture.frames[0];
    for (std::int32_t y = std::max(kBandTop, frame.trim_top); y < std::min(kScreenHeight, frame.trim_top + frame.height); ++y)
        for (std::int32_t x = 0; x < frame.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y - frame.trim_top) * frame.width + x) * 2;
            const std::uint32_t v = frame.pixels[at] | (frame.pixels[at + 1] << 8);
            const std::uint32_t r = (v >> 11) << 3, g = ((v >> 5) & 63) << 2, b = (v & 31) << 3;
            if (std::min({r, g, b}) < 170)  // the hints' ink is near white; the panels' borders are not
                continue;
            const std::int32_t column = x + frame.trim_left;
            columns.left = columns.left < 0 ? column : std::min(columns.left, column);
            columns.right = std::max(columns.right, column);
            columns.top = std::min(columns.top, y);
            columns.bottom = std::max(columns.bottom, y);
        }
    // A hint is centred on the screen; light pixels elsewhere are the
    // picture's own (a kerb on a screen without hints).
    if (std::abs(columns.left + columns.right - kScreenWidth) > 16)
        return {};
    return columns;
}

// The rectangles of the texts a shown label draws: each visible row's text
// where its alignment puts it, as wide as the text and a row high.
struct TextBox {
    std::int32_t left, top, right, bottom;
    std::string text;
};
std::vector<TextBox> DrawnTexts(Label& label)
{
    std::vector<TextBox> boxes;
    if (label.m_nType == kControlLabelExt || label.m_nFontKind == kFontNone || label.RowCount() == 0 ||
        label.m_nRowHeight <= 0)
        return boxes;
    const std::int32_t last = std::min(label.m_nFirstRow + std::max(label.m_nVisibleRows, 1), label.RowCount());
    for (std::int32_t r = label.m_nFirstRow; r < last; ++r) {
        std::string text = label.RowText(r);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        if (text.empty())
            continue;
        const std::int32_t width = std::min(label.TextExtent(text), label.m_nWidth);
        std::int32_t left = label.GetLeft();
        if (label.m_nAlignment == kAlignRight)
            left += label.m_nWidth - width;
        else if (label.m_nAlignment == kAlignCenter || label.m_nAlignment == kAlignCentredBoth)
            left += (label.m_nWidth - width) / 2;
        const std::int32_t top = label.GetTop() + (r - label.m_nFirstRow) * label.m_nRowHeight;
        boxes.push_back({left, top, left + width, top + label.m_nRowHeight, text});
    }
    return boxes;
}

// What is wrong with a shown screen's layout, one line per offender: an
// element that leaves the 640 x 480 screen or the dialogue panel it stands
// on, two focusable elements that overlap, the texts of two shown labels
// that overlap, an element drawn over the key hint at the foot of the
// screen's background, a row of text wider than its label or a label lower
// than its rows.
std::vector<std::string> LayoutOffenders(Form& form)
{
    constexpr std::int32_t kScreenWidth = 640, kScreenHeight = 480, kHintMargin = 4;
    std::vector<std::string> offenders;
    const auto shown = [](const Control& c) { return c.IsVisibleInState() && c.m_nWidth > 0 && c.m_nHeight > 0; };
    const auto where = [](const Control& c) {
        return std::string(c.Name()) + " (" + std::to_string(c.GetLeft()) + "," + std::to_string(c.GetTop()) + " " +
               std::to_string(c.m_nWidth) + "x" + std::to_string(c.m_nHeight) + ")";
    };
    // A dialogue's panel: an image of that name.
    const Control* panel = form.FindElement("panel");
    if (panel && panel->m_nType != kControlImage)
        panel = nullptr;
    const HintBox hint = FootHint(form);
    for (std::int32_t e = 0; e < form.ElementCount(); ++e) {
        Control& c = *form.Element(e);
        // Elements hidden for the moment count too: a warning that blinks
        // covers the hint every other second.
        // An element within kHintMargin pixels of the hint's text touches
        // it, which reads as badly as covering it.
        if (hint.found() && c.Name() != std::string("background") && c.m_nWidth > 0 && c.m_nHeight > 0 &&
            c.GetLeft() <= hint.right + kHintMargin && hint.left - kHintMargin < c.GetRight() &&
            c.GetTop() <= hint.bottom + kHintMargin && hint.top - kHintMargin < c.GetBottom())
            offenders.push_back(where(c) + " covers or touches the key hint (" + std::to_string(hint.left) + "," +
                                std::to_string(hint.top) + " to " + std::to_string(hint.right) + "," +
                                std::to_string(hint.bottom) + ")");
        if (!shown(c))
            continue;
        if (c.GetLeft() < 0 || c.GetTop() < 0 || c.GetRight() > kScreenWidth || c.GetBottom() > kScreenHeight)
            offenders.push_back(where(c) + " leaves the screen");
        else if (panel && &c != panel &&
                 (c.GetLeft() < panel->GetLeft() || c.GetTop() < panel->GetTop() ||
                  c.GetRight() > panel->GetRight() || c.GetBottom() > panel->GetBottom()))
            offenders.push_back(where(c) + " leaves its panel");
        if (c.CanTakeFocus())
            for (std::int32_t o = e + 1; o < form.ElementCount(); ++o) {
                const Control& other = *form.Element(o);
                if (!shown(other) || !other.CanTakeFocus())
                    continue;
                if (c.GetLeft() < other.GetRight() && other.GetLeft() < c.GetRight() &&
                    c.GetTop() < other.GetBottom() && other.GetTop() < c.GetBottom())
                    offenders.push_back(where(c) + " overlaps " + where(other));
            }
        // A picture is drawn at the size its strip was first loaded with
        // (the set's sprite cache keeps one size a picture): a button or an
        // image smaller than its picture is overdrawn by it.
        const AnimStrip* strip = nullptr;
        if (const auto* button = dynamic_cast<const CommandButton*>(&c))
            strip = &button->m_Graphic;
        else if (const auto* image = dynamic_cast<const Image*>(&c))
            strip = &image->m_Strip;
        if (strip) {
            std::int32_t right = 0, bottom = 0;
            for (const lib2d_picture* picture : strip->m_Frames)
                for (const lib2d_picture::frame& frame : picture ? picture->frames : std::vector<lib2d_picture::frame>{})
                    if (!frame.pixels.empty()) {
                        right = std::max(right, frame.trim_left + frame.width);
                        bottom = std::max(bottom, frame.trim_top + frame.height);
                    }
            if (right > c.m_nWidth || bottom > c.m_nHeight)
                offenders.push_back(where(c) + " draws a " + std::to_string(right) + "x" + std::to_string(bottom) +
                                    " picture");
        }
        auto* label = dynamic_cast<Label*>(&c);
        if (label && !dynamic_cast<CommandButton*>(&c))
            for (std::int32_t o = e + 1; o < form.ElementCount(); ++o) {
                auto* other = dynamic_cast<Label*>(form.Element(o));
                if (!other || dynamic_cast<CommandButton*>(other) || !shown(*other))
                    continue;
                for (const TextBox& a : DrawnTexts(*label))
                    for (const TextBox& b : DrawnTexts(*other))
                        if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                            offenders.push_back(where(c) + " \"" + a.text + "\" overlaps " + where(*other) +
                                                " \"" + b.text + "\"");
            }
        if (!label || c.m_nType == kControlLabelExt || label->m_nFontKind == kFontNone || label->RowCount() == 0)
            continue;
        if (label->m_nRowHeight > c.m_nHeight)
            offenders.push_back(where(c) + " is lower than a row (" + std::to_string(label->m_nRowHeight) + ")");
        const std::int32_t last = std::min(label->m_nFirstRow + std::max(label->m_nVisibleRows, 1), label->RowCount());
        for (std::int32_t r = label->m_nFirstRow; r < last; ++r) {
            std::string text = label->RowText(r);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
                text.pop_back();
            const std::int32_t width = label->TextExtent(text);
            if (width > c.m_nWidth)
                offenders.push_back(where(c) + " cuts \"" + text + "\" (" + std::to_string(width) + " pixels)");
        }
    }
    return offenders;
}

// Every session title of the season, as the sessions screen of each round
// shows them (the titles a chosen session takes), fits the in-session
// menus' title row whole.
TEST_F(MenuWalk, EverySessionTitleOfTheSeasonFitsTheInSessionTitleRow)
{
    MenuManager set;
    load(set, ".\\menu\\menu.dat");
    Championship& champ = TheChampionship();
    std::vector<std::string> titles;
    for (std::int32_t event = 0; event < kChampEvents; ++event) {
        champ.CurrentEventIndex = event;
        EXPECT_EQ(enter(set, 50, [&](Form& form) {
                      for (const char* name : {"lbl_practice_1", "lbl_qualify_1", "lbl_practice_2", "lbl_qualify_2",
                                               "lbl_warm_up", "lbl_race_1", "lbl_race_2"})
                          if (const auto* label = dynamic_cast<const Label*>(form.FindElement(name)))
                              titles.push_back(label->RowText(label->m_nFirstRow));
                  }),
                  "");
    }
    ASSERT_EQ(titles.size(), 7u * kChampEvents);
    EXPECT_EQ(titles.front(), "Friday - Practice 1 - Island");
    std::vector<std::string> cut;
    for (const std::int32_t state : {71, 76}) {
        EXPECT_EQ(enter(set, state, [&](Form& form) {
                      auto* day = dynamic_cast<Label*>(form.FindElement("LBL_Day"));
                      ASSERT_NE(day, nullptr);
                      for (const std::string& title : titles)
                          if (day->TextExtent(title) > day->m_nWidth)
                              cut.push_back(std::string(form.Name()) + ": \"" + title + "\" (" +
                                            std::to_string(day->TextExtent(title)) + " pixels of " +
                                            std::to_string(day->m_nWidth) + ")");
                  }),
                  "");
    }
    std::string list;
    for (const std::string& line : cut)
        list += "  " + line + "\n";
    EXPECT_TRUE(cut.empty()) << list;
    set.Reset();
    SetCurrentMenuManager(&manager_);
}

// The telemetry browser and plot called during a weekend's session (the
// menus in one of its states, 64 to 70) show the round's caption and
// number besides the bike and the session: their layout holds together
// then too (the walk above enters them at their own states, which hide
// the round).
TEST_F(MenuWalk, TheTelemetryScreensOfAWeekendsSessionShowTheRoundApartFromTheirOtherTexts)
{
    MenuManager set;
    load(set, ".\\menu\\menu.dat");
    std::vector<std::string> offenders;
    for (const std::int32_t screenState : {84, 83})
        for (const std::int32_t sessionState : {64, 68}) {
            const std::int32_t index = set.ScreenForState(screenState);
            ASSERT_GE(index, 0) << screenState;
            set.m_nState = sessionState;
            set.m_nShownScreen = index;
            Form& form = *set.Screen(index);
            form.ShowScreen();
            form.Invalidate();
            form.PaintAll();
            const Control* round = form.FindElement("LBL_Round");
            ASSERT_NE(round, nullptr) << form.Name();
            EXPECT_TRUE(round->IsVisibleInState()) << form.Name() << " hides the round in state " << sessionState;
            for (const std::string& offender : LayoutOffenders(form))
                offenders.push_back(std::string(form.Name()) + ": " + offender);
            form.LeaveScreen();
        }
    set.Reset();
    SetCurrentMenuManager(&manager_);
    std::string list;
    for (const std::string& line : offenders)
        list += "  " + line + "\n";
    EXPECT_TRUE(offenders.empty()) << list;
}

TEST_F(MenuWalk, EveryScreenKeepsItsElementsOnScreenApartAndItsTextsWhole)
{
    const SetSpec sets[] = {{".\\menu\\menu.dat", kCodeStates},
                            {".\\menu\\menudial.dat", kDialogueStates},
                            {".\\menu\\MultiDlg.dat", {1, 2, 3, 4, 5}},
                            {".\\menu\\startvid.dat", {1}}};
    std::ostringstream table;
    std::set<std::string> seen;
    std::set<std::string> hinted;  // screens whose key hint was found
    for (const SetSpec& spec : sets) {
        MenuManager set;
        load(set, spec.file);
        std::set<std::int32_t> states(spec.states.begin(), spec.states.end());
        for (const MenuManager::Transition& t : set.m_Transitions)
            states.insert(t.state);
        for (std::int32_t state : states) {
            const std::string what = enter(set, state, [&](Form& form) {
                if (FootHint(form).found())
                    hinted.insert(form.Name());
                for (const std::string& offender : LayoutOffenders(form)) {
                    const std::string line = std::string(form.Name()) + ": " + offender;
                    if (seen.insert(line).second)
                        table << "  " << line << " [state " << state << "]\n";
                }
            });
            EXPECT_EQ(what, "") << spec.file << " state " << state;
        }
        set.Reset();
    }
    SetCurrentMenuManager(&manager_);
    // The hints are read from the pictures: the lobby's and the main menu's are.
    EXPECT_TRUE(hinted.count("Multi03") && hinted.count("start01")) << hinted.size() << " screens with a hint";
    EXPECT_TRUE(seen.empty()) << seen.size() << " offenders:\n" << table.str();
}

} // namespace
