/*
 * Drives the bike set-up screen, its set-up file list, and the telemetry lap browser with its
 * rename dialogue. The set-up screen moves the player's BikeSetup onto the scrollNN sliders
 * through kSliders, which gives each slider a byte offset in the record, a kind and a shown range;
 * storing writes back only the sliders that were moved. The set-up files screen lists the save
 * folder's .stp files, keeping per-form rows on form.m_pUser, and it either saves to the next free
 * bikeN.stp or loads a file into the settings. SplitTelemetry cuts a session's telemetry file into
 * numbered Lap files. The lap browser lists the laps that match the current track and bike model
 * and keeps up to two choices in file-scope state. It hands those choices to the plot screen
 * through LapsToPlot.
 */
#include "screens/setup_screens.h"
#include "screens/unreadable_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "champ/game_settings.h"
#include "champ/save_slots.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/menu_states.h"
#include "menu/scroll_bar.h"
#include "platform/directory_listing.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"
#include "race/race.h"
#include "screens/file_screens.h"
#include "screens/navigation.h"
#include "screens/screen_binding.h"
#include "screens/screen_text.h"
#include "sim/bike_parameters.h"
#include "sim/telemetry_file.h"

namespace {

// Rake is stored in radians and shown in degrees; this constant and kRadiansPerDegree are the two
// directions of that conversion (23 deg on the slider stores as about 0.4014 rad).
constexpr float kDegreesPerRadian = 57.2958f;
// The menus' fonts draw the degree sign at code 38.
constexpr int kDegreeSignCode = 38;
constexpr float kRadiansPerDegree = 0.0174533f;
// Gear index g uses slider kFirstGearSlider + g, so the gear sliders are scroll04 to scroll09,
// matching kSliders rows 4 to 9 (offsets 28 to 48).
constexpr int kGearSliders = 6, kFirstGearSlider = 4;

// Shows a modal warning box; used for failures when saving, loading, renaming and splitting
// telemetry.
void Tell(const std::string& text)
{
    platform::message_box(text, "Message", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// ---- The sliders ----

// One slider: where its value lives in the set-up, how the value reads on
// the slider, and the range it shows (none: the slider's own positions).
enum class Field { Float, Int, Tyre };
// Field::Float reads a float at the offset and multiplies it by scale; Int reads a 32-bit integer
// as it is; Tyre reads a code and shows its index in kTyreCodes.
struct SliderSpec {
    std::size_t offset;     // byte offset in the set-up record
    Field kind;
    float scale;            // the shown value is the field x scale
    float shown_min, shown_max;  // equal: the positions themselves are shown
    int decimals;
    const char* unit;       // after the value (at most 5 characters)
};
// Row s drives the slider named "scroll" plus s in two digits. Rows whose shown_min equals
// shown_max (both 0 here) leave the slider in position mode, where the stored value is the
// position itself. The gear rows give a minimum above their maximum (2.273 to 0.92).
constexpr SliderSpec kSliders[kSetupSliders] = {
    {12, Field::Float, kDegreesPerRadian, 23.0f, 25.0f, 1, " deg"},  // rake, shown in degrees
    {16, Field::Float, 1000.0f, 89.7f, 109.2f, 1, " mm"},            // trail, shown in mm
    {20, Field::Int, 1.0f, 0, 0, 0, ""},                              // sprocket
    {24, Field::Int, 1.0f, 0, 0, 0, ""},                              // crown
    {28, Field::Float, 1.0f, 2.273f, 0.92f, 3, ""},                   // gears 1..6
    {32, Field::Float, 1.0f, 2.273f, 0.92f, 3, ""},
    {36, Field::Float, 1.0f, 2.273f, 0.92f, 3, ""},
    {40, Field::Float, 1.0f, 2.273f, 0.92f, 3, ""},
    {44, Field::Float, 1.0f, 2.273f, 0.92f, 3, ""},
    {48, Field::Float, 1.0f, 2.273f, 0.92f, 3, ""},
    {52, Field::Float, 1.0f, 0.7f, 0.95f, 2, "kg/mm"},                // front spring
    {56, Field::Float, 1.0f, 0, 0, 0, "kg/mm"},                       // rear spring
    {60, Field::Float, 1.0f, 0, 0, 0, " mm"},                         // preloads
    {64, Field::Float, 1.0f, 0, 0, 0, " mm"},
    {68, Field::Float, 1.0f, 2700.0f, 3300.0f, 0, " Ns/m"},           // dampers
    {72, Field::Float, 1.0f, 10000.0f, 12000.0f, 0, " Ns/m"},
    {76, Field::Float, 1.0f, 600.0f, 3000.0f, 0, " Ns/m"},
    {80, Field::Float, 1.0f, 6000.0f, 7200.0f, 0, " Ns/m"},
    {84, Field::Float, 1.0f, 225.0f, 275.0f, 0, " Ns/m"},
    {88, Field::Float, 1.0f, 2250.0f, 2750.0f, 0, " Ns/m"},
    {92, Field::Float, 1.0f, 500.0f, 2000.0f, 0, " Ns/m"},
    {96, Field::Float, 1.0f, 9000.0f, 11000.0f, 0, " Ns/m"},
    {100, Field::Tyre, 1.0f, 0, 0, 0, ""},                            // front tyre code
    {104, Field::Int, 1.0f, 0, 0, 0, ""},                             // rear tyre
};

// s = 7 gives "scroll07".
std::string SliderName(int s)
{
    char name[24];
    std::snprintf(name, sizeof name, "scroll%02d", s);
    return name;
}

// The set-up record's fields by offset (its layout is fixed: 27 four-byte
// fields, checked in sim/bike_setup.h).
float& FloatAt(BikeSetup& setup, std::size_t offset)
{
    // No bounds check is made: offset must be one of kSliders' offsets, each a multiple of 4
    // inside the record.
    return *reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&setup) + offset);
}
std::int32_t& IntAt(BikeSetup& setup, std::size_t offset)
{
    return *reinterpret_cast<std::int32_t*>(reinterpret_cast<unsigned char*>(&setup) + offset);
}

// Puts a slider on a value without reporting it to the screen.
void Place(ScrollBar& bar, float shown)
{
    // Clearing kControlReports for the move keeps it from being reported to the screen; the saved
    // flags are then restored whole, so no other bit is changed.
    const std::int32_t flags = bar.m_nFlags;
    bar.m_nFlags &= ~kControlReports;
    // A real-mode slider (set up by ShowSetup) maps the value into its real range; otherwise the
    // value is rounded to the nearest position, so 15.6 goes to position 16.
    if (bar.m_bRealMode)
        bar.SetValueInRange(bar.m_fRealMinimum, bar.m_fRealMaximum, shown);
    else
        bar.SetPos(static_cast<std::int32_t>(std::lround(shown)));
    bar.m_nFlags = flags;
}

// The value a slider shows for a set-up's field.
float ShownValue(const SliderSpec& spec, BikeSetup& setup)
{
    // For a tyre, the code's index in kTyreCodes is shown; a code not in the table shows as
    // position 0.
    switch (spec.kind) {
    case Field::Float: return FloatAt(setup, spec.offset) * spec.scale;
    case Field::Int: return static_cast<float>(IntAt(setup, spec.offset));
    case Field::Tyre: {
        const std::int32_t code = IntAt(setup, spec.offset);
        const auto* found = std::find(std::begin(kTyreCodes), std::end(kTyreCodes), code);
        return static_cast<float>(found == std::end(kTyreCodes) ? 0 : found - std::begin(kTyreCodes));
    }
    }
    // Reached only for a kind value outside the enum's three.
    return 0.0f;
}

// The position `Place` puts a slider at for a shown value.
std::int32_t PlacedPosition(const ScrollBar& bar, float shown)
{
    // Mirrors Place's two branches, so StoredSetup can compare a slider's position with where an
    // untouched value would sit. In position mode the rounded value is clamped to the slider's
    // range, as SetPos would place it.
    return bar.m_bRealMode ? bar.PositionOfValueInRange(bar.m_fRealMinimum, bar.m_fRealMaximum, shown)
                           : bar.ClampedPosition(static_cast<std::int32_t>(std::lround(shown)));
}

// Takes the set-up by value because ShownValue reads through non-const references. Sliders missing
// from the form are skipped, so a screen can carry any subset of them.
void ShowSetup(Form& form, BikeSetup setup)
{
    for (int s = 0; s < kSetupSliders; ++s) {
        auto* bar = dynamic_cast<ScrollBar*>(form.FindElement(SliderName(s).c_str()));
        if (!bar)
            continue;
        const SliderSpec& spec = kSliders[s];
        // Only rows with a range switch the slider to real mode; the others keep the mode and
        // range the form gave them.
        if (spec.shown_min != spec.shown_max) {
            bar->m_bRealMode = true;
            bar->m_fRealMinimum = spec.shown_min;
            bar->m_fRealMaximum = spec.shown_max;
            bar->m_nDecimals = spec.decimals;
        }
        // The unit the value shows with (on the label the slider is linked to).
        std::snprintf(bar->m_szDisplayString, sizeof bar->m_szDisplayString, "%s", spec.unit);
        Place(*bar, ShownValue(spec, setup));
    }
}

// The sliders back into a set-up (the three driving fields kept). A slider
// still where the set-up's own value puts it keeps that value: the sliders
// have few positions (the gears 50, the dampers 5) and some of the set-up's
// values lie between them or outside their range (the default first gear,
// 2.86, is above the gear sliders' 2.273), so storing every slider would
// change values the player never touched.
BikeSetup StoredSetup(const Form& form, const BikeSetup& from)
{
    BikeSetup setup = from;
    BikeSetup shown_from = from;
    for (int s = 0; s < kSetupSliders; ++s) {
        const auto* bar = dynamic_cast<const ScrollBar*>(form.FindElement(SliderName(s).c_str()));
        if (!bar)
            continue;
        const SliderSpec& spec = kSliders[s];
        // The comparison is made in positions, not values, so a set-up value that the slider
        // cannot show exactly still counts as untouched.
        if (bar->m_nPosition == PlacedPosition(*bar, ShownValue(spec, shown_from)))
            continue;
        switch (spec.kind) {
        case Field::Float:
            // Shown values are converted back to stored units: rake degrees to radians, and trail
            // millimetres to metres (100.0 mm stores 0.1). Other floats are stored as shown.
            FloatAt(setup, spec.offset) = s == 0   ? bar->GetValue() * kRadiansPerDegree
                                          : s == 1 ? bar->GetValue() * 0.001f
                                                   : bar->GetValue();
            break;
        // Position-mode integer fields store the slider position itself.
        case Field::Int: IntAt(setup, spec.offset) = bar->m_nPosition; break;
        case Field::Tyre:
            // The position is clamped to 0..4 before it indexes the tyre code table.
            IntAt(setup, spec.offset) = kTyreCodes[std::clamp(bar->m_nPosition, 0, 4)];
            break;
        }
    }
    return setup;
}

// Writes the sliders into the player's set-up in the settings. The previous set-up is both the
// base for untouched sliders and the source of the fields no slider covers.
void StoreSetup(Form& form)
{
    GameSettings& settings = TheGameSettings();
    settings.PlayerSetup = StoredSetup(form, settings.PlayerSetup);
    // A session running takes the new set-up at once.
    if (Race* race = TheGameApp().m_pRace)
        race->SetRiderSetup(static_cast<std::uint32_t>(TheChampionship().PlayerRider()), &settings.PlayerSetup);
}

// The page elements of the four pages (frame, transmission, suspension,
// tyres).
void ShowPage(Form& form, std::int32_t page)
{
    // Hides every group, then shows only `page`; SetupCommand numbers the pages 1 to 4.
    form.HideGroups();
    form.ShowGroup(page);
    form.Invalidate();
}

// A gear slider stays between its neighbours, so the ratios stay in order.
void KeepGearsInOrder(Form& form, int gear)
{
    // gear is 0-based. If this gear's slider is missing nothing happens; a missing neighbour
    // leaves the slider's own limit on that side.
    auto* bar = dynamic_cast<ScrollBar*>(form.FindElement(SliderName(kFirstGearSlider + gear).c_str()));
    if (!bar)
        return;
    std::int32_t low = bar->m_nMinimum, high = bar->m_nMaximum;
    if (gear > 0)
        if (auto* before = dynamic_cast<ScrollBar*>(form.FindElement(SliderName(kFirstGearSlider + gear - 1).c_str())))
            low = before->m_nPosition;
    if (gear + 1 < kGearSliders)
        if (auto* after = dynamic_cast<ScrollBar*>(form.FindElement(SliderName(kFirstGearSlider + gear + 1).c_str())))
            high = after->m_nPosition;
    // std::max(low, high) keeps clamp's bounds ordered even if the neighbours are out of order.
    // Example: with neighbours at 30 and 35 and this slider moved to 40, it is put back to 35.
    const std::int32_t kept = std::clamp(bar->m_nPosition, low, std::max(low, high));
    // The correction is made with reporting off, as in Place, so it is not reported to the screen
    // as a new command.
    if (kept != bar->m_nPosition) {
        const std::int32_t flags = bar->m_nFlags;
        bar->m_nFlags &= ~kControlReports;
        bar->SetPos(kept);
        bar->m_nFlags = flags;
    }
    form.Invalidate();
}

// ---- Set-up files ----

// "bike<n>.stp" for the first n from 1 whose file is not there.
std::string NextFreeSetupName()
{
    // Probes bike1.stp, bike2.stp and so on in the save path and returns the first name whose file
    // does not exist.
    for (int n = 1;; ++n) {
        const std::string name = "bike" + std::to_string(n) + ".stp";
        if (!platform::file_exists(MakeSavePath(name.c_str())))
            return name;
    }
}

// Per-form list for the set-up files screen, kept on form.m_pUser from prepare through commands to
// release; files[i] is the file shown on list row i.
struct SetupRows {
    std::vector<std::string> files;  // "" for the new file's row
};

// The current event's track.
std::string CurrentTrack()
{
    // Empty when the event index is outside 0 to kChampEvents - 1.
    const std::int32_t event = TheChampionship().CurrentEventIndex;
    return event >= 0 && event < kChampEvents ? kTrackNames[static_cast<std::size_t>(event)] : "";
}

std::string PlayerName()
{
    const Championship& champ = TheChampionship();
    // PlayerName is a fixed-size field, read up to its terminator or kPlayerNameChars, whichever
    // comes first.
    return std::string(champ.PlayerName, strnlen(champ.PlayerName, kPlayerNameChars));
}

// ---- Telemetry laps ----

std::string WithoutTlm(const std::string& name)
{
    // Removes a final ".tlm" in any case. A name of four characters or fewer is returned as it is,
    // so ".tlm" alone stays.
    return name.size() > 4 && platform::equals_ignoring_case(name.substr(name.size() - 4), ".tlm")
               ? name.substr(0, name.size() - 4)
               : name;
}

// The highest n of the "Lap<n>.tlm" files there are, or -1.
int HighestLapNumber()
{
    int highest = -1;
    for (const std::string& name : platform::list_files(std::string(kSaveFolder) + "Lap*.tlm")) {
        // Strips "Lap" and ".tlm": "Lap12.tlm" (9 characters) gives substr(3, 2) = "12". Names
        // whose middle is empty, not all digits or longer than 9 digits are skipped, which keeps
        // atoi's result within int.
        const std::string digits = name.substr(3, name.size() - 7);
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        highest = std::max(highest, std::atoi(digits.c_str()));
    }
    return highest;
}

// Full path in the save folder; SplitTelemetry numbers new laps from HighestLapNumber() + 1.
std::string LapPath(int n)
{
    return std::string(kSaveFolder) + "Lap" + std::to_string(n) + ".tlm";
}

} // namespace

// ---- Set-up screens ----

void SetupPrepare(Form& form)
{
    const GameSettings& settings = TheGameSettings();
    // SetupName is a fixed-size field, read up to its terminator or kSetupNameChars, whichever
    // comes first.
    SetTextIfPresent(form, "lbl_setting", std::string(settings.SetupName, strnlen(settings.SetupName, kSetupNameChars)));
    const Championship& champ = TheChampionship();
    // The team frame on the bike logo strip is set only when the championship has a player rider
    // (index 0 or more).
    if (champ.PlayerRider() >= 0)
        SetFrameIfPresent(form, "sprite_bike_logo", champ.FindRider(champ.PlayerRider()).Team);
    ShowSetup(form, settings.PlayerSetup);
    // Opens on page 1, the first of the four pages that command ids 0 to 3 select.
    ShowPage(form, 1);
}

bool SetupCommand(Form& form, Control& control)
{
    const std::int32_t id = control.m_nUserID;
    // Ids 0 to 3 are page tabs: id 0 shows page 1 and id 3 shows page 4.
    if (id >= 0 && id <= 3) {
        ShowPage(form, id + 1);
        return true;
    }
    switch (id) {
    case 4:
        StoreSetup(form);
        form.Invalidate();
        return true;
    // Ids 5 and 6 send -4 or -5 to each page title label that is visible. Every title is tried, so
    // whichever page is shown gets it.
    case 5:
    case 6:
        for (const char* title : {"lbl_title_cicl", "lbl_title_transmissions", "lbl_title_suspensions", "lbl_title_tires"})
            if (Label* label = dynamic_cast<Label*>(form.FindElement(title)); label && label->IsVisibleInState())
                label->Notify(id == 5 ? -4 : -5);
        form.Invalidate();
        return true;
    // Load goes straight to the file screen. Save stores the sliders first, so the file written
    // holds what is on screen.
    case 7:
        return CallScreen(kLoadSetupState, 0);
    case 8:
        StoreSetup(form);
        return CallScreen(kSaveSetupState, 0);
    default:
        // Ids 9 to 14 are the gear sliders: id 11 keeps gear 2 (slider scroll06) between its
        // neighbours. Any other id is agreed to.
        if (id >= 9 && id < 9 + kGearSliders)
            KeepGearsInOrder(form, id - 9);
        return true;
    }
}

// ---- Set-up files ----

void SetupFilesPrepare(Form& form)
{
    // The rows object is created on the first prepare and reused when the screen prepares again,
    // as it does after a delete; SetupFilesRelease frees it.
    auto* rows = static_cast<SetupRows*>(form.m_pUser);
    if (!rows)
        form.m_pUser = rows = new SetupRows;
    rows->files.clear();
    const Championship& champ = TheChampionship();
    if (champ.PlayerRider() >= 0) {
        SetFrameIfPresent(form, "sprite_bike_logo", champ.FindRider(champ.PlayerRider()).Team);
        SetFrameIfPresent(form, "file_var", champ.FindRider(champ.PlayerRider()).Team);
    }
    std::string descriptions, riders, tracks;
    // Adds a row to all three columns and to files together, so a row index means the same in the
    // labels and in rows->files. Newlines go between rows, never after the last.
    const auto add = [&](const std::string& file, const std::string& d, const std::string& r, const std::string& t) {
        if (!rows->files.empty()) {
            descriptions += '\n';
            riders += '\n';
            tracks += '\n';
        }
        rows->files.push_back(file);
        descriptions += d;
        riders += r;
        tracks += t;
    };
    // In the save state the first row is the new file's: a description of 15 spaces for the player
    // to type over, with the player's name and the current track.
    const bool saving = NavigationManager().m_nState == kSaveSetupState;
    if (saving)
        add("", "               ", PlayerName(), CurrentTrack());
    // Files that fail to read or parse are left out of the list; Say reports them all together,
    // once.
    UnreadableFiles unreadable;
    for (const std::string& file : platform::list_files(std::string(kSaveFolder) + "*.stp")) {
        std::vector<std::uint8_t> bytes;
        SetupFile parsed;
        std::string why;
        if (!platform::read_whole_file(MakeSavePath(file.c_str()), bytes, &why) || !ParseSetupFile(bytes, parsed, why)) {
            unreadable.Add(file, why.empty() ? "it cannot be read" : why);
            continue;
        }
        add(file, parsed.description, parsed.rider, parsed.track);
    }
    unreadable.Say("set-up files");
    Label& list = RequiredLabel(form, "lbl_file");
    // EditRow(-1) is set before the new text, and EditRow(0) is set afterwards only when saving,
    // so only the save screen's first row is editable.
    list.EditRow(-1);
    // The buffer holds every row, and the description's room on the
    // first: a capacity of the description alone would cut the list after
    // its first few rows.
    list.SetText(descriptions.c_str(),
                 static_cast<std::int32_t>(std::max(descriptions.size(), kSetupNameChars) + 1));
    SetTextIfPresent(form, "lbl_Rider", riders);
    SetTextIfPresent(form, "lbl_Track", tracks);
    // When saving, row 0 is limited to kSetupNameChars characters; when loading, the first file is
    // selected if there is one.
    if (saving) {
        list.EditRow(0);
        list.LimitRow(0, static_cast<std::int32_t>(kSetupNameChars));
    } else if (!rows->files.empty())
        list.SelectRow(0);
}

bool SetupFilesCommand(Form& form, Control& control)
{
    // Only command buttons act; any other control's command is agreed to without effect.
    if (!dynamic_cast<CommandButton*>(&control))
        return true;
    auto* rows = static_cast<SetupRows*>(form.m_pUser);
    const Label& list = RequiredLabel(form, "lbl_file");
    const std::int32_t row = list.m_nCurrentRow;
    // The command is refused if there is no rows object or the current row is outside the list.
    if (!rows || row < 0 || static_cast<std::size_t>(row) >= rows->files.size())
        return false;
    const std::string& file = rows->files[static_cast<std::size_t>(row)];
    GameSettings& settings = TheGameSettings();
    switch (control.m_nUserID) {
    case 1:
        // Saving writes the player's current set-up to a new bikeN.stp. Its description is the
        // selected row's text, trimmed of spaces and newlines at both ends and cut to
        // kSetupNameChars. Because NextFreeSetupName only returns an absent name, an existing file
        // is never overwritten.
        if (NavigationManager().m_nState == kSaveSetupState) {
            std::string description = list.RowText(row);
            while (!description.empty() && (description.back() == ' ' || description.back() == '\n'))
                description.pop_back();
            description = description.substr(std::min(description.find_first_not_of(' '), description.size()));
            SetupFile out{description.substr(0, kSetupNameChars), PlayerName(), CurrentTrack(), settings.PlayerSetup};
            const std::string name = NextFreeSetupName();
            std::string error;
            // The save folder is made before the write. A write failure is shown to the player and
            // refuses the command.
            platform::make_directory(".\\menu\\save");
            if (!platform::write_whole_file(MakeSavePath(name.c_str()), SetupFileBytes(out), &error)) {
                Tell("The set-up could not be saved: " + error);
                return false;
            }
            // Once the file is saved, its description becomes the current set-up's name.
            CopyField(settings.SetupName, out.description.c_str(), kSetupNameChars);
            return true;
        }
        // Loading takes the whole set-up from the file except the three driving fields, names it
        // after the file's description and, when a race is running, gives it to the player's
        // rider.
        if (NavigationManager().m_nState == kLoadSetupState && !file.empty()) {
            std::vector<std::uint8_t> bytes;
            SetupFile in;
            std::string why;
            if (!platform::read_whole_file(MakeSavePath(file.c_str()), bytes, &why) || !ParseSetupFile(bytes, in, why)) {
                UnreadableFiles::Told(file);
                Tell("The set-up \"" + file + "\" cannot be loaded: " + why);
                return false;
            }
            // The driving options stay the player's.
            const BikeSetup kept = settings.PlayerSetup;
            settings.PlayerSetup = in.setup;
            settings.PlayerSetup.PlayerFlags = kept.PlayerFlags;
            settings.PlayerSetup.FrontLimiter = kept.FrontLimiter;
            settings.PlayerSetup.RearLimiter = kept.RearLimiter;
            CopyField(settings.SetupName, in.description.c_str(), kSetupNameChars);
            if (Race* race = TheGameApp().m_pRace)
                race->SetRiderSetup(static_cast<std::uint32_t>(TheChampionship().PlayerRider()), &settings.PlayerSetup);
        }
        return true;
    case 2:
        // Delete removes the selected file, rebuilds the list through ScreenPrepare and returns
        // false so the button's own command does not run. The new-file row has an empty name and
        // is never deleted.
        if (!file.empty()) {
            platform::remove_file(MakeSavePath(file.c_str()));
            platform::invalidate_path_cache();
            ScreenPrepare(form);
            form.Invalidate();
        }
        return false;
    default:
        return true;
    }
}

// Frees the per-form rows; the next prepare makes a new object.
bool SetupFilesRelease(Form& form)
{
    delete static_cast<SetupRows*>(form.m_pUser);
    form.m_pUser = nullptr;
    return true;
}

// ---- Telemetry laps ----

int SplitTelemetry(const char* trackName, std::int32_t playerModel)
{
    // Returns 0 when there is nothing to split, -1 after telling the player of a failure, and
    // otherwise the number of lap files written.
    if (!platform::file_exists(kTelemetryFileName))
        return 0;
    TelemetryHeader header;
    std::vector<TelemetrySample> samples;
    std::string error;
    if (!ReadTelemetryFile(kTelemetryFileName, &header, &samples, &error)) {
        Tell(std::string("The session's telemetry cannot be read: ") + error);
        return -1;
    }
    TelemetryHeader wanted;
    wanted.SetTrackName(trackName ? trackName : "");
    // The file belongs to this session only if its track matches, compared through
    // TelemetryHeader's own track-name form. When a model is known (0 or more), the bike model
    // must match too; any other file is deleted.
    const bool ours = header.TrackNameText() == wanted.TrackNameText() &&
                      (playerModel < 0 || header.Model == static_cast<std::uint32_t>(playerModel));
    if (!ours) {
        platform::remove_file(kTelemetryFileName);
        return 0;
    }
    platform::make_directory(".\\menu\\save");
    // New laps are numbered on from the highest one present: with Lap1.tlm and Lap4.tlm present,
    // this session's laps become Lap5, Lap6 and so on.
    const int first = HighestLapNumber() + 1;
    std::vector<std::string> written;
    const std::vector<std::vector<TelemetrySample>> laps = CutTelemetryLaps(samples);
    for (std::size_t k = 0; k < laps.size(); ++k) {
        const std::vector<TelemetrySample>& lap = laps[k];
        const std::string path = LapPath(first + static_cast<int>(k));
        // If a write fails, the laps already written are removed again and the source telemetry
        // file is left in place.
        if (!WriteTelemetryFile(path, header, lap, &error)) {
            for (const std::string& done : written)
                platform::remove_file(done);
            Tell("The session's laps could not be written (" + error + "); its telemetry is kept.");
            return -1;
        }
        written.push_back(path);
    }
    // The source file is removed only after every lap has been written; the path cache is then
    // invalidated, as after each file change in this file.
    platform::remove_file(kTelemetryFileName);
    platform::invalidate_path_cache();
    return static_cast<int>(written.size());
}

int SplitSessionTelemetry()
{
    // The model filter comes from the race's bike table only when a race is running and the player
    // index is a valid pit slot; otherwise -1 accepts any model.
    const GameApp& app = TheGameApp();
    std::int32_t model = -1;
    const std::int32_t player = TheChampionship().PlayerRider();
    if (app.m_pRace && player >= 0 && player < kPitSlotCount)
        model = app.m_pRace->m_BikeTable[player].Model;
    return SplitTelemetry(app.m_szTrack, model);
}

// ---- The telemetry browser ----

namespace {

constexpr std::size_t kPlotNameChars = 29;  // a name of the plot's two 30-byte fields

// File-scope, so the choices survive leaving and re-entering the browser; files[i] is the file
// shown on list row i.
struct LapBrowser {
    std::vector<std::string> files;  // the rows' lap files
    std::string selected[2];         // telemetry 1 and 2 (file names)
    bool view = false;
};
LapBrowser g_Laps;
// What the plot screen reads through LapsToPlot; only the browser's command 3 sets it.
ChosenLaps g_Plot;

// Uses the race's track name; when that is empty, it falls back to the current championship
// event's track.
std::string SessionTrack()
{
    const GameApp& app = TheGameApp();
    if (app.m_szTrack[0])
        return std::string(app.m_szTrack, strnlen(app.m_szTrack, sizeof app.m_szTrack));
    return CurrentTrack();
}

// Returns -1 when no race is running or the player index is not a pit slot; callers treat -1 as
// any model.
std::int32_t PlayerModel()
{
    const GameApp& app = TheGameApp();
    const std::int32_t player = TheChampionship().PlayerRider();
    if (app.m_pRace && player >= 0 && player < kPitSlotCount)
        return app.m_pRace->m_BikeTable[player].Model;
    return -1;
}

// Reads a lap file from the save folder; the samples are read as well, even where only the header
// is used.
bool ReadLap(const std::string& file, TelemetryHeader& header, std::vector<TelemetrySample>& samples)
{
    return ReadTelemetryFile(MakeSavePath(file.c_str()), &header, &samples);
}

// The set-up of a lap file in "LBL_Var00".."23", with its bike, weather and
// temperatures.
void ShowLapSetup(Form& form, const std::string& file)
{
    TelemetryHeader header;
    std::vector<TelemetrySample> samples;
    if (!ReadLap(file, header, samples))
        return;
    // Uses the set-up screen's slider table, so label LBL_VarNN shows slider NN's field with the
    // same scale and decimals.
    for (int s = 0; s < kSetupSliders; ++s) {
        const SliderSpec& spec = kSliders[s];
        char text[32];
        switch (spec.kind) {
        case Field::Float:
            // A rake of 0.4 rad at scale 57.2958 with 1 decimal prints "22.9".
            std::snprintf(text, sizeof text, "%.*f", spec.decimals, FloatAt(header.Setup, spec.offset) * spec.scale);
            break;
        case Field::Int: std::snprintf(text, sizeof text, "%d", IntAt(header.Setup, spec.offset)); break;
        case Field::Tyre: {
            // A code outside the table reads "?" (the file is the player's).
            const std::int32_t code = IntAt(header.Setup, spec.offset);
            const auto* found = std::find(std::begin(kTyreCodes), std::end(kTyreCodes), code);
            if (found == std::end(kTyreCodes))
                std::snprintf(text, sizeof text, "?");
            else
                std::snprintf(text, sizeof text, "%d", static_cast<int>(found - std::begin(kTyreCodes)));
            break;
        }
        }
        // With the unit the set-up screen shows (the degree sign for the
        // rake, the menus' fonts' code 38).
        std::string shown = text;
        const std::string unit = spec.unit;
        // " deg" becomes the degree code with no space. A unit that starts with a space keeps it,
        // and any other unit gets one: a front spring of 0.85 reads "0.85 kg/mm", and a trail of
        // 100.0 reads "100.0 mm".
        if (unit == " deg")
            shown += static_cast<char>(kDegreeSignCode);
        else if (!unit.empty())
            shown += unit.front() == ' ' ? unit : " " + unit;
        char name[16];
        std::snprintf(name, sizeof name, "LBL_Var%02d", s);
        SetTextIfPresent(form, name, shown);
    }
    // The plate of the player's team, as on the set-up screens: the strip's
    // frames are the teams', and the laps listed are the player's bike's
    // (the header's bike model is not a team).
    const Championship& champ = TheChampionship();
    if (champ.PlayerRider() >= 0)
        SetFrameIfPresent(form, "Sprite_Bike_Logo", champ.FindRider(champ.PlayerRider()).Team);
    // The weather strip's frame is the header's weather value; SetFrameIfPresent ignores a value
    // outside the strip.
    SetFrameIfPresent(form, "Sprite_Weather_Icon", static_cast<std::int32_t>(header.Weather));
    // The air's and the track's temperatures, in degrees as the in-session
    // menu shows them.
    const char degree = static_cast<char>(kDegreeSignCode);
    // The int cast truncates each temperature to whole degrees.
    SetTextIfPresent(form, "LBL_Temp_Data_1", std::to_string(static_cast<int>(header.AirTemperature)) + degree);
    SetTextIfPresent(form, "LBL_Temp_Data_2", std::to_string(static_cast<int>(header.TrackTemperature)) + degree);
}

void SetButtonEnabled(Form& form, const char* name, bool enabled)
{
    // Only command buttons are changed; a missing name or another kind of control is ignored.
    if (auto* button = dynamic_cast<CommandButton*>(form.FindElement(name)))
        enabled ? button->Enable() : button->Disable();
}

void ShowSelection(Form& form)
{
    for (int slot = 0; slot < 2; ++slot) {
        // Shown without ".tlm" and cut to 30 characters.
        std::string name = WithoutTlm(g_Laps.selected[slot]);
        if (name.size() > 30)
            name.resize(30);
        SetTextIfPresent(form, slot == 0 ? "LBL_Telemetry_1" : "LBL_Telemetry_2", name);
    }
    // View is enabled while either slot holds a lap.
    SetButtonEnabled(form, "View", !g_Laps.selected[0].empty() || !g_Laps.selected[1].empty());
    form.Invalidate();
}

} // namespace

// Returns the file-scope choice, which keeps its last value until command 3 sets it again.
const ChosenLaps& LapsToPlot()
{
    return g_Plot;
}

void ShowTelemetrySession(Form& form)
{
    const Championship& champ = TheChampionship();
    const std::int32_t state = NavigationManager().m_nState;
    // The track sprite's frame and the round number both come from the current event index; the
    // round shown is the index + 1, so event 0 shows "1".
    SetFrameIfPresent(form, "Sprite_Track_Name", champ.CurrentEventIndex);
    SetTextIfPresent(form, "LBL_round_data", std::to_string(champ.CurrentEventIndex + 1));
    // The round elements are shown only in states kPracticeSessionState to kWeekendRace2State
    // inclusive.
    const bool weekend = state >= kPracticeSessionState && state <= kWeekendRace2State;
    for (const char* name : {"sprite_dot_1", "LBL_Round_data", "LBL_Round"})
        ShowIfPresent(form, name, weekend);
    const std::int32_t kind = champ.GetSessionKind();
    // Session kinds 0 and 1 show the qualifying caption and any other kind shows the practice one,
    // so one of the two is always visible.
    ShowIfPresent(form, "LBL_Qualify", kind == 0 || kind == 1);
    ShowIfPresent(form, "LBL_Practice", kind != 0 && kind != 1);
}

void LapBrowserPrepare(Form& form)
{
    ShowTelemetrySession(form);

    const std::string track = SessionTrack();
    const std::int32_t model = PlayerModel();
    TelemetryHeader wanted;
    wanted.SetTrackName(track);
    g_Laps.files.clear();
    std::string names, times;
    for (const std::string& file : platform::list_files(std::string(kSaveFolder) + "*.tlm")) {
        TelemetryHeader header;
        std::vector<TelemetrySample> samples;
        // Files that fail to read, are for another track, or are for another bike model when the
        // model is known are left out without a message.
        if (!ReadLap(file, header, samples) || header.TrackNameText() != wanted.TrackNameText() ||
            (model >= 0 && header.Model != static_cast<std::uint32_t>(model)))
            continue;
        if (!g_Laps.files.empty()) {
            names += '\n';
            times += '\n';
        }
        g_Laps.files.push_back(file);
        names += WithoutTlm(file);
        // A lap's time is its last sample's time; a lap with no samples shows "-:-:-" through
        // kNoTime.
        times += MenuTimeText(samples.empty() ? kNoTime : samples.back().Time);
    }
    Label& list = RequiredLabel(form, "LBL_Telemetry");
    list.SetText(names.c_str());
    SetTextIfPresent(form, "LBL_Time", times);
    SetButtonEnabled(form, "Delete", !g_Laps.files.empty());
    SetButtonEnabled(form, "Save", !g_Laps.files.empty());
    // The first lap is selected and its set-up shown. With no laps, the set-up labels are not
    // touched.
    if (!g_Laps.files.empty()) {
        list.SelectRow(0);
        ShowLapSetup(form, g_Laps.files.front());
    }
    // A selection of a file that is gone goes too.
    for (std::string& selected : g_Laps.selected)
        if (std::find(g_Laps.files.begin(), g_Laps.files.end(), selected) == g_Laps.files.end())
            selected.clear();
    // When command 4 has set the flag, both choices are cleared here as well, and the flag is
    // reset.
    if (g_Laps.view) {
        g_Laps.selected[0].clear();
        g_Laps.selected[1].clear();
        g_Laps.view = false;
    }
    ShowSelection(form);
}

bool LapBrowserCommand(Form& form, Control& control)
{
    const std::int32_t id = control.m_nUserID;
    // Any control other than a command button is agreed to; only buttons act on the selected row.
    if (!dynamic_cast<CommandButton*>(&control))
        return true;
    const Label& list = RequiredLabel(form, "LBL_Telemetry");
    const std::int32_t row = list.m_nCurrentRow;
    // The file on the list's current row, or empty when no valid row is selected.
    const std::string current = row >= 0 && static_cast<std::size_t>(row) < g_Laps.files.size()
                                    ? g_Laps.files[static_cast<std::size_t>(row)]
                                    : std::string();
    bool result = true;
    switch (id) {
    case 1:
    // Buttons 1 and 2 toggle the current lap in slot 0 or 1, and choosing the lap already in the
    // slot empties it. A lap already held in the other slot cannot be chosen.
    case 2: {
        std::string& slot = g_Laps.selected[id - 1];
        const std::string& other = g_Laps.selected[2 - id];
        if (current.empty() || current == other)
            break;
        slot = slot == current ? std::string() : current;
        ShowLapSetup(form, current);
        break;
    }
    case 3: {
        // A lone second choice is plotted as the first.
        if (g_Laps.selected[0].empty())
            std::swap(g_Laps.selected[0], g_Laps.selected[1]);
        // Both names are cut to kPlotNameChars before the plot screen reads them.
        g_Plot.first = g_Laps.selected[0].substr(0, kPlotNameChars);
        g_Plot.second = g_Laps.selected[1].substr(0, kPlotNameChars);
        SetTextIfPresent(form, "LBL_Telemetry_1", "");
        SetTextIfPresent(form, "LBL_Telemetry_2", "");
        // With nothing chosen the command breaks and ShowSelection refills the captions; otherwise
        // the plot screen is called.
        if (g_Plot.first.empty())
            break;
        return CallScreen(kPlotState, 0);
    }
    case 4:
        g_Laps.view = true;
        g_Laps.selected[0].clear();
        g_Laps.selected[1].clear();
        break;
    case 5:
        if (current.empty())
            break;
        // The rename dialogue reads the file name from SharedFileName. Afterwards the list is
        // rebuilt, and false stops the button's own command.
        SharedFileName() = current;
        AskDialogue(kRenameLapDialogue);
        platform::invalidate_path_cache();
        ScreenPrepare(form);
        result = false;
        break;
    case 6:
        if (current.empty())
            break;
        // Deleting asks first, and a deleted lap is also dropped from any slot that held it.
        if (Confirmed(kAskDeleteFileDialogue)) {
            platform::remove_file(MakeSavePath(current.c_str()));
            platform::invalidate_path_cache();
            for (std::string& selected : g_Laps.selected)
                if (selected == current)
                    selected.clear();
            ScreenPrepare(form);
        }
        result = false;
        break;
    default:
        break;
    }
    ShowSelection(form);
    return result;
}

bool RenameLapFile(const std::string& from, const std::string& typed, std::string& why)
{
    // Trailing spaces, newlines and carriage returns are trimmed, then leading spaces: "  fast \n"
    // becomes "fast", stored as fast.tlm.
    std::string name = typed;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    const std::size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first);
    // An empty name is rejected, as is a name containing /, \\, : or "..", so the result is a
    // plain file name.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos) {
        why = "the name must be a plain file name";
        return false;
    }
    const std::string target = MakeSavePath((name + ".tlm").c_str());
    // Renaming to the same name, ignoring case, succeeds without touching the file.
    if (platform::equals_ignoring_case(name + ".tlm", from))
        return true;
    if (platform::file_exists(target)) {
        why = "a lap named \"" + name + "\" is there already";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    // Copies and then deletes rather than moving: the old file is removed only after the new one
    // is written, so a failed read or write leaves the original in place.
    if (!platform::read_whole_file(MakeSavePath(from.c_str()), bytes, &error) ||
        !platform::write_whole_file(target, bytes, &error)) {
        why = error;
        return false;
    }
    platform::remove_file(MakeSavePath(from.c_str()));
    platform::invalidate_path_cache();
    return true;
}

void RenameLapPrepare(Form& form)
{
    char text[32];
    // The name without .tlm is cut to 13 characters and padded with spaces to 13, giving a
    // fixed-width editable row; capacity 14 is those 13 characters plus the terminator.
    std::snprintf(text, sizeof text, "%-*s", 13, WithoutTlm(SharedFileName()).substr(0, 13).c_str());
    Label& data = RequiredLabel(form, "DLG_Data");
    data.SetText(text, 14);
    data.EditRow(0);
}

bool RenameLapCommand(Form& form, Control& control)
{
    // Id 0 is agreed to without renaming. Any other id renames, and a refusal keeps the control's
    // own command from running.
    if (control.m_nUserID == 0)
        return true;
    std::string why;
    // The text of the dialogue's row 0 is the new name.
    if (!RenameLapFile(SharedFileName(), RequiredLabel(form, "DLG_Data").RowText(0), why)) {
        Tell("The lap cannot be renamed: " + why);
        return false;
    }
    return true;
}
