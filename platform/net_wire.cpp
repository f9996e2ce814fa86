// The transport's wire helpers, the session description's layout and the
// search for sessions, which needs no session of its own.
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "net_wire.h"
#include "platform/fault_seam.h"
#include "platform/net_transport.h"

namespace platform {

namespace {

// An address that ends in 255 (the host field is in network order: its
// last byte is the address's last number).
bool IsBroadcast(const ENetAddress& address)
{
    std::uint8_t octets[4];
    std::memcpy(octets, &address.host, sizeof octets);
    return octets[3] == 255;
}

} // namespace

bool InitialiseEnet()
{
    // The lambda runs on the first call only: a failed enet_initialize is never retried, and every
    // later call returns that first result.
    static const bool ok = [] { return enet_initialize() == 0; }();
    return ok;
}

std::uint32_t NowMs()
{
    using namespace std::chrono;
    // Milliseconds are cut to 32 bits, so the count wraps about every 49.7 days; the unsigned
    // subtractions in find_net_sessions still give the right elapsed time across a wrap.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool net_player_name_valid(const std::string& name)
{
    // The 64-byte field holds at most 63 characters plus the terminator, so a 63-character name
    // passes and a 64-character one fails.
    if (name.empty() || name.size() > kNetPlayerNameBytes - 1)
        return false;
    bool seen = false;
    for (const char c : name) {
        const auto code = static_cast<unsigned char>(c);
        // Rejects C0 controls, DEL and the C1 range 128 to 159.
        if (code < 32 || (code >= 127 && code < 160))
            return false;
        // Becomes true at the first character that is not a space: "  a" is accepted, "   " is
        // not.
        seen = seen || code != ' ';
    }
    return seen;
}

void WriteName(ByteWriter& out, const std::string& name)
{
    out.fixed_string(name, kNetPlayerNameBytes);
}

std::string ReadName(ByteReader& in)
{
    return in.fixed_string(kNetPlayerNameBytes);
}

bool ResolveAddress(const std::string& host, std::uint16_t port, ENetAddress& address, std::string& error)
{
    // The port is set even for a broadcast.
    address.port = port;
    if (host.empty()) {
        // An empty host means a broadcast on the local network.
        address.host = ENET_HOST_BROADCAST;
        return true;
    }
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        error = "no host \"" + host + "\"";
        return false;
    }
    return true;
}

void write_session_desc(std::vector<std::uint8_t>& bytes, const NetSessionDesc& desc)
{
    ByteWriter out(bytes);
    out.u64(desc.Instance);
    // strnlen stops at 128 bytes, so a Name filling its whole array without a terminator is not
    // read past its end.
    out.fixed_string(std::string_view(desc.Name, strnlen(desc.Name, sizeof desc.Name)), sizeof desc.Name);
    out.u32(desc.MaxPlayers);
    out.u32(desc.CurrentPlayers);
    out.u32(desc.Flags);
    for (std::uint32_t word : desc.User)
        out.u32(word);
}

bool read_session_desc(const std::uint8_t* data, std::size_t size, NetSessionDesc& desc)
{
    ByteReader in(data, size);
    // Checks for all 164 bytes before reading, so a short buffer fails and leaves desc untouched.
    if (!in.has(kNetSessionDescBytes))
        return false;
    NetSessionDesc d;
    d.Instance = in.u64();
    in.bytes(d.Name, sizeof d.Name);
    // Forces a terminator: a name that filled all 128 bytes comes back cut to 127.
    d.Name[sizeof d.Name - 1] = '\0';
    d.MaxPlayers = in.u32();
    d.CurrentPlayers = in.u32();
    d.Flags = in.u32();
    for (std::uint32_t& word : d.User)
        word = in.u32();
    if (!in.ok())
        return false;
    desc = d;
    return true;
}

bool net_library_ready()
{
    // A pending NetStart fault makes this call fail without starting ENet.
    if (take_fault(Fault::NetStart))
        return false;
    return InitialiseEnet();
}

bool parse_host_port(const std::string& text, std::string& host, std::uint16_t& port)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        host = text;
        return true;
    }
    const std::string digits = text.substr(colon + 1);
    // At most five digits, so stoul cannot overflow; "99999" passes this check and is rejected by
    // the range check.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(digits);
    if (value < 1 || value > 65535)
        return false;
    host = text.substr(0, colon);
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool find_net_sessions(const std::string& address, std::uint16_t port, std::uint32_t wait_ms,
                       std::vector<FoundSession>& found, std::string& error)
{
    InitialiseEnet();
    // found is emptied first, so every failing return leaves it empty.
    found.clear();
    ENetAddress to{};
    if (!ResolveAddress(address, port, to, error))
        return false;
    const ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL) {
        error = "no socket for the question";
        return false;
    }
    // Non-blocking, so a receive after a spurious wake does not stall the search.
    enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
    // A broadcast address may be named too (127.255.255.255 reaches this
    // machine's own sessions alone).
    enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);

    std::vector<std::uint8_t> question;
    ByteWriter out(question);
    out.bytes(kFindQuestion, sizeof kFindQuestion);
    out.u32(kFindVersion);
    ENetBuffer buffer{question.data(), question.size()};
    if (enet_socket_send(socket, &to, &buffer, 1) < 0) {
        error = address.empty() ? "no broadcast on this machine's network" : "the question could not be sent";
        enet_socket_destroy(socket);
        return false;
    }

    // The question goes again now and then (a datagram may be lost); one
    // host asked by its address answers once, and that ends the search (a
    // broadcast collects answers for the whole wait).
    const std::uint32_t start = NowMs();
    // Starting at start puts the first resend kAskAgainMs after the first send.
    std::uint32_t asked = start;
    std::uint8_t answer[256];
    for (;;) {
        const std::uint32_t now = NowMs();
        const std::uint32_t spent = now - start;
        // A target ending in 255 collects answers until the wait ends; a single host ends the
        // search at its first answer.
        if (spent >= wait_ms || (!IsBroadcast(to) && !found.empty()))
            break;
        if (now - asked >= kAskAgainMs) {
            enet_socket_send(socket, &to, &buffer, 1);
            asked = now;
        }
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        // spent is below wait_ms here, so the slice cannot underflow; it wakes the loop by the
        // next resend or the deadline.
        const std::uint32_t slice = std::min(wait_ms - spent, kAskAgainMs);
        if (enet_socket_wait(socket, &condition, slice) != 0 || !(condition & ENET_SOCKET_WAIT_RECEIVE))
            continue;
        ENetAddress from{};
        ENetBuffer in{answer, sizeof answer};
        const int got = enet_socket_receive(socket, &from, &in, 1);
        if (got <= 0)
            continue;
        const auto size = static_cast<std::size_t>(got);
        FoundSession session;
        // Only datagrams that begin with the answer marker and carry a whole description count;
        // anything else is ignored.
        if (size < sizeof kFindAnswer || std::memcmp(answer, kFindAnswer, sizeof kFindAnswer) != 0 ||
            !read_session_desc(answer + sizeof kFindAnswer, size - sizeof kFindAnswer, session.Desc))
            continue;
        // Resent questions draw repeated answers; matching on Instance keeps each session once.
        const bool known = std::any_of(found.begin(), found.end(), [&](const FoundSession& f) {
            return f.Desc.Instance == session.Desc.Instance;
        });
        if (known)
            continue;
        char host[64] = {};
        enet_address_get_host_ip(&from, host, sizeof host);
        session.Host = host;
        session.Port = from.port;
        found.push_back(session);
    }
    // Reaching the end returns true, even when no session answered.
    enet_socket_destroy(socket);
    return true;
}

} // namespace platform
