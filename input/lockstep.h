#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "input/control_record.h"

class InputNetLink;

// The lockstep frame message of a network race (little-endian):
//   0   race command (0 none, 1..5)
//   4   frame number
//   8   frame time step, float seconds (0 while the host has paused)
//   12 + 12k  player entry k: network player id, ControlRecord, 2 unused
// A client's message has one entry; the host's one per target.
inline constexpr std::size_t kFrameHeaderBytes = 12;
inline constexpr std::size_t kFrameEntryBytes = 12;
// A message of exactly this size is a start-barrier message, not a frame.
inline constexpr std::size_t kBarrierMessageBytes = 4;
// At most this many entries (one per player of a session).
inline constexpr std::size_t kMaxFrameEntries = 32;
// At most this many frames wait in the queue; a frame arriving at a full
// queue is dropped (the sender's resend brings it again).
inline constexpr std::size_t kMaxQueuedFrames = 100;

struct FrameEntry {
    std::uint32_t PlayerId = 0;
    ControlRecord Controls;
};

struct FrameMessage {
    std::int32_t Command = 0;
    std::uint32_t Frame = 0;
    float Step = 0.0f;
    std::vector<FrameEntry> Entries;
};

std::vector<std::uint8_t> BuildFrameMessage(const FrameMessage& message);
// False when the bytes are not a frame message: a size that is not a header
// and 1..32 whole entries, a race command outside 0..5, or a time step that
// is not a number from 0 to 1 s.
bool ReadFrameMessage(std::span<const std::uint8_t> bytes, FrameMessage& message);

// The lockstep state of the input for one race run.
struct LockstepState {
    // A queued frame: its header, and per target (by target index) the
    // controls it carries.
    struct Queued {
        std::int32_t Command = 0;
        std::uint32_t Frame = 0;
        float Step = 0.0f;
        std::vector<std::optional<ControlRecord>> Controls;
    };

    InputNetLink* Link = nullptr;
    std::vector<Queued> Frames;
    std::vector<std::uint8_t> LastMessage; // the last message sent, for resending
    std::uint32_t LastFrom = 0;            // and the player it went from
    std::vector<std::uint8_t> Heard;       // per target, this frame
    // While waiting, the last message is sent again once the wait has
    // lasted clearly longer than an answer usually takes: the round trip
    // measured on earlier frames (smoothed, plus four times its usual
    // deviation), at least MinResendUs and at most ResendMs (real time).
    // Each further resend of the same wait waits twice as long, up to
    // ResendMs. A lost message costs about two round trips.
    std::uint32_t ResendMs = 100;
    std::uint32_t MinResendUs = 250;
    double RoundTripUs = 0.0;      // 0: nothing measured yet
    double RoundTripSpreadUs = 0.0;
    std::uint64_t SentAtUs = 0;    // when the last new message went out
    bool ResentSinceSent = false;  // a resend happened since (no sample then)
    std::uint64_t Resends = 0;     // messages sent again (for the tests and the bench)
    // A peer not heard of for this long counts as gone: the host goes on
    // without a silent client (as if it had left, race command 4); a
    // client whose host is silent leaves the race. A peer that is there
    // sends again every 100 ms at most while the others wait, so a few
    // seconds of silence mean it has gone (the others' race stood still
    // for 10 s before).
    std::uint32_t SilenceMs = 4000;
    // After a wait of this long the race names who it waits for.
    std::uint32_t WaitNoticeMs = 1000;
    // How long "NAME has left" stays on the screen.
    std::uint32_t LeftNoticeMs = 5000;
    // The notice the race shows (empty: none), and when a timed one ends.
    std::string Notice;
    bool NoticeTimed = false;
    bool NoticeIsWait = false;
    std::uint32_t NoticeEnds = 0;
    // Per target: the player's name (kept: it is gone from the session once
    // he has left), and whether his leaving was noticed.
    std::vector<std::string> Names;
    std::vector<std::uint8_t> LeftNoticed;
    // A wait for a frame that goes on over several drawn frames: once the
    // race names who it waits for, each drawn frame waits at most
    // DrawWhileWaitingMs, so the picture and the notice are drawn while the
    // race stands still. The wait's own times carry over.
    std::uint32_t DrawWhileWaitingMs = 50;
    bool Waiting = false;
    std::uint32_t WaitFrame = 0;
    std::uint32_t WaitStart = 0;
    std::uint32_t LastHeard = 0;
    std::uint64_t LastResendUs = 0;
    std::uint64_t WaitResendUs = 0;
    bool WaitShown = false;
    // The session or the host was lost: the exchange waits no more.
    bool Lost = false;
    // A frame with a race command was taken: it was the last one exchanged.
    bool Ended = false;
    // Frames dropped at a full queue (for the tests).
    std::uint64_t DroppedAtFullQueue = 0;
    // Frame entries refused because they named a player who did not send
    // them (for the tests).
    std::uint64_t ForeignEntries = 0;

    // The wait before the next resend, in microseconds.
    std::uint64_t ResendAfterUs() const;
    // A measured round trip joins the estimate.
    void MeasureRoundTrip(std::uint64_t us);

    void Clear()
    {
        Frames.clear();
        LastMessage.clear();
        Heard.clear();
        Lost = false;
        Ended = false;
        RoundTripUs = RoundTripSpreadUs = 0.0;
        SentAtUs = 0;
        ResentSinceSent = false;
        Notice.clear();
        NoticeTimed = NoticeIsWait = false;
        Names.clear();
        LeftNoticed.clear();
        Waiting = WaitShown = false;
    }
};
