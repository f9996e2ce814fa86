#pragma once

#include <ostream>
#include <string>
#include <vector>

// `torvane-settings`: lists, reads and writes the values of the settings
// store (platform/registry.h), so that a player can change what the game
// has no screen for ("Fullscreen" 0 for a window) without editing the
// binary, checksummed key files by hand.
//
//   torvane-settings [--key PATH] list
//   torvane-settings [--key PATH] get NAME
//   torvane-settings [--key PATH] set [--type dword|float|string|binary] NAME VALUE
//   torvane-settings [--key PATH] delete NAME
//
// The key is the game's main key ("Software\Corvantis\TVNDemo") unless
// --key names another. `list` writes one line a value: the name, the type
// and the value; `get` the value alone. A dword is written in decimal, a
// string as its text, binary bytes as hexadecimal pairs. `set` keeps the
// type of a value already there (a float, which the store keeps as a
// dword, is given with --type float); a new value is a dword when VALUE is
// a whole number (decimal, or hexadecimal with 0x), else a string. A dword
// VALUE may be negative (stored as its two's-complement bits).
//
// Exit status: 0 done, 1 the value is not there or the store refused the
// change (the reason on the error stream), 2 a bad command line.
int RunSettingsTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
