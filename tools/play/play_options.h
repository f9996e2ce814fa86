#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/play/play_steps.h"

// The command line of torvane-play:
//
//   torvane-play --data DIR [--home DIR] [--frame-time S] [--race-frame-time S]
//                [--shots DIR] [--draw-races 0|1] [--time-limit S] [--seed N] STEP...
namespace play {

// The longest play (--time-limit): three hours of test clock.
inline constexpr double kMaxTimeLimit = 3 * 3600.0;

struct Options {
    std::string data;               // the game's data folder (its working folder)
    std::string home;               // the settings folder (TORVANE_HOME); empty: as the environment says
    double frame_time = 1.0 / 60.0; // s of test clock per menu frame
    double race_frame_time = 0.1;   // s of test clock per race frame
    std::string shots;              // where "shot" writes its pictures; races are drawn only with it
    // With --draw-races 0 the races are not drawn even with --shots: a play
    // that looks only at the menus runs its races as fast as without shots.
    bool draw_races = true;
    std::vector<Step> steps;
    // The play ends after this much test clock (--time-limit, 1 s to 3 hours).
    double time_limit = kMaxWaitSeconds;
    // The random numbers' seed from the play's first frame on (--seed, 0 to
    // 2^32 - 1), so that a play whose races depend on them is the same on
    // every run; without it the game seeds them from the time of day.
    std::optional<std::uint32_t> seed;
};

// Every argument but the program's name; an argument starting with "--" is
// an option with its value, any other a step. False, with the reason in
// `error`, for a bad or unknown option, a bad step or no --data.
bool ParseCommandLine(const std::vector<std::string>& args, Options& options, std::string& error);

// The usage lines.
const char* Usage();

} // namespace play
