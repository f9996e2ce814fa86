#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The steps of a headless play (torvane-play): what the player does, one
// after the other, as the game's frames go by.
namespace play {

// The menus' picture, in which a click is placed.
inline constexpr int kMenuWidth = 640;
inline constexpr int kMenuHeight = 480;
// The longest wait a step may ask for: the whole play's test-clock limit.
inline constexpr double kMaxWaitSeconds = 600.0;

struct Step {
    // Key: pressed and let go on the next frame; Hold and Let: a key goes
    // down and stays down until a later step lets it go.
    // Bike: the player's bike of the running race is logged.
    // Rivals: the running race's computer riders' skill and pace are logged.
    // Until: the play waits until its log has a line the pattern matches,
    // logged since the last Key, Hold, Let or Click.
    // Text: the text of a label of the screen shown is logged.
    // Ride: from the next race frame on, the player rides the race by its
    // keys until his bike has finished or the race ends (play/rider.h).
    // Drive: the same with the rider who rides as a player does, `seconds`
    // his reaction time (play/driver.h).
    enum class Kind { Key, Wait, Click, Shot, Hold, Let, Signal, Await, Bike, Until, Text, Ride, Rivals, Drive };
    Kind kind = Kind::Key;
    int key = 0;          // Key, Hold, Let: the game's key number (Escape 1, Enter 28, Up 200)
    double seconds = 0.0; // Wait: seconds of the test clock; Drive: the reaction time
    int x = 0, y = 0;     // Click: menu pixels
    std::string file;     // Signal: the file made; Await: the file waited for; Until: the pattern; Text: the label
    bool operator==(const Step&) const = default;
};

// The key number of a key by the name the controls screens show for it
// (input/binding_names.h: a letter, a digit, "F1", "SPACE", "HOME"; a
// letter also in lower case), or by the words the menus' own keys are
// known by, which those screens draw as glyphs or not at all: "Enter",
// "Esc", "Backspace", "Tab", "Up", "Down", "Left", "Right". Nothing for an unknown name.
std::optional<int> KeyNumberOfName(std::string_view name);

// One step: a key name, "hold:KEY" and "let:KEY" (the key held down until
// it is let go, as a rider holds the throttle), "wait:S" (S seconds,
// 0..600), "click:X,Y" (inside the 640 x 480 menu picture), "shot", "bike",
// "signal:FILE" (makes the file) or "await:FILE" (waits until the file
// exists: two plays meet so, a network game's host and its client),
// "until:PATTERN" (waits until a line logged since the last key, hold, let
// or click step has a part that the ECMAScript regular expression PATTERN
// matches: a network game's player waits so for the other machine's answer
// to what he did, which comes in real time and not after a number of
// frames), "text:NAME" (logs what the label NAME of the screen shown
// reads), "ride" (the player rides the race by its keys), "drive" (he rides
// it as a player does, 0.2 s late) and "drive reaction:S" (S seconds late,
// 0..1; on the command line "reaction:S" is the argument after "drive").
// False, with the reason in `error`, for anything else.
bool ParseStep(std::string_view text, Step& step, std::string& error);

} // namespace play
