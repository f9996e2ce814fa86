#pragma once

// What the track tests share: the demo circuits written once for the whole
// test program, points beside a track's path and on its ground, track files
// written from a description or from bytes, and the ground a query finds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/game_error.h"
#include "platform/byte_writer.h"
#include "sim/heights.h"
#include "sim/track.h"
#include "tests/support/fp_traps.h"
#include "tests/support/temp_dir.h"
#include "tools/datakit/demo_circuits.h"
#include "tools/datakit/track_writer.h"

namespace track_test {

inline constexpr float kPi = 3.14159265f;

inline float wrap_angle(float a) { return std::remainder(a, 2.0f * kPi); }

// The right-hand direction of a heading.
inline Vec2 right_of(float heading) { return {std::cos(heading), -std::sin(heading)}; }

// The demo circuits written once for the whole test program.
class DemoTracks {
public:
    static DemoTracks& get()
    {
        static DemoTracks tracks;
        return tracks;
    }

    std::filesystem::path root;
    std::map<std::string, datakit::BuiltCircuit> built;

    std::string path(const std::string& name) const { return (root / "Data" / "Tracks" / (name + ".dat")).string(); }

    // A fresh Track loaded from a demo file.
    std::unique_ptr<Track> load(const std::string& name) const
    {
        auto track = std::make_unique<Track>();
        EXPECT_TRUE(track->Load(path(name).c_str())) << name;
        return track;
    }

private:
    DemoTracks() : root(torvane_test::make_shared_temp_dir("tracks"))
    {
        std::string error;
        if (!datakit::write_demo_tracks(root, error))
            throw std::runtime_error(error);
        for (const char* name : datakit::kDemoCircuitNames)
            built[name] = datakit::build_demo_circuit(name);
    }
};

class TrackTest : public ::testing::Test {
protected:
    torvane_test::FpTraps traps;
};

// Point at a distance moved sideways (positive: to the right).
inline Vec2 beside(const Track& track, float d, float lateral, float* heading = nullptr)
{
    Vec2 p, dir;
    const float h = track.DistanceToPoint(d, &p, &dir);
    if (heading)
        *heading = h;
    const Vec2 r = right_of(h);
    return {p.x + lateral * r.x, p.z + lateral * r.z};
}

inline Vec3 ground_point(const Track& track, float d, float lateral, float y = 0.0f)
{
    const Vec2 p = beside(track, d, lateral);
    return {p.x, y, p.z};
}

// Writes a track file into a fresh folder and returns its path.
inline std::string write_fixture(const datakit::TrackFile& file, const char* name = "fixture")
{
    const auto dir = torvane_test::make_temp_dir("trackfix");
    const auto path = dir / (std::string(name) + ".dat");
    std::string error;
    EXPECT_TRUE(datakit::write_track_file(path, file, error)) << error;
    return path.string();
}

inline std::string write_bytes(const std::vector<std::uint8_t>& bytes)
{
    const auto path = torvane_test::make_temp_dir("trackbad") / "bad.dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path.string();
}

inline datakit::TrackFileSegment segment(float radius, float length, float heading, float x, float z)
{
    datakit::TrackFileSegment s;
    s.radius = radius;
    s.length = length;
    s.heading = heading;
    s.start_x = x;
    s.start_z = z;
    return s;
}

// A 100 m square of four straights, driven clockwise from (0, 0) heading
// north; the line sits at a corner.
inline datakit::TrackFile square()
{
    datakit::TrackFile f;
    f.segments = {segment(0, 100, 0, 0, 0), segment(0, 100, kPi / 2, 0, 100), segment(0, 100, kPi, 100, 100),
                  segment(0, 100, -kPi / 2, 100, 0)};
    return f;
}

struct Ground {
    float height = kTrackNone;
    Vec3 normal;
    unsigned char surface = 99;
};

inline Ground query(Track& track, const Vec3& p, float hint)
{
    Ground g;
    g.height = track.Query(&p, &g.normal, hint, &g.surface);
    return g;
}

} // namespace track_test
