#include "screens/front_screens.h"

#include "app/game_app.h"
#include "menu/form.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/menu_states.h"
#include "platform/clock.h"
#include "screens/navigation.h"

namespace {

// Set while the main menu's "Quit" has been answered Yes and its command 0
// is on its way, so that the command is not asked about a second time.
bool g_bQuitAnswered = false;

std::uint32_t g_nTitleCardStart = 0;
bool g_bTitleCardEnded = false;

} // namespace

void StartTitleCard()
{
    g_nTitleCardStart = platform::time_get_time();
    g_bTitleCardEnded = false;
}

void EndTitleCardInTime(Form& form)
{
    if (g_bTitleCardEnded || platform::elapsed_ms(g_nTitleCardStart, platform::time_get_time()) < kTitleCardMs)
        return;
    g_bTitleCardEnded = true;
    if (MenuManager* manager = form.m_pOwner)
        manager->ExecuteCommand(0);
}

bool MainMenuCommand(std::int32_t userId)
{
    switch (userId) {
    case 0:
        g_bQuitAnswered = Confirmed(kQuitDialogue);
        return g_bQuitAnswered;
    case 1:
        return CallScreen(kPageBrowserState, 0);
    default:
        return true;
    }
}

bool MainMenuBack(std::int32_t command)
{
    if (command != 0)
        return true;
    if (g_bQuitAnswered) {
        g_bQuitAnswered = false;
        return true;
    }
    return Confirmed(kQuitDialogue);
}

std::int32_t DialogueMessagePage(std::int32_t state, bool networkGame, bool host)
{
    if (state >= 0 && state < 30)
        return state % 10;
    switch (state) {
    case 30:
    case 31:
        return 0;
    case kArcadeSavedDialogue:
    case kSavedDialogue:
        return !networkGame ? 0 : host ? 2 : 3;
    case kAskArcadeNameDialogue:
    case kAskSimNameDialogue:
        return 1;
    case kTimeUpDialogue:
        return 4;
    default:
        return -1;
    }
}

void ShowDialogueMessagePage(Form& form)
{
    // A question (quit, leave, end, delete) opens on "No": a key meant for
    // the screen before it (Esc then Enter just after a video) keeps the
    // game, the race or the file. Yes is its own key (Y) or Up and Enter.
    if (const Control* no = form.FindElement("no"); no && no->CanTakeFocus())
        form.m_nFocus = no->m_nElement;
    Label* message = dynamic_cast<Label*>(form.FindElement("dlg_message"));
    MenuManager* manager = form.m_pOwner;
    if (!message || !manager)
        return;
    const std::uint32_t flags = TheGameApp().Flags;
    const std::int32_t page =
        DialogueMessagePage(manager->m_nState, (flags & kAppFlagNetwork) != 0, (flags & kAppFlagNetworkHost) != 0);
    // A page the label lacks keeps the one it shows.
    if (page >= 0 && page < message->PageCount())
        message->SetPage(page);
}
