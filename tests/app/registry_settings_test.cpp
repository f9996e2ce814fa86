// The registry settings: the defaults of an empty registry, every group's
// round trip and its own values, the bytes the keys have always held, and
// writes and keys that fail (the values' ranges and the full key:
// registry_settings_values_test.cpp).
#include <gtest/gtest.h>

#include "tests/app/registry_settings_fixture.h"

namespace fs = std::filesystem;
using platform::RegistryKey;
using registry_settings_test::ExpectKeyboardDefaults;
using registry_settings_test::Records;
using registry_settings_test::RegistrySettingsTest;

namespace {

// No value is stored, so every field must take its default and the display choice must come from
// the fake drivers.
TEST_F(RegistrySettingsTest, EmptyRegistryGivesTheDefaults)
{
    Records r;
    // Two drivers, the second with two devices; mask 7 sets bits 1, 2 and 4, which FakeDisplays
    // reads as having all three modes.
    r.displays.masks = {{7}, {3, 7}};
    r.Link();
    // LoadSettings creates the key when it is missing, and kSettingsOk reports that it succeeded.
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_TRUE(Key().exists()) << "the key is made when missing";

    EXPECT_EQ(r.app.Camera, 0);
    EXPECT_TRUE(r.app.GfxFlags & kGfxFlagFullScreen);
    EXPECT_EQ(r.settings.RealismLevel, 1);
    EXPECT_EQ(r.settings.PlayerSetup.PlayerFlags, 0x62u);
    EXPECT_EQ(r.settings.PlayerSetup.FrontLimiter, 1.0f);
    EXPECT_EQ(r.settings.PlayerSetup.RearLimiter, 1.0f);
    // The last driver and its last device.
    EXPECT_EQ(r.app.DDrawDriver, 1);
    EXPECT_EQ(r.app.D3DDriver, 1);
    EXPECT_EQ(r.app.HRes, 640);
    EXPECT_EQ(r.app.VRes, 480);
    // Detail level 2.
    EXPECT_EQ(r.settings.DetailLevel, 2);
    EXPECT_EQ(r.app.ZClipping, 300);
    EXPECT_EQ(r.app.Details, 1);
    EXPECT_EQ(r.app.EngineDetails, 1);
    EXPECT_EQ(r.app.Shrink, 100);
    EXPECT_EQ(r.app.GfxFlags, kGfxFlagFullScreen | kGfxFlagAmbient);
    // Race options and audio.
    const RaceOptions& race = r.settings.Race;
    EXPECT_EQ(race.NumArcadeLaps, 3);
    EXPECT_EQ(race.NumSimulationLaps, 3);
    EXPECT_EQ(race.NumArcadeRiders, 10);
    EXPECT_EQ(race.NumSimulationRiders, 10);
    EXPECT_EQ(race.CpuDifficulty, 1);
    EXPECT_EQ(race.Weather, 0);
    EXPECT_EQ(race.CpuMulti, 0);
    EXPECT_EQ(race.Km, 1);
    EXPECT_EQ(r.settings.Audio.Sound, 1u);
    EXPECT_EQ(r.settings.Audio.SoundVolume, 0.61f);
    EXPECT_EQ(r.settings.Audio.Music, 1u);
    EXPECT_EQ(r.settings.Audio.MusicVolume, 1.0f);
    ExpectKeyboardDefaults(r.bindings);
    // LoadSettings passes the loaded bindings to ValidateBindings exactly once.
    EXPECT_EQ(r.validations, 1);
    EXPECT_STREQ(r.app.CDTrack, "");
    EXPECT_STREQ(r.app.CDMusic, "");
    // Loading writes nothing but the empty key.
    EXPECT_TRUE(StoredNames().empty());
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

TEST_F(RegistrySettingsTest, BuildingTheRecordsTouchesNoFile)
{
    {
        Records r;
        (void)r;
    }
    // Building and linking the records alone must create nothing in the player's folder.
    EXPECT_TRUE(fs::is_empty(home_));
}

TEST_F(RegistrySettingsTest, EveryGroupRoundTrips)
{
    Records a;
    // Entries 4 and 5 of the version block are what SaveCamera and the others write as VersionMS
    // and VersionLS.
    a.app.m_versionBlock[4] = 0x00010002;
    a.app.m_versionBlock[5] = 0x00030004;
    // Driver 0 has two devices here, so D3DDriver 1 is a valid choice under DDrawDriver 0 and
    // survives the reload.
    a.displays.masks = {{7, 7}, {7}};
    a.Link();
    a.app.Camera = 5;
    a.app.DDrawDriver = 0;
    a.app.D3DDriver = 1;
    // Only HRes is set; the reload below expects VRes 600, so the vertical size comes from HRes
    // when the settings are loaded.
    a.app.HRes = 800;
    a.app.GfxFlags = kGfxFlagFullScreen | kGfxFlagFilter | kGfxFlagNoSky;
    a.app.ZClipping = 650;
    a.app.Shrink = 50;
    a.app.Details = 3;
    a.app.EngineDetails = 1;
    a.settings.DetailLevel = 0;
    a.settings.RealismLevel = 0;
    a.settings.PlayerSetup.PlayerFlags = 0x218;
    a.settings.PlayerSetup.FrontLimiter = 0.55f;
    a.settings.PlayerSetup.RearLimiter = 0.45f;
    // In field order: simulation laps, arcade laps, simulation riders, arcade riders, difficulty,
    // weather, CpuMulti, Km; the reload checks each field by name.
    a.settings.Race = {10, 5, 16, 12, 3, 2, 1, 0};
    a.settings.Audio.Sound = 0;
    a.settings.Audio.SoundVolume = 0.25f;
    a.settings.Audio.Music = 1;
    a.settings.Audio.MusicVolume = 0.75f;
    // Each control goes to a different joystick button on joystick 0, with distinct Rise and Fall
    // values, so a swapped array shows in the byte comparisons.
    for (int c = 0; c < kControlCount; ++c) {
        a.bindings.Type[c] = static_cast<std::int8_t>(kBindJoyButton0 + c);
        a.bindings.Index[c] = 0;
        a.bindings.Rise[c] = static_cast<std::uint8_t>(c);
        a.bindings.Fall[c] = static_cast<std::uint8_t>(9 - c);
    }
    // One attached joystick, so index 0 is kept when the bindings are validated.
    a.joysticks = {{true, 2, 12}};

    EXPECT_TRUE(a.app.SaveCamera());
    EXPECT_TRUE(a.app.SaveDrivers());
    EXPECT_TRUE(a.app.SaveGraphics());
    EXPECT_TRUE(a.app.SaveDriving());
    EXPECT_TRUE(a.app.SaveRaceSettings());
    EXPECT_TRUE(a.app.SaveAudio());
    EXPECT_TRUE(a.app.SaveControls());
    EXPECT_TRUE(platform::recorded_message_boxes().empty());

    // The stored graphics flags leave full screen out; the running ones keep it.
    EXPECT_EQ(Key().get_dword("GfxFlags"), kGfxFlagFilter | kGfxFlagNoSky);
    EXPECT_TRUE(a.app.GfxFlags & kGfxFlagFullScreen);
    // Floats are kept as their bits in a 32-bit word.
    EXPECT_EQ(Key().get_dword("SoundVolume"), std::bit_cast<std::uint32_t>(0.25f));
    EXPECT_EQ(Key().get_dword("VersionMS"), 0x00010002u);
    EXPECT_EQ(Key().get_dword("VersionLS"), 0x00030004u);

    Records b;
    // b gets the same drivers and joysticks, so the reload validates against the same hardware and
    // keeps a's choices.
    b.displays = a.displays;
    b.joysticks = a.joysticks;
    b.Link();
    ASSERT_EQ(b.app.LoadSettings(), kSettingsOk);
    EXPECT_EQ(b.app.Camera, 5);
    EXPECT_EQ(b.app.DDrawDriver, 0);
    EXPECT_EQ(b.app.D3DDriver, 1);
    EXPECT_EQ(b.app.HRes, 800);
    EXPECT_EQ(b.app.VRes, 600);
    EXPECT_EQ(b.app.ZClipping, 650);
    EXPECT_EQ(b.app.Shrink, 50);
    EXPECT_EQ(b.app.Details, 3);
    EXPECT_EQ(b.app.EngineDetails, 1);
    // "Fullscreen" was never written: it keeps its default.
    EXPECT_EQ(b.app.GfxFlags, kGfxFlagFullScreen | kGfxFlagFilter | kGfxFlagNoSky);
    EXPECT_EQ(b.settings.DetailLevel, 0);
    EXPECT_EQ(b.settings.RealismLevel, 0);
    EXPECT_EQ(b.settings.PlayerSetup.PlayerFlags, 0x218u);
    EXPECT_EQ(b.settings.PlayerSetup.FrontLimiter, 0.55f);
    EXPECT_EQ(b.settings.PlayerSetup.RearLimiter, 0.45f);
    const RaceOptions& race = b.settings.Race;
    EXPECT_EQ(race.NumSimulationLaps, 10);
    EXPECT_EQ(race.NumArcadeLaps, 5);
    EXPECT_EQ(race.NumSimulationRiders, 16);
    EXPECT_EQ(race.NumArcadeRiders, 12);
    EXPECT_EQ(race.CpuDifficulty, 3);
    EXPECT_EQ(race.Weather, 2);
    EXPECT_EQ(race.CpuMulti, 1);
    EXPECT_EQ(race.Km, 0);
    EXPECT_EQ(b.settings.Audio.Sound, 0u);
    EXPECT_EQ(b.settings.Audio.SoundVolume, 0.25f);
    EXPECT_EQ(b.settings.Audio.Music, 1u);
    EXPECT_EQ(b.settings.Audio.MusicVolume, 0.75f);
    EXPECT_EQ(std::memcmp(b.bindings.Type, a.bindings.Type, sizeof a.bindings.Type), 0);
    EXPECT_EQ(std::memcmp(b.bindings.Index, a.bindings.Index, sizeof a.bindings.Index), 0);
    EXPECT_EQ(std::memcmp(b.bindings.Rise, a.bindings.Rise, sizeof a.bindings.Rise), 0);
    EXPECT_EQ(std::memcmp(b.bindings.Fall, a.bindings.Fall, sizeof a.bindings.Fall), 0);
}

TEST_F(RegistrySettingsTest, EachGroupWritesItsOwnValues)
{
    using Save = bool (GameApp::*)();
    const std::set<std::string> versions = {"VersionMS", "VersionLS"};
    std::set<std::string> controls = versions;
    // Each control stores four values, named by BindingValueName with the letters K, I, P and R.
    for (int c = 0; c < kControlCount; ++c)
        for (char p : {'K', 'I', 'P', 'R'})
            controls.insert(BindingValueName(c, p));
    struct Case {
        const char* group;
        Save save;
        std::set<std::string> names;
    };
    const auto with_versions = [&](std::set<std::string> names) {
        names.insert(versions.begin(), versions.end());
        return names;
    };
    const Case cases[] = {
        {"race", &GameApp::SaveRaceSettings,
         with_versions({"NumArcadeLaps", "NumSimulationLaps", "NumArcadeRiders", "NumSimulationRiders",
                        "CpuDifficulty", "Weather", "CpuMulti", "Km"})},
        {"drivers", &GameApp::SaveDrivers, {"DDrawDriver", "D3DDriver"}},
        {"camera", &GameApp::SaveCamera, with_versions({"Camera"})},
        {"controls", &GameApp::SaveControls, controls},
        {"driving", &GameApp::SaveDriving, with_versions({"PlayerFlags", "FrontLimiter", "RearLimiter", "RealismLevel"})},
        {"graphics", &GameApp::SaveGraphics,
         with_versions({"HRes", "ZClipping", "Shrink", "Details", "EngineDetails", "DetailLevel", "GfxFlags"})},
        {"audio", &GameApp::SaveAudio, with_versions({"Sound", "SoundVolume", "Music", "MusicVolume"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        std::string error;
        // The key is deleted before each case, so the names listed afterwards come only from that
        // one save; the error text is not needed.
        RegistryKey::delete_key(kSettingsKeyPath, &error);
        Records r;
        // The case calls the save through a member pointer on fresh records; StoredNames then
        // lists what that group wrote, VersionMS and VersionLS included except for drivers.
        EXPECT_TRUE((r.app.*c.save)());
        EXPECT_EQ(StoredNames(), c.names);
    }
}

// The values of a key as text: one line a value, in the order the key
// keeps them, with its name, type and stored bytes in hexadecimal.
std::string ListedValues(const char* path)
{
    // The format is a "[path]" header, then "name type hexbytes" for each value; any type that is
    // neither DWORD nor string is listed as binary.
    std::string text = std::string("[") + path + "]\n";
    for (const auto& v : RegistryKey(path).values()) {
        text += v.name;
        text += v.type == platform::RegistryType::Dword ? " dword " : v.type == platform::RegistryType::String ? " string " : " binary ";
        for (const std::uint8_t b : v.data) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            text += hex;
        }
        text += '\n';
    }
    return text;
}

// What a player's settings files hold after every group of both keys is
// saved, compared with tests/app/data/stored_settings.txt: the names, their
// spelling, types, order and stored bytes are what earlier versions wrote,
// so the files of an installed game read the same. Every field holds a value
// of its own, so two names swapped show.
TEST_F(RegistrySettingsTest, SavedKeysHoldWhatTheGameHasAlwaysWritten)
{
    // These records also set the m_ fields, Flags and RaceFlags, which only SaveRegistry writes,
    // to the full key.
    Records a;
    a.app.m_versionBlock[4] = 0x00010002;
    a.app.m_versionBlock[5] = 0x00030004;
    a.displays.masks = {{7, 7}, {7}};
    a.Link();
    a.app.Camera = 5;
    a.app.DDrawDriver = 1;
    a.app.D3DDriver = 0;
    a.app.HRes = 800;
    a.app.VRes = 600;
    a.app.GfxFlags = kGfxFlagFullScreen | kGfxFlagFilter | kGfxFlagNoSky;
    a.app.ZClipping = 650;
    a.app.Shrink = 50;
    a.app.Details = 3;
    a.app.EngineDetails = 1;
    a.app.Flags = 0x11;
    a.app.RaceFlags = 0x22;
    a.app.m_nRiders = 13;
    a.app.m_nLaps = 7;
    a.app.m_nWeather = 2;
    a.app.m_nSession = 4;
    a.app.m_nSkill = 6;
    a.app.m_PlayerTemplate.RiderIndex = 9;
    a.app.m_PlayerTemplate.Setup.PlayerFlags = 0x610;
    a.app.m_PlayerTemplate.Setup.FrontLimiter = 0.7f;
    a.app.m_PlayerTemplate.Setup.RearLimiter = 0.65f;
    std::strcpy(a.app.m_szTrack, "Isle");
    a.settings.DetailLevel = 3;
    a.settings.RealismLevel = 2;
    a.settings.PlayerSetup.PlayerFlags = 0x218;
    a.settings.PlayerSetup.FrontLimiter = 0.55f;
    a.settings.PlayerSetup.RearLimiter = 0.45f;
    a.settings.Race = {10, 5, 16, 12, 3, 2, 1, 0};
    a.settings.Audio.Sound = 1;
    a.settings.Audio.SoundVolume = 0.25f;
    a.settings.Audio.Music = 0;
    a.settings.Audio.MusicVolume = 0.75f;
    for (int c = 0; c < kControlCount; ++c) {
        a.bindings.Type[c] = static_cast<std::int8_t>(kBindJoyButton0 + c);
        a.bindings.Index[c] = static_cast<std::uint8_t>(c / 2);
        a.bindings.Rise[c] = static_cast<std::uint8_t>(c);
        a.bindings.Fall[c] = static_cast<std::uint8_t>(9 - c);
    }
    EXPECT_TRUE(a.app.SaveCamera());
    EXPECT_TRUE(a.app.SaveDrivers());
    EXPECT_TRUE(a.app.SaveGraphics());
    EXPECT_TRUE(a.app.SaveDriving());
    EXPECT_TRUE(a.app.SaveRaceSettings());
    EXPECT_TRUE(a.app.SaveAudio());
    EXPECT_TRUE(a.app.SaveControls());
    EXPECT_TRUE(a.app.SaveRegistry());

    // Both keys in one text, the short key first, so the fixture checks the order of the keys as
    // well.
    const std::string listed = ListedValues(kSettingsKeyPath) + ListedValues(kFullSettingsKeyPath);
    std::ifstream in(fs::path(TORVANE_SOURCE_DIR) / "tests/app/data/stored_settings.txt");
    ASSERT_TRUE(in) << "no fixture";
    std::string expected, line;
    // Empty lines and lines that start with '#' are skipped, so the fixture file can carry its own
    // notes.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            expected += line + '\n';
    EXPECT_EQ(listed, expected);
}

TEST_F(RegistrySettingsTest, AFailedWriteIsReportedForEveryGroup)
{
    using Save = bool (GameApp::*)();
    const std::pair<const char*, Save> groups[] = {
        {"race settings", &GameApp::SaveRaceSettings}, {"display drivers", &GameApp::SaveDrivers},
        {"camera", &GameApp::SaveCamera},               {"controls", &GameApp::SaveControls},
        {"driving settings", &GameApp::SaveDriving},   {"graphics settings", &GameApp::SaveGraphics},
        {"audio settings", &GameApp::SaveAudio},       {"full settings", &GameApp::SaveRegistry},
    };
    for (const auto& [what, save] : groups) {
        SCOPED_TRACE(what);
        Records r;
        // Both keys are made first, so the only failure comes from the injected fault and not from
        // a missing key.
        ASSERT_TRUE(RegistryKey(kSettingsKeyPath).create());
        ASSERT_TRUE(RegistryKey(kFullSettingsKeyPath).create());
        platform::clear_recorded_message_boxes();
        // Only the next registry write fails; the save must return false and show exactly one
        // "Error" box that names its group.
        platform::fail_next(platform::Fault::RegistryWrite);
        EXPECT_FALSE((r.app.*save)());
        const auto boxes = platform::recorded_message_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_NE(boxes[0].text.find(std::string("Can't save the ") + what), std::string::npos) << boxes[0].text;
        // The rest of the group is still written.
        EXPECT_TRUE((r.app.*save)());
    }
}

TEST_F(RegistrySettingsTest, AKeyThatCannotBeMadeGivesEveryDefaultAndSaysSoOnce)
{
    Records r;
    r.displays.masks = {{7}};
    r.Link();
    // The fault hits creating the key, so LoadSettings reports kSettingsKeyUnusable and no key is
    // left behind.
    platform::fail_next(platform::Fault::RegistryWrite);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(r.app.LoadSettings(), kSettingsKeyUnusable);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Key().exists());

    // Not the records as built (every control on key 0, a 0 x 0 display):
    // the defaults of an empty key.
    ExpectKeyboardDefaults(r.bindings);
    EXPECT_EQ(r.validations, 1);
    EXPECT_EQ(r.app.HRes, 640);
    EXPECT_EQ(r.app.VRes, 480);
    EXPECT_EQ(r.app.GfxFlags, kGfxFlagFullScreen | kGfxFlagAmbient);
    EXPECT_EQ(r.app.ZClipping, 300);
    EXPECT_EQ(r.settings.RealismLevel, 1);
    EXPECT_EQ(r.settings.PlayerSetup.PlayerFlags, 0x62u);
    EXPECT_EQ(r.settings.Race.NumSimulationLaps, 3);
    EXPECT_EQ(r.settings.Audio.SoundVolume, 0.61f);

    // The player is told once, on stderr, not in a message box.
    const std::string note = "settings will not be kept";
    const auto first = said.find(note);
    EXPECT_NE(first, std::string::npos) << said;
    // A second search that starts after the first match must find nothing, so the note is written
    // only once.
    EXPECT_EQ(said.find(note, first + 1), std::string::npos) << said;
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

TEST_F(RegistrySettingsTest, AKeyThatCannotBeWrittenIsReported)
{
    // A folder where the key's file belongs: it reads as empty and refuses
    // every change.
    const auto file = platform::registry_file_name(kSettingsKeyPath);
    // registry_file_name gives the path of the key's file relative to the player's folder; the
    // test needs it to place the folder.
    ASSERT_TRUE(file);
    fs::create_directories(home_ / *file);

    Records r;
    // The unreadable key still loads without a box, and every value takes its default.
    EXPECT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_EQ(r.settings.Race.NumSimulationLaps, 3);
    EXPECT_TRUE(platform::recorded_message_boxes().empty());

    // Writing is where the folder fails: SaveAudio returns false and shows one box that names the
    // audio settings.
    EXPECT_FALSE(r.app.SaveAudio());
    const auto boxes = platform::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Can't save the audio settings"), std::string::npos);
}

} // namespace
