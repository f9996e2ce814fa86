// The game on a real X desktop (Xvfb, no window manager): in a window
// ("Fullscreen" 0 set with the settings editor) clicks sent by xdotool at
// the desktop positions of the main menu's "Quit" and of the question's
// "Yes" end the game; text typed by xdotool arrives as the keyboard makes
// it; in full screen the window covers the desktop.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "tests/support/png_image.h"
#include "tests/startup/startup_fixture.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The program on PATH, or empty.
std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

// Starts `argv` with `env` added to this process's environment, in `dir`.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& dir = {})
{
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& mine : env)
            replaced = replaced || mine.rfind(name + "=", 0) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Runs a command to its end; its exit status, or -1.
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    const pid_t pid = Spawn(argv, env);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A command's standard output (popen: the command is built from our own
// words only).
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

bool Exited(pid_t pid, int& status)
{
    return pid > 0 && waitpid(pid, &status, WNOHANG) == pid;
}

void Stop(pid_t pid, int signal = SIGKILL)
{
    if (pid <= 0)
        return;
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Xvfb on a free display, the game started on it (in this test's data
// folder and settings), and xdotool's view of the game's window.
class DesktopTest : public startup_test::StartupTest {
protected:
    void TearDown() override
    {
        Stop(game_);
        Stop(server_, SIGTERM); // the server takes its socket away
        StartupTest::TearDown();
    }

    // False with a skip message when Xvfb or xdotool is missing.
    bool StartServer()
    {
        const std::string xvfb = FindProgram("Xvfb");
        xdotool_ = FindProgram("xdotool");
        if (xvfb.empty() || xdotool_.empty())
            return false;
        // The server chooses a free display and writes its number down the
        // pipe (several such tests may start at once).
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        server_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                         "tcp"},
                        {});
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&wait, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        close(fds[0]);
        EXPECT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
        display_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void StartGame()
    {
#ifdef TORVANE_PROGRAM_PATH
        game_ = Spawn({TORVANE_PROGRAM_PATH},
                      {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, data_);
        ASSERT_GT(game_, 0);
#endif
    }

    // Starts the headless player in a window on the desktop with the steps
    // given after the arcade race's five Enters, its output in `log`.
    void StartPlay(const std::filesystem::path& log, const std::string& steps)
    {
#ifdef TORVANE_PLAY_PATH
        game_ = Spawn({"/bin/sh", "-c",
                       std::string("exec '") + TORVANE_PLAY_PATH + "' --data '" + data_.string() +
                           "' --time-limit 3600 --shots shots wait:6 Enter wait:1 Enter wait:1 Enter wait:1 Enter "
                           "wait:0.5 Enter " + steps + " >'" + log.string() + "' 2>&1"},
                      {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, data_);
#endif
    }

    // Waits up to three minutes for the player's `signal:` file `name`;
    // false when it did not come (the game may have ended, `status` then
    // holds how).
    bool AwaitSignal(const char* name, int& status)
    {
        const auto limit = Clock::now() + std::chrono::seconds(180);
        while (Clock::now() < limit && !std::filesystem::exists(data_ / name) && !Exited(game_, status))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::filesystem::exists(data_ / name);
    }

    // Kills the X server as a crash or a dropped session would, and takes
    // away the lock and socket it leaves.
    void KillServer()
    {
        Stop(server_);
        server_ = -1;
        const std::string number = display_.substr(1);
        std::error_code ec;
        std::filesystem::remove("/tmp/.X" + number + "-lock", ec);
        std::filesystem::remove("/tmp/.X11-unix/X" + number, ec);
    }

    std::string Tool(const std::string& arguments) const
    {
        return Output("DISPLAY=" + display_ + " '" + xdotool_ + "' " + arguments + " 2>/dev/null");
    }

    struct Geometry {
        int x = -1, y = -1, width = 0, height = 0;
    };
    // The game's window once it is shown with the size `fits` accepts.
    template <typename Fits>
    Geometry WaitForWindow(Fits fits) const
    {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        Geometry g;
        while (Clock::now() < deadline) {
            const std::string text = Tool("search --onlyvisible --name '^Torvane$' getwindowgeometry --shell");
            if (std::sscanf(text.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.x, &g.y, &g.width,
                            &g.height) == 4 &&
                fits(g))
                return g;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return g;
    }

    std::string display_, xdotool_;
    pid_t server_ = -1;
    pid_t game_ = -1;
};

} // namespace

TEST_F(DesktopTest, AClickAtAButtonsDesktopPositionPressesItInAWindow)
{
#if !defined(TORVANE_PROGRAM_PATH) || !defined(TORVANE_SETTINGS_PATH)
    GTEST_SKIP() << "the game or the settings editor is not built";
#else
    if (!StartServer())
        GTEST_SKIP() << "Xvfb and xdotool are needed (apt-get install xvfb xdotool)";
    // A window, by the settings editor (the game's home is this test's).
    ASSERT_EQ(RunToEnd({TORVANE_SETTINGS_PATH, "set", "Fullscreen", "0"}, {}), 0);
    StartGame();
    const Geometry window = WaitForWindow([](const Geometry& g) { return g.width == 640 && g.height == 480; });
    ASSERT_EQ(window.width, 640) << "no 640 x 480 game window on the desktop";

    // Clicks at the desktop positions of "Quit" (its centre on the main
    // menu is 464, 412) and of the question's "Yes" (230, 292), again
    // until the game ends: the title card and the video come first, and a
    // click on the main menu at "Yes"'s place lands on no button. (As first
    // written the menus' pointer moved by three times the mouse's motion
    // from where it was, and these clicks landed elsewhere.)
    const auto click = [&](int x, int y) {
        Tool("mousemove " + std::to_string(window.x + x) + " " + std::to_string(window.y + y) + " sleep 0.2 click 1");
    };
    int status = 0;
    bool ended = false;
    const auto limit = Clock::now() + std::chrono::seconds(180);
    while (Clock::now() < limit && !(ended = Exited(game_, status))) {
        click(464, 412);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        if ((ended = Exited(game_, status)))
            break;
        click(230, 292);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    ASSERT_TRUE(ended) << "the clicks did not reach \"Quit\" and \"Yes\"";
    game_ = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// Text typed on the desktop's keyboard reaches an edit field as the
// keyboard's layout and Shift make it: the arcade menu's name field takes
// capitals, small letters and punctuation (as first written the menus typed
// their own reading of the key-downs: capitals only, Shift guessed, and
// no ',' or '-' at all). The headless player brings the game to the field
// in a window on the desktop and holds there while xdotool types.
TEST_F(DesktopTest, TextTypedInAWindowArrivesAsTheKeyboardMakesIt)
{
#if !defined(TORVANE_PLAY_PATH) || !defined(TORVANE_SETTINGS_PATH)
    GTEST_SKIP() << "the player or the settings editor is not built";
#else
    if (!StartServer())
        GTEST_SKIP() << "Xvfb and xdotool are needed (apt-get install xvfb xdotool)";
    ASSERT_EQ(RunToEnd({TORVANE_SETTINGS_PATH, "set", "Fullscreen", "0"}, {}), 0);
    const std::string typed = "Jo-Ann, Q!";
    game_ = Spawn({TORVANE_PLAY_PATH, "--data", data_.string(), "until:name=start01$", "wait:0.5", "Enter",
                   "until:name=Arcade01$", "wait:1", "signal:typing", "await:typed", "wait:1", "Enter",
                   "until:name=Arcade04$", "wait:1", "Esc", "until:name=Arcade01$", "wait:1", "Esc",
                   "until:name=start01$", "wait:1", "Esc", "until:name=dlg10$", "wait:1", "Y"},
                  {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, data_);
    ASSERT_GT(game_, 0);
    int status = 0;
    const auto reached = [&] {
        const auto limit = Clock::now() + std::chrono::seconds(180);
        while (Clock::now() < limit && !std::filesystem::exists(data_ / "typing"))
            if (Exited(game_, status))
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::filesystem::exists(data_ / "typing");
    };
    ASSERT_TRUE(reached()) << "the player did not reach the name field";
    const Geometry window = WaitForWindow([](const Geometry& g) { return g.width == 640 && g.height == 480; });
    ASSERT_EQ(window.width, 640) << "no 640 x 480 game window on the desktop";
    // Without a window manager the keys go to the window under the pointer.
    Tool("mousemove " + std::to_string(window.x + 320) + " " + std::to_string(window.y + 40) +
         " sleep 0.3 type --delay 60 '" + typed + "'");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    { std::ofstream(data_ / "typed") << "typed\n"; }
    const auto limit = Clock::now() + std::chrono::seconds(180);
    bool ended = false;
    while (Clock::now() < limit && !(ended = Exited(game_, status)))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(ended) << "the player did not end";
    game_ = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Enter on the arcade menu keeps the name typed.
    EXPECT_EQ(platform::RegistryKey("Software\\Corvantis\\TVNDemo").get_string("PlayerName").value_or("(none)"),
              typed);
#endif
}

// In a race in a window the pointer over the race's menus is where the
// desktop's pointer is: clicks by xdotool at the desktop positions of the
// pause menu's "LEAVE" (its centre 320, 266 in the kit's 640 x 480
// overlay) and of the question's "YES" (320, 230) quit the race, and the
// race-over menu's third entry (where "LEAVE" was) leaves it (as first
// written the race's pointer moved by three times the mouse's motion from
// where it was, and the clicks picked nothing, so the race went on). The
// headless player starts the race, pauses it and holds there while
// xdotool clicks; the race then ends with the player out.
TEST_F(DesktopTest, ClicksInARaceInAWindowLandWhereThePointerIs)
{
#if !defined(TORVANE_PLAY_PATH) || !defined(TORVANE_SETTINGS_PATH)
    GTEST_SKIP() << "the player or the settings editor is not built";
#else
    if (!StartServer())
        GTEST_SKIP() << "Xvfb and xdotool are needed (apt-get install xvfb xdotool)";
    ASSERT_EQ(RunToEnd({TORVANE_SETTINGS_PATH, "set", "Fullscreen", "0"}, {}), 0);
    const std::filesystem::path log = data_ / "play.log";
    StartPlay(log, "wait:2 Esc wait:3 Esc wait:1 signal:paused await:clicked wait:600");
    ASSERT_GT(game_, 0);
    int status = 0;
    ASSERT_TRUE(AwaitSignal("paused", status)) << "the race did not pause";
    const Geometry window = WaitForWindow([](const Geometry& g) { return g.width == 640 && g.height == 480; });
    ASSERT_EQ(window.width, 640) << "no 640 x 480 game window on the desktop";
    const auto click = [&](int x, int y) {
        Tool("mousemove " + std::to_string(window.x + x - 40) + " " + std::to_string(window.y + y - 30) +
             " sleep 0.3 mousemove " + std::to_string(window.x + x) + " " + std::to_string(window.y + y) +
             " sleep 0.5 click 1 sleep 1");
    };
    click(320, 266);
    click(320, 230);
    click(320, 266);
    { std::ofstream(data_ / "clicked") << "clicked\n"; }
    // The race ends (and its rider lines come) once the clicks quit it.
    std::vector<std::string> lines;
    const auto read = [&] {
        lines.clear();
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return std::find(lines.begin(), lines.end(), "race end") != lines.end();
    };
    const auto end_limit = Clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (Clock::now() < end_limit && !(ended = read()) && !Exited(game_, status))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    ASSERT_TRUE(ended) << "the clicks did not quit the race:\n" << all;
    // The player quit: out of the race, classified last.
    const auto end = std::find(lines.begin(), lines.end(), "race end");
    ASSERT_NE(end, lines.begin()) << all;
    EXPECT_NE(end[-1].find("laps=-1 time=- best=- status=dnf"), std::string::npos) << all;
#endif
}

namespace {

// The pixels of a rectangle of a shot that `match` accepts.
template <typename Match>
int PixelsIn(const torvane_test::PngImage& shot, int left, int top, int width, int height, Match match)
{
    int count = 0;
    for (int y = top; y < top + height && y < shot.height; ++y)
        for (int x = left; x < left + width && x < shot.width; ++x) {
            const std::uint8_t* p = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            if (match(p[0], p[1], p[2]))
                ++count;
        }
    return count;
}

} // namespace

// A race in a window loses the focus (xdotool gives it to the desktop): the
// race pauses with its menu. A click back into the window (over no entry,
// the window given the focus again as a window manager would) shows the
// pointer and leaves "CONTINUE" selected (orange), and the player's Enter
// resumes the race: the menu's dark pane is gone. As first written the
// pointer's move dropped the selection, and Enter did nothing.
TEST_F(DesktopTest, AClickBackIntoTheWindowKeepsThePauseMenusEntry)
{
#if !defined(TORVANE_PLAY_PATH) || !defined(TORVANE_SETTINGS_PATH)
    GTEST_SKIP() << "the player or the settings editor is not built";
#else
    if (!StartServer())
        GTEST_SKIP() << "Xvfb and xdotool are needed (apt-get install xvfb xdotool)";
    ASSERT_EQ(RunToEnd({TORVANE_SETTINGS_PATH, "set", "Fullscreen", "0"}, {}), 0);
    const std::filesystem::path log = data_ / "play.log";
    // The start skipped (Esc); no pause but the focus loss's.
    StartPlay(log, "wait:2 Esc wait:3 signal:racing await:refocused wait:1 shot Enter wait:2 shot wait:600");
    ASSERT_GT(game_, 0);
    int status = 0;
    ASSERT_TRUE(AwaitSignal("racing", status)) << "the race did not start";
    const Geometry window = WaitForWindow([](const Geometry& g) { return g.width == 640 && g.height == 480; });
    ASSERT_EQ(window.width, 640) << "no 640 x 480 game window on the desktop";
    const std::string game = Tool("search --onlyvisible --name '^Torvane$'");
    ASSERT_FALSE(game.empty());
    // Away: the pointer off the window (the desktop's own window is then
    // the one under it), the focus to the desktop.
    const std::string under = Tool("mousemove 900 700 sleep 0.5 getmouselocation --shell");
    const std::size_t at = under.find("WINDOW=");
    ASSERT_NE(at, std::string::npos) << under;
    const std::string root = under.substr(at + 7, under.find('\n', at) - at - 7);
    Tool("windowfocus " + root + " sleep 2");
    // Back: a click at the window's top right, over no entry.
    Tool("mousemove " + std::to_string(window.x + 600) + " " + std::to_string(window.y + 20) +
         " sleep 0.3 click 1 sleep 0.3 windowfocus " + game.substr(0, game.find('\n')) + " sleep 1");
    { std::ofstream(data_ / "refocused") << "refocused\n"; }
    const std::filesystem::path second = data_ / "shots" / "shot002.png";
    const auto shot_limit = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < shot_limit && !std::filesystem::exists(second) && !Exited(game_, status))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    torvane_test::PngImage paused, resumed;
    std::string error;
    ASSERT_TRUE(torvane_test::read_png((data_ / "shots" / "shot001.png").string(), paused, &error)) << error;
    ASSERT_TRUE(torvane_test::read_png(second.string(), resumed, &error)) << error;
    const auto orange = [](int r, int g, int b) { return r > 200 && g > 80 && g < 170 && b < 90; };
    // The pause menu's dark blue pane (the sky is lighter).
    const auto pane = [](int r, int g, int b) { return b > r + 15 && b > g + 15 && g < 110; };
    EXPECT_GT(PixelsIn(paused, 160, 165, 320, 150, pane), 20000) << "the focus loss paused the race";
    EXPECT_GT(PixelsIn(paused, 255, 198, 130, 26, orange), 400) << "CONTINUE is selected after the click";
    EXPECT_LT(PixelsIn(resumed, 160, 165, 320, 150, pane), 2000) << "Enter resumed the race";
#endif
}

// Full screen (the default) on a desktop without a window manager covers
// the desktop: the window once kept the 92 x 76 it was made with.
TEST_F(DesktopTest, FullScreenCoversTheDesktopWithoutAWindowManager)
{
#ifndef TORVANE_PROGRAM_PATH
    GTEST_SKIP() << "the game is not built";
#else
    if (!StartServer())
        GTEST_SKIP() << "Xvfb and xdotool are needed (apt-get install xvfb xdotool)";
    StartGame();
    const Geometry window = WaitForWindow([](const Geometry& g) { return g.width == 1024 && g.height == 768; });
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    EXPECT_EQ(window.width, 1024);
    EXPECT_EQ(window.height, 768);
#endif
}

namespace {

// The files ending in ".tmp" under `folder` (an interrupted write leaves
// one).
std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".tmp")
            found.push_back(it->path().string());
    return found;
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a game that lost its display must have done: ended by itself, in
// order (the status the platform gives a lost display, no allocator or
// sanitizer report, the loss said once), with no temporary file left and
// the settings as they were.
void ExpectAnOrderlyEnd(bool ended, int status, const std::filesystem::path& log, const std::filesystem::path& data)
{
    const std::string text = ReadText(log);
    ASSERT_TRUE(ended) << "the game did not end when its display went away:\n" << text;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ":\n"
                                   << text;
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 3) << text;
    }
    for (const char* report : {"AddressSanitizer", "runtime error", "corrupted", "free()", "LeakSanitizer"})
        EXPECT_EQ(text.find(report), std::string::npos) << report << " in:\n" << text;
    EXPECT_NE(text.find("The connection to the display was lost"), std::string::npos) << text;
    EXPECT_EQ(text.find("X connection to"), std::string::npos) << "Xlib's own end:\n" << text;
    EXPECT_EQ(TemporaryFiles(data), std::vector<std::string>{});
    EXPECT_EQ(TemporaryFiles(platform::registry_folder()), std::vector<std::string>{});
    // The settings key is there and still says what was set before.
    EXPECT_EQ(platform::RegistryKey("Software\\Corvantis\\TVNDemo").get_dword("Fullscreen").value_or(99), 0u);
}

} // namespace

// The X server going away under the game (the desktop session ends, a remote
// display drops) ends the game in order. As first written Xlib ended the
// program itself with exit() on the video thread while the game's thread
// went on: "free(): corrupted unsorted chunks", an abort, and the settings
// key's temporary file left beside it. Here on the main menu, the game as
// started from the desktop.
TEST_F(DesktopTest, TheDisplayLostOnTheMainMenuEndsTheGameInOrder)
{
#if !defined(TORVANE_PROGRAM_PATH) || !defined(TORVANE_SETTINGS_PATH)
    GTEST_SKIP() << "the game or the settings editor is not built";
#else
    if (!StartServer())
        GTEST_SKIP() << "Xvfb and xdotool are needed (apt-get install xvfb xdotool)";
    ASSERT_EQ(RunToEnd({TORVANE_SETTINGS_PATH, "set", "Fullscreen", "0"}, {}), 0);
    const std::filesystem::path log = data_ / "game.log";
    game_ = Spawn({"/bin/sh", "-c", std::string("exec '") + TORVANE_PROGRAM_PATH + "' >'" + log.string() + "' 2>&1"},
                  {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, data_);
    ASSERT_GT(game_, 0);
    const Geometry window = WaitForWindow([](const Geometry& g) { return g.width == 640 && g.height == 480; });
    ASSERT_EQ(window.width, 640) << "no 640 x 480 game window on the desktop";
    // Past the title card and the video, onto the main menu.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    int status = 0;
    ASSERT_FALSE(Exited(game_, status)) << ReadText(log);
    KillServer();
    bool ended = false;
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < limit && !(ended = Exited(game_, status)))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ended)
        game_ = -1;
    ExpectAnOrderlyEnd(ended, status, log, data_);
#endif
}

// The same in a race: the headless player starts one in a window on the
// desktop, drawn, and rides on while the server is killed.
TEST_F(DesktopTest, TheDisplayLostInARaceEndsTheGameInOrder)
{
#if !defined(TORVANE_PLAY_PATH) || !defined(TORVANE_SETTINGS_PATH)
    GTEST_SKIP() << "the player or the settings editor is not built";
#else
    if (!StartServer())
        GTEST_SKIP() << "Xvfb and xdotool are needed (apt-get install xvfb xdotool)";
    ASSERT_EQ(RunToEnd({TORVANE_SETTINGS_PATH, "set", "Fullscreen", "0"}, {}), 0);
    const std::filesystem::path log = data_ / "play.log";
    StartPlay(log, "until:^race hold:A wait:10 signal:racing wait:600");
    ASSERT_GT(game_, 0);
    int status = 0;
    ASSERT_TRUE(AwaitSignal("racing", status)) << "the race did not start:\n" << ReadText(log);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    KillServer();
    bool ended = false;
    const auto limit = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < limit && !(ended = Exited(game_, status)))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ended)
        game_ = -1;
    ExpectAnOrderlyEnd(ended, status, log, data_);
#endif
}
