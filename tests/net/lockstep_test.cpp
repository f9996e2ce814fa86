#include <atomic>
#include <bit>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "input/input_manager.h"
#include "input/lockstep.h"
#include "input/race_link.h"
#include "net/net_session.h"
#include "platform/clock.h"
#include "tests/net/net_pair.h"

// Two peers of a network race, each on its own thread with its own input,
// exchange their players' controls frame by frame over loopback sessions.
namespace {

using net_test::SessionPair;

// What the input needs of a race: a running network race that never fades
// (unless `fades`: then a race command fades it out, as the real race
// does); it records the race commands and the pause notice, with the frame
// number they came on. No frame is exchanged after a race command's.
class FakeRace : public InputRaceLink {
public:
    explicit FakeRace(InputManager& input) : m_input(input) {}
    bool NetworkRace() const override { return true; }
    std::uint32_t RaceFlags() const override { return kRaceFlagRacing; }
    void ChangeRaceFlags(std::uint32_t set, std::uint32_t) override
    {
        if (set & kRaceFlagRunAgain)
            restartFrames.push_back(m_input.m_nFrameNumber);
        if (set & kRaceFlagEnding)
            endingFrames.push_back(m_input.m_nFrameNumber);
    }
    void Finish() override {}
    void SetStartLight(int) override {}
    void SetStartLightMaterial(float) override {}
    void PlayStartSample(int) override {}
    void SetFadeTarget(float target) override { fading = fades && target > 0.0f; }
    void SetFadeLevel(float) override {}
    void SetShade(float) override {}
    bool IsFading() const override { return fading; }
    void ParkPlayerBike() override {}
    void ShowHostPaused(bool shown) override { pauseNotices.push_back({shown, m_input.m_nFrameNumber}); }
    void ShowNetworkNotice(const std::string& text) override
    {
        std::lock_guard lock(noticeMutex);
        netNotices.push_back(text);
        noticeTimes.push_back(std::chrono::steady_clock::now());
    }
    std::vector<std::string> Notices()
    {
        std::lock_guard lock(noticeMutex);
        return netNotices;
    }
    void MuteSound() override {}
    void UnmuteSound() override {}

    std::vector<std::int32_t> restartFrames;
    std::vector<std::int32_t> endingFrames;
    std::vector<std::pair<bool, std::int32_t>> pauseNotices;
    std::vector<std::string> netNotices;
    std::vector<std::chrono::steady_clock::time_point> noticeTimes; // when each came
    std::mutex noticeMutex;
    bool fades = false;
    bool fading = false;

private:
    InputManager& m_input;
};

// One simulated frame as a peer took it.
struct Taken {
    std::int32_t frame;
    std::uint32_t stepBits;
    std::uint64_t controls;
    bool operator==(const Taken&) const = default;
};

std::uint64_t Pack(const ControlRecord& a, const ControlRecord& b)
{
    std::uint64_t v = 0;
    std::memcpy(&v, &a, 4);
    std::uint64_t w = 0;
    std::memcpy(&w, &b, 4);
    return v ^ (w << 32) ^ (static_cast<std::uint64_t>(a.Posture) << 28) ^ (static_cast<std::uint64_t>(b.Posture) << 60);
}

// A player's scripted controls on a frame.
ControlRecord Script(std::int32_t frame, std::uint32_t player)
{
    ControlRecord c;
    c.Throttle = static_cast<std::uint8_t>((frame * 7 + player * 13) % 128);
    c.Brake = static_cast<std::uint8_t>((frame * 3) % 50);
    c.SteerInput = static_cast<std::int8_t>((frame * 5 + static_cast<std::int32_t>(player)) % 255 - 127);
    c.Posture = static_cast<std::uint8_t>(frame % 32);
    return c;
}

// How long a client waits for its host's frames before it gives the race
// up, where the test has the host go on sending: a client that gives up
// then was left waiting for a frame that never came.
constexpr std::uint32_t kGiveUpMs = 10000;

// The host's frame time on a frame: 1/60 s as whole milliseconds.
float HostStep(std::int32_t frame)
{
    return frame % 3 == 2 ? 0.016f : 0.017f;
}

struct Peer {
    InputManager input;
    FakeRace race{input};
    ControlRecord bikes[2];
    std::vector<Taken> log;
    bool host = false;
    std::uint32_t ownId = 0;

    void Begin(NetSession& session, bool isHost, std::uint32_t clientId)
    {
        host = isHost;
        ownId = isHost ? 1 : clientId;
        constexpr std::uint32_t local = InputManager::kTargetLocal | InputManager::kTargetNoBlock;
        constexpr std::uint32_t remote = InputManager::kTargetNoBlock;
        input.AddTarget(&bikes[0], host ? local : remote, 1);
        input.AddTarget(&bikes[1], host ? remote : local, clientId);
        input.SetRaceLink(&race);
        input.SetNetLink(&session);
        input.BeginRace(kInputModeRecord | (host ? kInputModeHost : 0));
        input.Lockstep().ResendMs = 20;
    }

    void Record()
    {
        log.push_back(Taken{input.m_nFrameNumber - 1, std::bit_cast<std::uint32_t>(input.m_fFrameTime),
                            Pack(bikes[0], bikes[1])});
    }

    // One drawn frame: this peer's scripted controls go out, the frames
    // that are there are taken, as the race's update takes them.
    void Frame()
    {
        bikes[host ? 0 : 1] = Script(input.m_nFrameNumber, ownId);
        if (host)
            input.m_fFrameTime = HostStep(input.m_nFrameNumber);
        else
            input.m_fFrameTime = 0.02f;
        input.ExchangeFrames();
        input.m_dwMode &= ~kInputModeWaiting;
        if (input.NextFrame(true)) {
            Record();
            while (input.NextFrame(false))
                Record();
        }
    }
};

// Drops one unguaranteed send in ten and sends one in twenty twice, the
// same way every run.
platform::NetSendFilter LossyNetwork()
{
    return [](std::uint64_t index) {
        const std::uint64_t h = (index * 0x9E3779B97F4A7C15ull) >> 40;
        if (h % 10 == 0)
            return 0;
        return h % 20 == 1 ? 2 : 1;
    };
}

struct Race {
    SessionPair pair;
    Peer host, client;
    std::atomic<bool> clientDone{false};

    bool Open(std::uint32_t silenceMs = 0)
    {
        if (!pair.Open("RIDER", silenceMs))
            return false;
        // The host races the client's player once it has heard of it.
        if (!net_test::PumpUntil(pair.host, [this] { return pair.host.FindPlayer(pair.clientId) != nullptr; })) {
            ADD_FAILURE() << "the host never heard of the client's player";
            return false;
        }
        host.Begin(pair.host, true, pair.clientId);
        client.Begin(pair.client, false, pair.clientId);
        if (silenceMs) {
            host.input.Lockstep().SilenceMs = silenceMs;
            client.input.Lockstep().SilenceMs = silenceMs;
        }
        return true;
    }

    // Both peers run until they have simulated `frames` frames; `hostFrame`
    // and `clientFrame` run before each of their drawn frames.
    // A race that does not get there within net_test::kRaceMs ends with a
    // failure naming the frame each peer waited for.
    template <class HostHook, class ClientHook>
    void Run(std::int32_t frames, HostHook hostFrame, ClientHook clientFrame)
    {
        net_test::Bound bound(net_test::kRaceMs);
        std::thread other([&] {
            while (client.input.m_nFrameNumber < frames && clientFrame(client) &&
                   !bound.Passed([&] { return Awaited("client", client, frames); }))
                client.Frame();
            clientDone = true;
        });
        while (host.input.m_nFrameNumber < frames && !bound.Passed([&] { return Awaited("host", host, frames); })) {
            hostFrame(host);
            host.Frame();
        }
        // The last frame may have been lost on its way: the host sends it
        // again until the client has it.
        while (!clientDone && !bound.Passed([] { return std::string("the client to take the race's last frame"); })) {
            host.input.SendFrameMessage(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        net_test::JoinWithin(other, clientDone, 10000, "the client's thread to end its frame");
    }

    // What a peer still waited for when its race ran out of time.
    static std::string Awaited(const char* who, Peer& peer, std::int32_t frames)
    {
        return "the " + std::string(who) + "'s frame " + std::to_string(peer.input.m_nFrameNumber) + " (of " +
               std::to_string(frames) + ")" + (peer.input.Lockstep().Lost ? ", its peer given up" : "");
    }
};

void ExpectScriptedFrames(const std::vector<Taken>& log, std::int32_t frames)
{
    ASSERT_EQ(static_cast<std::int32_t>(log.size()), frames);
    for (std::int32_t k = 0; k < frames; ++k) {
        EXPECT_EQ(log[static_cast<std::size_t>(k)].frame, k);
        EXPECT_EQ(log[static_cast<std::size_t>(k)].controls, Pack(Script(k, 1), Script(k, 2))) << "frame " << k;
    }
}

TEST(Lockstep, BothPeersSimulateTheSameFramesWithEachOthersControls)
{
    Race race;
    ASSERT_TRUE(race.Open());
    constexpr std::int32_t kFrames = 600;
    race.Run(kFrames, [](Peer&) {}, [](Peer&) { return true; });
    EXPECT_EQ(race.host.log, race.client.log);
    ExpectScriptedFrames(race.client.log, kFrames);
    for (std::int32_t k = 0; k < kFrames; ++k)
        EXPECT_EQ(race.client.log[static_cast<std::size_t>(k)].stepBits, std::bit_cast<std::uint32_t>(HostStep(k)));
}

TEST(Lockstep, LostAndDuplicatedFramesChangeNothing)
{
    Race race;
    ASSERT_TRUE(race.Open());
    race.pair.host.Transport().SetSendFilter(LossyNetwork());
    race.pair.client.Transport().SetSendFilter(LossyNetwork());
    constexpr std::int32_t kFrames = 600;
    race.Run(kFrames, [](Peer&) {}, [](Peer&) { return true; });
    EXPECT_EQ(race.host.log, race.client.log);
    ExpectScriptedFrames(race.host.log, kFrames);
}

TEST(Lockstep, TheHostsPauseFreezesTheClientAndARestartComesOnTheSameFrame)
{
    Race race;
    ASSERT_TRUE(race.Open());
    // The restart's frame is the last one exchanged.
    race.Run(
        201,
        [](Peer& host) {
            const std::int32_t k = host.input.m_nFrameNumber;
            host.input.m_bPaused = (k >= 100 && k < 120) ? 1 : 0;
            if (k == 200)
                host.input.QueueRaceCommand(kRaceCommandRestart);
        },
        [](Peer&) { return true; });
    EXPECT_EQ(race.host.log, race.client.log);
    for (std::int32_t k = 100; k < 120; ++k)
        EXPECT_EQ(race.client.log[static_cast<std::size_t>(k)].stepBits, 0u) << k;
    EXPECT_NE(race.client.log[120].stepBits, 0u);
    ASSERT_EQ(race.client.race.pauseNotices.size(), 2u);
    EXPECT_EQ(race.client.race.pauseNotices[0], std::make_pair(true, 101));
    EXPECT_EQ(race.client.race.pauseNotices[1], std::make_pair(false, 121));
    EXPECT_TRUE(race.host.race.pauseNotices.empty());
    EXPECT_EQ(race.host.race.restartFrames, std::vector<std::int32_t>{201});
    EXPECT_EQ(race.client.race.restartFrames, race.host.race.restartFrames);
}

// The frame that ends the race is the last one exchanged: the host fades
// out after it and answers no resend. Its loss (every unguaranteed send of
// the host is lost from then on) must not leave the client a frame short,
// ending on its own when its host falls silent.
TEST(Lockstep, TheFrameThatEndsTheRaceReachesTheClientWhenItsUnguaranteedSendIsLost)
{
    Race race;
    ASSERT_TRUE(race.Open());
    race.client.input.Lockstep().SilenceMs = kGiveUpMs;
    race.host.race.fades = race.client.race.fades = true;
    std::atomic<bool> lossy{false};
    race.pair.host.Transport().SetSendFilter([&lossy](std::uint64_t) { return lossy ? 0 : 1; });
    net_test::Bound bound(net_test::kRaceMs);
    std::thread other([&race, &bound] {
        while (!race.client.race.fading && !race.client.input.Lockstep().Lost &&
               !bound.Passed([&] { return Race::Awaited("client", race.client, 101) + " and its fade"; }))
            race.client.Frame();
        race.clientDone = true;
    });
    while (!race.host.race.fading && !bound.Passed([&] { return Race::Awaited("host", race.host, 101) + " and its fade"; })) {
        if (race.host.input.m_nFrameNumber == 100) {
            race.host.input.QueueRaceCommand(kRaceCommandEnd);
            lossy = true;
        }
        race.host.Frame();
    }
    net_test::JoinWithin(other, race.clientDone, 10000, "the client's thread to end its frame");
    EXPECT_FALSE(race.client.input.Lockstep().Lost);
    EXPECT_EQ(race.host.race.endingFrames, std::vector<std::int32_t>{101});
    EXPECT_EQ(race.client.race.endingFrames, race.host.race.endingFrames);
    EXPECT_EQ(race.client.log, race.host.log);
}

// The frame that ends the race stays the last one exchanged when the race's
// picture is black at once (a race started straight from a command ends its
// fade in the frame the command comes: the race then looks as if it were
// not fading): both peers go on drawing frames, but neither sends, waits
// for or simulates another. Before, the host sent one more frame,
// unguaranteed, and closed, and a client that missed it ended a frame short
// of the host.
TEST(Lockstep, NoFrameIsExchangedAfterTheOneThatEndsTheRace)
{
    Race race;
    ASSERT_TRUE(race.Open());
    race.client.input.Lockstep().SilenceMs = kGiveUpMs;
    constexpr int kFramesAfter = 30;
    net_test::Bound bound(net_test::kRaceMs);
    std::thread other([&race, &bound] {
        int after = 0;
        while (after < kFramesAfter && !race.client.input.Lockstep().Lost &&
               !bound.Passed([&] { return Race::Awaited("client", race.client, 101) + " and the frames after it"; })) {
            race.client.Frame();
            after += race.client.race.endingFrames.empty() ? 0 : 1;
        }
        race.clientDone = true;
    });
    int after = 0;
    while (after < kFramesAfter &&
           !bound.Passed([&] { return Race::Awaited("host", race.host, 101) + " and the frames after it"; })) {
        if (race.host.input.m_nFrameNumber == 100 && race.host.race.endingFrames.empty())
            race.host.input.QueueRaceCommand(kRaceCommandEnd);
        race.host.Frame();
        after += race.host.race.endingFrames.empty() ? 0 : 1;
    }
    net_test::JoinWithin(other, race.clientDone, 10000, "the client's thread to end its frame");
    EXPECT_FALSE(race.client.input.Lockstep().Lost);
    EXPECT_EQ(race.host.race.endingFrames, std::vector<std::int32_t>{101});
    EXPECT_EQ(race.client.race.endingFrames, race.host.race.endingFrames);
    ASSERT_FALSE(race.host.log.empty());
    EXPECT_EQ(race.host.log.back().frame, 100);
    EXPECT_EQ(race.client.log, race.host.log);
}

// A client that quits, or dies, leaves the race for the host, which goes on
// alone; its bike is marked as left on every later frame.
TEST(Lockstep, TheHostGoesOnWithoutAClientThatQuitsOrDies)
{
    for (const bool dies : {false, true}) {
        Race race;
        ASSERT_TRUE(race.Open(dies ? net_test::kShortSilenceMs : 0));
        race.Run(
            200, [](Peer&) {},
            [&race, dies](Peer& client) {
                if (client.input.m_nFrameNumber < 50)
                    return true;
                if (dies)
                    race.pair.client.Transport().Abandon();
                else
                    race.pair.client.ReleaseInterfaces();
                return false;
            });
        ASSERT_EQ(race.host.log.size(), 200u) << (dies ? "dies" : "quits");
        EXPECT_TRUE(race.host.bikes[1].PlayerLeft());
        for (std::size_t k = 0; k < 50; ++k)
            EXPECT_EQ(race.host.log[k], race.client.log[k]);
    }
}

// A client that dies: the host's race names him once it has waited a
// moment, drawing its frames meanwhile (the race stands still), and says
// he has left when it gives him up; then it goes on.
TEST(Lockstep, TheHostsRaceNamesTheClientItWaitsForAndThenSaysHeHasLeft)
{
    Race race;
    ASSERT_TRUE(race.Open(net_test::kShortSilenceMs));
    race.host.input.Lockstep().WaitNoticeMs = 200;
    race.host.input.Lockstep().LeftNoticeMs = 400;
    int drawnWhileWaiting = 0;
    race.Run(
        120,
        [&drawnWhileWaiting](Peer& host) {
            if (host.input.m_nFrameNumber == 60)
                ++drawnWhileWaiting;
        },
        [&race](Peer& client) {
            if (client.input.m_nFrameNumber < 60)
                return true;
            race.pair.client.Transport().Abandon();
            return false;
        });
    ASSERT_EQ(race.host.log.size(), 120u);
    EXPECT_TRUE(race.host.bikes[1].PlayerLeft());
    const std::vector<std::string> notices = race.host.race.Notices();
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(notices[0], "waiting for RIDER");
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "RIDER has left"), 1);
    EXPECT_GT(std::find(notices.begin(), notices.end(), "RIDER has left"), notices.begin());
    // "RIDER has left" stays its time on the screen (cleared at once, it
    // was never seen).
    {
        std::lock_guard lock(race.host.race.noticeMutex);
        const std::vector<std::string>& all = race.host.race.netNotices;
        const auto left = std::find(all.begin(), all.end(), "RIDER has left") - all.begin();
        if (static_cast<std::size_t>(left) + 1 < all.size())
            EXPECT_GE(race.host.race.noticeTimes[left + 1] - race.host.race.noticeTimes[left],
                      std::chrono::milliseconds(400))
                << "\"RIDER has left\" was replaced by \"" << all[left + 1] << "\" at once";
    }
    // Frames were drawn during the wait, which lasted the silence.
    EXPECT_GT(drawnWhileWaiting, 5);
}

// The host's end chosen while it draws frames waiting for a stopped client
// goes out with its next frame: both peers end on that frame. (Applied on
// the frame drawn while waiting, it ended the host's race a frame short,
// unsent, and the client waited for a frame that never came.)
TEST(Lockstep, ARaceCommandChosenWhileWaitingGoesWithTheNextFrame)
{
    Race race;
    ASSERT_TRUE(race.Open());
    race.host.race.fades = race.client.race.fades = true;
    race.host.input.Lockstep().WaitNoticeMs = 100;
    bool stopped = false, queued = false;
    race.Run(
        61,
        [&queued](Peer& host) {
            if (!queued && host.input.m_nFrameNumber == 60 && host.input.Lockstep().WaitShown) {
                host.input.QueueRaceCommand(kRaceCommandEnd);
                queued = true;
            }
        },
        [&stopped](Peer& client) {
            if (!stopped && client.input.m_nFrameNumber == 60) {
                stopped = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            return true;
        });
    ASSERT_TRUE(queued);
    EXPECT_EQ(race.host.race.endingFrames, std::vector<std::int32_t>{61});
    EXPECT_EQ(race.client.race.endingFrames, race.host.race.endingFrames);
    EXPECT_FALSE(race.client.input.Lockstep().Lost);
    EXPECT_EQ(race.client.log, race.host.log);
}

// The wait's notice as the game has it: a client silent for a second is
// named while the host still waits for him, well before his silence
// gives him up (here after 2 s).
TEST(Lockstep, TheHostNamesAClientSilentForASecondBeforeItGivesHimUp)
{
    Race race;
    ASSERT_TRUE(race.Open(2000));
    race.Run(
        100, [](Peer&) {},
        [&race](Peer& client) {
            if (client.input.m_nFrameNumber < 50)
                return true;
            race.pair.client.Transport().Abandon();
            return false;
        });
    EXPECT_TRUE(race.host.bikes[1].PlayerLeft());
    const std::vector<std::string> notices = race.host.race.Notices();
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(notices[0], "waiting for RIDER");
    EXPECT_GT(std::find(notices.begin(), notices.end(), "RIDER has left"), notices.begin());
}

// A client whose host is gone says so: it waits for the host by name, then
// says the connection is lost and leaves the race instead of waiting for
// ever.
TEST(Lockstep, AClientLeavesTheRaceWhenItsHostIsGone)
{
    Race race;
    ASSERT_TRUE(race.Open(net_test::kShortSilenceMs));
    race.client.input.Lockstep().WaitNoticeMs = 200;
    race.pair.host.Transport().Abandon();
    const auto start = std::chrono::steady_clock::now();
    // Its silence, and time to spare for a slow, busy machine.
    const auto limit = std::chrono::milliseconds(net_test::kShortSilenceMs + net_test::kDeliveryMs);
    int drawn = 0;
    while (!race.client.input.Lockstep().Lost && std::chrono::steady_clock::now() - start < limit) {
        race.client.Frame();
        ++drawn;
    }
    EXPECT_TRUE(race.client.input.Lockstep().Lost);
    EXPECT_GT(drawn, 5);
    EXPECT_TRUE(race.client.log.empty());
    // The leave command was sent and applied by the client itself.
    EXPECT_EQ(race.client.input.m_nRaceCommand, kRaceCommandNone);
    EXPECT_EQ(race.client.race.Notices(),
              (std::vector<std::string>{"waiting for HOST", "connection to the host lost"}));
}

// A frame message whose entry names another player than its sender is not
// taken: a client steers its own player's bike only.
TEST(Lockstep, TheHostTakesAClientsControlsOnlyForTheClientsOwnPlayer)
{
    net_test::SessionPair pair;
    ASSERT_TRUE(pair.Open("RIDER"));
    NetSession third;
    ASSERT_TRUE(net_test::Join(third, pair.Address()));
    const std::uint32_t thirdId = third.CreatePlayer("OTHER", nullptr, 0, 0);
    ASSERT_NE(thirdId, 0u);
    ASSERT_TRUE(net_test::PumpUntil(pair.host, [&] { return pair.host.FindPlayer(thirdId) != nullptr; }));

    InputManager input;
    FakeRace fake{input};
    ControlRecord bikes[3];
    constexpr std::uint32_t local = InputManager::kTargetLocal | InputManager::kTargetNoBlock;
    input.AddTarget(&bikes[0], local, 1);
    input.AddTarget(&bikes[1], InputManager::kTargetNoBlock, pair.clientId);
    input.AddTarget(&bikes[2], InputManager::kTargetNoBlock, thirdId);
    input.SetRaceLink(&fake);
    input.SetNetLink(&pair.host);
    input.BeginRace(kInputModeRecord | kInputModeHost);

    const auto frame = [](std::uint32_t player, std::uint8_t throttle) {
        FrameMessage m;
        m.Step = 0.017f;
        ControlRecord c;
        c.Throttle = throttle;
        m.Entries = {FrameEntry{player, c}};
        return BuildFrameMessage(m);
    };
    // The first client speaks for the third player first; then each for
    // himself.
    const std::vector<std::uint8_t> forged = frame(thirdId, 99);
    ASSERT_TRUE(pair.client.Send(pair.clientId, 1, forged.data(), forged.size(), kNetSendGuaranteed));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<std::uint8_t> own = frame(thirdId, 7);
    ASSERT_TRUE(third.Send(thirdId, 1, own.data(), own.size(), kNetSendGuaranteed));
    const std::vector<std::uint8_t> client = frame(pair.clientId, 5);
    ASSERT_TRUE(pair.client.Send(pair.clientId, 1, client.data(), client.size(), kNetSendGuaranteed));

    input.ExchangeFrames();
    EXPECT_EQ(input.Lockstep().ForeignEntries, 1u);
    EXPECT_EQ(bikes[1].Throttle, 5);
    EXPECT_EQ(bikes[2].Throttle, 7);
}

// A lost message costs about two round trips, not the longest wait: with
// the longest wait at 30 s, one message in ten lost both ways and some
// doubled, 300 frames still run in moments.
TEST(Lockstep, ALostMessageIsSentAgainAfterAboutARoundTrip)
{
    Race race;
    ASSERT_TRUE(race.Open());
    race.host.input.Lockstep().ResendMs = 30000;
    race.client.input.Lockstep().ResendMs = 30000;
    // The first frames measure the round trip (before, a loss waits the
    // longest wait): none of them is lost.
    const auto lossy = [](std::uint64_t index) { return index < 20 ? 1 : LossyNetwork()(index); };
    race.pair.host.Transport().SetSendFilter(lossy);
    race.pair.client.Transport().SetSendFilter(lossy);
    constexpr std::int32_t kFrames = 300;
    const auto start = std::chrono::steady_clock::now();
    race.Run(kFrames, [](Peer&) {}, [](Peer&) { return true; });
    EXPECT_EQ(race.host.log, race.client.log);
    ExpectScriptedFrames(race.host.log, kFrames);
    EXPECT_GT(race.host.input.Lockstep().Resends + race.client.input.Lockstep().Resends, 0u);
    // Thirty losses at the longest wait would take fifteen minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The wait before a resend follows the measured round trip: four times its
// deviation over its smoothed value, within the shortest and longest wait.
TEST(Lockstep, TheResendWaitFollowsTheMeasuredRoundTrip)
{
    struct Case {
        const char* name;
        std::vector<std::uint64_t> samples;
        std::uint64_t low, high;
    };
    const std::vector<Case> cases = {
        {"nothing measured: the longest wait", {}, 100000, 100000},
        {"a steady tenth of a millisecond: the shortest wait", std::vector<std::uint64_t>(50, 100), 250, 250},
        {"a steady 5 ms", std::vector<std::uint64_t>(200, 5000), 5000, 5200},
        {"5 ms and 15 ms by turns", {5000, 15000, 5000, 15000, 5000, 15000, 5000, 15000, 5000, 15000}, 15000, 40000},
        {"a second: the longest wait", std::vector<std::uint64_t>(20, 1000000), 100000, 100000},
    };
    for (const Case& c : cases) {
        LockstepState state;
        for (std::uint64_t sample : c.samples)
            state.MeasureRoundTrip(sample);
        EXPECT_GE(state.ResendAfterUs(), c.low) << c.name;
        EXPECT_LE(state.ResendAfterUs(), c.high) << c.name;
    }
}

TEST(Lockstep, AFullQueueDropsTheNewestFrameButTakesTheAwaitedOne)
{
    Race race;
    ASSERT_TRUE(race.Open());
    const auto send = [&race](std::uint32_t frame) {
        FrameMessage m;
        m.Frame = frame;
        m.Step = 0.01f;
        m.Entries = {FrameEntry{1, Script(static_cast<std::int32_t>(frame), 1)},
                     FrameEntry{race.pair.clientId, Script(static_cast<std::int32_t>(frame), 2)}};
        const std::vector<std::uint8_t> bytes = BuildFrameMessage(m);
        race.pair.host.Send(1, 0, bytes.data(), bytes.size(), kNetSendGuaranteed);
    };
    for (std::uint32_t f = 1; f <= 105; ++f)
        send(f);
    send(0);
    race.client.Frame();
    EXPECT_EQ(race.client.input.Lockstep().DroppedAtFullQueue, 6u);
    // Frame 0, then every queued frame up to 99 (100 made room for 0).
    ASSERT_EQ(race.client.log.size(), 100u);
    EXPECT_EQ(race.client.log.back().frame, 99);
}

// A link whose session has closed with messages still waiting in it.
class ClosedLink : public InputNetLink {
public:
    bool SendFrame(std::uint32_t, std::uint32_t, const void*, std::size_t, bool) override { return false; }
    std::uint32_t ReceiveFrame(const std::uint8_t*& data, std::size_t& size) override
    {
        if (waiting.empty())
            return 0;
        taken = std::move(waiting.front());
        waiting.erase(waiting.begin());
        data = taken.data();
        size = taken.size();
        return 1;
    }
    bool WaitForFrame(std::uint32_t) override { return !waiting.empty(); }
    bool PlayerPresent(std::uint32_t) const override { return false; }
    bool LinkOpen() const override { return false; }
    std::vector<std::vector<std::uint8_t>> waiting;
    std::vector<std::uint8_t> taken;
};

// The host sends the frame that ends the race and closes its session; a
// client that looks only afterwards (a slower machine) finds the session
// closed with that frame waiting: it takes the frame and ends the race with
// the host, instead of leaving it a frame early.
TEST(Lockstep, AClientTakesTheLastFrameThatArrivedBeforeItsSessionClosed)
{
    InputManager input;
    FakeRace race{input};
    ControlRecord bikes[2];
    ClosedLink link;
    input.AddTarget(&bikes[0], InputManager::kTargetNoBlock, 1);
    input.AddTarget(&bikes[1], InputManager::kTargetLocal | InputManager::kTargetNoBlock, 2);
    input.SetRaceLink(&race);
    input.SetNetLink(&link);
    input.BeginRace(kInputModeRecord);
    FrameMessage last;
    last.Command = kRaceCommandEnd;
    last.Frame = 0;
    last.Step = 0.017f;
    last.Entries = {FrameEntry{1, Script(0, 1)}, FrameEntry{2, Script(0, 2)}};
    link.waiting.push_back(BuildFrameMessage(last));

    input.ExchangeFrames();
    EXPECT_FALSE(input.Lockstep().Lost);
    input.m_dwMode &= ~kInputModeWaiting;
    ASSERT_TRUE(input.NextFrame(true));
    EXPECT_EQ(race.endingFrames, std::vector<std::int32_t>{1});
    EXPECT_EQ(bikes[0].Throttle, Script(0, 1).Throttle);

    // That was the last frame exchanged: the closed session is not waited
    // on (nor given up) and no further frame is simulated.
    input.ExchangeFrames();
    EXPECT_FALSE(input.Lockstep().Lost);
    input.m_dwMode &= ~kInputModeWaiting;
    EXPECT_FALSE(input.NextFrame(true));
    EXPECT_EQ(input.m_nFrameNumber, 1);
}

TEST(Lockstep, FrameMessagesAreCheckedBeforeTheyAreRead)
{
    FrameMessage good;
    good.Command = 3;
    good.Frame = 9;
    good.Step = 0.25f;
    good.Entries = {FrameEntry{1, Script(1, 1)}, FrameEntry{2, Script(1, 2)}};
    const std::vector<std::uint8_t> bytes = BuildFrameMessage(good);
    FrameMessage read;
    ASSERT_TRUE(ReadFrameMessage(bytes, read));
    EXPECT_EQ(read.Frame, 9u);
    ASSERT_EQ(read.Entries.size(), 2u);
    EXPECT_EQ(read.Entries[1].Controls.Throttle, Script(1, 2).Throttle);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const auto with = [&bytes](std::size_t offset, std::uint32_t value) {
        std::vector<std::uint8_t> b = bytes;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    const std::vector<Case> cases = {
        {"the start barrier's 4 bytes", {1, 0, 0, 0}},
        {"a header alone", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12)},
        {"a part of an entry", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"33 entries", std::vector<std::uint8_t>(12 + 33 * 12, 0)},
        {"race command 6", with(0, 6)},
        {"race command -1", with(0, 0xFFFFFFFFu)},
        {"a negative step", with(8, std::bit_cast<std::uint32_t>(-0.01f))},
        {"a step over a second", with(8, std::bit_cast<std::uint32_t>(1.5f))},
        {"a step that is not a number", with(8, 0x7FC00000u)},
        {"an infinite step", with(8, 0x7F800000u)},
        {"1 MiB", std::vector<std::uint8_t>(1 << 20, 0)},
    };
    for (const Case& c : cases) {
        FrameMessage out = good;
        EXPECT_FALSE(ReadFrameMessage(c.bytes, out)) << c.name;
        EXPECT_EQ(out.Frame, 9u) << c.name;
    }
}

} // namespace
