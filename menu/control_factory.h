#pragma once

#include <cstdint>
#include <memory>

class Control;

// Makes a control of a type number; a number that names no kind of control
// throws "undef element" (the element's name is not part of the message).
std::unique_ptr<Control> MakeControl(std::int32_t type, const char* name);

// What a link from `control` to `target` adds beside the link itself (a
// picture box records the buttons linked to it).
void NoteButtonLink(Control& control, Control& target);

// Enables the control when it is a command button.
void EnableIfButton(Control& control);
