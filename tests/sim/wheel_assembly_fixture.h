#pragma once

// What the wheel assembly tests share: a straight road with its verges,
// plausible front and rear wheel values, and fixtures that save and restore
// the program-wide inputs around a test, one of them with tracks on disk.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/bike.h"
#include "sim/race_conditions.h"
#include "sim/session_type.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/wheel_assembly.h"
#include "tests/support/temp_dir.h"
#include "tools/datakit/track_writer.h"
#include "tools/datakit/tyre_data_writer.h"

namespace wheel_test {

// A straight road along +z from z = 0: asphalt from x0 - 5 to x0 + 5, a
// grass verge (class 1) on the left to x0 - 8, a gravel verge (class 2) on
// the right to x0 + 8. `slope` raises the road by that much per metre.
inline datakit::TrackFile StraightRoad(float x0, int metres, float slope = 0.0f)
{
    datakit::TrackFile file;
    datakit::TrackFileSegment segment;
    segment.length = static_cast<float>(metres);
    segment.start_x = x0;
    file.segments.push_back(segment);
    for (int k = 0; k < metres; ++k) {
        datakit::TrackFileMetre metre;
        metre.section = k;
        metre.low_bound = 5.0f;
        metre.high_bound = 5.0f;
        metre.ref_speed = 40.0f;
        file.metres.push_back(metre);
        const float z = static_cast<float>(k);
        const float y = slope * z;
        datakit::TrackFileSection section;
        section.edge0 = {x0 - 8.0f, y, z};
        section.inner0 = {x0 - 5.0f, y, z};
        section.inner1 = {x0 + 5.0f, y, z};
        section.edge1 = {x0 + 8.0f, y, z};
        section.left_surface = 1;
        section.right_surface = 2;
        file.sections.push_back(section);
    }
    return file;
}

// Plausible wheel values: a 120/70 front and a 180/55 rear on 17-inch rims.
inline WheelParameters FrontParameters()
{
    WheelParameters p;
    p.Radius = WheelRadiusFromTyreSize(120.0f, 70.0f, 17.0f, &p.TyreWidth, &p.TyreAspect, &p.RimRadius);
    p.LengthBase = 0.0f;
    p.LengthScale = 1.0f;
    p.LengthFactor = p.Radius;
    p.MaxTravel = 0.12f;
    p.LeverRatio = 1.0f;
    p.Rake = 0.40f;
    p.Inertia = 12.0f;
    p.BrakeDrag = 20.0f;
    p.SlipGain = 1.0f;
    return p;
}

inline WheelParameters RearParameters()
{
    WheelParameters p = FrontParameters();
    p.Radius = WheelRadiusFromTyreSize(180.0f, 55.0f, 17.0f, &p.TyreWidth, &p.TyreAspect, &p.RimRadius);
    p.LengthFactor = p.Radius;
    p.MaxTravel = 0.065f;
    p.LeverRatio = 0.5f;
    p.Rake = 0.0f;
    p.Inertia = 18.0f;
    p.BrakeDrag = 0.0f;
    return p;
}

// Program-wide inputs saved and restored around every test.
class WheelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_table_ = TerrainTable;
        saved_race_ = CurrentRaceConditions();
        saved_air_ = AirTemperature;
        saved_track_ = TrackTemperature;
        TerrainTable = datakit::demo_terrain(1, false);
        SetTerrainWeather(25.0f, 35.0f);
        CurrentRaceConditions() = RaceConditions();
        CurrentRaceConditions().SessionType = kSessionRace;
    }
    void TearDown() override
    {
        TerrainTable = saved_table_;
        CurrentRaceConditions() = saved_race_;
        SetTerrainWeather(saved_air_, saved_track_);
    }

    // A bike of 200 kg with its two wheels set up, on `path`.
    void MakeBike(Track* path)
    {
        bike_ = std::make_unique<Bike>();
        Bike& b = *bike_;
        b.Path = path;
        b.Mass = 200.0f;
        b.Weight = 200.0f * 9.80665f;
        b.Wheelbase = 1.4f;
        b.Stability = 0.5f;
        b.UpAxis = Vec3(0.0f, 1.0f, 0.0f);
        b.Progress = 100.0f;
        setup_.FrontTyre = 3;
        setup_.RearTyre = 4;
        b.Setup = &setup_;
        SetUpWheel(b.FrontWheel, true);
        SetUpWheel(b.RearWheel, false);
    }

    void SetUpWheel(WheelAssembly& w, bool front)
    {
        w.Owner = bike_.get();
        w.Flags = front ? kWheelFront : 0;
        w.SetParameters(front ? FrontParameters() : RearParameters());
        w.SpringRate = front ? 0.95f : 12.5f;
        w.BumpHigh = front ? 2700.0f : 10000.0f;
        w.ReboundHigh = front ? 300.0f : 2600.0f;
        w.BumpLow = front ? 600.0f : 6600.0f;
        w.ReboundLow = front ? 1250.0f : 10000.0f;
        w.Preload = front ? 12.0f : 10.0f;
        w.Mass = front ? 16.0f : 20.0f;
        w.SprungMass = front ? 90.0f : 110.0f;
        ASSERT_EQ(w.FindBadSetupValue(), nullptr);
        w.ApplySetup();
        w.Tyre.SetCoefficients(datakit::demo_tyre(0));
        w.Tyre.Init();
        w.SlideMargin = 0.5f;
    }

    // Puts a wheel at rest on the ground at (x, z) with its static load.
    void Settle(WheelAssembly& w, float x, float z, float load)
    {
        w.ContactPoint = Vec3(x, 0.0f, z);
        w.Force = Vec3(0.0f, load, 0.0f);
        w.Reset();
    }

    std::unique_ptr<Bike> bike_;
    BikeSetup setup_;

private:
    TerrainRecord saved_table_;
    RaceConditions saved_race_;
    float saved_air_ = 0;
    float saved_track_ = 0;
};

// A test with tracks on disk.
class WheelTrackTest : public WheelTest {
protected:
    WheelTrackTest() : dir_(torvane_test::make_temp_dir("wheels")), cwd_(dir_)
    {
        std::filesystem::create_directories(dir_ / "Data");
    }

    std::unique_ptr<Track> LoadTrack(const char* name, const datakit::TrackFile& file)
    {
        std::string error;
        const auto path = dir_ / "Data" / "Tracks" / (std::string(name) + ".dat");
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(datakit::write_track_file(path, file, error)) << error;
        auto track = std::make_unique<Track>();
        EXPECT_TRUE(track->Load(name));
        return track;
    }

    std::filesystem::path dir_;
    torvane_test::ScopedCwd cwd_;
};

} // namespace wheel_test
