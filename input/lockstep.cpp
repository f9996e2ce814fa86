#include <algorithm>
#include <chrono>
#include <cmath>

#include "input/input_manager.h"
#include "input/lockstep.h"
#include "input/net_link.h"
#include "input/race_link.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "platform/clock.h"

// The lockstep exchange of a network race: every peer simulates every bike
// from the same controls and the same time steps. Each frame a client sends
// its players' controls to the host; the host collects them, stamps the
// frame with its own time step and race command, keeps it and sends it to
// everybody; every peer simulates a frame only when it holds it, in frame
// number order.

namespace {

// The host's server player: clients send to it, it sends from it.
constexpr std::uint32_t kHostPlayer = 1;
constexpr std::uint32_t kEveryPlayer = 0;
// The longest frame a frame message may carry.
constexpr float kMaxFrameStep = 1.0f;
// How long one look for a message sleeps while waiting.
constexpr std::uint32_t kWaitSliceMs = 1;
// The round trip's estimate follows each sample by these shares (the
// smoothed value by an eighth, its deviation by a quarter).
constexpr double kRoundTripGain = 0.125;
constexpr double kSpreadGain = 0.25;

// A steady clock in microseconds for the round trips (the millisecond
// clocks are too coarse for a loopback's tenth of a millisecond).
std::uint64_t NowUs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

std::uint64_t LockstepState::ResendAfterUs() const
{
    const std::uint64_t longest = static_cast<std::uint64_t>(ResendMs) * 1000;
    if (RoundTripUs <= 0.0)
        return longest;
    const double wait = RoundTripUs + 4.0 * RoundTripSpreadUs;
    return std::clamp(static_cast<std::uint64_t>(wait), std::min<std::uint64_t>(MinResendUs, longest), longest);
}

void LockstepState::MeasureRoundTrip(std::uint64_t us)
{
    const double sample = static_cast<double>(us);
    if (RoundTripUs <= 0.0) {
        RoundTripUs = std::max(sample, 1.0);
        RoundTripSpreadUs = sample / 2.0;
        return;
    }
    RoundTripSpreadUs += kSpreadGain * (std::abs(sample - RoundTripUs) - RoundTripSpreadUs);
    RoundTripUs = std::max(RoundTripUs + kRoundTripGain * (sample - RoundTripUs), 1.0);
}

std::vector<std::uint8_t> BuildFrameMessage(const FrameMessage& message)
{
    std::vector<std::uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.i32(message.Command);
    out.u32(message.Frame);
    out.f32(message.Step);
    for (const FrameEntry& entry : message.Entries) {
        out.u32(entry.PlayerId);
        WriteControlRecord(out, entry.Controls);
        out.u16(0);
    }
    return bytes;
}

bool ReadFrameMessage(std::span<const std::uint8_t> bytes, FrameMessage& message)
{
    if (bytes.size() < kFrameHeaderBytes + kFrameEntryBytes ||
        (bytes.size() - kFrameHeaderBytes) % kFrameEntryBytes != 0 ||
        (bytes.size() - kFrameHeaderBytes) / kFrameEntryBytes > kMaxFrameEntries)
        return false;
    platform::ByteReader in(bytes);
    FrameMessage m;
    m.Command = in.i32();
    m.Frame = in.u32();
    m.Step = in.f32();
    if (m.Command < kRaceCommandNone || m.Command > kRaceCommandPark || !(m.Step >= 0.0f && m.Step <= kMaxFrameStep))
        return false;
    while (in.remaining() >= kFrameEntryBytes) {
        FrameEntry entry;
        entry.PlayerId = in.u32();
        ReadControlRecord(in, &entry.Controls);
        in.u16();
        m.Entries.push_back(entry);
    }
    if (!in.ok())
        return false;
    message = std::move(m);
    return true;
}

bool InputManager::NetworkRaceRunning() const
{
    return m_pRaceLink && m_pRaceLink->NetworkRace() && m_Lockstep.Link;
}

void InputManager::SendFrameMessage(bool resend)
{
    InputNetLink* link = m_Lockstep.Link;
    if (!link)
        return;
    const bool host = (m_dwMode & kInputModeHost) != 0;
    if (resend) {
        if (!m_Lockstep.LastMessage.empty()) {
            link->SendFrame(m_Lockstep.LastFrom, host ? kEveryPlayer : kHostPlayer, m_Lockstep.LastMessage.data(),
                            m_Lockstep.LastMessage.size(), false);
            m_Lockstep.ResentSinceSent = true;
            ++m_Lockstep.Resends;
        }
        return;
    }
    m_Lockstep.SentAtUs = NowUs();
    m_Lockstep.ResentSinceSent = false;

    // A joined machine's only race command is its player leaving: the host
    // alone ends, restarts or replays a network race (a client's overlay
    // menu once restarted the race on his machine alone, out of step).
    if (!host && m_nRaceCommand != kRaceCommandLeave)
        m_nRaceCommand = kRaceCommandNone;

    FrameMessage message;
    message.Command = m_nRaceCommand;
    // A frame with a race command is the last one exchanged: the picture
    // fades after it and nobody waits for (or resends) a frame any more, so
    // a loss could not be made good. It goes guaranteed; a peer that then
    // cannot be reached loses the session.
    const bool last = m_nRaceCommand != kRaceCommandNone;
    message.Frame = static_cast<std::uint32_t>(m_nFrameNumber);
    // A frame's step is at most a second (the race steps no more), also a
    // client's, which the host reads only to check the message.
    const float step = std::clamp(m_fFrameTime, 0.0f, kMaxFrameStep);
    if (!host) {
        message.Step = step;
        for (const Target& t : m_targets) {
            if (!(t.Flags & kTargetLocal))
                continue;
            message.Entries = {FrameEntry{t.PlayerId, *t.Object}};
            m_Lockstep.LastMessage = BuildFrameMessage(message);
            m_Lockstep.LastFrom = t.PlayerId;
            link->SendFrame(t.PlayerId, kHostPlayer, m_Lockstep.LastMessage.data(), m_Lockstep.LastMessage.size(),
                            last);
        }
        // The client's own command (it leaves the race) takes effect at once.
        if (m_nRaceCommand != kRaceCommandNone)
            ApplyRaceCommand();
        return;
    }

    message.Step = m_bPaused ? 0.0f : step;
    LockstepState::Queued queued;
    queued.Command = message.Command;
    queued.Frame = message.Frame;
    queued.Step = message.Step;
    for (const Target& t : m_targets) {
        message.Entries.push_back(FrameEntry{t.PlayerId, *t.Object});
        queued.Controls.emplace_back(*t.Object);
    }
    if (m_Lockstep.Frames.size() < kMaxQueuedFrames)
        m_Lockstep.Frames.push_back(std::move(queued));
    m_nQueuedFrames = static_cast<std::int32_t>(m_Lockstep.Frames.size());
    m_Lockstep.LastMessage = BuildFrameMessage(message);
    m_Lockstep.LastFrom = kHostPlayer;
    link->SendFrame(kHostPlayer, kEveryPlayer, m_Lockstep.LastMessage.data(), m_Lockstep.LastMessage.size(), last);
}

// The host counts a target as heard when its player has left the race, or
// has gone from the session (it then leaves the race, for every peer, by
// the status bit its record carries from now on).
void InputManager::MarkLeftTargets()
{
    m_Lockstep.Heard.resize(m_targets.size(), 0);
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        Target& t = m_targets[i];
        if (!(t.Flags & kTargetLocal) && !m_Lockstep.Link->PlayerPresent(t.PlayerId))
            t.Object->Status |= ControlRecord::kControlStatusLeft;
        if (t.Object->PlayerLeft())
            m_Lockstep.Heard[i] = 1;
    }
}

// One frame message that arrived: true when it is the current frame. A
// client queues every frame not yet simulated; the host takes the controls
// of the current frame from the clients' messages.
bool InputManager::TakeFrameMessage(const FrameMessage& message, std::uint32_t from, bool host)
{
    const auto current = static_cast<std::uint32_t>(m_nFrameNumber);
    if (message.Frame < current)
        return false;
    if (host) {
        if (message.Frame != current)
            return false;
        for (const FrameEntry& entry : message.Entries) {
            // A client sends its own player's controls only: an entry in
            // another player's name would steer his bike.
            if (entry.PlayerId != from) {
                ++m_Lockstep.ForeignEntries;
                continue;
            }
            for (std::size_t i = 0; i < m_targets.size(); ++i) {
                Target& t = m_targets[i];
                if (m_Lockstep.Heard[i] || t.PlayerId != entry.PlayerId || (t.Flags & kTargetLocal))
                    continue;
                *t.Object = entry.Controls;
                if (message.Command == kRaceCommandLeave)
                    t.Object->Status |= ControlRecord::kControlStatusLeft;
                m_Lockstep.Heard[i] = 1;
            }
        }
        return true;
    }
    auto& frames = m_Lockstep.Frames;
    if (frames.size() >= kMaxQueuedFrames)
        std::erase_if(frames, [current](const LockstepState::Queued& q) { return q.Frame < current; });
    if (frames.size() >= kMaxQueuedFrames) {
        // A full queue drops the newest frame: the one arriving, unless it
        // is the frame awaited, which takes the place of the latest queued
        // (the host sends that one again when it is awaited in its turn).
        ++m_Lockstep.DroppedAtFullQueue;
        if (message.Frame != current)
            return false;
        const auto latest = std::max_element(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
            return a.Frame < b.Frame;
        });
        frames.erase(latest);
    }
    LockstepState::Queued queued;
    queued.Command = message.Command;
    queued.Frame = message.Frame;
    queued.Step = message.Step;
    queued.Controls.resize(m_targets.size());
    for (const FrameEntry& entry : message.Entries)
        for (std::size_t i = 0; i < m_targets.size(); ++i)
            if (m_targets[i].PlayerId == entry.PlayerId)
                queued.Controls[i] = entry.Controls;
    frames.push_back(std::move(queued));
    m_nQueuedFrames = static_cast<std::int32_t>(frames.size());
    return message.Frame == current;
}

// The names of the race's players, kept while the session still knows
// them (once a player has left, it does not).
void InputManager::RememberTargetNames()
{
    m_Lockstep.Names.resize(m_targets.size());
    m_Lockstep.LeftNoticed.resize(m_targets.size(), 0);
    for (std::size_t i = 0; i < m_targets.size(); ++i)
        if (m_Lockstep.Names[i].empty() && m_Lockstep.Link)
            m_Lockstep.Names[i] = m_Lockstep.Link->PlayerName(m_targets[i].PlayerId);
}

void InputManager::SetNetNotice(const std::string& text, bool timed, bool wait)
{
    m_Lockstep.NoticeTimed = timed && !text.empty();
    m_Lockstep.NoticeIsWait = wait && !text.empty();
    if (m_Lockstep.NoticeTimed)
        m_Lockstep.NoticeEnds = platform::real_time_get_time() + m_Lockstep.LeftNoticeMs;
    if (text == m_Lockstep.Notice)
        return;
    m_Lockstep.Notice = text;
    if (m_pRaceLink)
        m_pRaceLink->ShowNetworkNotice(text);
}

void InputManager::ShowNetNotice(const std::string& text)
{
    if (NetworkRaceRunning())
        SetNetNotice(text, true);
}

void InputManager::EndTimedNetNotice()
{
    if (m_Lockstep.NoticeTimed &&
        static_cast<std::int32_t>(platform::real_time_get_time() - m_Lockstep.NoticeEnds) >= 0)
        SetNetNotice({}, false);
}

// A player of another machine who has left the race (his bike's status
// bit, which every machine's frames carry) is named once: "NAME has left".
void InputManager::NoticeLeftTargets()
{
    RememberTargetNames();
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        const Target& t = m_targets[i];
        if ((t.Flags & kTargetLocal) || !t.Object->PlayerLeft() || m_Lockstep.LeftNoticed[i])
            continue;
        m_Lockstep.LeftNoticed[i] = 1;
        const std::string& name = m_Lockstep.Names[i];
        SetNetNotice((name.empty() ? std::string("a player") : name) + " has left", true);
    }
}

void InputManager::ExchangeFrames()
{
    if (!NetworkRaceRunning() || m_Lockstep.Lost)
        return;
    EndTimedNetNotice();
    // After the frame that carries a race command nothing more is
    // exchanged, also where the race's picture has already gone black (a
    // race started straight from a command ends its fade at once): the
    // host would otherwise send one more frame, unguaranteed, and close,
    // and a client that missed it would end a frame short of the host.
    if (!(m_pRaceLink->RaceFlags() & kRaceFlagRacing) || m_pRaceLink->IsFading() || m_Lockstep.Ended)
        return;
    const bool host = (m_dwMode & kInputModeHost) != 0;
    RememberTargetNames();

    const std::uint32_t callStart = platform::real_time_get_time();
    if (!m_Lockstep.Waiting || m_Lockstep.WaitFrame != static_cast<std::uint32_t>(m_nFrameNumber))
        BeginFrameWait(host, callStart);
    // A client's player who leaves while the frame is awaited says so at
    // once (guaranteed, and it leaves his race): the frame that comes
    // would otherwise take the place of his command.
    if (!host && m_nRaceCommand == kRaceCommandLeave) {
        SendFrameMessage(false);
        m_Lockstep.Waiting = false;
        return;
    }
    if (host)
        MarkLeftTargets();
    bool done = host && UnheardTargets() < 2;
    if (!WaitForFrame(host, callStart, done))
        return;
    EndFrameWait(host, done);
}

// A new frame's wait: a client sends its controls for it.
void InputManager::BeginFrameWait(bool host, std::uint32_t callStart)
{
    LockstepState& w = m_Lockstep;
    w.Heard.assign(m_targets.size(), 0);
    if (!host)
        SendFrameMessage(false);
    w.Waiting = true;
    w.WaitFrame = static_cast<std::uint32_t>(m_nFrameNumber);
    w.WaitStart = w.LastHeard = callStart;
    w.LastResendUs = w.SentAtUs;
    w.WaitResendUs = w.ResendAfterUs();
    w.WaitShown = false;
}

std::ptrdiff_t InputManager::UnheardTargets() const
{
    return std::count(m_Lockstep.Heard.begin(), m_Lockstep.Heard.end(), std::uint8_t{0});
}

// Takes the frame's messages until it is `done` (the host: every player
// but at most one heard; a client: the frame has come), the others have
// gone silent or closed the session, or the race must draw a frame while
// it waits. False when the exchange ends here, the frame not done.
bool InputManager::WaitForFrame(bool host, std::uint32_t callStart, bool& done)
{
    LockstepState& w = m_Lockstep;
    InputNetLink& link = *w.Link;
    bool closedSeen = false;
    while (!done) {
        const std::uint32_t now = platform::real_time_get_time();
        if (platform::elapsed_ms(w.LastHeard, now) >= w.SilenceMs)
            return GiveUpWaiting(host);
        if (!w.WaitShown && platform::elapsed_ms(w.WaitStart, now) >= w.WaitNoticeMs) {
            w.WaitShown = true;
            SetNetNotice("waiting for " + AwaitedName(host), false, true);
        }
        // A long wait lets the race draw a frame (it simulates nothing) and
        // goes on in the next.
        if (w.WaitShown && platform::elapsed_ms(callStart, now) >= w.DrawWhileWaitingMs) {
            for (Target& t : m_targets)
                t.Flags &= ~kTargetSkipNet;
            return false;
        }
        const std::uint64_t nowUs = NowUs();
        if (nowUs - w.LastResendUs >= w.WaitResendUs) {
            SendFrameMessage(true);
            w.LastResendUs = nowUs;
            w.WaitResendUs = std::min<std::uint64_t>(2 * w.WaitResendUs, std::uint64_t{w.ResendMs} * 1000);
        }
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        const std::uint32_t from = link.ReceiveFrame(data, size);
        if (from == 0) {
            // A closed session is given up only once what arrived before it
            // closed is read: the host sends the frame that ends the race
            // and closes, and that frame must still be taken. The session
            // may close between the look and this test, with a message
            // delivered just before: one more look is taken once the close
            // is seen (what came before the close is there by then).
            if (!link.LinkOpen()) {
                if (!closedSeen) {
                    closedSeen = true;
                    continue;
                }
                return GiveUpWaiting(host);
            }
            if (!(m_dwMode & kInputModeStarted))
                return true;
            if (host) {
                // A client that left the session is not waited for.
                MarkLeftTargets();
                if (UnheardTargets() < 2)
                    return true;
            }
            // At most a slice, and no longer than until a resend is due.
            const std::uint64_t dueUs = w.LastResendUs + w.WaitResendUs;
            const std::uint64_t nowWaitUs = NowUs();
            const std::uint64_t sliceUs = std::uint64_t{kWaitSliceMs} * 1000;
            link.WaitForFrameUs(dueUs > nowWaitUs ? std::min(dueUs - nowWaitUs, sliceUs) : 1);
            continue;
        }
        FrameMessage message;
        if (size == kBarrierMessageBytes || !ReadFrameMessage(std::span(data, size), message))
            continue;
        // Frames come from the host alone; the host hears only clients.
        if (host ? from == kHostPlayer : from != kHostPlayer)
            continue;
        // A client's message of the frame the host sent last says that the
        // frame has not reached it: the host sends it again at once, rather
        // than when its own wait would.
        if (host && message.Frame + 1 == static_cast<std::uint32_t>(m_nFrameNumber) && !w.LastMessage.empty())
            SendFrameMessage(true);
        const std::ptrdiff_t unheard = host ? UnheardTargets() : 0;
        const bool current = TakeFrameMessage(message, from, host);
        // The silence is the awaited players': on the host, a message that
        // hears no one more (another client's resend) does not end it, or a
        // player who vanished was waited for until the session dropped him.
        if (!host || UnheardTargets() < unheard)
            w.LastHeard = now;
        done = host ? UnheardTargets() < 2 : current;
    }
    return true;
}

// Nobody more to wait for: the host goes on without the clients still
// unheard (they have left); a client leaves the race (false: the exchange
// ends here).
bool InputManager::GiveUpWaiting(bool host)
{
    if (host) {
        for (std::size_t i = 0; i < m_targets.size(); ++i)
            if (!m_Lockstep.Heard[i] && !(m_targets[i].Flags & kTargetLocal)) {
                m_targets[i].Object->Status |= ControlRecord::kControlStatusLeft;
                m_Lockstep.Heard[i] = 1;
            }
        if (!m_Lockstep.Link->LinkOpen())
            m_Lockstep.Lost = true;
        return true;
    }
    m_Lockstep.Lost = true;
    m_Lockstep.Waiting = false;
    SetNetNotice("connection to the host lost", false);
    QueueRaceCommand(kRaceCommandLeave);
    return false;
}

// Who this machine waits for, once the wait has lasted: the host names the
// first client not yet heard, a client its host.
std::string InputManager::AwaitedName(bool host) const
{
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        const bool remote = !(m_targets[i].Flags & kTargetLocal);
        const bool waitedFor = host ? !m_Lockstep.Heard[i] : m_targets[i].PlayerId == kHostPlayer;
        if (remote && waitedFor && !m_Lockstep.Names[i].empty())
            return m_Lockstep.Names[i];
    }
    const std::string name = m_Lockstep.Link->PlayerName(kHostPlayer);
    return host || name.empty() ? std::string("the other players") : name;
}

// The wait is over: a wait answered without a resend measures the round
// trip (one after a resend could answer either message), the host sends
// the frame, and the players who have left are named.
void InputManager::EndFrameWait(bool host, bool done)
{
    m_Lockstep.Waiting = false;
    if (done && !m_Lockstep.ResentSinceSent && m_Lockstep.SentAtUs != 0)
        m_Lockstep.MeasureRoundTrip(NowUs() - m_Lockstep.SentAtUs);
    if (m_Lockstep.NoticeIsWait)
        SetNetNotice({}, false);

    if (host)
        SendFrameMessage(false);
    NoticeLeftTargets();
    for (Target& t : m_targets)
        t.Flags &= ~kTargetSkipNet;
}

bool InputManager::NextNetworkFrame(bool live)
{
    if (m_dwMode & kInputModeWaiting) {
        m_fFrameTime = 0.0f;
        return false;
    }
    const auto current = static_cast<std::uint32_t>(m_nFrameNumber);
    std::erase_if(m_Lockstep.Frames, [current](const LockstepState::Queued& q) { return q.Frame < current; });
    const auto taken = std::find_if(m_Lockstep.Frames.rbegin(), m_Lockstep.Frames.rend(),
                                    [current](const LockstepState::Queued& q) { return q.Frame == current; });
    bool result = false;
    // Frames are exchanged while the race is under way and not fading.
    const bool exchanging = m_pRaceLink && (m_pRaceLink->RaceFlags() & kRaceFlagRacing) &&
                            !m_pRaceLink->IsFading() && !m_Lockstep.Lost && !m_Lockstep.Ended;
    if (taken != m_Lockstep.Frames.rend()) {
        m_fFrameTime = taken->Step;
        m_nRaceCommand = taken->Command;
        if (taken->Command != kRaceCommandNone)
            m_Lockstep.Ended = true;
        // A joined player is told what the host chose.
        if (!(m_dwMode & kInputModeHost) && (taken->Command == kRaceCommandEnd || taken->Command == kRaceCommandRestart))
            SetNetNotice(taken->Command == kRaceCommandEnd ? "the host has ended the race"
                                                           : "the host restarts the race",
                         true);
        for (std::size_t i = 0; i < m_targets.size() && i < taken->Controls.size(); ++i) {
            Target& t = m_targets[i];
            if (!(t.Flags & kTargetSkipNet) && taken->Controls[i])
                *t.Object = *taken->Controls[i];
        }
        m_Lockstep.Frames.erase(std::next(taken).base());
        ++m_nFrameNumber;
        // The race's clock moves with the frames every peer simulates.
        m_fRaceClock += m_fFrameTime;
        result = true;
        if (!(m_dwMode & kInputModeHost)) {
            const bool paused = m_fFrameTime == 0.0f;
            if (paused != ((m_dwMode & kInputModeHostPaused) != 0) && m_pRaceLink)
                m_pRaceLink->ShowHostPaused(paused);
            if (paused)
                m_dwMode |= kInputModeHostPaused;
            else
                m_dwMode &= ~kInputModeHostPaused;
        }
    } else {
        // Before the race is under way (its start sequence and countdown)
        // and while the picture fades out after a race command, no frame
        // comes and the race simulates nothing (ReadControls says so); the
        // overlay's timers and the fade run on this machine's own frame
        // time, as StepClock measured it, so that they end.
        if (!live || exchanging)
            m_fFrameTime = 0.0f;
        if (live && !(m_dwMode & kInputModeHostPaused))
            m_dwMode |= kInputModeWaiting;
    }
    m_nQueuedFrames = static_cast<std::int32_t>(m_Lockstep.Frames.size());
    if (result && m_Lockstep.Link)
        NoticeLeftTargets();
    EndTimedNetNotice();
    // While frames are exchanged a race command acts only with the frame
    // that carries it, on every machine alike. One queued on a frame that
    // takes none (the overlay's, while this machine draws frames waiting
    // for the others) stays queued: the host sends it with its next frame,
    // a client's is dropped when it sends (its leaving goes at once,
    // ExchangeFrames). Applied here, the host's end faded its race out a
    // frame short and unsent, and its client, never told, gave it up.
    if (result || !exchanging)
        ApplyRaceCommand();
    return result;
}
