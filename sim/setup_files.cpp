/*
 * Converts bike set-ups to bytes and back for two file kinds: a bare ".set" holding one BikeSetup,
 * and a ".stp" with three fixed-size text fields before the set-up. Writing goes through
 * ByteWriter and WriteBikeSetup. Parsing checks the exact size first, then reads with ByteReader,
 * then runs the value check and the tyre check. The caller's output is assigned only after every
 * step has passed.
 */
#include "sim/setup_files.h"

#include <algorithm>

#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "platform/file.h"
#include "sim/bike_parameters.h"
#include "sim/tyre.h"

std::string PlayerSetupFileName(std::string_view trackName)
{
    // find gives npos when there is no zero byte, so min keeps the whole view; for example
    // "ab\0cd" gives "ab.set".
    const std::size_t end = std::min(trackName.find('\0'), trackName.size());
    return std::string(trackName.substr(0, end)) + ".set";
}

std::vector<std::uint8_t> SetupFileBytes(const BikeSetup& setup)
{
    std::vector<std::uint8_t> bytes;
    // The reserve only sizes the buffer; the content and its length come from WriteBikeSetup.
    bytes.reserve(kBikeSetupBytes);
    platform::ByteWriter out(bytes);
    WriteBikeSetup(out, setup);
    return bytes;
}

bool WriteSetupFile(std::string_view path, const BikeSetup& setup, std::string* error)
{
    return platform::write_whole_file(path, SetupFileBytes(setup), error);
}

bool ParseSetupFile(std::span<const std::uint8_t> bytes, int gearCount, BikeSetup* out, std::string* error)
{
    // The size is checked before reading, so a short or over-long buffer never reaches
    // ReadBikeSetup.
    if (bytes.size() != kBikeSetupBytes) {
        if (error)
            *error = "a set-up file holds " + std::to_string(kBikeSetupBytes) + " bytes, not " +
                     std::to_string(bytes.size());
        return false;
    }
    platform::ByteReader in(bytes);
    // The set-up is built in a local, so *out stays untouched when any check fails.
    BikeSetup setup;
    if (!ReadBikeSetup(in, &setup)) {
        if (error)
            *error = "the set-up cannot be read";
        return false;
    }
    if (const char* bad = FindBadBikeSetupValue(setup, gearCount)) {
        if (error)
            *error = std::string("bad ") + bad + " in the set-up";
        return false;
    }
    std::string problem;
    if (const char* bad = FindUnknownSetupTyre(setup, kTyreFile, &problem)) {
        if (error)
            *error = std::string("bad ") + bad + " in the set-up: " + problem;
        return false;
    }
    *out = setup;
    return true;
}

bool ReadSetupFileChecked(std::string_view path, int gearCount, BikeSetup* out, std::string* error)
{
    std::vector<std::uint8_t> bytes;
    if (!platform::read_whole_file(path, bytes, error))
        return false;
    return ParseSetupFile(bytes, gearCount, out, error);
}

namespace {

std::string TextField(platform::ByteReader& in, bool& terminated)
{
    bool ok = false;
    std::string text = in.fixed_string(kSetupTextBytes, &ok);
    // The flag only ever goes from true to false, so one unterminated field fails the whole
    // header; each field is still consumed, keeping the reader aligned for the next one.
    terminated = terminated && ok;
    return text;
}

} // namespace

std::vector<std::uint8_t> SetupFileBytes(const SetupFile& file)
{
    std::vector<std::uint8_t> bytes;
    platform::ByteWriter out(bytes);
    for (const std::string* text : {&file.description, &file.rider, &file.track})
        out.fixed_string(text->substr(0, kSetupTextBytes - 1), kSetupTextBytes);
    WriteBikeSetup(out, file.setup);
    return bytes;
}

bool ParseSetupFile(const std::vector<std::uint8_t>& bytes, SetupFile& out, std::string& why)
{
    if (bytes.size() != kSetupFileBytes) {
        why = "it is " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(kSetupFileBytes);
        return false;
    }
    platform::ByteReader in(bytes);
    bool terminated = true;
    SetupFile file;
    file.description = TextField(in, terminated);
    file.rider = TextField(in, terminated);
    file.track = TextField(in, terminated);
    if (!terminated) {
        why = "a name is not terminated";
        return false;
    }
    if (!ReadBikeSetup(in, &file.setup)) {
        why = "the set-up is short";
        return false;
    }
    if (const char* bad = FindBadBikeSetupValue(file.setup, kSetupFileGears)) {
        why = std::string("its ") + bad + " cannot be ridden";
        return false;
    }
    if (const char* bad = FindUnknownSetupTyre(file.setup, kTyreFile)) {
        // The returned name's first letter picks which tyre number the message shows: 'f' shows
        // the front tyre, anything else the rear.
        why = std::string("its ") + bad + " " +
              std::to_string(bad[0] == 'f' ? file.setup.FrontTyre : file.setup.RearTyre) +
              " is not one of the game's tyres";
        return false;
    }
    out = file;
    return true;
}
