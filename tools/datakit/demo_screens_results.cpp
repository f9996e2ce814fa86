// The results, standings and records screens: the results of a session
// ("game0702"), the weekend's timing screen ("game07"), the standings after
// an event ("Sim11", "Arcade09"), the results of an event ("Sim13") and the
// track records ("Sim12", "Arcade10").
#include <string>
#include <vector>

#include "menu/menu_states.h"
#include "tools/datakit/demo_menu_builder.h"
#include "tools/datakit/demo_menu_pictures.h"
#include "tools/datakit/demo_menus.h"
#include "tools/datakit/demo_screen_hints.h"

namespace datakit {

namespace {

// The results screens stand at the states the race run loop resumes the
// menus in after a session (menu/menu_states.h), each showing the
// session's results. They lead to the weekend's sessions, the standings
// after an event (the state a loaded championship whose event is over
// starts in), the arcade standings, the arcade race screen and the arcade
// menu; after an event's last race (a championship's second, an arcade
// championship's) the podium comes first (demo_screens_3d.cpp), and leads
// on to the standings. The timing screen is called from the in-session
// menus; the event results follow the event's standings; the records are
// asked for from the game-mode screen, the arcade menu and the standings,
// each going back where it came from.

// Commands of the screens' buttons (the transitions).
constexpr int kBack = 0, kContinue = 1, kStay = 2, kShowResults = 3, kLeave = 4, kShowRecords = 5;

constexpr int kRowHeight = 21;      // the menu font's rows
constexpr int kTableTop = 122;
constexpr int kTableRows = 12;
constexpr int kTableHeight = kTableRows * kRowHeight;
constexpr int kButtonTop = 394;

// The text sections of the group (in the menu text file).
void texts(DemoMenuBuilder& kit)
{
    std::string tracks;
    for (const char* name : {"ISLAND", "MISANO", "DONIGTON", "HOCKEN", "MONZA", "LAGUNA", "BRANDS", "A1RING",
                             "ASSEN", "ALBACETE", "SUGO", "SENTUL"})
        tracks += std::string(tracks.empty() ? "" : "\n") + name;
    const std::pair<const char*, std::string> sections[] = {
        {"res_tracks", tracks},
        {"res_views", "QUALIFY 1\nQUALIFY 2\nRACE 1\nRACE 2\nPOINTS"},
        {"res_laps", "1 LAP\n3 LAPS\n5 LAPS\n10 LAPS\nFULL RACE\nBEST LAPS"},
        {"res_speed", "NORMAL TIME\nFAST TIME"},
        {"res_pos", "POS"},
        {"res_rider", "RIDER"},
        {"res_bike", "TEAM"},
        {"res_time", "TIME"},
        {"res_points", "PTS"},
        {"res_race1", "R1"},
        {"res_race2", "R2"},
        {"res_round", "ROUND"},
        {"res_race", "RACE"},
        {"res_qualify", "QUALIFYING"},
        {"res_practice", "PRACTICE"},
        {"res_left", "TIME LEFT"},
        {"res_place", "PLACE"},
        {"res_next", "Next"},
        {"res_save", "Save"},
        {"res_quit", "Quit"},
        {"res_back", "Back"},
        {"res_results", "Results"},
        {"res_records", "Records"},
        {"res_fast", "Fast"},
        {"res_race2_btn", "Race 2"},
        {"res_up", "-"},
        {"res_down", "+"},
        {"res_prev", "<"},
        {"res_nextc", ">"},
    };
    for (const auto& [id, text] : sections)
        kit.text(kMenuText, id, text);
}

FormFileWriter titled_screen(const std::string& name, const std::string& background, bool user_draw = false)
{
    FormFileWriter file = screen_file(name);
    // The screen's own keys come before its first element.
    if (user_draw)
        file.key("UserDraw", 1);
    image(file, "background", "art\\" + background + ".pcx", 0, 0, 640, 480);
    return file;
}

struct Column {
    const char* name;
    const char* header;  // text section of its heading
    int left, width;
    const char* alignment = "Left";
};

// A table: a heading over each column and the column labels, each linked to
// the next so that they scroll together and share the current row; with
// `scroll`, "-" and "+" at the right step the rows of the first column
// (notifications -4 and -5, handed along the links).
void table(FormFileWriter& file, const std::vector<Column>& columns, int group = -1, bool scroll = true,
           int rows = kTableRows, int top = kTableTop)
{
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const Column& col = columns[c];
        const std::string header = std::string("hdr_") + col.name;
        label(file, {.name = header.c_str(), .left = col.left, .top = top - 26, .width = col.width,
                     .height = kRowHeight, .text_id = col.header, .alignment = col.alignment, .group = group});
        const char* next = c + 1 < columns.size() ? columns[c + 1].name : nullptr;
        label(file, {.name = col.name, .left = col.left, .top = top, .width = col.width,
                     .height = rows * kRowHeight, .alignment = col.alignment, .group = group, .linked_to = next,
                     .font = kDemoTableFont});
    }
    if (scroll) {
        const char* first = columns.front().name;
        const std::string up = std::string("up_") + first, down = std::string("down_") + first;
        button(file, {up.c_str(), 592, top, 32, 32, -4, -1, "res_up", kMenuText, 0, "art\\tbtn", first});
        button(file, {down.c_str(), 592, top + rows * kRowHeight - 32, 32, 32, -5, -1, "res_down", kMenuText,
                      0, "art\\tbtn", first});
    }
}

// A choice shown as one row of a list label, stepped by "<" and ">" beside
// it (notifications -4 and -5); both buttons report `user_id`, on which the
// screen shows its table again.
void selector(FormFileWriter& file, const char* name, const char* rows_id, int left, int top, int width,
              int user_id, int key_previous, int key_next)
{
    const std::string prev = std::string("prev_") + name, next = std::string("next_") + name;
    button(file, {prev.c_str(), left, top - 6, 32, 32, -4, user_id, "res_prev", kMenuText, key_previous, "art\\tbtn",
                  name});
    label(file, {.name = name, .left = left + 40, .top = top, .width = width, .height = kRowHeight,
                 .text_id = rows_id, .alignment = "Center"});
    button(file, {next.c_str(), left + width + 48, top - 6, 32, 32, -5, user_id, "res_nextc", kMenuText, key_next,
                  "art\\tbtn", name});
}

const std::vector<Column> kSessionColumns = {{"lbl_position", "res_pos", 40, 48, "Right"},
                                             {"lbl_Rider", "res_rider", 104, 250},
                                             {"lbl_bike", "res_bike", 362, 120},
                                             {"lbl_time", "res_time", 488, 96, "Right"}};

// The results of the session just run: "Next" (and Esc) go on.
FormFileWriter session_results_screen()
{
    FormFileWriter file = titled_screen("game0702", "game0702");
    table(file, kSessionColumns);
    button(file, {"next", 260, kButtonTop, 120, 36, kContinue, -1, "res_next", kMenuText, kKeyEnter, "art\\dbtn"});
    file.end();
    return file;
}

// The timing screen of a running session: the session's captions, the
// player's place and the time left (live labels), the table of the
// session, and the choice of the clock's speed.
FormFileWriter timing_screen()
{
    FormFileWriter file = titled_screen("game07", "game07", true);
    label(file, {.name = "lbl_round", .left = 40, .top = 58, .width = 90, .height = kRowHeight, .text_id = "res_round"});
    label(file, {.name = "lbl_round_data", .left = 134, .top = 58, .width = 40, .height = kRowHeight});
    label(file, {.name = "lbl_race", .left = 190, .top = 58, .width = 70, .height = kRowHeight, .text_id = "res_race"});
    label(file, {.name = "lbl_race_data", .left = 264, .top = 58, .width = 30, .height = kRowHeight});
    label(file, {.name = "lbl_qualify", .left = 40, .top = 58, .width = 200, .height = kRowHeight,
                 .text_id = "res_qualify"});
    label(file, {.name = "lbl_practice", .left = 40, .top = 58, .width = 200, .height = kRowHeight,
                 .text_id = "res_practice"});
    label(file, {.name = "lbl_place", .left = 320, .top = 58, .width = 80, .height = kRowHeight, .text_id = "res_place"});
    label(file, {.name = "lbl_position_data", .left = 404, .top = 58, .width = 40, .height = kRowHeight,
                 .text_var = "1"});
    label(file, {.name = "lbl_left", .left = 320, .top = 80, .width = 120, .height = kRowHeight, .text_id = "res_left"});
    label(file, {.name = "lbl_time_left", .left = 444, .top = 80, .width = 120, .height = kRowHeight,
                 .text_var = "2"});
    // The table a little lower than the other screens', under the place's
    // and the time left's two rows (its headings stood on the time left).
    table(file, kSessionColumns, -1, true, kTableRows - 1, kTableTop + 8);
    label(file, {.name = "accelerate_time", .left = 40, .top = kButtonTop + 8, .width = 170, .height = kRowHeight,
                 .text_id = "res_speed"});
    button(file, {"fast", 220, kButtonTop, 120, 36, kStay, 1, "res_fast", kMenuText, 33 /* F */, "art\\dbtn"});
    button(file, {"back", 480, kButtonTop, 120, 36, kBack, 2, "res_back", kMenuText, kKeyEnter, "art\\dbtn"});
    file.end();
    return file;
}

// The standings after an event: "Next" goes on to the next event (or the
// season's end), "Save" saves the championship, "Quit" leaves it once
// confirmed; the simulation's also shows the results of the event.
FormFileWriter standings_screen(const char* name, bool simulation)
{
    FormFileWriter file = titled_screen(name, simulation ? "sim11" : "arcade09");
    label(file, {.name = "lbl_round", .left = 40, .top = 58, .width = 90, .height = kRowHeight, .text_id = "res_round"});
    label(file, {.name = "round_data", .left = 134, .top = 58, .width = 40, .height = kRowHeight});
    table(file, {{"lbl_position", "res_pos", 40, 48, "Right"},
                 {"lbl_rider", "res_rider", 104, 250},
                 {"lbl_bike", "res_bike", 362, 120},
                 {"LBL_points", "res_points", 488, 96, "Right"}});
    // Five buttons across (four on the arcade's, which has no event
    // results).
    int left = simulation ? 20 : 40;
    const auto add = [&](Button spec) {
        spec.left = left;
        spec.width = 120;
        button(file, spec);
        left += simulation ? 122 : 150;
    };
    if (simulation) {
        // "Back" to the sessions stands in the place of "Next" while the
        // round is on (the screen shows one of the two): Enter goes back.
        button(file, {"ok", left, kButtonTop, 120, 36, kContinue, 1, "res_next", kMenuText, kKeyEnter, "art\\dbtn"});
        add({"back", 0, kButtonTop, 0, 36, kBack, -1, "res_back", kMenuText, kKeyEnter, "art\\dbtn"});
    } else {
        add({"ok", 0, kButtonTop, 0, 36, kContinue, 1, "res_next", kMenuText, kKeyEnter, "art\\dbtn"});
    }
    add({"save", 0, kButtonTop, 0, 36, kStay, 2, "res_save", kMenuText, 31 /* S */, "art\\dbtn"});
    if (simulation)
        add({"results", 0, kButtonTop, 0, 36, kShowResults, 3, "res_results", kMenuText, kKeyR, "art\\dbtn"});
    add({"records", 0, kButtonTop, 0, 36, kShowRecords, -1, "res_records", kMenuText, kKeyC, "art\\dbtn"});
    add({"quit", 0, kButtonTop, 0, 36, kLeave, 0, "res_quit", kMenuText, kKeyQ, "art\\dbtn"});
    file.end();
    return file;
}

// The results of an event: the event and the view (a session or the
// points) chosen above the table; "Race 2" shows the second race.
FormFileWriter event_results_screen()
{
    FormFileWriter file = titled_screen("Sim13", "sim13");
    selector(file, "Track_var", "res_tracks", 40, 60, 160, 3, kKeyLeft, kKeyRight);
    selector(file, "Race_var", "res_views", 340, 60, 140, 3, kKeyUp, kKeyDown);
    // The position column belongs to both views.
    label(file, {.name = "hdr_position", .left = 40, .top = kTableTop - 26, .width = 48, .height = kRowHeight,
                 .text_id = "res_pos", .alignment = "Right"});
    label(file, {.name = "lbl_position", .left = 40, .top = kTableTop, .width = 48, .height = kTableHeight,
                 .alignment = "Right", .linked_to = "lbl_rider", .font = kDemoTableFont});
    table(file, {{"lbl_rider", "res_rider", 104, 250}, {"lbl_bike", "res_bike", 362, 120},
                 {"lbl_time", "res_time", 488, 96, "Right"}},
          0, false);
    table(file, {{"lbl_rider_2", "res_rider", 104, 250}, {"lbl_race_1", "res_race1", 362, 60, "Right"},
                 {"lbl_race_2", "res_race2", 430, 60, "Right"}, {"lbl_points", "res_points", 498, 86, "Right"}},
          1, false);
    button(file, {"race_2", 180, kButtonTop, 120, 36, kStay, 2, "res_race2_btn", kMenuText, kKeyR, "art\\dbtn"});
    button(file, {"back", 340, kButtonTop, 120, 36, kBack, -1, "res_back", kMenuText, kKeyEnter, "art\\dbtn"});
    file.end();
    return file;
}

// The records of a track: the track and the list chosen above the ten
// rows.
FormFileWriter records_screen(const char* name, bool simulation)
{
    FormFileWriter file = titled_screen(name, simulation ? "sim12" : "arcade10");
    selector(file, "Track_var", "res_tracks", 40, 60, 160, 1, kKeyLeft, kKeyRight);
    selector(file, "Lap_var", "res_laps", 340, 60, 140, 1, kKeyUp, kKeyDown);
    table(file, {{simulation ? "lbl_position" : "lbl_pos", "res_pos", 40, 48, "Right"},
                 {"lbl_rider", "res_rider", 104, 250},
                 {"lbl_bike", "res_bike", 362, 120},
                 {"lbl_time", "res_time", 488, 96, "Right"}},
          -1, false, 10);
    button(file, {"back", 260, kButtonTop, 120, 36, kBack, -1, "res_back", kMenuText, kKeyEnter, "art\\dbtn"});
    file.end();
    return file;
}

} // namespace

void add_results_screens(DemoMenuBuilder& kit)
{
    texts(kit);
    kit.screen("game0702", session_results_screen());
    kit.screen("game07", timing_screen());
    kit.screen("Sim11", standings_screen("Sim11", true));
    kit.screen("Arcade09", standings_screen("Arcade09", false));
    kit.screen("Sim13", event_results_screen());
    kit.screen("Sim12", records_screen("Sim12", true));
    kit.screen("Arcade10", records_screen("Arcade10", false));

    DemoMenuBuilder::Set& menu = kit.set("menu");
    // The results after each kind of session, and where they lead.
    const std::pair<int, int> results[] = {
        {kWeekendTimedResultsState, kWeekendSessionsState},
        {kChampionshipTimedResultsState, kChampionshipSessionsState},
        {kChampionshipRace1ResultsState, kChampionshipSessionsState},
        // An event's last race: the podium, then the standings.
        {kChampionshipRace2ResultsState, kChampionshipPodiumState},
        {kArcadeChampionshipResultsState, kArcadePodiumState},
        {kArcadeRaceResultsState, kArcadeMenuState},
    };
    for (const auto& [state, next] : results)
        menu.state(state, "game0702").go(state, kContinue, next).go(state, kBack, next);
    menu.state(kTimingState, "game07");
    // The standings: "Next" to the next event's sessions (the season's end
    // is the screen's own step), "Results" to the event's results, "Quit"
    // to the main menu; Esc goes back to the sessions while the round is on
    // (the standings asked for with "Results"), else it stays.
    menu.state(kStandingsState, "Sim11")
        .go(kStandingsState, kBack, kChampionshipSessionsState)
        .go(kStandingsState, kContinue, kChampionshipSessionsState)
        .go(kStandingsState, kShowResults, kEventResultsState)
        .go(kStandingsState, kShowRecords, kStandingsSimRecordsState)
        .go(kStandingsState, kLeave, kMainMenuState);
    menu.state(kArcadeStandingsState, "Arcade09")
        .go(kArcadeStandingsState, kContinue, kArcadeRaceState)
        .go(kArcadeStandingsState, kShowRecords, kStandingsArcadeRecordsState)
        .go(kArcadeStandingsState, kLeave, kMainMenuState);
    menu.state(kEventResultsState, "Sim13").go(kEventResultsState, kBack, kStandingsState);
    // The records, back where they were asked for.
    const std::pair<int, int> records[] = {{kSimRecordsState, kGameModeState},
                                           {kStandingsSimRecordsState, kStandingsState},
                                           {kArcadeRecordsState, kArcadeMenuState},
                                           {kStandingsArcadeRecordsState, kArcadeStandingsState}};
    for (const auto& [state, back] : records)
        menu.state(state, state == kSimRecordsState || state == kStandingsSimRecordsState ? "Sim12" : "Arcade10")
            .go(state, kBack, back);

    struct Background {
        const char* file;
        const char* heading;
        int top;
    };
    const Background backgrounds[] = {
        {"game0702", "SESSION RESULTS", 84},  {"game07", "TIMING", 52},
        {"sim11", "CHAMPIONSHIP STANDINGS", 52}, {"arcade09", "ARCADE STANDINGS", 52},
        {"sim13", "EVENT RESULTS", 52},       {"sim12", "TRACK RECORDS", 52},
        {"arcade10", "ARCADE RECORDS", 52},
    };
    for (const Background& b : backgrounds)
        kit.files([b](const std::filesystem::path& root, std::string& error) {
            ScreenLook look{b.heading, hint_text(b.file), 24, b.top, 592, 384 - b.top + 48};
            return write_screen_background(root / "menu" / "art" / (std::string(b.file) + ".pcx"), look, error);
        });
}

} // namespace datakit
