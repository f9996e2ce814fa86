#pragma once

#include <cstdint>
#include <string>

#include "screens/multi_screens.h"

class Form;
class MenuManager;
class NetSession;

// Shared by the multiplayer screens' sources (the session flow in
// multi_session.cpp and the screen handlers in multi_screens.cpp) and by
// nothing else.
namespace multi_screens {

inline constexpr std::uint32_t kSessionFlagsClientServer = 0x1000;
inline constexpr std::uint32_t kMaxSessionPlayers = 8;
inline constexpr const char* kSerialNames[5] = {"ComPort", "BaudRate", "StopBits", "Parity", "Flow"};

extern MultiLobby g_Multi;
// The user words the open session's description was last given.
extern std::uint32_t g_AppliedUser[4];
extern bool g_bDescriptionApplied;

std::int32_t RunDialogue(const char* set, std::int32_t state);

std::uint32_t Now();

MenuManager* Manager();

// One pass of a wait for the host's answer inside a command: the menu's
// screen drawn and presented, the window's waiting messages handed on, the
// display's next frame waited for (or the play seam's menu frame). False
// once the program is asked to quit.
bool LobbyWaitPass();

std::int32_t MenuState();

void RemoveFrameHook();

void InstallSystemHandler(NetSession& session);

// The lobby leaves the menus for the race: the race is prepared from the
// session's records, the menu set ends, and its run ends as a race start.
void StartNetworkRace(NetSession& session);

std::string RiderName(std::int32_t rider);

// The open session's description follows the host's user words (sent only
// when they change: every client hears of each change).
void ApplyDescription(NetSession& session, const MultiLobby& m);

} // namespace multi_screens
