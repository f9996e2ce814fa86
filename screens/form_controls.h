#pragma once

#include "app/game_error.h"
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

// The control of that name and kind that the screen cannot do without; a
// screen without it throws GameError(`missing`), which names the step that
// failed.
template <typename T>
T& Require(const Form& form, const char* name, const char* missing = "not found")
{
    if (T* control = Find<T>(form, name))
        return *control;
    throw GameError(missing);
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
