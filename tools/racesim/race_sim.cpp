#include "tools/racesim/race_sim.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/game_app.h"
#include "app/replay_description.h"
#include "input/input_manager.h"
#include "platform/clock.h"
#include "platform/joystick.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "race/race.h"
#include "sim/race_context.h"
#include "sim/rider_states.h"
#include "sim/snapshot.h"
#include "sim/snapshot_fields.h"
#include "net/net_session.h"
#include "tools/racesim/input_script.h"
#include "tools/racesim/race_net.h"
#include "tools/racesim/race_results.h"
#include "tools/racesim/race_sound.h"

namespace racesim {

namespace {

// The runner's clock starts here and moves only by the frame times.
constexpr std::uint32_t kClockStart = 1000;
// A network race's lockstep sends a frame again after this long.
constexpr std::uint32_t kNetResendMs = 10;
// Frames at most, whatever happens (a race that cannot end).
constexpr long long kMaxFrames = 50'000'000;

// The working folder for the time of a run.
class ScopedFolder {
public:
    explicit ScopedFolder(const std::string& folder)
    {
        if (folder.empty())
            return;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        m_changed = true;
    }
    ~ScopedFolder()
    {
        if (m_changed) {
            std::error_code ec;
            std::filesystem::current_path(m_previous, ec);
        }
    }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

private:
    std::filesystem::path m_previous;
    bool m_changed = false;
};

// The program-wide records the race reads, made for the run and taken away
// after it.
class RunRecords {
public:
    RunRecords()
    {
        platform::set_message_box_recording(true);
        platform::clear_recorded_message_boxes();
        platform::use_test_joysticks(true);
        platform::set_test_clock(kClockStart);
        SetTheGameApp(&app);
        SetTheInputManager(&input);
        input.Create();
        input.Acquire();
    }
    ~RunRecords()
    {
        input.RemoveTarget(nullptr);
        SetTheInputManager(nullptr);
        SetTheGameApp(nullptr);
        platform::clear_test_clock();
        platform::use_test_joysticks(false);
    }

    GameApp app;
    InputManager input;
};

// Listens to the race's rider states for as long as it lives.
class ScopedStateListener {
public:
    explicit ScopedStateListener(RiderStateListener* listener) { CurrentRaceContext().StateListener = listener; }
    ~ScopedStateListener() { CurrentRaceContext().StateListener = nullptr; }
    ScopedStateListener(const ScopedStateListener&) = delete;
    ScopedStateListener& operator=(const ScopedStateListener&) = delete;
};

// The first bike of the race whose state is not finite: "rider 3 (Speed)".
std::string NonFiniteRider(Race& race, const GameApp& app)
{
    bool allFinite = true;
    for (int i = 0; i < race.RiderCount() && allFinite; ++i)
        allFinite = BikeStateFinite(race.m_pBikes[i]);
    if (allFinite)
        return {};
    for (int i = 0; i < race.RiderCount(); ++i) {
        const std::string field = FirstNonFiniteField(race.m_pBikes[i]);
        if (!field.empty())
            return "rider " + std::to_string(app.m_RiderIds[i]) + " (" + field + ")";
    }
    return {};
}

void FillRaceHeader(GameApp& app, const Options& o)
{
    std::memset(app.m_szTrack, 0, sizeof app.m_szTrack);
    std::strncpy(app.m_szTrack, o.track.c_str(), sizeof app.m_szTrack - 1);
    app.m_nSession = o.session;
    app.m_nRiders = std::clamp(o.riders, 0, kMaxRaceRiders);
    for (int i = 0; i < kMaxRaceRiders; ++i)
        app.m_RiderIds[i] = i;
    app.ReleasePlayers();
    app.m_nLaps = o.laps;
    app.m_nSkill = o.skill;
    app.m_nWeather = o.weather;
    app.Flags = 0;
    app.GfxFlags = 0;
    // Practice-type sessions start suspended, as from the menus.
    app.RaceFlags = IsPracticeSession(o.session) ? kRaceFlagNoLoadingScreen : 0u;
}

bool AllRidersDone(Race& race)
{
    for (int i = 0; i < race.RiderCount(); ++i)
        if (!(race.m_pBikes[i].Status & kBikeFinished))
            return false;
    return true;
}

// The in-race menu of a practice-type session with its time acceleration
// on: the hour runs twenty times as fast; when it is over the menu ends
// the run.
void RunSuspendedFrame(Race& race)
{
    race.UpdateSessionClock(true);
    std::uint32_t& flags = race.LiveFlags();
    if (flags & kRaceSessionOver) {
        flags |= kRaceFlagEnding;
        race.Resume();
    }
}

// What a player watching the race does: goes on when the overlay stops the
// race for its menu, and ends the run when everyone is in (or the time
// limit has passed). A race saved as a replay ends once the recording has:
// when the viewed bike has finished. A replay ends when every recorded frame
// has been played.
void WatchRace(Race& race, InputManager& input, double timeLimit, bool saving, bool& ending, bool& limited)
{
    if (input.m_dwMode & kInputModePlayback) {
        if (input.m_bPaused && !(race.LiveFlags() & kRaceFlagEnding))
            input.m_bPaused = 0;
        if (!ending && input.m_nInputFrameIndex >= input.m_nInputFrameCount) {
            input.QueueRaceCommand(kRaceCommandEnd);
            ending = true;
        }
        return;
    }
    if (!ending && saving && race.ViewedBike() &&
        (race.ViewedBike()->Status & kBikeFinished)) {
        // The recording has stopped: the race is held still while the run
        // ends, so that its state stays the recorded race's last.
        input.QueueRaceCommand(kRaceCommandEnd);
        input.m_bPaused = 1;
        ending = true;
        return;
    }
    Hud& hud = race.GetHud();
    if (input.m_bPaused && !(race.LiveFlags() & kRaceFlagEnding)) {
        input.m_bPaused = 0;
        hud.Clear(kHudRaceMenu | kHudPauseMenu);
        hud.m_fDimTarget = 0.0f;
    }
    if (ending)
        return;
    const bool done = AllRidersDone(race);
    if (done || input.m_fRaceClock > timeLimit) {
        input.QueueRaceCommand(kRaceCommandEnd);
        ending = true;
        limited = !done;
    }
}

// The camera mode the run is watched in, set again whenever the race chose
// another (only once the race follows a bike: before that a mode has
// nothing to film).
void KeepCameraMode(Race& race, int mode)
{
    if (mode >= 0 && race.m_Camera.Target() && race.m_Camera.Mode() != mode)
        race.m_Camera.SetMode(mode);
}

// A network race: the two players' records (riders 0 and 1), the run
// flags, and the program's session for the barrier.
void SetUpNetRace(GameApp& app, NetPlay& net)
{
    app.Flags = kAppFlagNetwork | (net.host ? kAppFlagNetworkHost : 0u);
    app.m_nNetPlayerId = net.own;
    app.m_nSyncCounter = 0;
    const std::uint32_t hostId = net.host ? net.own : net.other;
    const std::uint32_t clientId = net.host ? net.other : net.own;
    for (const auto& [rider, id] : {std::pair{kHostRider, hostId}, std::pair{kClientRider, clientId}}) {
        PlayerRecord p;
        p.Kind = id == net.own ? 0 : -1;
        p.RiderIndex = rider;
        p.NetworkId = id;
        std::snprintf(p.Name, sizeof p.Name, "%s", rider == kHostRider ? "HOST" : "RIDER");
        app.AddPlayer(p);
    }
    g_pNetSession = net.session.get();
}

// This runner's own bike: its controls come from the script, not from the
// devices, so its target takes no control block.
Bike* OwnNetBike(Race& race, InputManager& input, const NetPlay& net)
{
    for (int i = 0; i < race.RiderCount(); ++i) {
        Bike& bike = race.m_pBikes[i];
        if (!bike.IsHuman() || bike.PlayerId != net.own)
            continue;
        input.RemoveTarget(&bike.Controls);
        input.AddTarget(&bike.Controls, InputManager::kTargetLocal | InputManager::kTargetNoBlock, net.own);
        return &bike;
    }
    return nullptr;
}

} // namespace

struct Runner::State {
    explicit State(const Options& o) : options(o), clock(o.frame_time > 0.0 ? o.frame_time : 1.0 / 60.0) {}

    Options options;
    Result result;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Declared in the order they are made; they go in reverse, the race
    // before the display it draws on, the display before the records.
    std::unique_ptr<ScopedFolder> folder;
    std::unique_ptr<RunRecords> records;
    std::unique_ptr<GameAppReplayDescription> description;
    std::unique_ptr<RaceRender> render;
    FrameClock clock;
    double limit = 0.0;
    std::unique_ptr<RaceSound> sound;
    std::unique_ptr<Race> race;
    std::unique_ptr<IncidentCounter> incidents;
    std::unique_ptr<ScopedStateListener> listening;
    bool started = false;
    bool ending = false;
    bool riddenOut = false; // a practice's human has left the in-race menu for the track
    bool over = false;
    Bike* netBike = nullptr; // a network race: this runner's own player's bike
    // A replay run (recorded to be saved, or played back): the race as the
    // last recorded frame left it and the clock then. What comes after is
    // not simulated: frames held still once the viewed bike has finished,
    // and the closing fade; yet the input still writes a human's controls
    // into his bike on them, and the clock runs on.
    int replayFrames = 0;
    std::vector<std::uint32_t> lastRecordedState;
    float recordedTime = 0.0f; // the race time of the recorded frames
    long long nextHashFrame = 0;
};

Runner::Runner(const Options& options) : m_state(std::make_unique<State>(options))
{
    State& s = *m_state;
    Result& result = s.result;
    if (options.track.size() > MaxTrackNameLength()) {
        result.error = "the track name \"" + options.track + "\" is longer than " +
                       std::to_string(MaxTrackNameLength()) + " characters";
        return;
    }
    // The screenshot folder and the replay files are named from where the
    // caller stands.
    for (std::string* path : {&s.options.render.dir, &s.options.replay_save, &s.options.replay_play})
        if (!path->empty())
            *path = std::filesystem::absolute(*path).string();
    std::vector<ScriptLine> script;
    if (!options.input_script.empty() && !ReadInputScript(options.input_script, script, result.error))
        return;
    s.folder = std::make_unique<ScopedFolder>(options.data);
    s.records = std::make_unique<RunRecords>();
    GameApp& app = s.records->app;
    InputManager& input = s.records->input;
    FillRaceHeader(app, options);
    s.description = std::make_unique<GameAppReplayDescription>(app);
    input.SetReplayDescription(s.description.get());
    const bool playing = !s.options.replay_play.empty();
    if (playing && !input.LoadReplayFrom(s.options.replay_play)) {
        result.error = "the replay " + s.options.replay_play + " cannot be played (missing or damaged)";
        return;
    }
    if (!options.input_script.empty() || options.human) {
        // The first rider is the human.
        PlayerRecord player = app.m_PlayerTemplate;
        player.RiderIndex = app.m_RiderIds[0];
        player.Setup.PlayerFlags = options.human_aids;
        app.AddPlayer(player);
        if (options.human) {
            State* state = &s;
            input.SetControlSource([state](int target, ControlRecord& c) {
                if (target == 0 && state->race)
                    state->options.human(*state->race, c);
            });
        } else {
            input.SetControlSource(InputScriptSource(std::move(script), input));
        }
    }
    if (options.net)
        SetUpNetRace(app, *options.net);
    s.limit = options.time_limit > 0.0 ? options.time_limit : options.laps * 600.0 + 300.0;
    if (!s.options.render.dir.empty()) {
        s.render = std::make_unique<RaceRender>();
        if (!s.render->Open(app, s.options.render, options.frame_time, result.render_error)) {
            s.render.reset();
            return;
        }
    }

    // The sound starts before the race loads, which then takes its sounds
    // as the game's race does.
    if (options.sound) {
        s.sound = std::make_unique<RaceSound>();
        std::string error;
        if (!s.sound->Start(app, static_cast<float>(options.frame_time), options.sound_record, error)) {
            result.sound = "sound: none (" + error + ")";
            s.sound.reset();
        }
    }
    s.race = std::make_unique<Race>();
    Race& race = *s.race;
    if (s.options.replay_save.empty() && !playing)
        race.SetRandomSeed(options.seed);
    app.m_pRace = &race;
    // (Not in a network race: there the host ends the race for both
    // runners, and a client that ended its own from this menu left the host
    // waiting for its last frames.)
    if (app.m_nHumans > 0 && !options.net) {
        // The in-race menu of a practice with a human rider (a recording's
        // or a replay's): the first time he rides out at once; once he is
        // back in the pits, the session ends.
        State* state = &s;
        race.SetInRaceMenu([state](Race& menuRace) {
            if (!state->riddenOut)
                state->riddenOut = true;
            else
                menuRace.LiveFlags() |= kRaceFlagEnding;
        });
    }
    if (!race.Load()) {
        const std::vector<platform::ShownMessageBox> boxes = platform::recorded_message_boxes();
        result.error = boxes.empty() ? "the race could not be loaded" : boxes.back().text;
        s.race.reset();
        app.m_pRace = nullptr;
        return;
    }
    result.loaded = true;
    if (!(app.RaceFlags & kRaceFlagNoLoadingScreen))
        race.Start3d();
    if (s.sound)
        s.sound->Attach(race);

    s.incidents = std::make_unique<IncidentCounter>(race.RiderCount());
    s.listening = std::make_unique<ScopedStateListener>(s.incidents.get());
    input.m_bPaused = 0;
    if (playing) {
        race.LiveFlags() |= kRaceFlagReplay;
        s.limit = 1.0e30; // a replay ends with its last recorded frame
    }
    race.StartMusic();
    std::uint32_t mode = playing ? kInputModePlayback : kInputModeRecord;
    if (options.net) {
        s.netBike = OwnNetBike(race, input, *options.net);
        input.SetNetLink(options.net->session.get());
        // On loopback a lost frame is sent again after 10 ms.
        input.Lockstep().ResendMs = kNetResendMs;
        app.SyncPlayers();
        if (options.net->host)
            mode |= kInputModeHost;
    }
    if (!input.BeginRace(mode)) {
        const std::vector<platform::ShownMessageBox> boxes = platform::recorded_message_boxes();
        result.error = boxes.empty() ? "the replay cannot be played" : boxes.back().text;
        result.loaded = false;
        return;
    }
    race.Begin();
    if (playing)
        input.ReplayCommand(0); // the viewer presses play
    s.started = true;
}

// The race's state as a replay run compares it: without the flags that say
// how the run goes (a replay's, and the ending's), as these differ between
// a recording and its playback while the race is the same.
static std::vector<std::uint32_t> RaceStateOfReplayRun(Race& race)
{
    std::vector<std::uint32_t> state(race.StateWordCount());
    race.SaveState(state.data());
    constexpr std::uint32_t kRunFlags = kRaceFlagReplay | kRaceFlagEnding;
    // The race's flags lead the state and come again in the simulation's
    // part (after its mark, its size, the random stream, the last approach
    // and the two tracks' last sections).
    constexpr std::size_t kSimulationFlagsWord = 1 + 6;
    state[0] &= ~kRunFlags;
    state[kSimulationFlagsWord] &= ~kRunFlags;
    return state;
}

// After a frame of a replay run: when the frame recorded a frame (or, in
// playback, took recorded ones), the race state it left and the race time
// recorded so far. The state leaves out the flags that say how the run goes
// (a replay's, and the ending's), as these differ between a recording and
// its playback while the race is the same.
void Runner::KeepLastRecordedFrame(State& s, Race& race, const InputManager& input)
{
    const bool playing = (input.m_dwMode & kInputModePlayback) != 0;
    const int frames = playing ? input.m_nInputFrameIndex : input.m_nInputFrameCount;
    if (frames == s.replayFrames)
        return;
    // The race time recorded: the steps of the recorded frames, summed as
    // playback sums them (a frame recorded as the closing fade ends comes
    // after clock time that was never simulated).
    if (playing)
        s.recordedTime = input.m_fPlaybackPos;
    else
        s.recordedTime += std::min(input.m_fLastFrameTime, 1.0f);
    s.replayFrames = frames;
    s.lastRecordedState = RaceStateOfReplayRun(race);
}

Runner::~Runner() = default;

bool Runner::Started() const
{
    return m_state->started;
}

Race& Runner::GetRace()
{
    return *m_state->race;
}

RaceRender* Runner::Render()
{
    return m_state->render.get();
}

// The game's frame order: the race draws its scene and overlay, updates,
// and the frame is shown; then the runner plays its watcher's part.
bool Runner::Frame()
{
    State& s = *m_state;
    if (!s.started || s.over)
        return false;
    Race& race = *s.race;
    Result& result = s.result;
    InputManager& input = s.records->input;
    if (race.GetHud().m_fFadeLevel >= 1.0f || result.frames >= kMaxFrames) {
        s.over = true;
        return false;
    }
    s.clock.Next();
    ++result.frames;
    KeepCameraMode(race, s.options.camera);
    if (s.render && !s.render->BeginFrame(race, result.render_error)) {
        s.over = true;
        return false;
    }
    race.Draw();
    race.DrawOverlay();
    if (s.render)
        s.render->Drawn();
    if (s.netBike) {
        const std::uint16_t status = s.netBike->Controls.Status;
        s.netBike->Controls = ScriptedControls(*s.netBike);
        s.netBike->Controls.Status = status;
    }
    const std::int32_t framesBefore = input.m_nFrameNumber;
    race.Update();
    // A network race that waited so long for a frame that it drew this one
    // without it simulated nothing: the host stamps each frame with the time
    // since its last drawn frame, so without a repeated step the frames
    // after a wait would take other steps of the 16/17 ms pattern than a
    // run that never waited, and the race would come out different.
    if (s.options.net && input.Lockstep().Waiting && input.m_nFrameNumber == framesBefore)
        s.clock.Repeat();
    race.RunInRaceMenuIfDue();
    if (s.render && !s.render->EndFrame(race, result.frames, result.render_error)) {
        s.over = true;
        return false;
    }
    if (s.sound)
        s.sound->Frame();
    if (race.LiveFlags() & kRaceSuspended)
        RunSuspendedFrame(race);
    else if (!s.options.net || s.options.net->host) // a client ends with the host
        WatchRace(race, input, s.limit, !s.options.replay_save.empty(), s.ending, result.time_limit_reached);
    if (s.options.net) {
        // A client whose host is gone has left the race; the host hears of
        // the other runner leaving by his bike's status.
        if (!s.options.net->host && input.Lockstep().Lost && result.net_host_lost_at < 0.0)
            result.net_host_lost_at = input.m_fRaceClock;
        if (s.options.net->host && result.net_other_left_at < 0.0)
            for (int i = 0; i < race.RiderCount(); ++i) {
                const Bike& bike = race.m_pBikes[i];
                if (bike.IsHuman() && bike.PlayerId == s.options.net->other && bike.Controls.PlayerLeft())
                    result.net_other_left_at = input.m_fRaceClock;
            }
        // Every simulated second of racing: the state both runners hold.
        const long long perSecond = std::max(1LL, std::llround(1.0 / s.options.frame_time));
        if (input.m_nFrameNumber >= s.nextHashFrame + perSecond) {
            s.nextHashFrame += perSecond * ((input.m_nFrameNumber - s.nextHashFrame) / perSecond);
            result.second_hashes.emplace_back(s.nextHashFrame / perSecond, NetworkRaceHash(race, {}));
        }
    }
    if (!s.options.replay_save.empty() || !s.options.replay_play.empty())
        KeepLastRecordedFrame(s, race, input);
    if (s.options.after_frame)
        s.options.after_frame(race);
    result.non_finite = NonFiniteRider(race, s.records->app);
    if (!result.non_finite.empty()) {
        result.non_finite_time = input.m_fRaceClock;
        s.over = true;
        return false;
    }
    return true;
}

Result Runner::Finish()
{
    State& s = *m_state;
    Result& result = s.result;
    if (s.started) {
        Race& race = *s.race;
        GameApp& app = s.records->app;
        InputManager& input = s.records->input;
        std::vector<bool> finishedOnTrack(static_cast<std::size_t>(race.RiderCount()), false);
        for (int i = 0; i < race.RiderCount(); ++i) {
            finishedOnTrack[static_cast<std::size_t>(i)] = (race.m_pBikes[i].Status & kBikeFinished) != 0;
            if (!finishedOnTrack[static_cast<std::size_t>(i)])
                ++result.unfinished;
        }
        const bool replayRun = !s.lastRecordedState.empty();
        // A replay run classifies from the clock of its last recorded
        // frame: the closing fade that follows runs on the viewer's frames
        // (a playback's are others than its recording's), and a qualifying
        // session simulates the rest of its hour from the clock.
        if (replayRun)
            input.m_fRaceClock = s.recordedTime;
        race.ClassifyUnfinished();
        input.EndRace();
        // A practice-type session is classified by best lap, as its results
        // screens order it (the standings do not move while it is suspended).
        if (IsPracticeSession(race.m_nSessionType))
            race.UpdateStandings();

        result.simulated = std::max(0.0, static_cast<double>(replayRun ? s.recordedTime : input.m_fRaceClock));
        result.riders = Classification(race, app, finishedOnTrack, *s.incidents);
        if (s.options.net)
            result.hash = NetworkRaceHash(race, result.riders);
        else if (replayRun)
            result.hash = StateHash(s.lastRecordedState, result.riders);
        else if (!s.options.replay_save.empty() || !s.options.replay_play.empty())
            // A replay run that recorded no frame (a practice of computer
            // riders alone runs its hour on the in-race menu's clock): the
            // race as it ends, compared as a replay run compares it.
            result.hash = StateHash(RaceStateOfReplayRun(race), result.riders);
        else
            result.hash = StateHash(race, result.riders);
        result.replay_frames = input.m_nInputFrameCount;
        if (!s.options.replay_save.empty() && !input.SaveReplayAs(s.options.replay_save))
            result.replay_error = "the replay " + s.options.replay_save + " could not be written";
        if (s.sound) {
            result.sound = s.sound->Summary();
            std::string error;
            if (!s.sound->FinishRecording(error))
                result.sound += " (not recorded: " + error + ")";
            s.sound->Detach(race);
            s.sound.reset();
        }
        s.listening.reset();
        s.started = false;
    }
    if (s.render) {
        result.screenshots = s.render->Screenshots();
        result.phases = s.render->Phases();
    }
    s.race.reset();
    if (s.records) {
        s.records->app.m_pRace = nullptr;
        s.records->input.SetNetLink(nullptr);
    }
    if (s.options.net)
        g_pNetSession = nullptr;
    s.render.reset();
    s.records.reset();
    s.folder.reset();
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
    s.over = true;
    return std::move(result);
}

Result Run(const Options& options)
{
    Runner runner(options);
    while (runner.Frame()) {
    }
    return runner.Finish();
}

void FrameClock::Next()
{
    ++m_frames;
    const long long due =
        std::max(static_cast<long long>(std::llround(static_cast<double>(m_frames) * m_frameMs)) + m_repeated,
                 m_elapsed + 1);
    m_step = due - m_elapsed;
    platform::advance_test_clock(static_cast<std::uint32_t>(m_step));
    m_elapsed = due;
}

void FrameClock::Repeat()
{
    --m_frames;
    m_repeated += m_step;
}

std::size_t MaxTrackNameLength()
{
    return sizeof(GameApp::m_szTrack) - 1;
}

} // namespace racesim
