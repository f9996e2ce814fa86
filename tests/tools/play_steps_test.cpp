// The headless player's command line: its steps, the key names they use
// and its options.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/binding_names.h"
#include "tools/play/play_options.h"
#include "tools/play/play_steps.h"

using play::Step;

namespace {

// Builds a step with only its key set; the cases compare such steps whole against parsed ones, so
// every other field must keep its default for a plain key name to match.
Step KeyStep(int key)
{
    Step s;
    s.key = key;
    return s;
}

} // namespace

// Keys by the names the menus' keys are known by, and by the names the
// controls screens show (the binding-name table's own).
TEST(PlayStepsTest, KeysByName)
{
    // One name and the key number it must give; an empty optional means the name must be refused.
    struct Case {
        const char* name;
        std::optional<int> key;
    };
    // Multi-letter names must match exactly ("enter" and "Escape" fail) while a single letter also
    // matches in lower case ("a" gives 30, as "A" does); names past F12 or made of two letters are
    // refused.
    const Case cases[] = {
        {"Esc", 1},      {"Enter", 28},    {"Tab", 15},  {"Up", 200},   {"Down", 208},
        {"Left", 203},   {"Right", 205},   {"A", 30},    {"a", 30},     {"Q", 16},
        {"M", 50},       {"1", 2},         {"0", 11},    {"F1", 59},    {"F12", 88},
        {"SPACE", 57},   {"HOME", 199},    {"(", 200},   {"%", 205},    {"LCTR", 29},
        {"", std::nullopt}, {"Escape", std::nullopt}, {"enter", std::nullopt}, {"AB", std::nullopt},
        {"F13", std::nullopt},
    };
    // Each name is looked up on its own, so a failure message quotes the name that went wrong.
    for (const Case& c : cases)
        EXPECT_EQ(play::KeyNumberOfName(c.name), c.key) << '"' << c.name << '"';
}

// Every key the binding-name table names is found by that name (the main
// keyboard's before the numeric pad's).
TEST(PlayStepsTest, EveryNamedKeyIsFoundByItsName)
{
    // Runs over every key number from 1 to 255 and skips those the table leaves without a name.
    for (int key = 1; key <= 255; ++key) {
        const std::string name = GetKeyName(key);
        if (name.empty())
            continue;
        const std::optional<int> found = play::KeyNumberOfName(name);
        ASSERT_TRUE(found.has_value()) << name;
        // The found key must show the same name again, so the lookup lands on a key that is really
        // called that.
        EXPECT_EQ(GetKeyName(*found), name) << key;
        // Where two keys share a name, the lookup must return the lower number, e.g. the main
        // keyboard's key before the numeric pad's.
        EXPECT_LE(*found, key) << name;
    }
}

// Each text is parsed as one step and must give exactly the expected step, or fail with an error
// that quotes the text.
TEST(PlayStepsTest, StepsAndTheirErrors)
{
    struct Case {
        const char* text;
        std::optional<Step> step;
    };
    // Value-initialised so that the waits built from it differ from each other only in their
    // seconds.
    Step wait{};
    wait.kind = Step::Kind::Wait;
    auto waitOf = [&](double s) {
        Step w = wait;
        w.seconds = s;
        return w;
    };
    auto clickAt = [](int x, int y) {
        Step c;
        c.kind = Step::Kind::Click;
        c.x = x;
        c.y = y;
        return c;
    };
    Step shot;
    shot.kind = Step::Kind::Shot;
    Step bike;
    bike.kind = Step::Kind::Bike;
    Step ride;
    ride.kind = Step::Kind::Ride;
    // A bare "drive" must parse to a reaction of 0.2 seconds; these steps carry the reaction in
    // their seconds field.
    auto driveOf = [](double seconds) {
        Step d;
        d.kind = Step::Kind::Drive;
        d.seconds = seconds;
        return d;
    };
    auto fileStep = [](Step::Kind kind, const char* file) {
        Step f;
        f.kind = kind;
        f.file = file;
        return f;
    };
    // Hold and let steps carry the key they press or release, e.g. "hold:A" holds key 30.
    auto held = [](Step::Kind kind, int key) {
        Step h;
        h.kind = kind;
        h.key = key;
        return h;
    };
    // The ranges kept: waits from 0 to 600 seconds inclusive with no unit, nan or inf; clicks
    // inside the 640 x 480 screen (0 to 639, 0 to 479) with exactly two numbers; reactions from 0
    // to 1; step words in lower case only; "until" needs a valid regular expression; signal,
    // await, until and text need a non-empty argument, kept as written, spaces included.
    const Case cases[] = {
        {"hold:A", held(Step::Kind::Hold, 30)},
        {"Backspace", KeyStep(14)},
        {"let:Up", held(Step::Kind::Let, 200)},
        {"hold:", std::nullopt},
        {"let:Nowhere", std::nullopt},
        {"Enter", KeyStep(28)},
        {"wait:2.5", waitOf(2.5)},
        {"wait:0", waitOf(0.0)},
        {"wait:600", waitOf(600.0)},
        {"wait:600.5", std::nullopt},
        {"wait:-1", std::nullopt},
        {"wait:", std::nullopt},
        {"wait:2s", std::nullopt},
        {"wait:nan", std::nullopt},
        {"wait:inf", std::nullopt},
        {"click:0,0", clickAt(0, 0)},
        {"click:639,479", clickAt(639, 479)},
        {"click:640,10", std::nullopt},
        {"click:10,480", std::nullopt},
        {"click:-1,5", std::nullopt},
        {"click:10", std::nullopt},
        {"click:10,", std::nullopt},
        {"click:1,2,3", std::nullopt},
        {"shot", shot},
        {"Shot", std::nullopt},
        {"bike", bike},
        {"Bike", std::nullopt},
        {"bike:0", std::nullopt},
        {"bikes", std::nullopt},
        {"ride", ride},
        {"ride:1", std::nullopt},
        {"drive", driveOf(0.2)},
        {"drive reaction:0.1", driveOf(0.1)},
        {"drive reaction:0", driveOf(0.0)},
        {"drive reaction:1", driveOf(1.0)},
        {"drive reaction:1.5", std::nullopt},
        {"drive reaction:-0.1", std::nullopt},
        {"drive reaction:", std::nullopt},
        {"drive reaction:fast", std::nullopt},
        {"drive:0.1", std::nullopt},
        {"signal:sig/hosted", fileStep(Step::Kind::Signal, "sig/hosted")},
        {"await:/tmp/a b", fileStep(Step::Kind::Await, "/tmp/a b")},
        {"signal:", std::nullopt},
        {"await:", std::nullopt},
        {"until:chat .* rides for another player\\.", fileStep(Step::Kind::Until, "chat .* rides for another player\\.")},
        {"until:", std::nullopt},
        {"until:screen (", std::nullopt},
        {"text:lbl_Rider", fileStep(Step::Kind::Text, "lbl_Rider")},
        {"text:", std::nullopt},
        {"Return", std::nullopt},
    };
    for (const Case& c : cases) {
        Step step;
        std::string error;
        // The same step and error are reused only within one case, so each case starts from fresh
        // values.
        const bool ok = play::ParseStep(c.text, step, error);
        EXPECT_EQ(ok, c.step.has_value()) << c.text << ": " << error;
        // The whole step is compared only when the parse was both expected and done, so a wrong
        // success is reported once, by the check above.
        if (ok && c.step) {
            EXPECT_EQ(step, *c.step) << c.text;
        }
        // Every refusal must quote the step text it refused, so a script's bad step can be found
        // from the message alone.
        if (!ok) {
            EXPECT_NE(error.find(c.text), std::string::npos) << "the error names the step: " << error;
        }
    }
}

// "drive reaction:S" comes on the command line as two arguments; a
// "reaction:S" not after "drive" is no step.
TEST(PlayOptionsTest, ADrivesReactionIsTheArgumentAfterIt)
{
    play::Options options;
    std::string error;
    // Six step arguments give four steps: "reaction:0.15" joins the "drive" before it, while the
    // second "drive" keeps its default.
    ASSERT_TRUE(play::ParseCommandLine({"--data", "d", "drive", "reaction:0.15", "wait:1", "drive", "Enter"}, options,
                                       error))
        << error;
    ASSERT_EQ(options.steps.size(), 4u);
    EXPECT_EQ(options.steps[0].kind, Step::Kind::Drive);
    EXPECT_DOUBLE_EQ(options.steps[0].seconds, 0.15);
    EXPECT_EQ(options.steps[1].kind, Step::Kind::Wait);
    EXPECT_EQ(options.steps[2].kind, Step::Kind::Drive);
    EXPECT_DOUBLE_EQ(options.steps[2].seconds, 0.2);
    EXPECT_EQ(options.steps[3].kind, Step::Kind::Key);
    // A reaction outside 0 to 1 fails the whole command line, and the error quotes the bad
    // argument.
    EXPECT_FALSE(play::ParseCommandLine({"--data", "d", "drive", "reaction:3"}, options, error));
    EXPECT_NE(error.find("reaction:3"), std::string::npos) << error;
    // A reaction after any other step is refused instead of being taken as a step on its own.
    EXPECT_FALSE(play::ParseCommandLine({"--data", "d", "wait:1", "reaction:0.1"}, options, error));
}

TEST(PlayOptionsTest, OptionsAndStepsInAnyOrder)
{
    play::Options options;
    std::string error;
    // Options and steps are mixed; the steps must keep their order, and each option must still
    // take the argument after it.
    ASSERT_TRUE(play::ParseCommandLine({"--data", "d", "Enter", "--home", "h", "wait:1", "--frame-time", "0.05",
                                        "--race-frame-time", "0.2", "--shots", "s", "--seed", "4294967295", "Esc",
                                        "--draw-races", "0", "--time-limit", "10800"},
                                       options, error))
        << error;
    EXPECT_EQ(options.data, "d");
    EXPECT_EQ(options.home, "h");
    EXPECT_EQ(options.shots, "s");
    EXPECT_DOUBLE_EQ(options.frame_time, 0.05);
    EXPECT_DOUBLE_EQ(options.race_frame_time, 0.2);
    // The largest seed, 2^32 - 1, must be accepted whole, with nothing lost.
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_FALSE(options.draw_races);
    EXPECT_DOUBLE_EQ(options.time_limit, 10800.0);  // three hours, a whole season's races
    ASSERT_EQ(options.steps.size(), 3u);
    // The first and last steps compare equal to plain key steps for Enter (28) and Esc (1).
    EXPECT_EQ(options.steps[0], KeyStep(28));
    EXPECT_EQ(options.steps[1].kind, Step::Kind::Wait);
    EXPECT_EQ(options.steps[2], KeyStep(1));

    // The defaults: a menu frame of 1/60 s, a race frame of 0.1 s, 600 s in all.
    ASSERT_TRUE(play::ParseCommandLine({"--data", "d"}, options, error)) << error;
    EXPECT_DOUBLE_EQ(options.frame_time, 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(options.race_frame_time, 0.1);
    EXPECT_DOUBLE_EQ(options.time_limit, 600.0);
    EXPECT_TRUE(options.shots.empty());
    EXPECT_TRUE(options.draw_races);
    EXPECT_FALSE(options.seed.has_value());
    EXPECT_TRUE(options.steps.empty());
}

TEST(PlayOptionsTest, BadCommandLines)
{
    const std::vector<std::vector<std::string>> cases = {
        {},                                      // no data folder
        {"Enter"},                               // no data folder
        {"--data"},                              // no value
        {"--data", ""},                          // an empty value
        {"--data", "d", "--frame-time", "0"},    // a frame of no time
        {"--data", "d", "--frame-time", "2"},    // longer than a second
        {"--data", "d", "--race-frame-time", "x"},
        {"--data", "d", "--speed", "1"},         // not an option of the player
        {"--data", "d", "--time-limit", "10801"}, // over three hours
        {"--data", "d", "--time-limit", "0.5"},
        {"--data", "d", "--draw-races", "yes"},  // 0 or 1
        {"--data", "d", "--seed", "-1"},         // seeds are 0 to 2^32 - 1
        {"--data", "d", "--seed", "4294967296"},
        {"--data", "d", "--seed", "7x"},
        {"--data", "d", "Return"},               // not a key
    };
    // Each command line is parsed into fresh options, so no case can lean on state from the one
    // before.
    for (const auto& args : cases) {
        play::Options options;
        std::string error;
        // Joined only to name the failing case in the messages.
        std::string joined;
        for (const std::string& a : args)
            joined += a + " ";
        EXPECT_FALSE(play::ParseCommandLine(args, options, error)) << joined;
        // A refusal must always come with a reason.
        EXPECT_FALSE(error.empty()) << joined;
    }
}
