#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "champ/game_settings.h"
#include "input/control_block.h"

class Form;
class ScrollBar;

// Shared by the option screens' sources (option_screens.cpp and the
// controls screen's control_options.cpp) and by nothing else.
namespace option_screens {

// The screens' work records, kept in the form's user word while the screen
// is shown: what the screen may restore, and the driver pairs of its rows.
struct AudioWork {
    AudioOptions saved;
};
struct ControlsWork {
    std::array<std::int8_t, kControlCount> type{};
    std::array<std::uint8_t, kControlCount> index{}, rise{}, fall{};
};
struct DriverWork {
    std::vector<std::int32_t> pairs;  // DirectDraw driver x 10 + 3D device, per row
};

// What a screen's user word holds, so that release frees the right record.
enum class WorkKind { None, Audio, Controls, Driver };
struct WorkHolder {
    WorkKind kind = WorkKind::None;
    AudioWork audio;
    ControlsWork controls;
    DriverWork driver;
};

// A new work record in the form's user word (the one there goes); the
// record there, or null.
WorkHolder& NewWork(Form& form, WorkKind kind);
WorkHolder* Work(Form& form);


// The option screens' sliders by name (a missing one reads 0, or the
// range's start, and takes nothing).
ScrollBar* Slider(const Form& form, const char* name);
std::int32_t Position(const Form& form, const char* name);
// Puts a slider at a position without reporting it to the screen (a prepare
// or a preset must not run the slider's own command again).
void PlaceSlider(const Form& form, const char* name, std::int32_t position);
void PlaceSliderInRange(const Form& form, const char* name, float a, float b, float value);
float SliderInRange(const Form& form, const char* name, float a, float b);

} // namespace option_screens
