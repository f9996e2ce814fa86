#pragma once

#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_reader.h"
#include "platform/byte_writer.h"

// Inside the network transport: what goes on the wire between the machines
// of a session and the small helpers every part of the transport shares.
namespace platform {

// What one UDP packet of a session carries: a kind byte, then its body.
enum WireKind : std::uint8_t {
    kWireApp = 1,     // from id, to id, the message
    kWireSystem = 2,  // a system message (host to client)
    kWireWelcome = 3, // host to a new client: its id, the description, the players
    kWireCreate = 4,  // client to host: name, data size, data
    kWireRename = 5,  // client to host: its player's new name (kNetPlayerNameBytes)
};

inline constexpr std::uint8_t kChannelGuaranteed = 0;
inline constexpr std::uint8_t kChannelUnguaranteed = 1;
inline constexpr std::size_t kChannels = 2;
inline constexpr std::size_t kMaxPeers = 32;
// Room for the kind byte and the two ids of an application message.
inline constexpr std::size_t kWireHeader = 9;

// The questions and answers that find sessions, on the session's own port.
inline constexpr char kFindQuestion[4] = {'T', 'V', 'N', 'Q'};
inline constexpr char kFindAnswer[4] = {'T', 'V', 'N', 'S'};
inline constexpr std::uint32_t kFindVersion = 1;
inline constexpr std::size_t kFindQuestionBytes = 8;
inline constexpr std::uint32_t kAskAgainMs = 50;

// How long the service thread sleeps on the socket when nothing comes.
inline constexpr std::uint32_t kServiceWaitMs = 2;
// How long closing a session waits for its connections to take what was
// sent to them and the goodbye (a loopback's round trip is a fraction of a
// millisecond, a network's some tens; ENet resends a lost packet after
// about a round trip and a half).
inline constexpr std::uint32_t kCloseFlushMs = 1000;

// Starts ENet once; later calls give the first answer.
bool InitialiseEnet();
// A steady clock in milliseconds (wraps; compare differences only).
std::uint32_t NowMs();
// A player's name on the wire: kNetPlayerNameBytes, zero-filled.
void WriteName(ByteWriter& out, const std::string& name);
std::string ReadName(ByteReader& in);
// `host` and `port` as ENet's address; an empty host is the broadcast
// address. False, with `error` set, for a name that does not resolve.
bool ResolveAddress(const std::string& host, std::uint16_t port, ENetAddress& address, std::string& error);

} // namespace platform
