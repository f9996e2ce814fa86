// The focus rings of the shipped screens, walked by keys alone: every state
// of every demo menu set is entered as the menus enter it, with the screen
// handlers installed, and Down is pressed round the screen until the focus
// comes back to where it started; Up walks the same ring the other way.
// Every stop must be a control the player sees take the focus (enabled,
// shown, on the screen, drawn otherwise while it has the focus), every
// control he can use must be a stop, once, and the ring must close. The
// rings are the table of docs/screens.md ("Focus rings"), which the test
// checks (TORVANE_UPDATE_FOCUS_RINGS=1 writes it).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "input/input_manager.h"
#include "menu/check_box.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/screen_hooks.h"
#include "menu/scroll_bar.h"
#include "menu/window.h"
#include "platform/clock.h"
#include "screens/live_labels.h"
#include "screens/navigation.h"
#include "screens/screen_binding.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/demo_data.h"

namespace {

const std::filesystem::path& ring_folder()
{
    static const std::filesystem::path folder = torvane_test::install_named_demo_data("focus-ring");
    return folder;
}

std::int32_t NoAnswer(const char*, std::int32_t)
{
    return 0;
}

// The most Down presses a ring may take: a list is walked row by row.
constexpr int kMaxPresses = 400;

// Half the period of a text cursor's blink, in ms of the menu clock.
constexpr std::uint32_t kBlinkPhase = 512;

// Controls the keys do not reach yet, each a known gap ("screen: fault"),
// none today: a gap mended leaves the list.
const std::set<std::string> kKnownGaps = {};

// Where the focus is: a screen's element, and in a window (a page of the
// page browser) the window's control that has the window's focus.
struct Stop {
    std::int32_t element = kFocusNothing;
    std::int32_t child = kFocusNothing;
    bool operator==(const Stop&) const = default;
};

// One walk of a screen in one state.
struct Walk {
    std::string screen;
    std::vector<std::string> ring;     // the stops' names, from the focus the screen opens with
    std::vector<std::string> faults;   // what is wrong, one line each
};

class FocusRing : public menu_test::MenuFixture {
protected:
    FocusRing() : cwd_(ring_folder()) {}

    void SetUp() override
    {
        MenuFixture::SetUp();
        // The arcade bike choice of the main set holds a carousel.
        open_menu_engine("menu\\3d\\podium.pal");
        SetTheGameSettings(&settings_);
        SetTheInputManager(&input_);
        champ_.Start();
        // A simulation championship at its first event, the player entered,
        // its first practice run: the sessions screen has sessions done and
        // sessions to come.
        Championship& champ = TheChampionship();
        champ.GameMode = 4;
        for (int id = 0; id < 8; ++id)
            champ.AddEntry(id, id == 3 ? kEntryLocalPlayer : kEntryComputer);
        champ.SetSessionKind(kSessionKindPractice1);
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

    // The pixels of a control's rectangle (clipped to the screen) as the
    // screen is painted now.
    std::vector<std::uint32_t> pixels_of(const Control& c) const
    {
        std::vector<std::uint32_t> out;
        for (int y = std::max(0, c.GetTop()); y < std::min(480, c.GetBottom()); ++y)
            for (int x = std::max(0, c.GetLeft()); x < std::min(640, c.GetRight()); ++x)
                out.push_back(pixel(x, y));
        return out;
    }

    static void repaint(Form& form)
    {
        form.Invalidate();
        form.PaintAll();
    }

    // A control's look in both phases of a text cursor's blink.
    std::vector<std::uint32_t> look_of(Form& form, const Control& c)
    {
        std::vector<std::uint32_t> both;
        for (const std::uint32_t clock : {1000u, 1000u + kBlinkPhase}) {
            platform::set_test_clock(clock);
            repaint(form);
            const std::vector<std::uint32_t> one = pixels_of(c);
            both.insert(both.end(), one.begin(), one.end());
        }
        platform::set_test_clock(1000);
        return both;
    }

    // Enters the screen of `state` as the menus do and walks its ring.
    Walk walk(MenuManager& set, std::int32_t state)
    {
        Walk w;
        const std::int32_t index = set.ScreenForState(state);
        Form& form = *set.Screen(index);
        w.screen = form.Name();
        set.m_nState = state;
        set.m_nShownScreen = index;
        try {
            form.ShowScreen();
            repaint(form);
        } catch (const std::exception& e) {
            w.faults.push_back(std::string("not shown: ") + e.what());
            return w;
        }
        const auto named = [](const Control* c, std::int32_t e) {
            return c && c->Name()[0] ? std::string(c->Name()) : "#" + std::to_string(e);
        };
        const auto focus_now = [&] {
            Stop s{form.m_nFocus, kFocusNothing};
            if (const auto* window = dynamic_cast<const Window*>(form.Element(s.element)))
                s.child = window->Children().m_nFocus;
            return s;
        };
        // The control a stop is (a window's focused control), null for a
        // window with none focused.
        const auto control_of = [&](const Stop& s) -> const Control* {
            const Control* c = form.Element(s.element);
            if (const auto* window = dynamic_cast<const Window*>(c))
                return window->Children().Element(s.child);
            return c;
        };
        const auto name = [&](const Stop& s) {
            const Control* c = form.Element(s.element);
            if (const auto* window = dynamic_cast<const Window*>(c))
                return named(c, s.element) + "/" + named(window->Children().Element(s.child), s.child);
            return named(c, s.element);
        };
        const auto on_screen = [](const Control& c) {
            return c.m_nWidth > 0 && c.m_nHeight > 0 && c.GetLeft() >= 0 && c.GetTop() >= 0 && c.GetRight() <= 640 &&
                   c.GetBottom() <= 480;
        };
        // The controls the player can use: whatever takes the focus, and a
        // shown button, check box or page link that does not.
        std::vector<std::string> usable;
        const auto usable_in = [&](const Form& f, const std::string& prefix) {
            for (std::int32_t e = 0; e < f.ElementCount(); ++e) {
                const Control& c = *f.Element(e);
                const bool button = c.m_nType == kControlCommandButton &&
                                    static_cast<const CommandButton&>(c).m_nState != kButtonDisabled;
                // A window's stops are its controls, listed on their own.
                if (c.m_nType == kControlWindow)
                    continue;
                if (c.CanTakeFocus() ||
                    (c.IsVisibleInState() && on_screen(c) && (button || c.m_nType == kControlCheckBox)))
                    usable.push_back(prefix + (c.Name()[0] ? std::string(c.Name()) : "#" + std::to_string(e)));
            }
        };
        usable_in(form, "");
        for (std::int32_t e = 0; e < form.ElementCount(); ++e)
            if (const auto* window = dynamic_cast<const Window*>(form.Element(e)); window && window->IsVisibleInState())
                usable_in(window->Children(), std::string(window->Name()) + "/");

        const Stop start = focus_now();
        if (start.element < 0) {
            for (const std::string& u : usable)
                w.faults.push_back(u + " is not reached by the keys (the screen opens with no focus)");
            form.LeaveScreen();
            return w;
        }
        // The stops in the order Down reaches them; each stop's look while
        // it has the focus.
        // A window with no control focused is looked at whole.
        const auto look_at = [&](const Stop& s) {
            const Control* c = control_of(s);
            return look_of(form, c ? *c : *form.Element(s.element));
        };
        std::vector<Stop> stops = {start};
        std::vector<std::vector<std::uint32_t>> focused_look = {look_at(start)};
        bool closed = false;
        for (int press = 0; press < kMaxPresses; ++press) {
            const Stop before = focus_now();
            set.FocusNext();
            repaint(form);
            const Stop now = focus_now();
            if (now == before)
                continue;  // a list stepping its rows, or a lone stop
            // The stop left looks otherwise now: its focus was seen.
            if (focused_look.back() == look_at(before))
                w.faults.push_back(name(before) + " does not show the focus");
            if (now == start) {
                closed = true;
                break;
            }
            stops.push_back(now);
            focused_look.push_back(look_at(now));
        }
        if (!closed && stops.size() > 1)
            w.faults.push_back("the ring does not close within " + std::to_string(kMaxPresses) + " presses");
        // A lone stop shows its focus against no focus at all; a title
        // card's button over the whole screen is the screen itself.
        if (const Control& lone = *form.Element(stops[0].element);
            stops.size() == 1 && !(lone.m_nWidth >= 640 && lone.m_nHeight >= 480)) {
            const Stop only = stops[0];
            form.SetFocus(kFocusNothing);
            if (focused_look[0] == look_at(only))
                w.faults.push_back(name(only) + " does not show the focus");
        }
        std::map<std::string, int> seen;
        for (const Stop& s : stops) {
            const Control* c = control_of(s);
            w.ring.push_back(name(s));
            if (++seen[name(s)] == 2)
                w.faults.push_back(name(s) + " is a stop twice");
            if (!c || !c->CanTakeFocus())
                w.faults.push_back(name(s) + " is a stop but is disabled or hidden");
            else if (!on_screen(*c))
                w.faults.push_back(name(s) + " is a stop off the screen");
        }
        for (const std::string& u : usable)
            if (!seen.count(u))
                w.faults.push_back(u + " is not in the ring");
        // Up walks the same ring backwards.
        if (closed) {
            std::vector<std::string> back = {name(focus_now())};
            for (int press = 0; press < kMaxPresses && back.size() <= stops.size(); ++press) {
                const Stop before = focus_now();
                set.FocusPrevious();
                if (focus_now() == before)
                    continue;
                if (focus_now() == start)
                    break;
                back.push_back(name(focus_now()));
            }
            std::vector<std::string> expected = {w.ring[0]};
            expected.insert(expected.end(), w.ring.rbegin(), w.ring.rend() - 1);
            if (back != expected)
                w.faults.push_back("Up walks another ring");
        }
        form.LeaveScreen();
        return w;
    }

    torvane_test::ScopedCwd cwd_;
    GameSettings settings_;
    InputManager input_;
    ChampObjects champ_;
};

std::string Joined(const std::vector<std::string>& parts, const char* between)
{
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : between) + p;
    return out;
}

const char* const kSets[] = {".\\menu\\menu.dat", ".\\menu\\menudial.dat", ".\\menu\\MultiDlg.dat",
                             ".\\menu\\startvid.dat"};

constexpr const char* kTableStart = "<!-- focus rings: written by tests/screens/focus_ring_test.cpp -->";
constexpr const char* kTableEnd = "<!-- end of focus rings -->";

TEST_F(FocusRing, EveryShippedScreensRingHoldsEveryUsableControlOnceAndNothingElse)
{
    // Per set and screen, the states that walk each distinct ring.
    struct Row {
        std::string set, screen, ring;
        std::vector<std::int32_t> states;
    };
    std::vector<Row> rows;
    std::vector<std::string> faults;
    std::set<std::string> gaps;
    for (const char* file : kSets) {
        MenuManager set;
        SetCurrentMenuManager(&set);
        set.Load(file);
        set.LoadAllScreens();
        std::set<std::int32_t> states;
        for (const MenuManager::StateScreen& s : set.m_StateScreens)
            if (s.screen >= 0)
                states.insert(s.state);
        const std::string set_name = std::filesystem::path(std::string(file).substr(7)).stem().string();
        for (std::int32_t state : states) {
            const Walk w = walk(set, state);
            for (const std::string& f : w.faults) {
                if (kKnownGaps.count(w.screen + ": " + f)) {
                    gaps.insert(w.screen + ": " + f);
                    continue;
                }
                faults.push_back(set_name + " " + w.screen + " [state " + std::to_string(state) + "]: " + f);
            }
            const std::string ring = w.ring.empty() ? "(no focus)" : Joined(w.ring, ", ");
            auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
                return r.set == set_name && r.screen == w.screen && r.ring == ring;
            });
            if (row == rows.end())
                rows.push_back({set_name, w.screen, ring, {state}});
            else
                row->states.push_back(state);
        }
        set.Reset();
    }
    SetCurrentMenuManager(&manager_);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.set, a.states.front()) < std::tie(b.set, b.states.front());
    });

    std::ostringstream table;
    table << kTableStart << "\n\n| set | screen | states | ring (Down from the focus it opens with) |\n|---|---|---|---|\n";
    for (const Row& r : rows) {
        std::vector<std::string> states;
        for (std::int32_t s : r.states)
            states.push_back(std::to_string(s));
        table << "| " << r.set << " | " << r.screen << " | " << Joined(states, " ") << " | " << r.ring << " |\n";
    }
    table << "\n" << kTableEnd;

    std::ostringstream list;
    for (const std::string& f : faults)
        list << "  " << f << "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << list.str();
    // A gap mended leaves the list.
    EXPECT_EQ(gaps, kKnownGaps);

#ifdef TORVANE_SCREENS_DOC
    std::ifstream in(TORVANE_SCREENS_DOC, std::ios::binary);
    ASSERT_TRUE(in) << TORVANE_SCREENS_DOC;
    std::stringstream doc;
    doc << in.rdbuf();
    in.close();
    std::string text = doc.str();
    const std::size_t from = text.find(kTableStart);
    const std::size_t to = text.find(kTableEnd);
    ASSERT_NE(from, std::string::npos) << "docs/screens.md has no table of focus rings";
    ASSERT_NE(to, std::string::npos);
    const std::string shown = text.substr(from, to + std::string(kTableEnd).size() - from);
    if (const char* update = std::getenv("TORVANE_UPDATE_FOCUS_RINGS"); update && std::string(update) == "1") {
        text.replace(from, shown.size(), table.str());
        const std::string temp = std::string(TORVANE_SCREENS_DOC) + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary);
            out << text;
        }
        std::filesystem::rename(temp, TORVANE_SCREENS_DOC);
    } else {
        EXPECT_EQ(shown, table.str()) << "the focus rings of docs/screens.md are not the screens' "
                                         "(TORVANE_UPDATE_FOCUS_RINGS=1 writes them)";
    }
#endif
}

} // namespace
