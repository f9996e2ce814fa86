/*
 * Enables or disables a screen's controls by name, each through the means its kind offers; a
 * screen without the named control is left as it is.
 */
#include "screens/form_controls.h"

#include "menu/command_button.h"
#include "menu/control.h"
#include "menu/scroll_bar.h"

void SetButtonEnabled(const Form& form, const char* name, bool enabled)
{
    if (CommandButton* button = Find<CommandButton>(form, name)) {
        if (enabled)
            button->Enable();
        else
            button->Disable();
    }
}

void SetControlEnabled(const Form& form, const char* name, bool enabled)
{
    Control* control = form.FindElement(name);
    if (!control)
        return;
    if (auto* bar = dynamic_cast<ScrollBar*>(control)) {
        enabled ? bar->Enable() : bar->Disable();
    } else if (auto* button = dynamic_cast<CommandButton*>(control)) {
        enabled ? button->Enable() : button->Disable();
    } else {
        // Other kinds have no Enable of their own, so they are switched only by whether they can
        // take the focus, then drawn again so the change shows.
        control->m_bCanHaveFocus = enabled ? 1 : 0;
        control->Invalidate();
    }
}
