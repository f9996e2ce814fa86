// The key hints drawn at the feet of the demo menus' backgrounds, held to
// the screens that show them: every key a hint names is one the table
// claims, and each claim is true of every screen whose background is the
// hint's picture (its hot keys, its buttons' commands, the menu set's way
// back on Esc), so that a hint and its screens cannot disagree unseen.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/binding_names.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/menu_manager.h"
#include "menu/scroll_bar.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_dir.h"
#include "tools/datakit/demo_screen_hints.h"

namespace {

using datakit::KeyClaim;
using datakit::ScreenHint;

const std::filesystem::path& hints_folder()
{
    static const std::filesystem::path folder = torvane_test::install_named_demo_data("key-hints");
    return folder;
}

// The words of a hint that name keys: the named keys, "-" and "+", a
// capital or a digit standing alone ("Down:" and "automatic," lose their
// marks).
std::set<std::string> KeysNamed(const std::string& text)
{
    static const std::set<std::string> names = {"Enter", "Esc", "Up", "Down", "Left", "Right", "-", "+"};
    std::set<std::string> keys;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        while (!word.empty() && (word.back() == ':' || word.back() == ','))
            word.pop_back();
        const bool single = word.size() == 1 && (std::isupper(static_cast<unsigned char>(word[0])) ||
                                                 std::isdigit(static_cast<unsigned char>(word[0])));
        if (names.count(word) || single)
            keys.insert(word);
    }
    return keys;
}

TEST(KeyHintWords, TheKeysAHintNamesAreItsKeyWordsOnly)
{
    EXPECT_EQ(KeysNamed("Type a name  Enter race  Down: 2 new"), (std::set<std::string>{"Enter", "Down", "2"}));
    EXPECT_EQ(KeysNamed("then Enter automatic, M manual   Esc back"),
              (std::set<std::string>{"Enter", "M", "Esc"}));
    EXPECT_EQ(KeysNamed("-  +  scroll     Left / Right set"), (std::set<std::string>{"-", "+", "Left", "Right"}));
}

// The scan code of a key as a hint names it; -1 for "-" and "+", which name
// buttons on the screen.
std::int32_t ScanCode(const std::string& key)
{
    static const std::map<std::string, std::int32_t> named = {{"Enter", 28}, {"Esc", 1},    {"Up", 200},
                                                              {"Down", 208}, {"Left", 203}, {"Right", 205}};
    if (auto it = named.find(key); it != named.end())
        return it->second;
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        for (int code = 1; code < 256; ++code)
            if (ScanCodeToChar(code) == std::toupper(static_cast<unsigned char>(key[0])))
                return code;
    return -1;
}

// Per screen name, the hint pictures its screen file names ("Graphic =
// art\<picture>.pcx").
std::map<std::string, std::string> ScreensShowingHints(const std::filesystem::path& menu)
{
    std::set<std::string> pictures;
    for (const ScreenHint& hint : datakit::screen_hints())
        pictures.insert(hint.picture);
    std::map<std::string, std::string> shown;
    for (const auto& entry : std::filesystem::directory_iterator(menu)) {
        if (entry.path().extension() != ".dat")
            continue;
        std::ifstream in(entry.path());
        std::string line, screen;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string first, second, third;
            words >> first >> second >> third;
            if (first == "Begin" && second == "form")
                screen = third;
            const std::string prefix = "art\\";
            if (first == "Graphic" && third.rfind(prefix, 0) == 0 && third.size() > prefix.size() + 4) {
                const std::string picture = third.substr(prefix.size(), third.size() - prefix.size() - 4);
                if (pictures.count(picture) && !screen.empty())
                    shown[screen] = picture;
            }
        }
    }
    return shown;
}

class KeyHints : public menu_test::MenuFixture {
protected:
    KeyHints() : cwd_(hints_folder()) {}
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The arcade bike choice of the main set holds a carousel.
        open_menu_engine("menu\\3d\\podium.pal");
    }

    // What is wrong with one claim on one screen of a set, or "".
    static std::string Check(const MenuManager& set, const Form& form, const KeyClaim& claim)
    {
        const std::string key = claim.key;
        const std::int32_t code = ScanCode(key);
        if (code < 0 && key != "-" && key != "+")
            return key + " is no key the test knows";
        if (claim.control) {
            const Control* control = form.FindElement(claim.control);
            if (!control)
                return std::string("has no ") + claim.control;
            if (code >= 0 && !form.IsHotKey(code, control))
                return key + " is not " + claim.control + "'s key";
            if (claim.back) {
                const auto* button = dynamic_cast<const CommandButton*>(control);
                if (!button || button->m_nCommand != 0)
                    return std::string(claim.control) + " does not go back";
            }
            return "";
        }
        bool hot = false;
        for (std::int32_t e = 0; e < form.ElementCount() && !hot; ++e)
            hot = form.IsHotKey(code, form.Element(e));
        if (key == "Esc") {
            if (hot)
                return "";
            // Every state showing the screen leaves it on command 0, or is
            // one a handler calls (a state with no way on of its own goes
            // back to its caller).
            for (const MenuManager::StateScreen& s : set.m_StateScreens) {
                if (s.screen < 0 || set.Screen(s.screen) != &form)
                    continue;
                bool any = false, back = false;
                for (const MenuManager::Transition& t : set.m_Transitions)
                    if (t.state == s.state) {
                        any = true;
                        back = back || t.command == 0;
                    }
                if (any && !back)
                    return "Esc leads nowhere in state " + std::to_string(s.state);
            }
            return "";
        }
        if (key == "Enter") {
            const Control* button = nullptr;
            for (std::int32_t e = 0; e < form.ElementCount() && !button; ++e)
                if (form.IsHotKey(code, form.Element(e)))
                    button = form.Element(e);
            if (claim.back) {
                const auto* enter = dynamic_cast<const CommandButton*>(button);
                return enter && enter->m_nCommand == 0 ? "" : "Enter does not go back";
            }
            return button || form.m_nFocus != kFocusNone ? "" : "Enter presses nothing";
        }
        if (key == "Up" || key == "Down")
            return hot || form.m_nFocus != kFocusNone ? "" : key + " moves nothing";
        if (key == "Left" || key == "Right") {
            for (std::int32_t e = 0; e < form.ElementCount() && !hot; ++e)
                hot = dynamic_cast<const ScrollBar*>(form.Element(e)) != nullptr;
            return hot ? "" : key + " steps nothing";
        }
        return hot ? "" : key + " is no key of the screen";
    }

    torvane_test::ScopedCwd cwd_;
};

TEST_F(KeyHints, EveryHintNamesTheKeysOfTheScreensShowingIt)
{
    std::vector<std::string> faults;
    // The words of each hint and the table's claims are the same keys.
    for (const ScreenHint& hint : datakit::screen_hints()) {
        std::set<std::string> claimed;
        for (const KeyClaim& claim : hint.keys)
            claimed.insert(claim.key);
        if (claimed != KeysNamed(hint.text))
            faults.push_back(std::string(hint.picture) + ": the hint \"" + hint.text +
                             "\" names other keys than the table claims");
    }

    const std::map<std::string, std::string> shown = ScreensShowingHints(hints_folder() / "menu");
    std::set<std::string> checked;
    for (const char* file : {".\\menu\\menu.dat", ".\\menu\\menudial.dat", ".\\menu\\MultiDlg.dat"}) {
        MenuManager set;
        SetCurrentMenuManager(&set);
        set.Load(file);
        set.LoadAllScreens();
        for (std::int32_t i = 0; i < set.ScreenCount(); ++i) {
            const Form& form = *set.Screen(i);
            const auto picture = shown.find(form.Name());
            if (!form.IsLoaded() || picture == shown.end())
                continue;
            checked.insert(picture->second);
            for (const ScreenHint& hint : datakit::screen_hints()) {
                if (picture->second != hint.picture)
                    continue;
                for (const KeyClaim& claim : hint.keys)
                    if (const std::string fault = Check(set, form, claim); !fault.empty())
                        faults.push_back(std::string(form.Name()) + " (" + hint.picture + ", \"" + claim.key +
                                         "\"): " + fault);
            }
        }
        set.Reset();
    }
    SetCurrentMenuManager(&manager_);
    // Every hint is drawn on some screen: the table holds no hint of its own.
    for (const ScreenHint& hint : datakit::screen_hints())
        if (!checked.count(hint.picture))
            faults.push_back(std::string(hint.picture) + ": no screen shows it");

    std::ostringstream list;
    for (const std::string& f : faults)
        list << "  " << f << "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << list.str();
}

// Claims untrue of a screen are caught: a key no button of the screen has,
// a key on another button than the one claimed, Enter claimed to go back
// where it does not (the telemetry plot's foot once said "Enter back").
TEST_F(KeyHints, AClaimTheScreenDoesNotBearOutIsAFault)
{
    MenuManager set;
    SetCurrentMenuManager(&set);
    set.Load(".\\menu\\menu.dat");
    set.LoadAllScreens();
    struct Case {
        const char* screen;
        KeyClaim claim;
        const char* fault;
    };
    const Case cases[] = {
        {"Arcade08", {"S"}, "S is no key of the screen"},
        {"Sim11", {"Q", "save"}, "Q is not save's key"},
        {"Sim11", {"Enter", "ok", true}, "ok does not go back"},
        {"game09", {"Enter", nullptr, true}, "Enter does not go back"},
        {"Sim13", {"Left", "next_Track_var"}, "Left is not next_Track_var's key"},
        {"Sim10", {"Left"}, "Left steps nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const Form* form = set.FindScreen(c.screen);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(Check(set, *form, c.claim), c.fault);
    }
    set.Reset();
    SetCurrentMenuManager(&manager_);
}

} // namespace
