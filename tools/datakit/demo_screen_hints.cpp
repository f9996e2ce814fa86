/*
 * Builds, on first use, the table of the key hints drawn at the feet of the demo backgrounds: each
 * picture's hint line and the keys it claims. make_hints lists most screens one by one, then adds
 * by loops the two record screens and the six network screens that share a line. screen_hints
 * keeps the result in a function-local static, and hint_text walks that table in order to find a
 * picture's line.
 */
#include "tools/datakit/demo_screen_hints.h"

#include <stdexcept>

namespace datakit {

namespace {

// A list with OK and back: arrows and Enter screen-wide (no control), Esc as back; "files" and
// "telemetry" pair it with kChooseOkBackText, so their line and claims come from one place.
const std::vector<KeyClaim> kChooseOkBack = {{"Up"}, {"Down"}, {"Enter"}, {"Esc", nullptr, true}};
// Esc alone, leaving the screen as command 0 does; the only claim of the network screens.
const std::vector<KeyClaim> kEscBack = {{"Esc", nullptr, true}};
constexpr const char* kChooseOkBackText = "Up / Down choose     Enter OK     Esc back";

// No picture appears twice in the table, so the order of entries decides nothing for hint_text.
std::vector<ScreenHint> make_hints()
{
    // A claim's second field names the button whose hot key the key is; nullptr keeps the key
    // screen-wide, and the third field marks it as going back.
    std::vector<ScreenHint> hints = {
        {"start01", "Up / Down choose     Enter select     Esc quit", {{"Up"}, {"Down"}, {"Enter"}, {"Esc"}}},
        {"arcade04",
         "Left / Right circuit     Enter race     Esc back",
         {{"Left", "prev"}, {"Right", "next"}, {"Enter", "go"}, {"Esc", nullptr, true}}},
        {"arcade01",
         "Type a name  Enter race  Down: 2 new  3 records  4 load  5 delete  6 options",
         {{"Enter", "race"},
          {"Down"},
          {"2", "championship"},
          {"3", "records"},
          {"4", "load"},
          {"5", "delete"},
          {"6", "options"}}},
        // The bike step, then the gears' (whose M the bike step does not
        // have).
        {"arcade03",
         "Left / Right bike   Enter take it   then Enter automatic, M manual   Esc back",
         {{"Left", "prev"},
          {"Right", "next"},
          {"Enter", "choose"},
          {"Enter", "automatic"},
          {"M", "manual"},
          {"Esc", nullptr, true}}},
        {"arcade08", "Enter race     L circuits     Q quit", {{"Enter", "go"}, {"L", "circuits"}, {"Q", "quit"}}},
        {"arcade07", "Left / Right scroll     Esc back", {{"Left"}, {"Right"}, {"Esc", nullptr, true}}},
        {"files", kChooseOkBackText, kChooseOkBack},
        {"options", "Enter OK     Esc back", {{"Enter"}, {"Esc", nullptr, true}}},
        {"plain", "Enter back     Esc back", {{"Enter", nullptr, true}, {"Esc", nullptr, true}}},
        {"setup",
         "Up / Down choose     Left / Right set     Esc back",
         {{"Up"}, {"Down"}, {"Left"}, {"Right"}, {"Esc", nullptr, true}}},
        // Enter presses the focused button or takes the list's row; only
        // Esc (and "Back") go back.
        {"telemetry", kChooseOkBackText, kChooseOkBack},
        {"game0702",
         "-  +  scroll     Enter next     Esc back",
         {{"-", "up_lbl_position"}, {"+", "down_lbl_position"}, {"Enter", "next"}, {"Esc", nullptr, true}}},
        {"game07", "F  faster clock     Enter back", {{"F", "fast"}, {"Enter", "back", true}}},
        // "Back" stands in the place of "Next" while the round is on (the
        // standings asked for from the sessions), both Enter's.
        {"sim11",
         "Enter next round, or back mid-round   S save   R results   C records   Q quit",
         {{"Enter", "ok"}, {"Enter", "back", true}, {"S", "save"}, {"R", "results"}, {"C", "records"},
          {"Q", "quit"}}},
        {"arcade09",
         "Enter next event     S save     C records     Q quit",
         {{"Enter", "ok"}, {"S", "save"}, {"C", "records"}, {"Q", "quit"}}},
        {"sim13",
         "Left / Right event     Up / Down session     Esc back",
         {{"Left", "prev_Track_var"},
          {"Right", "next_Track_var"},
          {"Up", "prev_Race_var"},
          {"Down", "next_Race_var"},
          {"Esc", nullptr, true}}},
    };
    // Both record screens take one line: Left and Right step the circuit, Up and Down the list.
    for (const char* records : {"sim12", "arcade10"})
        hints.push_back({records,
                         "Left / Right circuit     Up / Down list     Esc back",
                         {{"Left", "prev_Track_var"},
                          {"Right", "next_Track_var"},
                          {"Up", "prev_Lap_var"},
                          {"Down", "next_Lap_var"},
                          {"Esc", nullptr, true}}});
    // Six screens whose only hint is "Esc back".
    for (const char* network : {"multi01", "multi02", "multi03", "arcade02", "start09", "netwait"})
        hints.push_back({network, "Esc back", kEscBack});
    return hints;
}

} // namespace

const std::vector<ScreenHint>& screen_hints()
{
    // Initialised once on the first call, thread-safe since C++11; the returned reference stays
    // valid for the whole run.
    static const std::vector<ScreenHint> hints = make_hints();
    return hints;
}

const std::string& hint_text(std::string_view picture)
{
    // Exact comparison of contents, so "game07" never matches "game0702".
    for (const ScreenHint& hint : screen_hints())
        if (picture == hint.picture)
            return hint.text;
    // A picture missing from the table throws rather than yielding an empty line.
    throw std::logic_error("no key hint for the picture " + std::string(picture));
}

} // namespace datakit
