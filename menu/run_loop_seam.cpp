#include "menu/run_loop_seam.h"

#include <stdexcept>
#include <string>

#include "app/game_app.h"
#include "app/play_seam.h"
#include "menu/control.h"
#include "menu/form.h"
#include "menu/menu_manager.h"
#include "menu/window.h"
#include "platform/frame_pace.h"

namespace {

const Form* g_pReportedForm = nullptr;
std::int32_t g_nReportedElement = -1;
bool g_bHoldFocusReports = false;
platform::FramePacer g_MenuPacer;

} // namespace

void BeginScreenShown(const MenuManager& manager, const Form& screen)
{
    PlaySeam* seam = ThePlaySeam();
    if (!seam)
        return;
    seam->ScreenShown(manager.m_Name.c_str(), manager.m_nState, screen.Name());
    g_pReportedForm = nullptr;
    g_nReportedElement = -1;
    g_bHoldFocusReports = true;
}

void EndScreenShown(const Form& screen)
{
    if (!g_bHoldFocusReports)
        return;
    g_bHoldFocusReports = false;
    ReportFocus(screen, screen.m_nFocus);
}

void ReportFocus(const Form& form, std::int32_t element)
{
    PlaySeam* seam = ThePlaySeam();
    if (!seam || g_bHoldFocusReports)
        return;
    const Control* control = form.Element(element);
    // A window's focus is its focused control's.
    if (const auto* window = dynamic_cast<const Window*>(control)) {
        if (window->FocusedChild())
            ReportFocus(window->Children(), window->Children().m_nFocus);
        return;
    }
    if (!control || (&form == g_pReportedForm && element == g_nReportedElement))
        return;
    g_pReportedForm = &form;
    g_nReportedElement = element;
    // A window's control is named after its window too ("Brows51/page_0"):
    // every page has controls of the same names.
    if (form.m_pHolder)
        seam->FocusMoved((std::string(form.m_pHolder->Name()) + "/" + control->Name()).c_str());
    else
        seam->FocusMoved(control->Name());
}

void WaitForMenuFrame()
{
    if (PlaySeam* seam = ThePlaySeam()) {
        seam->MenuFrame();
        return;
    }
    // The real clock paces the frames to the display's refresh, also while
    // a test clock is set.
    platform::WindowHandle window;
    try {
        window = TheGameApp().m_hWnd;
    } catch (const std::logic_error&) {
    }
    g_MenuPacer.wait(window);
}
