/*
 * Checks the menu Form and its controls: focus movement by keys, hot keys, typed characters, the
 * prepare and draw hooks, screens loaded from files, control slides, visibility, names and saved
 * state files. CurrentManager installs an application record and a menu manager as current for one
 * scope, and every check that builds a form does so while one is alive, since showing, focusing
 * and visibility read its state. BuildScreen turns a letter string into elements, and the two
 * parameterised suites feed it tables of focus and typing cases. ScreenFileTest works in a fresh
 * temporary folder made the working folder: Place writes a screen or defaults file there, then
 * Load parses it into a Form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/form_parser.h"
#include "app/game_app.h"
#include "app/game_error.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/image.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/screen_hooks.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path_resolver.h"
#include "tests/support/temp_dir.h"
#include "tools/datakit/form_file_writer.h"

namespace {

// A manager made current for one test, with the menu state given.
// The application record is installed too: entering a screen asks it
// whether a network game runs.
struct CurrentManager {
    GameApp app;
    MenuManager manager;
    CurrentManager(std::int32_t state = 1)
    {
        SetTheGameApp(&app);
        manager.m_nState = state;
        SetCurrentMenuManager(&manager);
    }
    // The destructor body clears both global pointers, in the reverse order of installation,
    // before the members themselves are destroyed, so no pointer to a dead record stays current
    // after the scope ends.
    ~CurrentManager()
    {
        SetCurrentMenuManager(nullptr);
        SetTheGameApp(nullptr);
    }
};

// A screen described by one letter per element: 'B' a button, 'D' a
// disabled button, 'L' a focusable label, 'l' a label that cannot take the
// focus, 'I' a focusable image, 'h' a focusable label hidden in this state,
// 'e' a focusable label with nothing in it (a list of no rows).
void BuildScreen(Form& form, MenuManager& manager, const std::string& kinds)
{
    // The owner and id are set before any element is added. Each element is named by its letter
    // and its index ("B0", "L1", "B2" for "BLB"), so names stay unique when letters repeat.
    form.m_pOwner = &manager;
    form.m_nId = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string name = std::string(1, kinds[i]) + std::to_string(i);
        const char kind = kinds[i];
        // Only 'B' and 'D' make buttons and 'I' an image; every other letter, 'l', 'h' and 'e'
        // included, makes a label.
        const std::int32_t type = kind == 'B' || kind == 'D' ? kControlCommandButton
                                  : kind == 'I'               ? kControlImage
                                                              : kControlLabel;
        Control* control = form.AddElement(type, nullptr, name.c_str());
        // Only 'l' is marked unfocusable; 'D', 'h' and 'e' keep the flag set, so when a case
        // expects them to be passed over, that comes from their disabled, hidden or empty state
        // rather than from this flag.
        control->m_bCanHaveFocus = kind == 'l' ? 0 : 1;
        // No manager in this file is put in state 77, so such a control is hidden wherever it is
        // checked.
        if (kind == 'h')
            control->m_nVisibleInState = 77;
        // 'e' is left without text, giving a label with no rows: the empty list the focus cases
        // expect to be skipped.
        if (kind == 'L' || kind == 'h')
            static_cast<Label*>(control)->SetText("a row");
        if (kind == 'D')
            static_cast<CommandButton*>(control)->Disable();
    }
}

struct FocusCase {
    const char* what;
    const char* kinds;
    // Otherwise the index of the element bound to Enter; the cases expect ShowScreen to give that
    // element the first focus, e.g. element 3 in "BBLBI".
    int enter_key_element;   // -1: no Enter hot key
    const char* keys;        // 'D' down (next), 'U' up (previous), 'R' right, 'L' left
    // One value more than there are keys: the first is the focus ShowScreen chose, where -2 means
    // a screen with no button and -1 that nothing could take the focus.
    std::vector<int> focus;  // after ShowScreen, then after each key
};

class FocusTest : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusTest, KeysMoveTheFocusAsTheScreenAllows)
{
    const FocusCase& c = GetParam();
    CurrentManager current;
    Form form;
    BuildScreen(form, current.manager, c.kinds);
    if (c.enter_key_element >= 0)
        form.addhotkey(kKeyEnter, form.Element(c.enter_key_element));
    form.ShowScreen();
    std::vector<int> seen{form.m_nFocus};
    for (const char* k = c.keys; *k; ++k) {
        if (*k == 'D')
            form.FocusNext();
        else if (*k == 'U')
            form.FocusPrevious();
        else if (*k == 'R')
            form.KeyRight();
        else
            form.KeyLeft();
        // The focus the key chose is applied again through SetFocus, and the value recorded is
        // what the form holds after that call.
        form.SetFocus(form.m_nFocus);
        seen.push_back(form.m_nFocus);
    }
    EXPECT_EQ(seen, c.focus) << c.what;
}

// Traced examples: "BLB" with DDDUU gives 0,1,2,0,2,1, Down from the last element wrapping to 0
// and Up from 0 wrapping to 2; with DRULR, Right from the label (1) goes on to 2, Left from the
// label goes back to 0, and Right from button 0 leaves it at 0. The descriptions contain spaces,
// which gtest does not allow in test names, so cases are named by their index.
INSTANTIATE_TEST_SUITE_P(
    Screens, FocusTest,
    ::testing::Values(
        FocusCase{"buttons and a label cycle forwards and back", "BLB", -1, "DDDUU", {0, 1, 2, 0, 2, 1}},
        FocusCase{"a screen without a button has no focus navigation", "LLI", -1, "DDU", {-2, -2, -2, -2}},
        FocusCase{"labels that cannot take the focus are passed over", "BllB", -1, "DDD", {0, 3, 0, 3}},
        FocusCase{"an empty list is passed over both ways", "BeBe", -1, "DDUU", {0, 2, 0, 2, 0}},
        FocusCase{"a disabled button is passed over", "BDB", -1, "DD", {0, 2, 0}},
        FocusCase{"a control hidden in this state is passed over", "BhB", -1, "DU", {0, 2, 0}},
        FocusCase{"beside the Enter button every button is reached too", "BBLBI", 3, "DDDDU", {3, 4, 0, 1, 2, 1}},
        FocusCase{"beside the Enter button a disabled one is passed over", "BDBl", 0, "DDUU", {0, 2, 0, 2, 0}},
        FocusCase{"with nothing focusable the search ends, focus unchanged", "Dl", -1, "DUD", {-1, -1, -1, -1}},
        FocusCase{"Right and Left pass the focus on from a list, not from a button", "BLB", -1, "DRULR",
                  {0, 1, 2, 1, 0, 0}},
        FocusCase{"Right from a list passes over what cannot take the focus", "LlDB", -1, "R", {0, 3}}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return "Case" + std::to_string(info.index); });

// State 5 is the manager's state, so moving element 0 to state 6 hides it and the shared key 30
// falls to element 1; putting it back in state 5 returns the key to element 0, and an unbound key
// gives -1 and nullptr.
TEST(FormHotKeys, TheFirstVisibleControlOfAKeyWins)
{
    CurrentManager current(5);
    Form form;
    BuildScreen(form, current.manager, "BBB");
    form.addhotkey(30, form.Element(0));
    form.addhotkey(30, form.Element(1));
    form.addhotkey(31, form.Element(2));
    EXPECT_EQ(form.FindHotKey(30), 0);
    form.Element(0)->m_nVisibleInState = 6;  // shown only in state 6
    EXPECT_EQ(form.FindHotKey(30), 1);
    EXPECT_EQ(form.HotKeyControl(30), form.Element(1));
    form.Element(0)->m_nVisibleInState = 5;
    EXPECT_EQ(form.FindHotKey(30), 0);
    EXPECT_EQ(form.FindHotKey(99), -1);
    EXPECT_EQ(form.HotKeyControl(99), nullptr);
}

TEST(FormFocus, ClearForgetsTheFocusAndSetFocusChecksTheNumber)
{
    CurrentManager current;
    Form form;
    BuildScreen(form, current.manager, "BBB");
    form.ShowScreen();
    form.SetFocus(2);
    ASSERT_EQ(form.m_nLastFocused, 2);
    // Clear drops both focus numbers to kFocusNone and leaves the form not loaded, yet the same
    // record can be filled again by BuildScreen.
    form.Clear();
    EXPECT_EQ(form.m_nFocus, kFocusNone);
    EXPECT_EQ(form.m_nLastFocused, kFocusNone);
    EXPECT_FALSE(form.IsLoaded());
    // The record reused for a smaller screen: no element past the new ones
    // is told it lost or got the focus.
    BuildScreen(form, current.manager, "B");
    // With only element 0 present, asking for element 2 leaves kFocusNothing instead of the
    // out-of-range number, while a valid index is kept as given.
    form.SetFocus(2);
    EXPECT_EQ(form.m_nFocus, kFocusNothing);
    form.SetFocus(0);
    EXPECT_EQ(form.m_nFocus, 0);
}

// Typed characters go to one field of a screen. Letters: 'F' a field being
// typed in that takes the focus, 'f' one that never takes it (a typing
// line), 'h' a typing line hidden in this state, 'B' a button. The
// characters typed are "ab", Backspace, "c"; each case names the fields
// that read "ac" (every other one stays empty).
struct TypingCase {
    const char* what;
    const char* kinds;
    // The element index passed to SetFocus before typing; a button's index means no field holds
    // the focus.
    int focus;
    std::vector<int> typed_into;
};

class TypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingTest, ACharacterGoesToOneFieldOnly)
{
    const TypingCase& c = GetParam();
    CurrentManager current;
    Form form;
    // The owner and id are set here by hand because these fields need an edit setup that
    // BuildScreen does not give.
    form.m_pOwner = &current.manager;
    form.m_nId = 0;
    for (std::size_t i = 0; i < std::strlen(c.kinds); ++i) {
        const char kind = c.kinds[i];
        const std::string name = std::string(1, kind) + std::to_string(i);
        Control* control = form.AddElement(kind == 'B' ? kControlCommandButton : kControlLabel, nullptr, name.c_str());
        // 'f' and 'h' stay unfocusable: they are the typing lines, which receive characters
        // without holding the focus.
        control->m_bCanHaveFocus = kind == 'F' || kind == 'B' ? 1 : 0;
        if (kind == 'h')
            control->m_nVisibleInState = 77;
        if (kind != 'B') {
            auto* field = static_cast<Label*>(control);
            // An edit row in a game font (none loaded: the width is not
            // measured while the row scrolls).
            field->m_nFontKind = kFontGame;
            field->m_bEditable = 1;
            // The field starts empty with one row, checked by the assertion before EditRow(0) puts
            // that row into editing.
            field->SetText("", 20);
            ASSERT_EQ(field->RowCount(), 1);
            field->EditRow(0);
            field->m_bScrollEdit = true;
        }
    }
    form.SetFocus(c.focus);
    // Code 8 is the Backspace, so a field that took all four characters reads "a", "ab", "a", then
    // "ac".
    for (const std::int32_t character : {std::int32_t{'a'}, std::int32_t{'b'}, std::int32_t{8}, std::int32_t{'c'}})
        form.TypeChar(character);
    std::vector<int> typed;
    for (std::int32_t i = 0; i < form.ElementCount(); ++i)
        if (const auto* field = dynamic_cast<const Label*>(form.Element(i)); field && field->m_nType == kControlLabel) {
            const std::string text = field->RowText(0);
            if (text == "ac")
                typed.push_back(i);
            else
                EXPECT_EQ(text, "") << c.what << ": field " << i;
        }
    EXPECT_EQ(typed, c.typed_into) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TypingTest,
    ::testing::Values(
        // Two fields that take the focus (the lobby's name beside a second
        // one) both took every character.
        TypingCase{"of two fields the focused one, the second", "FFB", 1, {1}},
        TypingCase{"of two fields the focused one, the first", "FFB", 0, {0}},
        TypingCase{"two fields that take the focus, neither focused: none", "BFF", 0, {}},
        TypingCase{"the focus elsewhere: the typing line, not the other field", "BFf", 0, {2}},
        TypingCase{"a focused field before the typing line", "BfF", 2, {2}},
        TypingCase{"the focus elsewhere: a screen's only field", "BF", 0, {1}},
        TypingCase{"a hidden typing line takes nothing", "BhF", 0, {2}},
        TypingCase{"a hidden line alone: nothing typed", "Bh", 0, {}}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return "Case" + std::to_string(info.index); });

// The hooks are lambdas without captures, so they reach these counters through globals, reset at
// the start of the check that uses them.
int g_PrepareCalls = 0;
bool g_DrawAnswer = true;

TEST(FormHooks, PrepareRunsWithReportsOffAndUserDrawCanStopThePaint)
{
    g_PrepareCalls = 0;
    g_DrawAnswer = true;
    CurrentManager current;
    Form form;
    BuildScreen(form, current.manager, "BL");
    ScreenHooks hooks;
    // The prepare hook checks that no element has kControlReports set while it runs; after
    // ShowScreen every element must have it again.
    hooks.user_prepare = [](Form& f) {
        ++g_PrepareCalls;
        for (std::int32_t i = 0; i < f.ElementCount(); ++i)
            EXPECT_EQ(f.Element(i)->m_nFlags & kControlReports, 0);
        return true;
    };
    hooks.user_draw = [](Form&) { return g_DrawAnswer; };
    SetScreenHooks(hooks);
    // The user-draw flag makes painting consult the draw hook; once that hook answers false,
    // PaintAll returns 0.
    form.m_nFlags |= kFormUserDraw;
    form.ShowScreen();
    EXPECT_EQ(g_PrepareCalls, 1);
    for (std::int32_t i = 0; i < form.ElementCount(); ++i)
        EXPECT_NE(form.Element(i)->m_nFlags & kControlReports, 0);
    g_DrawAnswer = false;
    EXPECT_EQ(form.PaintAll(), 0);
    // Empty hooks are installed again so no later check runs these lambdas.
    SetScreenHooks(ScreenHooks{});
}

class ScreenFileTest : public ::testing::Test {
protected:
    // The temporary folder is made before the working-folder guard is built from it, as the
    // members are declared in that order; current_ comes last and is destroyed first.
    ScreenFileTest() : dir_(torvane_test::make_temp_dir("form")), cwd_(dir_) {}

    void Place(const char* program_path, const datakit::FormFileWriter& file)
    {
        std::string error;
        // The file goes to the path the platform resolves for creating it; the path cache is then
        // invalidated so the next load looks the name up again rather than keeping an earlier
        // answer.
        ASSERT_TRUE(file.write(platform::resolve_for_create(program_path), error)) << error;
        platform::invalidate_path_cache();
    }

    // Loads "<name>.dat" into the form; the thrown message, or "".
    std::string Load(const char* name, Form& form)
    {
        FormParser parser;
        try {
            parser.LoadForm(name);
            // The owner is set only after the parser has read the file, and the id after the form
            // has loaded; any GameError thrown on the way is returned as its message.
            form.m_pOwner = &current_.manager;
            form.Load(parser);
            form.m_nId = 0;
        } catch (const GameError& error) {
            return error.what();
        }
        return "";
    }

    // The colours become the defaults of elements that set none, and the scale origin (10, 20) is
    // added to a sliding element's start position.
    static datakit::FormProperties Header(const char* name)
    {
        datakit::FormProperties form;
        form.name = name;
        form.back_color = 0x203040;
        form.fore_color = 0x00C0FF;
        form.scale_left = 10;
        form.scale_top = 20;
        return form;
    }

    std::filesystem::path dir_;
    torvane_test::ScopedCwd cwd_;
    CurrentManager current_;
};

TEST_F(ScreenFileTest, AnElementTakesEveryCommonProperty)
{
    auto screen = datakit::FormFileWriter::screen();
    screen.form(Header("Props"))
        .key("UserDraw", std::int32_t{1})
        .begin("Label", "Picture")
        .key_color("BackColor", 0x112233)
        .key("CanHaveFocus", std::int32_t{0})
        .key3("ForeColor", std::int32_t{0x1AA}, std::int32_t{0x20}, std::int32_t{0x30})
        .key("Group", std::int32_t{3})
        .key("Index", std::int32_t{7})
        .key("LinkedTo", "Picture")
        .key("PixFromX", std::int32_t{-50})
        .key("PixHeight", std::int32_t{40})
        .key("PixLeft", std::int32_t{100})
        .key("PixTop", std::int32_t{60})
        .key("PixWidth", std::int32_t{80})
        .key("Tag", "hello")
        .key("UserID", std::int32_t{12})
        .key("VisibleInState", std::int32_t{4})
        .end()
        .begin("Label", "Plain")
        .key("PixHeight", std::int32_t{1})
        .key("PixLeft", std::int32_t{2})
        .key("PixTop", std::int32_t{3})
        .key("PixWidth", std::int32_t{4})
        .end()
        .end();
    Place("Props.dat", screen);
    Form form;
    ASSERT_EQ(Load("Props", form), "");
    ASSERT_EQ(form.ElementCount(), 2);
    EXPECT_STREQ(form.Name(), "Props");
    EXPECT_EQ(form.m_nScaleLeft, 10);
    EXPECT_EQ(form.m_nScaleTop, 20);
    // Only the UserDraw key was written, yet loading also sets kFormUserPrepare.
    EXPECT_EQ(form.m_nFlags, kFormUserPrepare | kFormUserDraw);

    const Control& c = *form.Element(0);
    EXPECT_STREQ(c.Name(), "Picture");
    EXPECT_EQ(c.m_BackColor, 0x112233u);
    EXPECT_EQ(c.m_bCanHaveFocus, 1) << "any value, 0 too, makes a control focusable";
    // Worked number: 0x1AA, 0x20 and 0x30 keep only their low bytes 0xAA, 0x20 and 0x30, packed
    // with red lowest as 0x3020AA.
    EXPECT_EQ(c.m_ForeColor, 0x3020AAu) << "each part cut to its low byte, red lowest";
    EXPECT_EQ(c.m_nGroup, 3);
    EXPECT_EQ(c.m_nIndex, 7);
    EXPECT_EQ(c.Linked(), &c) << "a control may link to itself";
    EXPECT_EQ(c.m_nHeight, 40);
    EXPECT_EQ(c.m_nWidth, 80);
    EXPECT_STREQ(c.m_szTag, "hello");
    EXPECT_EQ(c.m_nUserID, 12);
    EXPECT_EQ(c.m_nVisibleInState, 4);
    // A PixFromX key makes the element slide: the target left is PixLeft (100) unshifted, the
    // start left PixFromX plus the scale left (-50 + 10 = -40), and the start top PixTop plus the
    // scale top (60 + 20 = 80).
    EXPECT_EQ(c.m_bSliding, 1);
    EXPECT_EQ(c.m_fTargetLeft, 100.0f);
    EXPECT_EQ(c.m_fStartLeft, -50.0f + 10.0f) << "start shifted by the screen's scale origin";
    EXPECT_EQ(c.m_fStartTop, 60.0f + 20.0f);
    EXPECT_EQ(c.m_nElement, 0);

    const Control& plain = *form.Element(1);
    EXPECT_EQ(plain.m_BackColor, 0x203040u) << "the screen's colours by default";
    EXPECT_EQ(plain.m_ForeColor, 0x00C0FFu);
    // Without keys, Group and UserID default to -1, the focus flag stays off and there is no slide
    // or link.
    EXPECT_EQ(plain.m_nGroup, -1);
    EXPECT_EQ(plain.m_nUserID, -1);
    EXPECT_EQ(plain.m_bCanHaveFocus, 0);
    EXPECT_EQ(plain.m_bSliding, 0);
    EXPECT_EQ(plain.Linked(), nullptr);
}

TEST_F(ScreenFileTest, OutOfOrderKeysAreFoundOnlyWhereTheSecondLookupReaches)
{
    // UserID and Tag written before the positions are passed by the ordered
    // lookup; the screen's defaults file gives UserID, VisibleInState and
    // CanHaveFocus (keys with a second lookup) but not Tag.
    auto screen = datakit::FormFileWriter::screen();
    screen.form(Header("Order"))
        .begin("Label", "Late")
        .key("UserID", std::int32_t{5})
        .key("Tag", "early")
        .key("PixHeight", std::int32_t{1})
        .key("PixLeft", std::int32_t{2})
        .key("PixTop", std::int32_t{3})
        .key("PixWidth", std::int32_t{4})
        .end()
        .end();
    Place("Order.dat", screen);
    Form without;
    ASSERT_EQ(Load("Order", without), "");
    // Without a defaults file the UserID and Tag written before the positions are lost: the UserID
    // stays -1 and the Tag empty.
    EXPECT_EQ(without.Element(0)->m_nUserID, -1);
    EXPECT_STREQ(without.Element(0)->m_szTag, "");

    auto defaults = datakit::FormFileWriter::defaults();
    defaults.begin("Label", "Late")
        .key("CanHaveFocus", std::int32_t{0})
        .key("Tag", "late")
        .key("UserID", std::int32_t{6})
        .key("VisibleInState", std::int32_t{8})
        .end();
    // A defaults file of the same name with ".pat" supplies values for the element of the same
    // name.
    Place("Order.pat", defaults);
    Form with;
    ASSERT_EQ(Load("Order", with), "");
    // The defaults file sets CanHaveFocus to 0, yet the element is focusable, as any value for
    // that key sets the flag.
    EXPECT_EQ(with.Element(0)->m_bCanHaveFocus, 1);
    EXPECT_EQ(with.Element(0)->m_nUserID, 6);
    EXPECT_EQ(with.Element(0)->m_nVisibleInState, 8);
    EXPECT_STREQ(with.Element(0)->m_szTag, "") << "Tag has no second lookup";
}

TEST_F(ScreenFileTest, ANestedFormCreatesNoControlAndBadTypesAreRefused)
{
    const auto image = [](datakit::FormFileWriter& w, const char* type, const char* name) -> datakit::FormFileWriter& {
        return w.begin(type, name)
            .key("PixHeight", std::int32_t{1})
            .key("PixLeft", std::int32_t{2})
            .key("PixTop", std::int32_t{3})
            .key("PixWidth", std::int32_t{4})
            .end();
    };
    auto nested = datakit::FormFileWriter::screen();
    nested.form(Header("Nested"));
    // The inner "Form" block makes no element, and the lowercase "label" still makes a label, so
    // the screen holds one element.
    image(nested, "Form", "Inner");
    image(nested, "label", "Pic");
    nested.end();
    Place("Nested.dat", nested);
    Form form;
    ASSERT_EQ(Load("Nested", form), "");
    ASSERT_EQ(form.ElementCount(), 1);
    EXPECT_EQ(form.Element(0)->m_nType, kControlLabel) << "type words ignore case";

    auto unknown = datakit::FormFileWriter::screen();
    unknown.form(Header("Unknown"));
    image(unknown, "Gizmo", "G");
    unknown.end();
    Place("Unknown.dat", unknown);
    Form bad;
    const std::string message = Load("Unknown", bad);
    // An unknown type word is refused with a message naming the screen file.
    EXPECT_NE(message.find("undef element"), std::string::npos) << message;
    EXPECT_NE(message.find("Unknown.dat"), std::string::npos) << message;

    auto later = datakit::FormFileWriter::screen();
    later.form(Header("Later"));
    image(later, "Plot", "Bar");
    later.end();
    Place("Later.dat", later);
    // A plot reads its legend pictures when it loads: without them the
    // screen does not load.
    Form no_legends;
    const std::string later_message = Load("Later", no_legends);
    EXPECT_NE(later_message.find("not found"), std::string::npos) << later_message;
    EXPECT_NE(later_message.find("Later.dat"), std::string::npos) << later_message;
}

TEST_F(ScreenFileTest, AMissingPositionOrLinkTargetNamesTheElement)
{
    struct Case {
        const char* leave_out;
        const char* message;
    };
    // Each case leaves out one of the four position keys; the message names the missing key, the
    // element and the screen file exactly.
    for (const Case& c : {Case{"PixWidth", "Width not found in Pic (screen file Missing.dat)"}, Case{"PixLeft", "Left not found in Pic (screen file Missing.dat)"},
                          Case{"PixTop", "Top not found in Pic (screen file Missing.dat)"}, Case{"PixHeight", "Height not found in Pic (screen file Missing.dat)"}}) {
        auto screen = datakit::FormFileWriter::screen();
        screen.form(Header("Missing")).begin("Label", "Pic");
        for (const char* key : {"PixHeight", "PixLeft", "PixTop", "PixWidth"})
            if (std::string(key) != c.leave_out)
                screen.key(key, std::int32_t{10});
        screen.end().end();
        Place("Missing.dat", screen);
        Form form;
        EXPECT_EQ(Load("Missing", form), c.message);
    }
    auto screen = datakit::FormFileWriter::screen();
    screen.form(Header("Link"))
        .begin("Label", "Pic")
        .key("LinkedTo", "Nobody")
        .key("PixHeight", std::int32_t{1})
        .key("PixLeft", std::int32_t{2})
        .key("PixTop", std::int32_t{3})
        .key("PixWidth", std::int32_t{4})
        .end()
        .end();
    Place("Link.dat", screen);
    Form form;
    const std::string message = Load("Link", form);
    // A link to an element the screen does not have gives a message beginning with "not found".
    EXPECT_EQ(message.rfind("not found", 0), 0u) << message;
}

TEST(ControlSlide, ClosesInWithTheSquareRootOfTheDistance)
{
    CurrentManager current;
    Form form;
    BuildScreen(form, current.manager, "l");
    Control& c = *form.Element(0);
    c.m_bSliding = 1;
    c.m_fStartLeft = 0.0f;
    c.m_fTargetLeft = 200.0f;
    c.m_fStartTop = c.m_fTargetTop = 10.0f;
    c.Reset();
    // The test clock fixes the time the slide reads; the first update at 1000 ms starts the slide
    // and leaves the element at its start, 0.
    platform::set_test_clock(1000);
    c.UpdateSlide();
    EXPECT_NEAR(c.m_fLeft, 0.0f, 1e-4);
    platform::advance_test_clock(50);
    c.UpdateSlide();
    // Worked number: the distance starts at 200, whose square root is about 14.142; after 50 ms
    // the root has dropped by 1 to 13.142, leaving 13.142 squared, about 172.7, so the left stands
    // near 27.3.
    const double expected = 200.0 - std::pow(std::sqrt(200.0) - 1.0, 2.0);
    EXPECT_NEAR(c.m_fLeft, expected, 1e-3) << "172.7 pixels left to go after 50 ms";
    platform::advance_test_clock(1000);
    c.UpdateSlide();
    // After a further 1000 ms the element stands exactly on its target; Reset then puts it back at
    // the start and clears its slide clock.
    EXPECT_EQ(c.m_fLeft, 200.0f);
    c.Reset();
    EXPECT_EQ(c.m_fLeft, 0.0f) << "entering the screen again restarts the slide";
    EXPECT_EQ(c.m_nSlideClock, 0u);
    platform::clear_test_clock();
}

TEST(ControlVisibility, HiddenEverywhereUntilShown)
{
    CurrentManager current(3);
    Form form;
    BuildScreen(form, current.manager, "l");
    Control& c = *form.Element(0);
    c.m_nRedraw = 0;
    c.Hide();
    // Hide marks the control for redraw with 2, and the control is then invisible in every state
    // tried, -1 included.
    EXPECT_EQ(c.m_nRedraw, 2);
    for (std::int32_t state : {-1, 0, 3, 42}) {
        current.manager.m_nState = state;
        EXPECT_FALSE(c.IsVisibleInState()) << state;
    }
    c.Show();
    for (std::int32_t state : {-1, 0, 3, 42}) {
        current.manager.m_nState = state;
        EXPECT_TRUE(c.IsVisibleInState()) << state;
    }
    // After Show, a state number of 3 limits the control again to state 3 only.
    c.m_nVisibleInState = 3;
    current.manager.m_nState = 3;
    EXPECT_TRUE(c.IsVisibleInState());
    current.manager.m_nState = 4;
    EXPECT_FALSE(c.IsVisibleInState());
}

TEST(ControlNames, ThirtyTwoCharactersAreTooMany)
{
    Label label;
    label.SetName(std::string(31, 'a').c_str());
    EXPECT_EQ(std::string(label.Name()), std::string(31, 'a'));
    try {
        label.SetName(std::string(32, 'b').c_str());
        FAIL() << "a 32-character name was taken";
    } catch (const GameError& error) {
        EXPECT_STREQ(error.what(), "string too long");
    }
    Label other;
    label.LinkTo(&other);
    // A second LinkTo on a control already linked throws.
    EXPECT_THROW(label.LinkTo(&other), GameError);
}

TEST(FormStateFiles, ButtonsAndElementStatesComeBack)
{
    const auto dir = torvane_test::make_temp_dir("state");
    torvane_test::ScopedCwd cwd(dir);
    CurrentManager current;
    Form form;
    BuildScreen(form, current.manager, "BB");
    form.SetName("Saved");
    form.m_nId = 4;
    form.m_nPendingState = 12;
    form.m_nMusic = 2;
    form.addhotkey(30, form.Element(1));
    form.SetFocus(1);
    {
        platform::File file;
        ASSERT_TRUE(file.open("form.bin", "wb"));
        form.SaveState(file);
        ASSERT_TRUE(file.close());
    }
    Form loaded;
    loaded.m_pOwner = &current.manager;
    {
        platform::File file;
        ASSERT_TRUE(file.open("form.bin", "rb"));
        loaded.LoadState(file);
    }
    // The name, id, pending state, music, focus, element types and the hot key's binding to
    // element 1 all come back from the file.
    EXPECT_STREQ(loaded.Name(), "Saved");
    EXPECT_EQ(loaded.m_nId, 4);
    EXPECT_EQ(loaded.m_nPendingState, 12);
    EXPECT_EQ(loaded.m_nMusic, 2);
    EXPECT_EQ(loaded.m_nFocus, 1);
    ASSERT_EQ(loaded.ElementCount(), 2);
    EXPECT_EQ(loaded.Element(0)->m_nType, kControlCommandButton);
    EXPECT_EQ(loaded.FindHotKey(30), 1) << "the hot key finds its button again";

    // A screen with something other than buttons cannot be made again.
    Form mixed;
    BuildScreen(mixed, current.manager, "BL");
    {
        platform::File file;
        ASSERT_TRUE(file.open("mixed.bin", "wb"));
        mixed.SaveState(file);
        ASSERT_TRUE(file.close());
    }
    Form refused;
    platform::File file;
    ASSERT_TRUE(file.open("mixed.bin", "rb"));
    try {
        refused.LoadState(file);
        FAIL() << "a label was made again";
    } catch (const GameError& error) {
        // Only buttons can be made again from a state file; a label is refused with "undef type",
        // and the record is left with no elements and not loaded.
        EXPECT_STREQ(error.what(), "undef type");
    }
    EXPECT_EQ(refused.ElementCount(), 0);
    EXPECT_FALSE(refused.IsLoaded());

    // The element states: the focus and each element's own words.
    {
        platform::File out;
        ASSERT_TRUE(out.open("elements.bin", "wb"));
        form.SaveElementStates(out);
        ASSERT_TRUE(out.close());
    }
    // The focus is moved to 0 after saving, so finding 1 again shows that the element states file
    // restored it.
    form.SetFocus(0);
    {
        platform::File in;
        ASSERT_TRUE(in.open("elements.bin", "rb"));
        form.LoadElementStates(in);
    }
    EXPECT_EQ(form.m_nFocus, 1);
    // Another screen's states are refused.
    mixed.m_nId = 9;
    platform::File in;
    ASSERT_TRUE(in.open("elements.bin", "rb"));
    EXPECT_THROW(mixed.LoadElementStates(in), GameError);
}

TEST(FormStateFiles, ATruncatedFileIsRefusedBeforeAnythingIsMade)
{
    const auto dir = torvane_test::make_temp_dir("short");
    torvane_test::ScopedCwd cwd(dir);
    CurrentManager current;
    Form form;
    BuildScreen(form, current.manager, "BBB");
    {
        platform::File file;
        ASSERT_TRUE(file.open("form.bin", "wb"));
        form.SaveState(file);
        ASSERT_TRUE(file.close());
    }
    const auto size = std::filesystem::file_size(dir / "form.bin");
    // Six bytes are cut from the end of a three-button file; loading it throws, and no element has
    // been created by then.
    std::filesystem::resize_file(dir / "form.bin", size - 6);
    Form loaded;
    platform::File file;
    ASSERT_TRUE(file.open("form.bin", "rb"));
    EXPECT_THROW(loaded.LoadState(file), GameError);
    EXPECT_EQ(loaded.ElementCount(), 0);
}

} // namespace
