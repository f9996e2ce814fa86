/*
 * Turns one step's text into a Step. ParseStep tries the fixed words first, then the forms with a
 * prefix and a value, and only last reads the whole text as a key name, so text with a known
 * prefix is never taken for a key. Key names go through KeyNumberOfName, which looks in a short
 * table of words before asking the binding names for each key number in turn. Each failure leaves
 * a message quoting the text in `error`.
 */
#include "tools/play/play_steps.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <regex>
#include <string>
#include <system_error>
#include <utility>

#include "input/binding_names.h"
#include "tools/play/driver.h"

namespace play {

namespace {

// The keys the menus act on whose names on the controls screens are glyphs
// (the arrows) or empty (Enter, Esc, Tab), by their words.
struct KeyWord {
    std::string_view name;
    int key;
};
// Matched exactly, case included, and before the binding names, so a word here always gives the
// table's number.
constexpr std::array kKeyWords = {
    KeyWord{"Esc", 1},     KeyWord{"Backspace", 14}, KeyWord{"Tab", 15},   KeyWord{"Enter", 28},  KeyWord{"Up", 200},
    KeyWord{"Left", 203},  KeyWord{"Right", 205}, KeyWord{"Down", 208}, KeyWord{"Shift", 42},
};

// Key numbers run from 1 to 255 (extended keys have 0x80 added).
constexpr int kLastKeyNumber = 255;

bool ParseNumber(std::string_view text, int& out)
{
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    // A leading minus parses; the caller checks the range.
    return ec == std::errc() && p == end && !text.empty();
}

bool ParseSeconds(std::string_view text, double& out)
{
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    // from_chars reads "inf" and "nan", which isfinite turns away.
    return ec == std::errc() && p == end && !text.empty() && std::isfinite(out);
}

} // namespace

std::optional<int> KeyNumberOfName(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    for (const KeyWord& word : kKeyWords)
        if (word.name == name)
            return word.key;
    std::string shown(name);
    // Only a one-character name is upper-cased, so "a" is compared as "A"; longer names must match
    // as written.
    if (shown.size() == 1)
        shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
    // The first key of a name wins: the main keyboard's digits before the
    // numeric pad's.
    for (int key = 1; key <= kLastKeyNumber; ++key)
        if (GetKeyName(key) == shown)
            return key;
    return std::nullopt;
}

bool ParseStep(std::string_view text, Step& step, std::string& error)
{
    // Reset first, so no field of an earlier step remains.
    step = Step{};
    if (text == "shot") {
        step.kind = Step::Kind::Shot;
        return true;
    }
    if (text == "bike") {
        step.kind = Step::Kind::Bike;
        return true;
    }
    if (text == "rivals") {
        step.kind = Step::Kind::Rivals;
        return true;
    }
    if (text == "ride") {
        step.kind = Step::Kind::Ride;
        return true;
    }
    if (text == "drive" || text.starts_with("drive reaction:")) {
        step.kind = Step::Kind::Drive;
        step.seconds = kDefaultReaction;
        // "drive reaction:" is 15 characters, so substr(15) is the number: "drive reaction:0.35"
        // gives 0.35 and "drive" alone the default; below 0 or above kMaxReaction fails.
        if (text != "drive" && (!ParseSeconds(text.substr(15), step.seconds) || step.seconds < 0.0 ||
                                step.seconds > kMaxReaction)) {
            error = "a reaction time is 0 to 1 seconds: \"" + std::string(text) + "\"";
            return false;
        }
        return true;
    }
    if (text.starts_with("wait:")) {
        step.kind = Step::Kind::Wait;
        // substr(5) drops "wait:"; a negative or infinite wait fails, as does one beyond
        // kMaxWaitSeconds.
        if (!ParseSeconds(text.substr(5), step.seconds) || step.seconds < 0.0 || step.seconds > kMaxWaitSeconds) {
            error = "a wait is 0 to 600 seconds: \"" + std::string(text) + "\"";
            return false;
        }
        return true;
    }
    if (text.starts_with("until:")) {
        step.kind = Step::Kind::Until;
        step.file = std::string(text.substr(6));
        // The pattern is compiled here only to check it; one that does not compile is cleared, so
        // a bad and an empty pattern fail with the same message.
        try {
            (void)std::regex(step.file);
        } catch (const std::regex_error&) {
            step.file.clear();
        }
        if (step.file.empty()) {
            error = "an until step names a pattern of a log line: \"" + std::string(text) + "\"";
            return false;
        }
        return true;
    }
    for (const auto& [prefix, kind] :
         {std::pair{"signal:", Step::Kind::Signal}, {"await:", Step::Kind::Await}, {"text:", Step::Kind::Text}})
        if (text.starts_with(prefix)) {
            step.kind = kind;
            step.file = std::string(text.substr(std::string_view(prefix).size()));
            // Only emptiness is checked: "signal:" fails, any other text is kept as given.
            if (step.file.empty()) {
                error = "a signal, await or text step names a file or a label: \"" + std::string(text) + "\"";
                return false;
            }
            return true;
        }
    for (const auto& [prefix, kind] : {std::pair{std::string_view("hold:"), Step::Kind::Hold},
                                       std::pair{std::string_view("let:"), Step::Kind::Let}})
        if (text.starts_with(prefix)) {
            // An empty name, as in "hold:", gives nullopt and fails here.
            const std::optional<int> key = KeyNumberOfName(text.substr(prefix.size()));
            if (!key) {
                error = "no key is named \"" + std::string(text.substr(prefix.size())) + "\" in \"" +
                        std::string(text) + "\"";
                return false;
            }
            step.kind = kind;
            step.key = *key;
            return true;
        }
    if (text.starts_with("click:")) {
        step.kind = Step::Kind::Click;
        const std::string_view at = text.substr(6);
        const std::size_t comma = at.find(',');
        // Split at the first comma; both halves must be whole integers, so "click:10,20,30" fails
        // on "20,30", and x must be at least 0 and below kMenuWidth, y at least 0 and below
        // kMenuHeight.
        if (comma == std::string_view::npos || !ParseNumber(at.substr(0, comma), step.x) ||
            !ParseNumber(at.substr(comma + 1), step.y) || step.x < 0 || step.x >= kMenuWidth || step.y < 0 ||
            step.y >= kMenuHeight) {
            error = "a click is at X,Y inside the 640 x 480 menu: \"" + std::string(text) + "\"";
            return false;
        }
        return true;
    }
    if (const std::optional<int> key = KeyNumberOfName(text)) {
        step.kind = Step::Kind::Key;
        step.key = *key;
        return true;
    }
    error = "no key is named \"" + std::string(text) + "\" (a step is a key name, hold:KEY, let:KEY, wait:S, click:X,Y, shot, bike, ride, drive, signal:FILE, await:FILE, until:PATTERN or text:NAME)";
    return false;
}

} // namespace play
