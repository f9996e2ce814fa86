/*
 * Routes each menu-framework hook to the game's handler for the screen being shown, found by name
 * in the kScreens table. InstallScreenHandlers puts the Screen* functions into the framework's
 * hook set. From then on every prepare, frame, draw, release, command, live-label and entry
 * callback goes through FindRow. FindRow scans the table in order and takes the first row that has
 * that hook's handler and whose name matches the screen by RowMatches. When no row answers, each
 * hook returns its own default, so a screen missing from the table keeps the framework's
 * behaviour; ScreenFormCommand instead checks two screen names directly.
 */
#include "screens/screen_binding.h"

#include <string_view>

#include "menu/control.h"
#include "menu/form.h"
#include "menu/label.h"
#include "menu/run_menu.h"
#include "menu/screen_hooks.h"
#include "platform/directory_listing.h"
#include "screens/arcade_screens.h"
#include "screens/file_screens.h"
#include "screens/front_screens.h"
#include "screens/live_labels.h"
#include "screens/menu_scenes.h"
#include "screens/multi_screens.h"
#include "screens/option_screens.h"
#include "screens/page_browser.h"
#include "screens/plot_screen.h"
#include "screens/results_screens.h"
#include "screens/setup_screens.h"
#include "screens/weekend_screens.h"

namespace {

// The screens and their handlers, one row a line, by group; one row per
// screen (a screen's handlers are all on its row: the hooks take the first
// row that matches, so a second one would be easy to misread).
const ScreenRow kScreens[] = {
    // Front end
    {.name = "copyrigh", .prepare = [](Form&) { StartTitleCard(); }, .frame = [](Form& f) { EndTitleCardInTime(f); return false; }},
    {.name = "start01", .command = [](Form&, Control& c) { return MainMenuCommand(c.m_nUserID); }},
    {.name = "dlg06", .prepare = ShowDialogueMessagePage},
    {.name = "dlg09", .prepare = ShowDialogueMessagePage},
    {.name = "dlg10", .prepare = ShowDialogueMessagePage},
    // Arcade
    {.name = "Arcade04", .prepare = ShowArcadeTrack, .command = [](Form& f, Control&) { return ArcadeTrackCommand(f); }},
    {.name = "Arcade03", .prepare = ArcadeBikePrepare, .draw = ArcadeBikeDraw, .command = ArcadeBikeCommand},
    {.name = "MArcade3", .prepare = ArcadeBikePrepare, .draw = ArcadeBikeDraw, .command = ArcadeBikeCommand},
    {.name = "Arcade08", .prepare = ArcadeRacePrepare, .command = ArcadeRaceCommand},
    {.name = "Arcade07", .prepare = ArcadeTrackListPrepare, .draw = ArcadeTrackListDraw},
    // Weekend
    {.name = "sim01", .prepare = GameModePrepare, .command = GameModeCommand},
    {.name = "option01", .prepare = GameTypePrepare, .command = GameTypeCommand},
    {.name = "Aopt01", .prepare = ArcadeGameTypePrepare},
    {.name = "Sim04", .prepare = ChampionshipStartPrepare, .command = ChampionshipStartCommand},
    {.name = "Sim5k", .prepare = TeamPrepare, .command = TeamCommand},
    {.name = "Sim5d", .prepare = TeamPrepare, .command = TeamCommand},
    {.name = "Sim5h", .prepare = TeamPrepare, .command = TeamCommand},
    {.name = "Sim5y", .prepare = TeamPrepare, .command = TeamCommand},
    {.name = "Sim5s", .prepare = TeamPrepare, .command = TeamCommand},
    {.name = "dlg05", .prepare = RenameDialoguePrepare, .command = RenameDialogueCommand},
    {.name = "Sim08", .command = TrackCommand},
    {.name = "sim09d", .prepare = TrackInfoPrepare, .command = TrackInfoCommand},
    {.name = "sim09", .prepare = TrackInfoPrepare, .command = TrackInfoCommand},
    {.name = "Sim10", .prepare = SessionsPrepare, .command = SessionsCommand},
    {.name = "Game03a", .prepare = InSessionPrepare, .command = InSessionCommand, .live_label = SessionLiveLabel},
    {.name = "Game03b", .prepare = InSessionPrepare, .frame = InSessionFrame, .command = InSessionCommand, .live_label = SessionLiveLabel},
    {.name = "Game03c", .prepare = InSessionPrepare, .command = InSessionCommand, .live_label = SessionLiveLabel},
    {.name = "Arcade01", .prepare = PlayerNamePrepare, .release = PlayerNameRelease, .command = PlayerNameCommand, .live_label = PlayerNameLiveLabel},
    // Results
    {.name = "game0702", .prepare = ShowSessionResults},
    {.name = "game07", .prepare = ShowWeekendTiming, .frame = TimingFrame, .command = WeekendTimingCommand, .live_label = SessionLiveLabel},
    {.name = "Sim11", .prepare = ShowStandings, .command = StandingsCommand},
    {.name = "Arcade09", .prepare = ShowStandings, .command = StandingsCommand},
    {.name = "Sim13", .prepare = ShowEventResults, .command = EventResultsCommand},
    {.name = "Sim12", .prepare = ShowTrackRecords, .command = TrackRecordsCommand},
    {.name = "Arcade10", .prepare = ShowTrackRecords, .command = TrackRecordsCommand},
    {.name = "zun01", .live_label = TestLiveLabel},
    // Options and their arcade twins
    {.name = "Opt0201", .prepare = RaceOptionsPrepare, .command = RaceOptionsCommand},
    {.name = "AOpt0201", .prepare = RaceOptionsPrepare, .command = RaceOptionsCommand},
    {.name = "Opt0202", .prepare = ControlsPrepare, .release = OptionScreenRelease, .command = ControlsCommand},
    {.name = "AOpt0202", .prepare = ControlsPrepare, .release = OptionScreenRelease, .command = ControlsCommand},
    {.name = "Opt0203", .prepare = DrivingPrepare, .command = DrivingCommand},
    {.name = "Opt0204", .prepare = GraphicsPrepare, .command = GraphicsCommand},
    {.name = "AOpt0204", .prepare = GraphicsPrepare, .command = GraphicsCommand},
    {.name = "Opt0205", .prepare = AudioPrepare, .release = OptionScreenRelease, .command = AudioCommand},
    {.name = "AOpt0205", .prepare = AudioPrepare, .release = OptionScreenRelease, .command = AudioCommand},
    {.name = "Opt02d", .prepare = DriverPrepare, .release = OptionScreenRelease, .command = DriverCommand},
    {.name = "AOpt02d", .prepare = DriverPrepare, .release = OptionScreenRelease, .command = DriverCommand},
    // Championship files, replays, the file-name dialogue
    {.name = "Sim03", .prepare = ChampionshipFilesPrepare, .release = FileScreenRelease, .command = ChampionshipFilesCommand},
    {.name = "Arcade06", .prepare = ChampionshipFilesPrepare, .release = FileScreenRelease, .command = ChampionshipFilesCommand},
    {.name = "option03", .prepare = ReplayListPrepare, .release = FileScreenRelease, .command = ReplayListCommand},
    {.name = "aopt03", .prepare = ReplayListPrepare, .release = FileScreenRelease, .command = ReplayListCommand},
    {.name = "dlg08", .prepare = FileNamePrepare, .command = FileNameCommand},
    {.name = "Explorer", .prepare = PageBrowserPrepare, .command = PageBrowserCommand},
    {.name = "Brows*", .command = PageBrowserCommand},
    // Bike set-up and its files
    {.name = "game04*", .prepare = SetupPrepare, .command = SetupCommand},
    {.name = "game08", .prepare = LapBrowserPrepare, .command = LapBrowserCommand},
    {.name = "dlg07", .prepare = RenameLapPrepare, .command = RenameLapCommand},
    {.name = "game09", .prepare = PlotScreenPrepare, .release = PlotScreenRelease, .command = PlotScreenCommand},
    {.name = "game05", .prepare = SetupFilesPrepare, .release = SetupFilesRelease, .command = SetupFilesCommand},
    // Network game
    {.name = "Multi01", .prepare = PrepareMulti01, .command = [](Form& f, Control& c) { CommandMulti01(f, c); return true; }},
    {.name = "Multi02", .prepare = PrepareMulti02, .draw = DrawMulti02, .command = CommandMulti02},
    {.name = "Multi03", .prepare = PrepareMulti03, .draw = DrawMulti03, .command = CommandMulti03},
    {.name = "Dlg00", .prepare = PrepareDlg00, .draw = DrawDlg00},
    {.name = "Dlg01", .prepare = PrepareDlg01, .draw = DrawDlg01},
    {.name = "Dlg02", .prepare = PrepareDlg02, .draw = DrawDlg02},
    {.name = "Dlg03", .prepare = PrepareDlg03, .draw = DrawDlg03},
    {.name = "Dlg04", .frame = Dlg04Frame},
    {.name = "start09", .prepare = [](Form& f) { PrepareStart09(f); NetworkEntryPrepare(f); }, .command = [](Form& f, Control& c) { CommandStart09(f, c); return NetworkEntryCommand(f, c); }},
    {.name = "Arcade02", .prepare = PrepareArcade02, .command = [](Form& f, Control& c) { CommandArcade02(f, c); return ArcadeEntryCommand(f, c); }},
    // Plain screens
    // 3D scenes
    {.name = "olescene", .prepare = FillPodium, .release = ReleaseMenuScene, .entry = AddPodiumScene},
    {.name = "Credits", .frame = CreditsFrame},
};

// Linear scan in table order; `handler` is a pointer to one of ScreenRow's function-pointer
// fields, so one search serves every hook. A row whose name matches but whose field for this hook
// is null is passed over, and the scan goes on to later rows, '*' family rows included.
template <typename Handler>
const ScreenRow* FindRow(const Form& form, Handler ScreenRow::*handler)
{
    for (const ScreenRow& row : kScreens)
        if (row.*handler && RowMatches(row, form.Name()))
            return &row;
    // No row answers for this hook; each caller then returns its own default result instead of
    // calling through the pointer.
    return nullptr;
}

} // namespace

// Exposes the static table as a span, so callers see the rows in the order FindRow tries them.
std::span<const ScreenRow> ScreenTable()
{
    return kScreens;
}

// An exact name compares whole; a name ending in '*' matches any screen whose name begins with the
// rest. Example: row "game04*" against screen "GAME04b" strips the star to "game04", cuts the
// screen name to its first 6 characters, "GAME04", and the case-blind comparison succeeds. A
// screen name shorter than the prefix survives substr whole and then fails the comparison.
bool RowMatches(const ScreenRow& row, const char* screenName)
{
    std::string_view name = row.name;
    std::string_view screen = screenName;
    if (name.ends_with('*')) {
        name.remove_suffix(1);
        screen = screen.substr(0, name.size());
    }
    return platform::equals_ignoring_case(screen, name);
}

// Prepare handlers return nothing, so this hook reports true whether or not a handler ran.
bool ScreenPrepare(Form& form)
{
    if (const ScreenRow* row = FindRow(form, &ScreenRow::prepare))
        row->prepare(form);
    return true;
}

bool ScreenDraw(Form& form)
{
    const ScreenRow* row = FindRow(form, &ScreenRow::draw);
    // With no draw handler the result is true, and the framework paints the elements as usual.
    return row ? row->draw(form) : true;
}

bool ScreenFrame(Form& form)
{
    const ScreenRow* row = FindRow(form, &ScreenRow::frame);
    // With no frame handler the result is false: nothing on the screen is reported as changed, so
    // a screen without one is not redrawn on this hook's account.
    return row && row->frame(form);
}

bool ScreenRelease(Form& form)
{
    const ScreenRow* row = FindRow(form, &ScreenRow::release);
    // Without a release handler the result is true, so the elements' leave step runs.
    return row ? row->release(form) : true;
}

bool ScreenCommand(Control& control)
{
    // The screen is found through the control's owner form; a control without an owner has its
    // command agreed to, and the table is not consulted.
    Form* form = control.m_pOwner;
    if (!form)
        return true;
    const ScreenRow* row = FindRow(*form, &ScreenRow::command);
    return row ? row->command(*form, control) : true;
}

bool ScreenLiveLabel(Label& label, char* buffer, std::size_t capacity)
{
    // Unlike the other hooks, the default here is false: with no owner form or no handler, the
    // buffer is reported as holding no new text.
    Form* form = label.m_pOwner;
    if (!form)
        return false;
    const ScreenRow* row = FindRow(*form, &ScreenRow::live_label);
    return row ? row->live_label(*form, label, buffer, capacity) : false;
}

// Runs before the screen is loaded; the default true lets the entry go ahead, so only a handler
// can make it back out.
bool ScreenEntry(Form& form)
{
    const ScreenRow* row = FindRow(form, &ScreenRow::entry);
    return row ? row->entry(form) : true;
}

bool ScreenFormCommand(Form& form, std::int32_t command)
{
    // The main menu's "back" is the way out of the game: it is asked about.
    if (platform::equals_ignoring_case(form.Name(), "start01"))
        return MainMenuBack(command);
    // The standings screen also sends its form commands to its own handler. These names compare
    // without regard to case, like RowMatches, but whole, with no '*' families.
    if (platform::equals_ignoring_case(form.Name(), "Sim11"))
        return StandingsBack(command);
    // Every other screen, table rows included, agrees to the command.
    return true;
}

void InstallScreenHandlers()
{
    // The hooks the game installed elsewhere stay.
    ScreenHooks hooks = TheScreenHooks();
    // Each field takes the table-driven function with the signature the framework calls.
    // menu_command and live_label receive a control or label, and the screen is found from that
    // element's owner form.
    hooks.user_prepare = &ScreenPrepare;
    hooks.user_draw = &ScreenDraw;
    hooks.user_frame = &ScreenFrame;
    hooks.user_release = &ScreenRelease;
    hooks.menu_command = &ScreenCommand;
    hooks.live_label = &ScreenLiveLabel;
    hooks.form_command = &ScreenFormCommand;
    hooks.screen_entry = &ScreenEntry;
    // The edited copy takes effect only when it is handed back here.
    SetScreenHooks(hooks);
    // After a network race the menus start where the lobby's game leads.
    SetNetworkMenuStart(&MultiMenuStart);
}
