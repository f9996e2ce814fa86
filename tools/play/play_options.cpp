/*
 * Turns the program's arguments into an Options value. ParseCommandLine walks them once and hands
 * every argument not starting with "--" to ParseStep. Each option's value goes through one of the
 * small parsers here, which accept the whole text only as a number or flag in range and leave
 * their output untouched on failure. Usage is the text printed for --help and after a bad command
 * line.
 */
#include "tools/play/play_options.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace play {

namespace {

// A frame of 1 ms to 1 s.
bool ParseFrameTime(const std::string& text, double& out)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // from_chars must use up the whole text, so "0.05" gives 0.05 but "0.05s" fails; the negated
    // range test also turns away NaN, and "0.0005" fails as below 1 ms.
    if (ec != std::errc() || p != end || text.empty() || !(v >= 0.001 && v <= 1.0))
        return false;
    out = v;
    return true;
}

// A play of 1 s to three hours of test clock (a whole season's races take
// more than an hour).
bool ParseTimeLimit(const std::string& text, double& out)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.empty() || !(v >= 1.0 && v <= kMaxTimeLimit))
        return false;
    out = v;
    return true;
}

// 0 or 1.
bool ParseFlag(const std::string& text, bool& out)
{
    // Only the exact texts "0" and "1" pass: "true" or "01" fail.
    if (text != "0" && text != "1")
        return false;
    out = text == "1";
    return true;
}

// A seed of 0 to 2^32 - 1.
bool ParseSeed(const std::string& text, std::optional<std::uint32_t>& out)
{
    std::uint32_t v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // For an unsigned type from_chars takes no minus sign, so "-1" fails, and "4294967296" fails
    // as out of range.
    if (ec != std::errc() || p != end || text.empty())
        return false;
    out = v;
    return true;
}

} // namespace

const char* Usage()
{
    return "usage: torvane-play --data DIR [--home DIR] [--frame-time S] [--race-frame-time S] [--shots DIR] "
           "[--draw-races 0|1] [--time-limit S] [--seed N] STEP...\n"
           "  a STEP is a key by its name (Enter, Esc, Tab, Up, Down, Left, Right, a letter, F1...),\n"
           "  hold:KEY and let:KEY (a key held down until let go), wait:S (seconds of the test clock),\n"
           "  click:X,Y (a menu pixel of 640 x 480), shot, bike (the player's bike logged),\n"
           "  rivals (the race's computer riders' skill and pace logged),\n"
           "  ride (the player rides the race by its keys until he finishes),\n"
           "  drive [reaction:S] (he rides it as a player does, S seconds late, 0.2 when not given),\n"
           "  signal:FILE, await:FILE, until:PATTERN (a log line matched),\n"
           "  text:NAME (what the label NAME of the screen shown reads)\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error)
{
    // Reset first, so nothing of an earlier parse carries over; an option given twice keeps its
    // last value.
    options = Options{};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--")) {
            Step step;
            // "drive reaction:S" comes as two arguments.
            const bool reaction = arg == "drive" && i + 1 < args.size() && args[i + 1].starts_with("reaction:");
            // On a joined reaction, ++i moves past the "reaction:" argument so it is not read
            // again; a "reaction:S" with no "drive" before it is parsed as a step of its own.
            if (!ParseStep(reaction ? arg + " " + args[++i] : arg, step, error))
                return false;
            options.steps.push_back(step);
            continue;
        }
        if (i + 1 >= args.size()) {
            error = "the option " + arg + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like, so "--home --data" sets the home
        // folder to "--data".
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--data")
            options.data = value;
        else if (arg == "--home")
            options.home = value;
        else if (arg == "--shots")
            options.shots = value;
        else if (arg == "--frame-time")
            ok = ParseFrameTime(value, options.frame_time);
        else if (arg == "--race-frame-time")
            ok = ParseFrameTime(value, options.race_frame_time);
        else if (arg == "--draw-races")
            ok = ParseFlag(value, options.draw_races);
        else if (arg == "--time-limit")
            ok = ParseTimeLimit(value, options.time_limit);
        else if (arg == "--seed")
            ok = ParseSeed(value, options.seed);
        else {
            error = "unknown option " + arg;
            return false;
        }
        // An empty value fails even for the text options, so an empty --data is turned away here
        // rather than at the no-data check; the ranges are added to the message only when a parser
        // said no.
        if (!ok || value.empty()) {
            error = "bad option " + arg + " " + value + (ok ? "" : " (a frame time is 0.001 to 1 second, a time limit 1 to 10800, --draw-races 0 or 1, a seed 0 to 4294967295)");
            return false;
        }
    }
    // Checked after every argument, so --data may come anywhere, even after the steps.
    if (options.data.empty()) {
        error = "no --data folder";
        return false;
    }
    return true;
}

} // namespace play
