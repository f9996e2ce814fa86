// The latency the lockstep exchange adds to a frame of a network race on
// loopback: a host and a client, each with its own input and session, on
// two threads, exchange their players' controls frame by frame as fast as
// they can. One iteration is one frame of the host: its wait for the
// client's controls and the sending of the frame, so the time of an
// iteration is what the exchange adds to each frame; at 60 frames per second
// the target is no more than one frame (16.7 ms). A second benchmark
// reports what a lost message costs at 5 % loss.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "input/input_manager.h"
#include "input/race_link.h"
#include "net/net_session.h"

namespace {

class RunningNetworkRace : public InputRaceLink {
public:
    bool NetworkRace() const override { return true; }
    std::uint32_t RaceFlags() const override { return kRaceFlagRacing; }
    void ChangeRaceFlags(std::uint32_t, std::uint32_t) override {}
    void Finish() override {}
    void SetStartLight(int) override {}
    void SetStartLightMaterial(float) override {}
    void PlayStartSample(int) override {}
    void SetFadeTarget(float) override {}
    void SetFadeLevel(float) override {}
    void SetShade(float) override {}
    bool IsFading() const override { return false; }
    void ParkPlayerBike() override {}
    void MuteSound() override {}
    void UnmuteSound() override {}
};

struct Peer {
    InputManager input;
    RunningNetworkRace race;
    ControlRecord bikes[2];

    void Begin(NetSession& session, bool host, std::uint32_t clientId)
    {
        constexpr std::uint32_t local = InputManager::kTargetLocal | InputManager::kTargetNoBlock;
        input.AddTarget(&bikes[0], host ? local : InputManager::kTargetNoBlock, 1);
        input.AddTarget(&bikes[1], host ? InputManager::kTargetNoBlock : local, clientId);
        input.SetRaceLink(&race);
        input.SetNetLink(&session);
        input.BeginRace(kInputModeRecord | (host ? kInputModeHost : 0));
    }

    void Frame()
    {
        input.m_fFrameTime = 1.0f / 60.0f;
        input.ExchangeFrames();
        input.m_dwMode &= ~kInputModeWaiting;
        if (input.NextFrame(true))
            while (input.NextFrame(false)) {
            }
    }
};

// A host and a client in one session on loopback, each with its peer.
struct LoopbackRace {
    NetSession host;
    NetSession client;
    Peer hostPeer, clientPeer;
    std::thread other;
    std::atomic<bool> stop{false};

    bool Open(std::string& error)
    {
        host.Port = 0;
        host.SelectConnection(kNetKindTcp);
        if (host.Host("BENCH", 2, 0, 0, 0, 0, 0) != kNetOk) {
            error = "no session";
            return false;
        }
        host.CreatePlayer("HOST", nullptr, 0, kNetPlayerServer);
        const std::string address = "127.0.0.1:" + std::to_string(host.Transport().Port());
        std::strncpy(client.TcpAddress, address.c_str(), sizeof client.TcpAddress - 1);
        client.FindWaitMs = 2000;
        client.SelectConnection(kNetKindTcp);
        if (client.EnumSessions(false) != kNetOk || client.Join(0) != kNetOk) {
            error = "the client could not join";
            return false;
        }
        const std::uint32_t clientId = client.CreatePlayer("RIDER", nullptr, 0, 0);
        while (!host.FindPlayer(clientId)) {
            const std::uint8_t* data = nullptr;
            std::size_t size = 0;
            if (host.Receive(data, size) == 0)
                host.WaitForMessage(5);
        }
        hostPeer.Begin(host, true, clientId);
        clientPeer.Begin(client, false, clientId);
        // The client stops soon after the host's last frame.
        clientPeer.input.Lockstep().SilenceMs = 300;
        other = std::thread([this] {
            while (!stop && !clientPeer.input.Lockstep().Lost)
                clientPeer.Frame();
        });
        return true;
    }

    ~LoopbackRace()
    {
        stop = true;
        if (other.joinable())
            other.join();
    }
};

void BM_LockstepFrame(benchmark::State& state)
{
    LoopbackRace race;
    std::string error;
    if (!race.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        race.hostPeer.Frame();
}
BENCHMARK(BM_LockstepFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// What a lost message costs at 5 % loss (one unguaranteed send in 20 lost,
// both ways): the frames' time beyond the loss-free time of the same pair
// (measured first), per lost message, in milliseconds and in frames of 60
// per second. A lost message is sent again after about a round trip.
void BM_LockstepFrameAtFivePercentLoss(benchmark::State& state)
{
    LoopbackRace race;
    std::string error;
    if (!race.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::atomic<bool> lossy{false};
    std::atomic<std::uint64_t> lost{0};
    const auto filter = [&lossy, &lost](std::uint64_t index) {
        const std::uint64_t h = (index * 0x9E3779B97F4A7C15ull) >> 40;
        if (lossy && h % 20 == 0) {
            ++lost;
            return 0;
        }
        return 1;
    };
    race.host.Transport().SetSendFilter(filter);
    race.client.Transport().SetSendFilter(filter);
    using Clock = std::chrono::steady_clock;
    constexpr int kReferenceFrames = 3000;
    const Clock::time_point referenceStart = Clock::now();
    for (int k = 0; k < kReferenceFrames; ++k)
        race.hostPeer.Frame();
    const double frameMs =
        std::chrono::duration<double, std::milli>(Clock::now() - referenceStart).count() / kReferenceFrames;
    lossy = true;
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
        race.hostPeer.Frame();
    const double spentMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double lateMs = spentMs - frameMs * static_cast<double>(state.iterations());
    const double losses = static_cast<double>(lost.load());
    state.counters["lost"] = losses;
    state.counters["loss_free_frame_ms"] = frameMs;
    state.counters["ms_late_per_loss"] = losses > 0 ? lateMs / losses : 0.0;
    state.counters["frames_late_per_loss"] = losses > 0 ? lateMs / losses / (1000.0 / 60.0) : 0.0;
}
BENCHMARK(BM_LockstepFrameAtFivePercentLoss)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

} // namespace
