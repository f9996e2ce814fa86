// The track file and what it brings: a small fixture with its strips and
// patch, overlapping patches, surface classes, damaged and missing files,
// a track without segments, track names, the lookahead's limits and the
// bump profile of each track's data folder.
#include <gtest/gtest.h>

#include "tests/sim/track_fixture.h"

using namespace track_test;

namespace {

// A small but complete track: two straights, three sections with a kerb
// from section 0 to 1 on the left verge, two strips, one patch.
datakit::TrackFile small_track()
{
    datakit::TrackFile f;
    f.segments = {segment(0, 2, 0, 0, 0), segment(0, 1, 0, 0, 2)};
    for (int k = 0; k < 3; ++k) {
        datakit::TrackFileMetre m;
        m.section = k;
        m.low_bound = 3;
        m.high_bound = 3;
        m.ref_speed = 10;
        f.metres.push_back(m);
        datakit::TrackFileSection s;
        const float z = static_cast<float>(k);
        s.inner0 = {-4, 0, z};
        s.inner1 = {4, 0, z};
        s.edge0 = {-6, 0, z};
        s.edge1 = {6, 0, z};
        f.sections.push_back(s);
    }
    f.sections[0].left_strips = 0;
    f.sections[1].left_strips = -1;
    f.strips = {{{-4, 0, 0}, {-5, 0, 0}, {-4.5f, 0.1f, 0}}, {{-4, 0, 1}, {-5, 0, 1}, {-4.5f, 0.1f, 1}}};
    datakit::TrackFilePatch patch;
    patch.surface = 2;
    patch.first_section = 1;
    patch.section_count = 1;
    patch.points = {{4, 1}, {6, 1}, {6, 2}, {4, 2}};
    f.patches = {patch};
    return f;
}

// Byte offsets of the tables of small_track()'s file.
constexpr std::size_t kSegmentsAt = 0;
constexpr std::size_t kMetresAt = kSegmentsAt + 4 + 2 * 24;
constexpr std::size_t kSectionsAt = kMetresAt + 4 + 3 * 16;
constexpr std::size_t kStripsAt = kSectionsAt + 4 + 3 * 68;
constexpr std::size_t kSlotsAt = kStripsAt + 4 + 2 * 36;
constexpr std::size_t kPatchesAt = kSlotsAt + 256;

void put_i32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

void put_f32(std::vector<std::uint8_t>& bytes, std::size_t at, float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    put_i32(bytes, at, static_cast<std::int32_t>(u));
}

} // namespace

TEST_F(TrackTest, TheSmallFixtureLoadsWithItsStripsAndPatch)
{
    Track track;
    ASSERT_TRUE(track.Load(write_fixture(small_track()).c_str()));
    EXPECT_EQ(track.SectionCount(), 3);
    EXPECT_EQ(track.StripCount(), 2);
    ASSERT_EQ(track.PatchCount(), 1);
    EXPECT_EQ(track.Patches[0].Points.size(), 4u);
    // The kerb between sections 0 and 1 on the left verge.
    const Ground kerb = query(track, {-4.5f, 0.0f, 0.5f}, 0.5f);
    EXPECT_NEAR(kerb.height, 0.1f, 1e-5f);
    EXPECT_EQ(kerb.surface, 0);
    EXPECT_EQ(query(track, {-5.5f, 0.0f, 0.5f}, 0.5f).surface, 1);
    // Beyond the kerb's last row the verge is plain again.
    EXPECT_NEAR(query(track, {-4.5f, 0.0f, 1.5f}, 1.5f).height, 0.0f, 1e-6f);
    // The patch covers the right verge of sections 1 to 2 only.
    EXPECT_EQ(query(track, {5.0f, 0.0f, 1.5f}, 1.5f).surface, 2);
    EXPECT_EQ(query(track, {5.0f, 0.0f, 0.5f}, 0.5f).surface, 1);
}

TEST_F(TrackTest, OverlappingPatchesTheFirstOfTheTableThatAppliesToTheSectionWins)
{
    // Three patches over the same right-verge corner (x 4 to 5.5, z 0 to 2):
    // class 2 on section 1, class 3 on sections 0 and 1, class 1 on section
    // 2 only (whose quad the fixture does not have: an open path's last
    // section starts none).
    datakit::TrackFile f = small_track();
    datakit::TrackFilePatch p = f.patches[0];
    p.points = {{4, 0}, {5.5f, 0}, {5.5f, 2}, {4, 2}};
    p.surface = 2;
    p.first_section = 1;
    p.section_count = 1;
    datakit::TrackFilePatch q = p;
    q.surface = 3;
    q.first_section = 0;
    q.section_count = 2;
    datakit::TrackFilePatch r = p;
    r.surface = 1;
    r.first_section = 2;
    f.patches = {p, q, r};
    Track track;
    ASSERT_TRUE(track.Load(write_fixture(f).c_str()));
    struct Case {
        float x, z;
        unsigned char surface;
    } cases[] = {
        {5.0f, 0.5f, 3}, // section 0: only the second patch applies
        {5.0f, 1.5f, 2}, // section 1: the first patch of the table wins
        {5.8f, 0.5f, 1}, // outside every polygon: the verge's own class
        {5.8f, 1.5f, 1},
        {-5.5f, 1.5f, 1}, // the other verge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        EXPECT_EQ(query(track, {c.x, 0.0f, c.z}, c.z).surface, c.surface);
        // The whole-track search finds the same.
        EXPECT_EQ(query(track, {c.x, 0.0f, c.z}, -1.0f).surface, c.surface);
    }
}

TEST_F(TrackTest, SurfaceClassesAreClampedToTheFourKnownOnes)
{
    datakit::TrackFile f = small_track();
    for (auto& s : f.sections) {
        s.left_surface = 7;
        s.right_surface = 255;
    }
    f.patches[0].surface = 200;
    Track track;
    ASSERT_TRUE(track.Load(write_fixture(f).c_str()));
    EXPECT_EQ(track.Sections[0].LeftSurface, 3);
    EXPECT_EQ(track.Sections[2].RightSurface, 3);
    EXPECT_EQ(track.Patches[0].Surface, 3);
    EXPECT_EQ(query(track, {-5.5f, 0.0f, 1.5f}, 1.5f).surface, 3);
}

TEST_F(TrackTest, DamagedFilesFailTheLoadWithAMessageAndKeepTheOldTrack)
{
    const std::vector<std::uint8_t> good = datakit::track_file_bytes(small_track());
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty file", [](auto& b) { b.clear(); }},
        {"negative segment count", [](auto& b) { put_i32(b, kSegmentsAt, -1); }},
        {"huge segment count", [](auto& b) { put_i32(b, kSegmentsAt, 0x10000000); }},
        {"segment count past the file", [](auto& b) { put_i32(b, kSegmentsAt, 1000); }},
        {"negative metre count", [](auto& b) { put_i32(b, kMetresAt, -5); }},
        {"huge section count", [](auto& b) { put_i32(b, kSectionsAt, 0x7FFFFFFF); }},
        {"negative strip count", [](auto& b) { put_i32(b, kStripsAt, INT32_MIN); }},
        {"metre names section 3 of 3", [](auto& b) { put_i32(b, kMetresAt + 4, 3); }},
        {"metre names section -1", [](auto& b) { put_i32(b, kMetresAt + 4 + 16, -1); }},
        {"strip run without end", [](auto& b) { put_i32(b, kSectionsAt + 4 + 68 + 52, 0x7FFFFFFF); }},
        {"strip run ending at INT_MIN", [](auto& b) { put_i32(b, kSectionsAt + 4 + 68 + 52, INT32_MIN); }},
        {"strip run past the table", [](auto& b) { put_i32(b, kSectionsAt + 4 + 68 + 52, -2); }},
        {"strip run ending before it begins",
         [](auto& b) {
             put_i32(b, kSectionsAt + 4 + 52, 1);
             put_i32(b, kSectionsAt + 4 + 68 + 52, 0);
         }},
        {"patch before the first section", [](auto& b) { put_i32(b, kPatchesAt + 4 + 1, -1); }},
        {"patch past the last section", [](auto& b) { put_i32(b, kPatchesAt + 4 + 5, 3); }},
        {"negative patch point count", [](auto& b) { put_i32(b, kPatchesAt + 4 + 13, -4); }},
        {"patch point count past the file", [](auto& b) { put_i32(b, kPatchesAt + 4 + 13, 5); }},
        {"patch count past the file", [](auto& b) { put_i32(b, kPatchesAt, 2); }},
        {"not a number in a cross-section", [](auto& b) { put_f32(b, kSectionsAt + 4 + 8, std::nanf("")); }},
        {"infinite slot", [](auto& b) { put_f32(b, kSlotsAt + 12, INFINITY); }},
        {"negative segment length", [](auto& b) { put_f32(b, kSegmentsAt + 4 + 4, -2.0f); }},
        {"path of no length",
         [](auto& b) {
             put_f32(b, kSegmentsAt + 4 + 4, 0.0f);
             put_f32(b, kSegmentsAt + 4 + 24 + 4, 0.0f);
         }},
        {"arc radius below a millimetre", [](auto& b) { put_f32(b, kSegmentsAt + 4, 1e-6f); }},
        {"file cut inside the slots", [](auto& b) { b.resize(kSlotsAt + 100); }},
        {"file cut inside a patch", [](auto& b) { b.resize(b.size() - 3); }},
    };

    Track track;
    ASSERT_TRUE(track.Load(DemoTracks::get().path("Sugo").c_str()));
    const float length = track.Length;
    const int sections = track.SectionCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        const std::string path = write_bytes(bytes);
        try {
            track.Load(path.c_str());
            ADD_FAILURE() << "loaded";
        } catch (const GameError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("track file"), std::string::npos) << message;
            EXPECT_NE(message.find(path), std::string::npos) << message;
        }
        EXPECT_EQ(track.Length, length);
        EXPECT_EQ(track.SectionCount(), sections);
    }

    // Every shorter prefix of a good file fails too.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(track.Load(write_bytes(cut).c_str()), GameError) << n;
    }
    EXPECT_TRUE(track.Load(write_bytes(good).c_str()));
}

TEST_F(TrackTest, AMissingFileReturnsFalseAndKeepsTheTrack)
{
    Track track;
    ASSERT_TRUE(track.Load(DemoTracks::get().path("Sugo").c_str()));
    const float length = track.Length;
    EXPECT_FALSE(track.Load((torvane_test::make_temp_dir("none") / "absent.dat").string().c_str()));
    EXPECT_EQ(track.Length, length);
}

TEST_F(TrackTest, ATrackWithoutSegmentsHasNoGroundAndNoPath)
{
    datakit::TrackFile f; // every count 0
    Track loaded;
    ASSERT_TRUE(loaded.Load(write_fixture(f).c_str()));
    Track constructed;
    for (Track* track : {&loaded, &constructed}) {
        EXPECT_TRUE(track->IsEmpty());
        Vec3 p{1.0f, 2.0f, 3.0f};
        Vec3 normal;
        unsigned char surface = 9;
        EXPECT_EQ(track->Query(&p, &normal, 5.0f, &surface), kTrackNone);
        EXPECT_EQ(track->Query(&p, &normal, -1.0f, nullptr), kTrackNone);
        EXPECT_FALSE(track->Locate(&p, &normal, 3.0f));
        Vec3 to{5.0f, 0.0f, 5.0f};
        EXPECT_FALSE(track->EdgeCrossing(&to, &p, &normal, 3.0f, 1));
        track->OffsetFromEdge(&p, 0, 4, 0.2f);
        EXPECT_EQ(p.x, 1.0f);
        Vec2 q{4.0f, 4.0f};
        int segment = 3;
        float heading = 1.0f;
        int lap = 2;
        EXPECT_EQ(track->Project(&q, &segment, &heading, &lap), 0.0f);
        EXPECT_EQ(segment, 0);
        EXPECT_EQ(lap, 0);
        EXPECT_EQ(track->CurveRadiusAt(1.0f), 0.0f);
        track->BuildDistanceTables();
        EXPECT_TRUE(track->LookaheadLow.empty());
    }
}

TEST_F(TrackTest, TrackNamesBecomeFileNamesUnlessTheyArePaths)
{
    EXPECT_EQ(Track::FileNameFor("Island"), "Data\\Tracks\\Island.dat");
    EXPECT_EQ(Track::FileNameFor("Island_pit"), "Data\\Tracks\\Island_pit.dat");
    EXPECT_EQ(Track::FileNameFor("Data\\Other\\x.trk"), "Data\\Other\\x.trk");
    EXPECT_EQ(Track::FileNameFor("C:x.dat"), "C:x.dat");

    // Found from the data folder, whatever the case of the name.
    torvane_test::ScopedCwd cwd(DemoTracks::get().root);
    Track track;
    EXPECT_TRUE(track.Load("island"));
    EXPECT_TRUE(track.Load("SUGO_PIT"));
    EXPECT_FALSE(track.IsClosed());
    EXPECT_FALSE(track.Load("Nowhere_pit"));
}

TEST_F(TrackTest, LookaheadLimitsNarrowBeforeANarrowStretch)
{
    // A 100 m straight, usable 5 m right and 4 m left, narrowed to 2 and 1
    // over metres 50-59; reference speed 10 m/s looks 30 m ahead.
    datakit::TrackFile f;
    f.segments = {segment(0, 100, 0, 0, 0)};
    datakit::TrackFileSection s;
    f.sections = {s};
    for (int k = 0; k < 100; ++k) {
        datakit::TrackFileMetre m;
        const bool narrow = k >= 50 && k < 60;
        m.low_bound = narrow ? 2.0f : 5.0f;
        m.high_bound = narrow ? 1.0f : 4.0f;
        m.ref_speed = k == 90 ? 3.0e38f : 10.0f;
        f.metres.push_back(m);
    }
    Track track;
    ASSERT_TRUE(track.Load(write_fixture(f).c_str()));
    track.BuildDistanceTables();
    ASSERT_EQ(track.LookaheadLow.size(), 100u);
    EXPECT_FLOAT_EQ(track.LookaheadLow[10], -5.0f);
    EXPECT_FLOAT_EQ(track.LookaheadHigh[10], 4.0f);
    EXPECT_FLOAT_EQ(track.LookaheadLow[55], -2.0f);
    EXPECT_FLOAT_EQ(track.LookaheadHigh[55], 1.0f);
    // 45: the narrowing 14 m ahead weighs 1 / (e^(0.19 x 14) + 1) on this metre.
    const float w = 1.0f / (std::exp(0.19f * 14.0f) + 1.0f);
    EXPECT_NEAR(track.LookaheadLow[45], -((1 - w) * 2.0f + w * 5.0f), 1e-5f);
    EXPECT_NEAR(track.LookaheadHigh[45], (1 - w) * 1.0f + w * 4.0f, 1e-5f);
    for (std::size_t k = 0; k < 100; ++k) {
        EXPECT_LE(track.LookaheadLow[k], -2.0f + 1e-6f);
        EXPECT_GE(track.LookaheadHigh[k], 1.0f - 1e-6f);
    }
}

TEST_F(TrackTest, BumpHeightBlendsTheProfileAndWrapsAt1024)
{
    const auto dir = torvane_test::make_temp_dir("bumps");
    std::vector<float> profile(1024);
    for (int i = 0; i < 1024; ++i)
        profile[static_cast<std::size_t>(i)] = static_cast<float>(i % 7) - 3.0f;
    std::string error;
    ASSERT_TRUE(datakit::write_heights_file(dir / "Heights.dat", profile, error)) << error;
    ASSERT_TRUE(LoadBumpProfile((dir / "Heights.dat").string().c_str()));

    const float p1023 = profile[1023], p0 = profile[0];
    EXPECT_FLOAT_EQ(BumpHeight(1023.5f), 0.5f * p1023 + 0.5f * p0);
    EXPECT_FLOAT_EQ(BumpHeight(10.25f), 0.75f * profile[10] + 0.25f * profile[11]);
    EXPECT_FLOAT_EQ(BumpHeight(1024.0f + 10.25f), BumpHeight(10.25f));
    EXPECT_FLOAT_EQ(BumpHeight(5.0f * 1024.0f + 3.0f), profile[3]);
    EXPECT_TRUE(std::isfinite(BumpHeight(3.0e38f)));
    EXPECT_EQ(BumpHeight(std::nanf("")), 0.0f);

    // A short or missing file leaves the profile flat.
    std::FILE* f = std::fopen((dir / "Short.dat").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(profile.data(), 4, 1000, f);
    std::fclose(f);
    EXPECT_FALSE(LoadBumpProfile((dir / "Short.dat").string().c_str()));
    EXPECT_EQ(BumpHeight(10.25f), 0.0f);
    EXPECT_FALSE(LoadBumpProfile((dir / "None.dat").string().c_str()));
    EXPECT_EQ(BumpHeight(500.5f), 0.0f);
}

// The profile belongs to the data folder a track is built under: a track
// constructed in a folder whose "Data\Heights.dat" differs from the one the
// profile came from loads that folder's (or a flat one where there is
// none), whatever an earlier track in the process loaded; tracks built in
// the same folder keep it.
TEST_F(TrackTest, TheBumpProfileFollowsTheDataFolderOfEachTrack)
{
    std::vector<float> first(1024), second(1024);
    for (int i = 0; i < 1024; ++i) {
        first[static_cast<std::size_t>(i)] = 0.5f;
        second[static_cast<std::size_t>(i)] = -0.25f;
    }
    const auto a = torvane_test::make_temp_dir("bumps_a"), b = torvane_test::make_temp_dir("bumps_b"),
               none = torvane_test::make_temp_dir("bumps_none");
    std::string error;
    ASSERT_TRUE(datakit::write_heights_file(a / "Data" / "Heights.dat", first, error)) << error;
    ASSERT_TRUE(datakit::write_heights_file(b / "Data" / "Heights.dat", second, error)) << error;
    const struct {
        const std::filesystem::path* folder;
        float height;
    } steps[] = {{&a, 0.5f}, {&b, -0.25f}, {&none, 0.0f}, {&a, 0.5f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.folder->string());
        torvane_test::ScopedCwd cwd(*step.folder);
        Track track;
        EXPECT_EQ(BumpHeight(10.5f), step.height);
        EXPECT_EQ(BumpProfileSource(), (std::filesystem::canonical(*step.folder) / "Data" / "Heights.dat").string());
    }
    // A profile loaded by hand from elsewhere gives way to the folder's
    // when the next track is built.
    torvane_test::ScopedCwd cwd(b);
    ASSERT_TRUE(LoadBumpProfile((a / "Data" / "Heights.dat").string().c_str()));
    EXPECT_EQ(BumpHeight(3.0f), 0.5f);
    Track again;
    EXPECT_EQ(BumpHeight(3.0f), -0.25f);
}
