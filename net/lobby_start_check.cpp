/*
 * Runs the start check. A client packs its LobbyRaceKey after the type word and its own id, sends
 * it to the host and polls for the host's verdict. The host polls for every other listed player's
 * key, compares each one word by word with its own, and sends a single verdict to everybody naming
 * the first player and word that differ. Both sides loop over Receive with short waits until they
 * have their answer, time out, or the link closes. Any message that does not belong to the check
 * is collected and handed back through KeepForLater, so later code still sees it in arrival order.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "net/lobby.h"
#include "net/net_session.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "platform/clock.h"

// The start check: before a network race loads, every machine compares the
// race it prepared with the host's (net/lobby.h).

namespace {

// The client sends its race to id 1 and accepts a verdict only from that sender. A verdict from
// any other id is kept, not acted on.
constexpr std::uint32_t kServer = 1;
// Addressee 0 sends the verdict to every player.
constexpr std::uint32_t kAll = 0;
// How long each idle poll waits before departures and the timeout are checked again.
constexpr std::uint32_t kWaitSliceMs = 5;

// Gives the comparison and wire order. The index of each word is what Difference returns and what
// LobbyRaceKeyWordName names. Entry is cast to signed only so it fits the same array.
std::array<std::int32_t, kLobbyRaceKeyWords> Words(const LobbyRaceKey& key)
{
    return {key.Event,   key.Session, key.GameMode, key.RaceSession,
            key.Laps,    key.Riders,  key.Weather,  static_cast<std::int32_t>(key.Entry)};
}

// The first word that differs; -1 when none does.
int Difference(const LobbyRaceKey& a, const LobbyRaceKey& b)
{
    // For example, two keys equal except Laps 5 against 3 give 4, which names "number of laps".
    const auto x = Words(a), y = Words(b);
    for (int i = 0; i < kLobbyRaceKeyWords; ++i)
        if (x[static_cast<std::size_t>(i)] != y[static_cast<std::size_t>(i)])
            return i;
    return -1;
}

// A player with no listed or empty name becomes "player 7" for id 7, so a refusal always names
// someone.
std::string NameOf(const NetSession& session, std::uint32_t id)
{
    const char* name = session.PlayerNameById(id);
    return name && *name ? name : "player " + std::to_string(id);
}

// The layout is type, the differing player (0 when all agree), the word (-1 none, 8 no answer),
// and a zero word. It is sent guaranteed to everybody.
bool SendVerdict(NetSession& session, const LobbyState& lobby, std::uint32_t player, std::int32_t word)
{
    std::vector<std::uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.u32(kLobbyStartVerdict);
    out.u32(player);
    out.i32(word);
    out.u32(0);
    return session.Send(lobby.OwnId, kAll, bytes.data(), bytes.size(), kNetSendGuaranteed);
}

} // namespace

const char* LobbyRaceKeyWordName(int word)
{
    static const char* const kNames[kLobbyRaceKeyWords + 1] = {
        "event", "session", "game", "race", "number of laps", "number of riders", "weather", "entry", "answer"};
    // Words 0..7 follow LobbyRaceKey's order, and 8 is kLobbyNoAnswer. Any other value reads as
    // "race".
    return word >= 0 && word <= kLobbyRaceKeyWords ? kNames[word] : "race";
}

std::string LobbyStartRefusal(const std::string& name, int word)
{
    if (word == kLobbyNoAnswer)
        return "The race was not started: " + name + "'s machine did not answer.";
    return "The race was not started: " + name + "'s machine would race another " + LobbyRaceKeyWordName(word) + ".";
}

bool LobbyHostStartCheck(NetSession& session, const LobbyState& lobby, const LobbyRaceKey& own,
                         std::uint32_t timeoutMs, std::string& reason)
{
    // Every listed player except this machine must answer. The list shrinks as keys arrive or
    // players leave.
    std::vector<std::uint32_t> waiting;
    for (int i = 0; const NetPlayer* p = session.PlayerAt(i); ++i)
        if (p->Id != lobby.OwnId)
            waiting.push_back(p->Id);
    std::vector<NetSession::Kept> kept;
    std::uint32_t differs = 0;
    std::int32_t word = -1;
    const std::uint32_t start = platform::real_time_get_time();
    while (differs == 0) {
        // Players who have left are dropped before each test, so a departure neither blocks the
        // check nor fails it.
        std::erase_if(waiting, [&session](std::uint32_t id) { return !session.PlayerPresent(id); });
        // With nobody left to wait for, or with the link closed, the loop ends. Agreement is then
        // reported unless a difference was already found.
        if (waiting.empty() || !session.LinkOpen())
            break;
        // On timeout the first player still waiting is blamed with word 8, which gives the
        // did-not-answer refusal.
        if (platform::elapsed_ms(start, platform::real_time_get_time()) >= timeoutMs) {
            differs = waiting.front();
            word = kLobbyNoAnswer;
            break;
        }
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        const std::uint32_t from = session.Receive(data, size);
        if (from == 0) {
            session.WaitForMessage(kWaitSliceMs);
            continue;
        }
        platform::ByteReader in(data, size);
        // Anything that is not a 40-byte check message is kept for later, in the order it came.
        if (size != kLobbyStartCheckBytes || in.u32() != kLobbyStartCheck) {
            kept.push_back(NetSession::Kept{from, std::vector<std::uint8_t>(data, data + size)});
            continue;
        }
        // Only a player's own race, once.
        if (in.u32() != from || std::find(waiting.begin(), waiting.end(), from) == waiting.end())
            continue;
        LobbyRaceKey key;
        key.Event = in.i32();
        key.Session = in.i32();
        key.GameMode = in.i32();
        key.RaceSession = in.i32();
        key.Laps = in.i32();
        key.Riders = in.i32();
        key.Weather = in.i32();
        key.Entry = in.u32();
        // Each player is compared once. A second key from the same id fails the waiting test above
        // and is dropped.
        std::erase(waiting, from);
        // The first difference ends the loop at once; players not yet heard from are no longer
        // waited for.
        if (const int d = Difference(own, key); d >= 0) {
            differs = from;
            word = d;
        }
    }
    // Kept messages go to the front of the session's queue, so the next Receive calls return them
    // first.
    session.KeepForLater(std::move(kept));
    SendVerdict(session, lobby, differs, word);
    if (differs == 0)
        return true;
    reason = LobbyStartRefusal(NameOf(session, differs), word);
    return false;
}

bool LobbyClientStartCheck(NetSession& session, const LobbyState& lobby, const LobbyRaceKey& own,
                           std::uint32_t timeoutMs, std::string& reason)
{
    std::vector<std::uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.u32(kLobbyStartCheck);
    // The message is 40 bytes: type, own id, then the eight words in Words' order.
    out.u32(lobby.OwnId);
    for (const std::int32_t w : Words(own))
        out.i32(w);
    session.Send(lobby.OwnId, kServer, bytes.data(), bytes.size(), kNetSendGuaranteed);

    std::vector<NetSession::Kept> kept;
    bool verdict = false, agreed = false;
    const std::uint32_t start = platform::real_time_get_time();
    // The loop stops at the first verdict, a closed link, or the timeout, whichever comes first.
    while (!verdict && session.LinkOpen() &&
           platform::elapsed_ms(start, platform::real_time_get_time()) < timeoutMs) {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        const std::uint32_t from = session.Receive(data, size);
        if (from == 0) {
            session.WaitForMessage(kWaitSliceMs);
            continue;
        }
        platform::ByteReader in(data, size);
        // Only a 16-byte verdict from id 1 counts; everything else is kept for later.
        if (from != kServer || size != kLobbyStartVerdictBytes || in.u32() != kLobbyStartVerdict) {
            kept.push_back(NetSession::Kept{from, std::vector<std::uint8_t>(data, data + size)});
            continue;
        }
        const std::uint32_t player = in.u32();
        const std::int32_t word = in.i32();
        verdict = true;
        // Player 0 in the verdict means every machine agreed.
        agreed = player == 0;
        // When the differing player is this machine, the text compares its race with the host's
        // instead of naming a player.
        if (!agreed)
            reason = player == lobby.OwnId
                         ? "The race was not started: this machine would race another " +
                               std::string(LobbyRaceKeyWordName(word)) + " than the host's."
                         : LobbyStartRefusal(NameOf(session, player), word);
    }
    session.KeepForLater(std::move(kept));
    // When no verdict arrived, the host, id 1, is named as the machine that did not answer.
    if (!verdict)
        reason = LobbyStartRefusal(NameOf(session, kServer), kLobbyNoAnswer);
    return agreed;
}
