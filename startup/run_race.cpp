#include "startup/run_race.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <cstring>
#include <vector>

#include "app/game_app.h"
#include "app/main_window.h"
#include "app/play_seam.h"
#include "app/replay_description.h"
#include "startup/loading_screen.h"
#include "champ/champ_objects.h"
#include "champ/game_settings.h"
#include "champ/race_preparation.h"
#include "champ/track_records.h"
#include "engine/render/lib2d_picture.h"
#include "engine/render/render_device.h"
#include "input/input_manager.h"
#include "input/replay_file.h"
#include "menu/run_loop_sound.h"
#include "menu/run_menu.h"
#include "net/net_session.h"
#include "platform/clock.h"
#include "platform/fault_seam.h"
#include "platform/file.h"
#include "platform/frame_pace.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "race/race.h"
#include "sim/session_type.h"
#include "sound/sound_library.h"

namespace {

constexpr std::uint32_t kRunMarker = 0xABCD;
constexpr std::int32_t kFrontEndWidth = 640;
constexpr std::int32_t kFrontEndHeight = 480;
constexpr std::int32_t kNoRider = 32;
// Input modes of a race start.
constexpr std::uint32_t kBeginReplay = 1;
constexpr std::uint32_t kBeginLive = 2;

InputManager& Input()
{
    InputManager* input = TheInputManager();
    if (!input)
        throw std::logic_error("a race is run without the input manager");
    return *input;
}

// A race outside the front end sets up its own 640 x 480 display, and the
// local player rides the rider the template names.
bool PrepareOutsideFrontEnd(GameApp& app, render_device& renderer)
{
    const std::int32_t hres = app.HRes, vres = app.VRes;
    app.HRes = kFrontEndWidth;
    app.VRes = kFrontEndHeight;
    app.SizeMainWindow();
    app.HRes = hres;
    app.VRes = vres;
    const int depth = (app.GfxFlags & kGfxFlagFullScreen) ? 32 : 16;
    if (!renderer.init(app.DDrawDriver, kFrontEndWidth, kFrontEndHeight, depth, app.D3DDriver))
        return false;
    const std::int32_t rider = app.m_PlayerTemplate.RiderIndex;
    if (rider >= 0 && rider < kNoRider && app.m_nRiders > 0) {
        app.ReleasePlayers();
        app.AddPlayer(app.m_PlayerTemplate);
    }
    return true;
}

// The race, or null when it cannot be made; that is a failed load, and
// says so as a failed load does.
std::unique_ptr<Race> CreateRace()
{
    std::unique_ptr<Race> race;
    try {
        if (!platform::take_fault(platform::Fault::MemoryAlloc))
            race = std::make_unique<Race>();
    } catch (const std::bad_alloc&) {
    }
    if (!race)
        platform::message_box("Out of memory", "Error", platform::MB_ICONEXCLAMATION);
    return race;
}

// Loads the last loading picture. A picture file that is there but cannot
// be read throws its message text: that is shown, as a failed race load
// shows its own, and the picture counts as not loaded.
bool LoadLoadingPicture(lib2d_picture& picture)
{
    try {
        return picture.load(kLoadingPicture, kFrontEndWidth, kFrontEndHeight, 1, 1) != 0;
    } catch (const std::exception& e) {
        platform::message_box(e.what(), "Error", platform::MB_ICONEXCLAMATION);
        return false;
    }
}

// Step 6: the last loading picture, shown once the thread has stopped. False
// when the picture cannot be loaded (the thread is stopped all the same).
bool ShowLoadingPicture(LoadingScreen& loading, render_device& renderer)
{
    lib2d_picture picture;
    if (!LoadLoadingPicture(picture)) {
        loading.Stop();
        return false;
    }
    loading.Stop();
    picture.draw(0, 0, 0);
    renderer.present();
    picture.free();
    return true;
}

// Deletes the race and forgets it in the application record.
void DeleteRace(GameApp& app, std::unique_ptr<Race>& race)
{
    race.reset();
    app.m_pRace = nullptr;
}

// The application record never points at a race that has gone, also when a
// failure thrown during the run leaves the run loop.
struct RaceField {
    GameApp& App;
    ~RaceField() { App.m_pRace = nullptr; }
};

// The race description the input's replays use, for the time of one run.
struct ReplayDescriptionField {
    ReplayDescriptionField(InputManager& input, ReplayDescription& description) : Input(input)
    {
        Input.SetReplayDescription(&description);
    }
    ~ReplayDescriptionField() { Input.SetReplayDescription(nullptr); }
    ReplayDescriptionField(const ReplayDescriptionField&) = delete;
    ReplayDescriptionField& operator=(const ReplayDescriptionField&) = delete;
    InputManager& Input;
};

// Why the replay file "replay\<name>.rpl" cannot be loaded: it cannot be
// read, or the replay reader refuses it (empty when neither).
std::string ReplayLoadFailure(const std::string& name)
{
    const std::string path = "replay\\" + name + ".rpl";
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!platform::read_whole_file(path, bytes, &why))
        return why.empty() ? "it cannot be read" : why;
    ReplayFileContents file;
    if (!ParseReplayFile(bytes, file, why))
        return why;
    return {};
}

// The replay the menus chose becomes the race to run. One that cannot be
// loaded (missing or damaged; the current replay stays as it was) is said
// so with the reason, and no race runs: the menus come back.
bool LoadChosenReplay(InputManager& input)
{
    if (input.LoadReplay())
        return true;
    const std::string name(input.m_szReplayName, strnlen(input.m_szReplayName, sizeof input.m_szReplayName));
    const std::string why = ReplayLoadFailure(name);
    platform::message_box("The replay \"" + name + "\" could not be loaded" + (why.empty() ? "" : ": " + why) + ".",
                          "Error", platform::MB_ICONEXCLAMATION);
    return false;
}

void BeginRun(GameApp& app, Race& race, InputManager& input)
{
    input.m_bPaused = 0;
    // A race that is not a replay records afresh.
    if (!(race.LiveFlags() & kRaceFlagReplay))
        input.FreeReplay();
    race.StartMusic();
    ApplyEventTimes(race, app);
    // A network race takes its frames through the session's lockstep link.
    input.SetNetLink((app.Flags & kAppFlagNetwork) ? g_pNetSession : nullptr);
    app.SyncPlayers();
    std::uint32_t mode = (race.LiveFlags() & kRaceFlagReplay) ? kBeginReplay : kBeginLive;
    if (app.Flags & kAppFlagNetworkHost)
        mode |= kInputModeHost;
    g_bQuit = input.BeginRace(mode) ? 0 : 1;
    race.Begin();
    if (PlaySeam* seam = ThePlaySeam())
        seam->RaceStarted(race.m_szTrackName, race.m_nSessionType, race.RiderCount(), race.m_nLaps);
}

// Whether the race runs another frame: until the quit byte is set or the
// overlay's fade is complete.
bool RaceGoesOn(Race& race)
{
    return !g_bQuit && race.GetHud().m_fFadeLevel < 1.0f;
}

// Whether the race's frames may rest while nothing changes (FramePacer):
// a race that stands still (paused, or its input lost with the focus) and
// draws, outside a network session (whose frames the other machines wait
// for).
bool RestsWhileStill(const GameApp& app, Race& race)
{
    const InputManager* input = TheInputManager();
    return input && (input->m_bPaused || input->m_bDevicesLost) && !(app.Flags & kAppFlagNetwork) &&
           !(race.LiveFlags() & kRaceSuspended);
}

// What a frame of the race loop works with. A headless player's seam may
// have the frames run without being shown (`shown`): the scene is not
// drawn and nothing is cleared or presented, while the overlay still runs
// (its menus and timers act on the race). A suspended race (in the in-race
// menu) draws, reads and presents nothing (`drawing`).
struct RaceFrame {
    GameApp& app;
    Race& race;
    render_device& renderer;
    PlaySeam* seam = nullptr;
    bool shown = true;
    bool drawing = true;
};

// The depth buffer cleared for the frame's scene; false when that fails
// (the frames end).
bool BeginRaceFrame(RaceFrame& frame)
{
    frame.drawing = !(frame.race.LiveFlags() & kRaceSuspended);
    return !frame.drawing || !frame.shown || frame.renderer.clear_zbuffer();
}

// Takes at most one waiting window message and hands it to its window (the
// input devices themselves are read by the race's update, with the
// controls).
void ReadRaceInput(const RaceFrame& frame)
{
    if (!frame.drawing)
        return;
    platform::dispatch_waiting_messages();
}

// The race as the last update left it: the scene (unless the seam keeps
// the frames unshown), then the overlay, whose menus record what the player
// chose on them.
void DrawRaceFrame(RaceFrame& frame)
{
    if (frame.shown)
        frame.race.Draw();
    frame.race.DrawOverlay();
}

// The frame's update: what the overlay recorded, the keys, the controls and
// the simulation (Race::Update); a player out of a practice session then
// goes to the in-race menu, the menu loop running to its end while the race
// is suspended.
void UpdateRaceFrame(RaceFrame& frame)
{
    frame.race.Update();
    frame.race.RunInRaceMenuIfDue();
}

// Presents the frame (a failed present ends the frames: false), lets the
// caller's observer see it, and waits for the display's next refresh, so
// that the race presents at most once per refresh (the race measures the
// time that passed, so it simulates the same whatever the pace), or rests
// while a race that stands still draws nothing new. The seam's frame call
// stands in for that wait, and a race on a test clock, whose time passes
// only as its test moves it, does not wait either.
bool PresentRaceFrame(RaceFrame& frame, platform::FramePacer& pacer, const RaceFrameObserver& afterFrame)
{
    if (frame.drawing && frame.shown && !frame.renderer.present())
        return false;
    if (afterFrame)
        afterFrame(frame.race);
    if (frame.seam)
        frame.seam->RaceFrame();
    else if (!platform::test_clock_active())
        pacer.wait(frame.app.m_hWnd, RestsWhileStill(frame.app, frame.race));
    return true;
}

// The race's frames: each reads the waiting input, draws the race as it
// stands, updates it and presents the frame.
void RunFrames(GameApp& app, Race& race, render_device& renderer, const RaceFrameObserver& afterFrame)
{
    RaceFrame frame{app, race, renderer, ThePlaySeam()};
    frame.shown = !frame.seam || frame.seam->DrawRace();
    platform::FramePacer pacer;
    while (RaceGoesOn(race)) {
        if (!BeginRaceFrame(frame))
            break;
        ReadRaceInput(frame);
        DrawRaceFrame(frame);
        UpdateRaceFrame(frame);
        if (!PresentRaceFrame(frame, pacer, afterFrame))
            break;
    }
}

void ShowBlackFrame(render_device& renderer)
{
    renderer.set_background(0.0f, 0.0f, 0.0f);
    renderer.clear_back_buffer();
    renderer.present();
}

// The first human rider (a player record that is not a remote player's)
// decides the player result.
void SetPlayerResult(GameApp& app, const Race& race)
{
    app.m_bPlayerResult = 0;
    for (int i = 0; i < race.m_nBikes; ++i) {
        const Bike& bike = race.m_pBikes[static_cast<std::size_t>(i)];
        if (bike.RiderEntry && bike.RiderEntry->Kind >= 0) {
            app.m_bPlayerResult = (bike.Status & kRiderStatusFinished) ? 1 : 0;
            return;
        }
    }
}

void StoreResults(GameApp& app, const Race& race, const InputManager& input)
{
    if ((app.Flags & kAppFlagDemo) || !(app.Flags & kAppFlagMenu) || (input.m_dwMode & kInputModePlayback))
        return;
    Championship& champ = TheChampionship();
    const std::vector<RaceResultLine> lines = RaceResultLines(race, app);
    champ.StoreRaceResults(lines);
    if (IsArcadeSession(app.m_nSession))
        TheArcadeRecords().AddPlayerResult(champ, TheGameSettings(), app.m_nLaps);
    else if (IsSimulationLapRace(app.m_nSession))
        TheSimRecords().AddPlayerResult(champ, TheGameSettings(), app.m_nLaps);
}

// The in-race menu of a practice-type session: the main menu set again,
// from the state the session leads to, over a display of its own (the
// race's may have replaced the menus').
void RunInRaceMenu(Race& /*race*/)
{
    ForgetMenuDisplay();
    RunMenu("Menu", kInRaceMenuFlags, -1);
}

} // namespace

void RunRaceLoop(GameApp& app)
{
    RunRaceLoop(app, RaceFrameObserver());
}

void RunRaceLoop(GameApp& app, const RaceFrameObserver& afterFrame)
{
    InputManager& input = Input();
    render_device& renderer = the_render_device();

    app.m_nRunMarker = kRunMarker;
    if (!(app.Flags & kAppFlagMenu)) {
        if (!PrepareOutsideFrontEnd(app, renderer))
            return;
    } else if (IsPracticeSession(app.m_nSession)) {
        app.RaceFlags |= kRaceFlagNoLoadingScreen;
    }

    LoadingScreen loading;
    if (!(app.RaceFlags & kRaceFlagNoLoadingScreen))
        loading.Start(app.m_szTrack);

    input.m_dwMode = 0;
    // The replays describe their race by the application's race header.
    GameAppReplayDescription description(app);
    ReplayDescriptionField replayField{input, description};
    if (input.m_bReplayChosen) {
        input.m_bReplayChosen = 0;
        if (!LoadChosenReplay(input)) {
            loading.Stop();
            return;
        }
    }
    g_bQuit = platform::is_window(app.m_hWnd) ? 0 : 1;
    app.m_bSettingsApplied = 0;
    input.SetWindow();

    // The menus start the sound as each menu set loads; a race outside the
    // front end starts it here, before the race loads its samples.
    if (!(app.Flags & kAppFlagMenu))
        StartSoundFromSettings(app, TheGameSettings(), TheSoundLibrary());

    RaceField field{app};
    std::unique_ptr<Race> race = CreateRace();
    app.m_pRace = race.get();
    if (race)
        race->SetInRaceMenu(RunInRaceMenu);
    if (!race || !race->Load()) {
        loading.Stop();
        DeleteRace(app, race);
        return;
    }
    if (loading.Running() && !ShowLoadingPicture(loading, renderer)) {
        DeleteRace(app, race);
        return;
    }
    if (!(app.RaceFlags & kRaceFlagNoLoadingScreen)) {
        app.SizeMainWindow();
        race->Start3d();
    }
    if (input.m_dwMode & kInputModeLoaded)
        race->LiveFlags() |= kRaceFlagReplay;

    for (;;) {
        BeginRun(app, *race, input);
        RunFrames(app, *race, renderer, afterFrame);
        if (!(app.Flags & kAppFlagDirectStart))
            ShowBlackFrame(renderer);
        race->ClassifyUnfinished();
        if (PlaySeam* seam = ThePlaySeam())
            seam->RaceEnded();
        SetPlayerResult(app, *race);
        StoreResults(app, *race, input);
        input.EndRace();
        if (!(race->LiveFlags() & (kRaceFlagReplay | kRaceFlagRunAgain)) || g_bQuit)
            break;
    }

    input.RemoveTarget(nullptr);
    input.SetNetLink(nullptr);
    input.FreeReplay();
    DeleteRace(app, race);
}
