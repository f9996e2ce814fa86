#pragma once

#include "menu/form.h"

// Looking up and enabling the controls of a screen, shared by the screen
// handlers.

// The control of that name on the screen when it is of kind T; null when
// the screen has no such control or it is of another kind.
template <typename T>
T* Find(const Form& form, const char* name)
{
    return dynamic_cast<T*>(form.FindElement(name));
}

// Enables or disables the command button of that name (a disabled button
// is drawn greyed, ignores the mouse and refuses the focus). A control of
// another kind, or none, is left as it is: the screens that use this name
// buttons only.
void SetButtonEnabled(const Form& form, const char* name, bool enabled);

// Enables or disables any control of that name: a slider or a command
// button through its own Enable/Disable; any other control (a choice label
// stepped by its arrows) by whether it can take the focus, drawn again.
// Nothing happens when the screen has no such control.
void SetControlEnabled(const Form& form, const char* name, bool enabled);
