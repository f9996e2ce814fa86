#pragma once

// What the rider state tests share: the race's session kind, a stand-in for
// the engine's name hash, and the demo animation sets read back.

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "sim/rider_state_table.h"
#include "sim/session_type.h"
#include "tools/datakit/rider_state_writer.h"

namespace rider_state_test {

// Stands in for the engine's name hash: any stable, non-zero hash of the name.
inline std::uint32_t TestHash(const char* name)
{
    std::uint32_t h = 2166136261u;
    for (const char* p = name; *p; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return h | 1u;
}

// The demo animation sets written next to the demo bike data and read back.
inline RiderStateTable ReadDemoTable(const std::filesystem::path& root)
{
    std::string error;
    EXPECT_TRUE(datakit::write_demo_animation_sets(root, error)) << error;
    return ReadRiderStateTable("Data\\Info.dat", TestHash);
}

} // namespace rider_state_test
