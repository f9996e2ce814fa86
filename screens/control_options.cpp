// The controls screen ("Opt0202", "AOpt0202"): the default bindings, their
// rate sliders, and the capture of a new binding for one control.
#include "screens/option_screens.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/main_window.h"
#include "app/registry_settings.h"
#include "input/binding_names.h"
#include "input/control_block.h"
#include "input/input_devices.h"
#include "input/input_manager.h"
#include "menu/form.h"
#include "menu/label.h"
#include "menu/menu_input.h"
#include "menu/menu_manager.h"
#include "menu/run_loop_seam.h"
#include "menu/scroll_bar.h"
#include "platform/window.h"
#include "screens/form_controls.h"
#include "screens/option_screen_parts.h"
#include "screens/screen_text.h"

using namespace option_screens;

namespace {

// Only these controls have rise and fall sliders, shown and read back by the loops below.
constexpr int kRateControls = 4;  // the first four controls have rate sliders

std::string ControlLabelName(int control)
{
    char name[16];
    // Control 0 gives "player1_01": the labels are numbered from 1.
    std::snprintf(name, sizeof name, "player1_%02d", control + 1);
    return name;
}

std::string RateSliderName(int control, char which)
{
    char name[24];
    // Control 2 with 'r' gives "scroll_com_03r"; the 'p' slider holds Rise and the 'r' slider
    // holds Fall.
    std::snprintf(name, sizeof name, "scroll_com_%02d%c", control + 1, which);
    return name;
}

void ShowBindings(Form& form)
{
    const ControlBlock& block = DefaultControlBlock();
    for (int c = 0; c < kControlCount; ++c)
        SetTextIfPresent(form, ControlLabelName(c).c_str(), GetControlName(block.Type[c], block.Index[c]));
    for (int c = 0; c < kRateControls; ++c) {
        PlaceSlider(form, RateSliderName(c, 'p').c_str(), block.Rise[c]);
        PlaceSlider(form, RateSliderName(c, 'r').c_str(), block.Fall[c]);
        // Sliders are placed even when disabled, so their positions still show the stored rates.
        const bool rates = BindingTakesRates(c);
        SetControlEnabled(form, RateSliderName(c, 'p').c_str(), rates);
        SetControlEnabled(form, RateSliderName(c, 'r').c_str(), rates);
    }
    form.Invalidate();
}

std::vector<AttachedJoystick> AttachedJoysticks()
{
    std::vector<AttachedJoystick> joysticks;
    // Joysticks are listed in the input manager's order, so a binding's Index can be used directly
    // as a position in this list; the list is empty without an input manager.
    if (const InputManager* input = TheInputManager())
        for (int i = 0; i < input->JoystickCount(); ++i) {
            const JoystickRecord& record = input->Joystick(i);
            joysticks.push_back({record.Usable != 0, static_cast<int>(record.Caps.dwAxes),
                                 static_cast<int>(record.Caps.dwButtons)});
        }
    return joysticks;
}

bool AnyInputHeld(const InputManager& input)
{
    for (std::uint8_t key : input.m_KeyState)
        if (key & kInputDown)
            return true;
    for (std::uint8_t button : input.m_MouseState.rgbButtons)
        if (button & kInputDown)
            return true;
    return false;
}

// One pass of the wait: the screen drawn, a window message handled, the
// display's frame waited for.
void CapturePass(Form& form)
{
    form.Invalidate();
    form.Draw();
    // Window messages are handled on each pass so the window keeps responding while the capture
    // loops.
    platform::dispatch_waiting_messages();
    WaitForMenuFrame();
}

// Waits until nothing is held any more, so that the key or button that
// started or ended the capture does not also reach the screen; false when
// the program is asked to quit meanwhile.
bool WaitForRelease(Form& form, InputManager& input)
{
    input.Poll();
    // Polling comes before each check, so the test always sees the current state.
    while (AnyInputHeld(input)) {
        if (g_bQuit)
            return false;
        CapturePass(form);
        input.Poll();
    }
    return true;
}

// Captures the binding of one control: the label shows that it waits, the
// screen is drawn each pass until an input is found; Escape or the program's
// quit ends the wait with the binding unchanged.
void CaptureBinding(Form& form, int control)
{
    // Without an input manager nothing is captured, but the label is still restored and the edit
    // lock released below.
    InputManager* input = TheInputManager();
    Label* label = Find<Label>(form, ControlLabelName(control).c_str());
    ControlBlock& block = DefaultControlBlock();
    if (input) {
        if (label) {
            // Row 0 marks the label as waiting; it is set back to -1 once the capture ends.
            label->SetText("...");
            label->SetCurrentRow(0);
            label->Invalidate();
        }
        std::vector<platform::JoystickState> baseline;
        // The capture starts only once nothing is held, so the key or button that chose the
        // control is not taken as its new binding.
        if (WaitForRelease(form, *input)) {
            // The joystick snapshot is taken after the release, passed to every capture attempt
            // and freed once the loop ends.
            input->SnapshotJoysticks(baseline);
            std::int8_t type = 0;
            std::uint8_t index = 0, found = 0;
            while (!g_bQuit) {
                if (input->CaptureBindingFiltered(&type, &index, &found, baseline)) {
                    // The block is written only on a successful capture, so leaving by Escape or
                    // quit keeps the old binding.
                    block.Type[control] = type;
                    block.Index[control] = index;
                    break;
                }
                if (input->m_KeyState[kMenuKeyEscape] & kInputDown)
                    break;
                CapturePass(form);
            }
            input->FreeJoystickSnapshot(baseline);
            // Waits again so the input just bound does not also act on the screen; its quit result
            // needs no check, as nothing follows it here.
            WaitForRelease(form, *input);
        }
    }
    if (label) {
        label->SetText(GetControlName(block.Type[control], block.Index[control]).c_str());
        label->SetCurrentRow(-1);
        label->Invalidate();
    }
    // The edit lock is released whether or not anything was captured.
    if (MenuManager* manager = CurrentMenuManager())
        manager->m_bEditLock = 0;
    // Redrawing all bindings also updates which rate sliders are enabled, since the new binding's
    // type may change that.
    ShowBindings(form);
}

} // namespace

bool BindingTakesRates(int control)
{
    if (control < 0 || control >= kControlCount)
        return false;
    const ControlBlock& block = DefaultControlBlock();
    // Read as unsigned so that type values above 127 compare as positive numbers.
    const int type = static_cast<std::uint8_t>(block.Type[control]);
    if (type == kBindKey || (type >= kBindMouseButton0 && type < kBindMouseButton0 + kBindMouseButtonCount) ||
        (type >= kBindJoyButton0 && type < kBindJoyButton0 + kBindJoyButtonCount))
        return true;
    // Clearing the negative flag lets both directions of an axis fall in the same axis range.
    const int axis_type = type & ~kBindNegative;
    if (axis_type < kBindJoyAxisX || axis_type >= kBindJoyAxisX + kBindJoyAxisCount)
        return false;
    // A joystick axis: only of a joystick that is there and has that axis.
    const std::vector<AttachedJoystick> joysticks = AttachedJoysticks();
    // For an axis binding, Index is the joystick's number, checked against the attached list
    // before use.
    const std::size_t joystick = block.Index[control];
    return joystick < joysticks.size() && joysticks[joystick].Usable &&
           axis_type - kBindJoyAxisX < joysticks[joystick].Axes;
}

void ControlsPrepare(Form& form)
{
    const ControlBlock& block = DefaultControlBlock();
    // Keeps a copy of the bindings and rates as they were on entry, which command 3 puts back.
    ControlsWork& work = NewWork(form, WorkKind::Controls).controls;
    std::copy(std::begin(block.Type), std::end(block.Type), work.type.begin());
    std::copy(std::begin(block.Index), std::end(block.Index), work.index.begin());
    std::copy(std::begin(block.Rise), std::end(block.Rise), work.rise.begin());
    std::copy(std::begin(block.Fall), std::end(block.Fall), work.fall.begin());
    ShowBindings(form);
}

bool ControlsCommand(Form& form, Control& control)
{
    ControlBlock& block = DefaultControlBlock();
    const std::int32_t id = control.m_nUserID;
    switch (id) {
    case 1:
        // Slider positions are turned into rates only on command 1, just before the controls are
        // saved.
        for (int c = 0; c < kRateControls; ++c) {
            block.Rise[c] = BindingRate(static_cast<std::uint32_t>(Position(form, RateSliderName(c, 'p').c_str())));
            block.Fall[c] = BindingRate(static_cast<std::uint32_t>(Position(form, RateSliderName(c, 'r').c_str())));
        }
        TheGameApp().SaveControls();
        return true;
    case 2:
        ResetControlBindings(block, AttachedJoysticks());
        ShowBindings(form);
        return true;
    case 3:
        // Restores only when the form's work holder is of the controls kind; otherwise the
        // bindings stay as they are.
        if (WorkHolder* work = Work(form); work && work->kind == WorkKind::Controls) {
            std::copy(work->controls.type.begin(), work->controls.type.end(), block.Type);
            std::copy(work->controls.index.begin(), work->controls.index.end(), block.Index);
            std::copy(work->controls.rise.begin(), work->controls.rise.end(), block.Rise);
            std::copy(work->controls.fall.begin(), work->controls.fall.end(), block.Fall);
            ShowBindings(form);
        }
        return true;
    default:
        // Ids from 4 on pick the control to capture, id 4 being control 0; capture returns false,
        // unlike the other commands.
        if (id >= 4 && id < 4 + kControlCount) {
            CaptureBinding(form, id - 4);
            return false;
        }
        return true;
    }
}
