/*
 * Fills the telemetry plot screen with the chosen laps, tells the player which laps could not be
 * read, and fits both lap names into one caption. The command handler turns button IDs into plot
 * actions and redraws the form, and the release handler frees the laps that the prepare step
 * loaded.
 */
#include "screens/plot_screen.h"

#include "menu/label.h"

#include <cstdio>
#include <string>
#include <vector>

#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/plot.h"
#include "screens/navigation.h"
#include "screens/screen_text.h"
#include "screens/setup_screens.h"
#include "menu/menu_manager.h"
#include "platform/message_box.h"
#include "sim/telemetry_file.h"

namespace {

constexpr float kZoomIn = 0.8f, kZoomOut = 1.4f;

Plot* ThePlot(Form& form)
{
    return dynamic_cast<Plot*>(form.FindElement("plot_tel"));
}

// Cuts at the last dot only, so "a.b.tel" gives "a.b"; a name with no dot comes back whole.
std::string WithoutExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

void PlotScreenPrepare(Form& form)
{
    const ChosenLaps& laps = LapsToPlot();
    if (Plot* plot = ThePlot(form)) {
        plot->LoadLaps(laps.first, laps.second, &form);
        // A lap damaged or gone since the browser listed it is left out,
        // and the player is told.
        std::string refused;
        // Each lap is read again only to collect the reason it fails; an empty second name means
        // one lap and is skipped.
        for (const std::string* name : {&laps.first, &laps.second}) {
            TelemetryHeader header;
            std::vector<TelemetrySample> samples;
            std::string why;
            if (!name->empty() && !Plot::ReadLap(*name, header, samples, &why))
                refused += "\n" + *name + ": " + why;
        }
        if (!refused.empty())
            platform::message_box("These laps cannot be plotted:" + refused, "Message",
                                  platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    std::string a = WithoutExtension(laps.first), b = WithoutExtension(laps.second);
    // With one lap the caption is its name alone. When shortening, ties trim `a`, and the loop
    // stops once both names are down to one character, even if the caption is still too wide.
    const auto names = [&] { return b.empty() ? a : a + "   " + b; };
    // Long lap names (up to 29 characters each) are shortened, the longer
    // first, until both fit the label's width: two such names once ran far
    // past it.
    if (auto* label = dynamic_cast<Label*>(form.FindElement("LBL_Telemetry")))
        while (label->TextExtent(names()) > label->m_nWidth && (a.size() > 1 || b.size() > 1))
            (a.size() >= b.size() ? a : b).pop_back();
    SetTextIfPresent(form, "LBL_Telemetry", names());
    ShowTelemetrySession(form);
}

bool PlotScreenCommand(Form& form, Control& control)
{
    Plot* plot = ThePlot(form);
    const std::int32_t id = control.m_nUserID;
    // Negative IDs and controls that are not command buttons are passed on untouched.
    if (!plot || id < 0 || !dynamic_cast<CommandButton*>(&control))
        return true;
    // IDs below 100 are channel numbers, and IDs above 104 only cause a redraw.
    if (id < 100)
        plot->ToggleChannel(id);
    else if (id == 100)
        plot->Zoom(kZoomIn);
    else if (id == 101)
        plot->Zoom(kZoomOut);
    else if (id == 102)
        plot->SetOverlay(true);
    else if (id == 103)
        plot->SetOverlay(false);
    else if (id == 104)
        plot->ToggleWindowBar();
    form.Invalidate();
    return true;
}

bool PlotScreenRelease(Form& form)
{
    if (Plot* plot = ThePlot(form))
        plot->FreeLaps();
    return true;
}
