/*
 * Reads and changes the named values of one registry key from command words: list, get, set and
 * delete, with --key choosing a key other than the game's main key and --type fixing the stored
 * type for set. RunSettingsTool gathers options and words, checks the key path, opens a
 * RegistryKey and dispatches on the command and its word count. Set picks a type, parses the text
 * with ParseWord, ParseFloat or ParseHex and stores it; ValueText turns stored bytes back into
 * text for list and get. In the main key, set accepts only names from kGameValues and the control
 * bindings, correcting letter case through KnownSpelling.
 */
#include "tools/settings/settings_tool.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/registry.h"

namespace {

// The key every command uses without --key; only a path equal to this one character for character
// makes set check names against the game's lists.
constexpr const char* kMainKey = "Software\\Corvantis\\TVNDemo";

// Exit codes: 0 when done (also for --help), 1 when the store refuses or lacks a value, 2 for bad
// words or values that do not parse.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: torvane-settings [--key PATH] list\n"
    "       torvane-settings [--key PATH] get NAME\n"
    "       torvane-settings [--key PATH] set [--type dword|float|string|binary] NAME VALUE\n"
    "       torvane-settings [--key PATH] delete NAME\n";

// Unset means no --type was given, so Set chooses the type from the stored value or from the text.
enum class Type { Unset, Dword, Float, String, Binary };

// The values the game reads from its main key (docs/settings.md): a name
// set there that is none of these (a misspelling, "fullscreen" for
// "Fullscreen") would be stored and never read.
const char* const kGameValues[] = {
    "VersionMS",   "VersionLS",     "PlayerName",   "CDTrack",         "CDMusic",      "Startpath",
    "Camera",      "Fullscreen",    "RealismLevel", "PlayerFlags",     "FrontLimiter", "RearLimiter",
    "DDrawDriver", "D3DDriver",     "HRes",         "DetailLevel",     "ZClipping",    "Shrink",
    "Details",     "EngineDetails", "GfxFlags",     "NumArcadeLaps",   "NumSimulationLaps",
    "NumArcadeRiders", "NumSimulationRiders", "CpuDifficulty", "Weather", "CpuMulti", "Km",
    "Sound",       "SoundVolume",   "Music",        "MusicVolume",     "NetPort",
};
// The controls whose bindings are stored as "<control>_K", "_I", "_P" and
// "_R" (the game's kControlNames; tests/tools/settings_tool_test.cpp
// checks that the two lists agree).
const char* const kBoundControls[] = {"Accelerator", "Brake",      "Steer Left", "Steer Right",
                                      "Shift Up",    "Shift Down", "Hang On",    "Look Behind"};

// Matching is case-sensitive; besides the listed names it accepts a binding name, a control name
// followed by "_" and one of K, I, P or R, so "Steer Left_K" passes while "Steer Left_X" and
// "steer left_K" do not.
bool KnownValue(const std::string& name)
{
    for (const char* known : kGameValues)
        if (name == known)
            return true;
    if (name.size() > 2 && name[name.size() - 2] == '_' && std::strchr("KIPR", name.back()))
        for (const char* control : kBoundControls)
            if (name.compare(0, name.size() - 2, control) == 0)
                return true;
    return false;
}

// The known name that differs from `name` only in letter case, or "".
std::string KnownSpelling(const std::string& name)
{
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // Only the listed game values are searched, not binding names, so a binding name in other
    // letter cases finds no spelling and is refused.
    for (const char* known : kGameValues)
        if (lower(known) == lower(name))
            return known;
    return {};
}

std::optional<Type> ParseType(const std::string& word)
{
    if (word == "dword")
        return Type::Dword;
    if (word == "float")
        return Type::Float;
    if (word == "string")
        return Type::String;
    if (word == "binary")
        return Type::Binary;
    return std::nullopt;
}

// A whole number that fits 32 bits, signed or not: "12", "-1", "0x8000".
std::optional<std::uint32_t> ParseWord(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Negative text is read as signed and kept as its 32-bit two's-complement bits: "-1" gives
    // 4294967295, while "-2147483649" is below INT32_MIN and refused.
    if (text[0] == '-') {
        const long long value = std::strtoll(begin, &end, 10);
        if (errno != 0 || *end != '\0' || value < INT32_MIN)
            return std::nullopt;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    }
    // A leading '+' or blank is refused here, although strtoull would accept both.
    if (text[0] == '+' || text[0] == ' ')
        return std::nullopt;
    // Base 0 reads "0x" as hexadecimal and a leading 0 as octal: "0x8000" is 32768, "010" is 8;
    // anything above 4294967295 is refused.
    const unsigned long long value = std::strtoull(begin, &end, 0);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<float> ParseFloat(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    // strtof sets ERANGE on overflow, so "1e99" is refused, and trailing text such as "1.5x"
    // leaves end short of the terminator.
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text)
{
    // Empty text passes and gives no bytes; "0aFF" gives 0x0a and 0xff, while "0g" or the
    // odd-length "abc" is refused.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// Any stored type other than dword and string is shown as "binary".
const char* TypeName(platform::RegistryType type)
{
    switch (type) {
    case platform::RegistryType::Dword: return "dword";
    case platform::RegistryType::String: return "string";
    default: return "binary";
    }
}

std::string ValueText(const platform::RegistryValue& value)
{
    const std::vector<std::uint8_t>& d = value.data;
    switch (value.type) {
    case platform::RegistryType::Dword: {
        std::uint32_t word = 0;
        // The dword is read little-endian from at most four bytes, missing ones counting as zero:
        // bytes 01 02 give 513; it prints unsigned, so a stored -1 shows as 4294967295.
        for (std::size_t i = 0; i < 4 && i < d.size(); ++i)
            word |= static_cast<std::uint32_t>(d[i]) << (8 * i);
        return std::to_string(word);
    }
    case platform::RegistryType::String:
        return std::string(d.begin(), d.end());
    // Other types print as lower-case hex pairs, the form ParseHex reads, so a listed value can be
    // set back with --type binary.
    default: {
        std::string text;
        char pair[3];
        for (const std::uint8_t byte : d) {
            std::snprintf(pair, sizeof pair, "%02x", byte);
            text += pair;
        }
        return text;
    }
    }
}

int Fail(std::ostream& err, const std::string& what)
{
    err << "torvane-settings: " << what << "\n";
    return kFailed;
}

int Usage(std::ostream& err, const std::string& what)
{
    err << "torvane-settings: " << what << "\n" << kUsageText;
    return kUsage;
}

int Set(platform::RegistryKey& key, Type type, const std::string& name, const std::string& text,
        std::ostream& err)
{
    // With no --type an existing value keeps its type (dword, string, any other as binary); a new
    // one is a dword only when ParseWord accepts the text, so "12" is a dword while "1.5" and
    // "abc" are strings.
    if (type == Type::Unset) {
        const std::optional<platform::RegistryValue> old = key.get_value(name);
        if (old)
            type = old->type == platform::RegistryType::Dword    ? Type::Dword
                   : old->type == platform::RegistryType::String ? Type::String
                                                                 : Type::Binary;
        else
            type = ParseWord(text) ? Type::Dword : Type::String;
    }
    bool stored = false;
    // Text that does not parse for the chosen type returns 2 before anything is stored; a store
    // that fails returns 1 with the key's last error.
    switch (type) {
    case Type::Dword: {
        const std::optional<std::uint32_t> word = ParseWord(text);
        if (!word)
            return Usage(err, "\"" + text + "\" is not a 32-bit whole number");
        stored = key.set_dword(name, *word);
        break;
    }
    case Type::Float: {
        const std::optional<float> value = ParseFloat(text);
        if (!value)
            return Usage(err, "\"" + text + "\" is not a number");
        stored = key.set_float(name, *value);
        break;
    }
    case Type::Binary: {
        const std::optional<std::vector<std::uint8_t>> bytes = ParseHex(text);
        if (!bytes)
            return Usage(err, "\"" + text + "\" is not pairs of hexadecimal digits");
        stored = key.set_binary(name, *bytes);
        break;
    }
    default:
        stored = key.set_string(name, text);
        break;
    }
    if (!stored)
        return Fail(err, "cannot store " + name + ": " + key.last_error());
    return kDone;
}

} // namespace

int RunSettingsTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string keyPath = kMainKey;
    Type type = Type::Unset;
    std::vector<std::string> words;
    // Options may stand anywhere among the command words, and a later --key or --type overrides an
    // earlier one.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--key" || a == "--type") {
            if (i + 1 >= arguments.size())
                return Usage(err, a + " needs a value");
            const std::string& value = arguments[++i];
            if (a == "--key") {
                keyPath = value;
            } else if (const std::optional<Type> t = ParseType(value)) {
                type = *t;
            } else {
                return Usage(err, "no such type: " + value);
            }
        } else if (a == "--help" || a == "-h") {
            out << kUsageText;
            return kDone;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return Usage(err, "no such option: " + a);
        } else {
            words.push_back(a);
        }
    }
    if (words.empty())
        return Usage(err, "no command");
    // A path that registry_file_name cannot map is a usage error, caught before the key is opened.
    if (!platform::registry_file_name(keyPath))
        return Usage(err, "not a key: " + keyPath);
    platform::RegistryKey key(keyPath);
    const std::string& command = words[0];
    // Each command needs an exact number of words after it (list 0, get 1, set 2, delete 1); any
    // other number falls through to "bad command".
    const std::size_t count = words.size() - 1;
    if (type != Type::Unset && command != "set")
        return Usage(err, "--type is for set");

    if (command == "list" && count == 0) {
        for (const platform::RegistryValue& value : key.values())
            out << value.name << " " << TypeName(value.type) << " " << ValueText(value) << "\n";
        return kDone;
    }
    if (command == "get" && count == 1) {
        const std::optional<platform::RegistryValue> value = key.get_value(words[1]);
        if (!value)
            return Fail(err, "no value " + words[1] + " in " + keyPath);
        out << ValueText(*value) << "\n";
        return kDone;
    }
    if (command == "set" && count == 2) {
        // In the game's own key a name it does not read is refused, with the
        // spelling it reads when only the letter case differs.
        // A name the game reads spelled in other letter cases is stored
        // under the game's spelling (the store matches names without regard
        // to case).
        std::string name = words[1];
        if (keyPath == kMainKey && !KnownValue(name)) {
            name = KnownSpelling(name);
            if (name.empty())
                return Fail(err, words[1] + " is not a value the game reads (docs/settings.md lists them); "
                                            "nothing was stored");
            key.delete_value(words[1]);
        }
        return Set(key, type, name, words[2], err);
    }
    if (command == "delete" && count == 1) {
        if (!key.delete_value(words[1]))
            return Fail(err, "no value " + words[1] + " in " + keyPath);
        return kDone;
    }
    return Usage(err, "bad command: " + command);
}
