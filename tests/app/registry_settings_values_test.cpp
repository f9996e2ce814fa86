// The registry settings' values: the resolution the driver's modes allow,
// realism and detail levels, values out of their range, bindings and their
// names, the player's name, folders, the file version, and the full key's
// round trip, refused values and deleted values.
#include <gtest/gtest.h>

#include "tests/app/registry_settings_fixture.h"

namespace fs = std::filesystem;
using platform::RegistryKey;
using registry_settings_test::ExpectKeyboardDefaults;
using registry_settings_test::Records;
using registry_settings_test::RegistrySettingsTest;

namespace {

// Each case stores HRes, or leaves it unstored when the case's value is 0, and gives the only
// driver pair the case's mode mask. Reading the table: a stored width stays only when the mask
// allows it. For example, 800 under mask 7 stays 800x600, but under mask 3 it becomes 320x200. A
// missing or unlisted width (0, 1024) becomes 640x480 under mask 7, but 320x200 under mask 5.
TEST_F(RegistrySettingsTest, ResolutionFollowsTheModesOfTheDriver)
{
    struct Case {
        std::int32_t stored;  // 0: not stored
        std::uint32_t mask;
        std::int32_t hres, vres;
    };
    const Case cases[] = {
        {800, 3, 320, 200}, {800, 2, 640, 480}, {800, 7, 800, 600}, {0, 7, 640, 480},
        {320, 7, 320, 200}, {1024, 7, 640, 480}, {640, 4, 800, 600}, {640, 1, 320, 200},
        {320, 6, 640, 480}, {0, 5, 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " mask " << c.mask);
        std::string error;
        // The key is deleted at the start of every pass so that an HRes stored by an earlier case
        // cannot carry into a case that stores none. The result is not checked, because on the
        // first pass there may be no key to delete.
        RegistryKey::delete_key(kSettingsKeyPath, &error);
        if (c.stored) {
            ASSERT_TRUE(Key().set_dword("HRes", static_cast<std::uint32_t>(c.stored)));
        }
        Records r;
        // One outer entry holding one inner mask, so the stored or default pair (0, 0) is the only
        // pair the load can choose.
        r.displays.masks = {{c.mask}};
        r.Link();
        ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
        EXPECT_EQ(r.app.HRes, c.hres);
        EXPECT_EQ(r.app.VRes, c.vres);
    }
}

// The stored pair (0, 0) has mask 0, so the load looks for another pair. Of {{0, 2, 0}, {0, 4},
// {0}}, the pairs with modes are (0, 1) with mask 2 and (1, 1) with mask 4. The last one, (1, 1),
// wins, and its mask gives a width of 800.
TEST_F(RegistrySettingsTest, APairWithoutModesGivesWayToTheLastPairWithModes)
{
    ASSERT_TRUE(Key().set_dword("DDrawDriver", 0));
    ASSERT_TRUE(Key().set_dword("D3DDriver", 0));
    Records r;
    r.displays.masks = {{0, 2, 0}, {0, 4}, {0}};
    r.Link();
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_EQ(r.app.DDrawDriver, 1);
    EXPECT_EQ(r.app.D3DDriver, 1);
    EXPECT_EQ(r.app.HRes, 800);

    // A stored pair beyond the lists is searched for the same way.
    ASSERT_TRUE(Key().set_dword("DDrawDriver", 7));
    // DDrawDriver 7 and D3DDriver 0xFFFFFFFF lie beyond both lists. In {{0, 2}, {0}}, the only
    // nonzero mask is at (0, 1), so that pair is chosen.
    ASSERT_TRUE(Key().set_dword("D3DDriver", 0xFFFFFFFF));
    Records s;
    s.displays.masks = {{0, 2}, {0}};
    s.Link();
    ASSERT_EQ(s.app.LoadSettings(), kSettingsOk);
    EXPECT_EQ(s.app.DDrawDriver, 0);
    EXPECT_EQ(s.app.D3DDriver, 1);
}

// Both an all-zero mask list and an empty driver list make LoadSettings throw GameError rather
// than return a status code.
TEST_F(RegistrySettingsTest, NoUsableModeEndsTheLoad)
{
    for (const auto& masks : {std::vector<std::vector<std::uint32_t>>{{0, 0}, {0}},
                              std::vector<std::vector<std::uint32_t>>{}}) {
        Records r;
        r.displays.masks = masks;
        r.Link();
        try {
            r.app.LoadSettings();
            // The FAIL sits after the call, so a load that returns normally is caught as a failure
            // of the test.
            FAIL() << "a load without display modes must fail";
        } catch (const GameError& e) {
            EXPECT_STREQ(e.what(), "nessun modo disponibile");
        }
    }
}

// Levels 1 to 4 overwrite PlayerFlags and both limiters with fixed values. Level 0 keeps the
// stored 0x1234, 0.3 and 0.2. Any other number, such as 5 or 0xFFFFFFFF, is read as level 1 and
// gets level 1's values.
TEST_F(RegistrySettingsTest, RealismLevelsGiveTheirDrivingValues)
{
    struct Case {
        std::uint32_t level;
        std::int32_t kept;
        std::uint32_t flags;
        float front, rear;
    };
    const Case cases[] = {
        {1, 1, 0x62, 1.0f, 1.0f},    {2, 2, 0x42, 0.85f, 0.825f}, {3, 3, 0x400, 0.7f, 0.65f},
        {4, 4, 0x610, 0.4f, 0.3f},   {0, 0, 0x1234, 0.3f, 0.2f},  // the stored values
        {5, 1, 0x62, 1.0f, 1.0f},    {0xFFFFFFFF, 1, 0x62, 1.0f, 1.0f},  // not a level: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The same flags and limiters are stored on every pass, so only the level differs between
        // cases.
        ASSERT_TRUE(Key().set_dword("RealismLevel", c.level));
        ASSERT_TRUE(Key().set_dword("PlayerFlags", 0x1234));
        ASSERT_TRUE(Key().set_float("FrontLimiter", 0.3f));
        ASSERT_TRUE(Key().set_float("RearLimiter", 0.2f));
        Records r;
        ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
        EXPECT_EQ(r.settings.RealismLevel, c.kept);
        EXPECT_EQ(r.settings.PlayerSetup.PlayerFlags, c.flags);
        EXPECT_EQ(r.settings.PlayerSetup.FrontLimiter, c.front);
        EXPECT_EQ(r.settings.PlayerSetup.RearLimiter, c.rear);
    }

    // Level 0 with nothing stored: flags 0, limiters 1.0.
    std::string error;
    // Deleting the key removes the stored flags and limiters, so level 0 has nothing to keep and
    // falls back to the values below.
    RegistryKey::delete_key(kSettingsKeyPath, &error);
    ASSERT_TRUE(Key().set_dword("RealismLevel", 0));
    Records r;
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_EQ(r.settings.PlayerSetup.PlayerFlags, 0u);
    EXPECT_EQ(r.settings.PlayerSetup.FrontLimiter, 1.0f);
    EXPECT_EQ(r.settings.PlayerSetup.RearLimiter, 1.0f);
}

// Levels 1 to 4 set fixed ZClipping, Details, EngineDetails, Shrink and graphics bits. Level 0
// takes the stored 900, 3, 1, 150 and the stored bit. Level 9 is read as level 2. This differs
// from realism, where an unknown level reads as level 1.
TEST_F(RegistrySettingsTest, DetailLevelsGiveTheirGraphicsValues)
{
    struct Case {
        std::uint32_t level;
        std::int32_t kept, zclip, details, engine, shrink;
        std::uint32_t gfx;  // besides full screen and the bit already set
    };
    const std::uint32_t rich = kGfxFlagAmbient | kGfxFlagPhotoreal | kGfxFlagDarkline;
    const Case cases[] = {
        {1, 1, 200, 0, 0, 0, kGfxFlagNoSky},
        {2, 2, 300, 1, 1, 100, kGfxFlagAmbient},
        {3, 3, 500, 2, 2, 200, rich},
        {4, 4, 800, 4, 2, 200, rich},
        {0, 0, 900, 3, 1, 150, kGfxFlagEscluder},  // the stored values
        {9, 2, 300, 1, 1, 100, kGfxFlagAmbient},    // not a level: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_TRUE(Key().set_dword("DetailLevel", c.level));
        ASSERT_TRUE(Key().set_dword("ZClipping", 900));
        ASSERT_TRUE(Key().set_dword("Details", 3));
        ASSERT_TRUE(Key().set_dword("EngineDetails", 1));
        ASSERT_TRUE(Key().set_dword("Shrink", 150));
        ASSERT_TRUE(Key().set_dword("GfxFlags", kGfxFlagEscluder));
        Records r;
        // The filter bit is set before the load; every expected value still contains it.
        r.app.GfxFlags = kGfxFlagFilter;  // bits are added, never taken away
        ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
        EXPECT_EQ(r.settings.DetailLevel, c.kept);
        EXPECT_EQ(r.app.ZClipping, c.zclip);
        EXPECT_EQ(r.app.Details, c.details);
        EXPECT_EQ(r.app.EngineDetails, c.engine);
        EXPECT_EQ(r.app.Shrink, c.shrink);
        // Full screen is expected in every case even though no Fullscreen value is stored, so a
        // missing value leaves the flag set.
        EXPECT_EQ(r.app.GfxFlags, kGfxFlagFullScreen | kGfxFlagFilter | c.gfx);
    }

    // Level 0 with nothing stored.
    std::string error;
    // With the key deleted, level 0 falls back to ZClipping 1000, Details 2, EngineDetails 2 and
    // Shrink 0. Its bits match levels 3 and 4, but its numbers match neither of them.
    RegistryKey::delete_key(kSettingsKeyPath, &error);
    ASSERT_TRUE(Key().set_dword("DetailLevel", 0));
    Records r;
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_EQ(r.app.ZClipping, 1000);
    EXPECT_EQ(r.app.Details, 2);
    EXPECT_EQ(r.app.EngineDetails, 2);
    EXPECT_EQ(r.app.Shrink, 0);
    EXPECT_EQ(r.app.GfxFlags, kGfxFlagFullScreen | rich);
}

// A stored Fullscreen of 0 removes the flag even when it was set before the load. The camera value
// is read as it was stored.
TEST_F(RegistrySettingsTest, FullscreenZeroClearsTheFlag)
{
    ASSERT_TRUE(Key().set_dword("Fullscreen", 0));
    ASSERT_TRUE(Key().set_dword("Camera", 3));
    Records r;
    r.app.GfxFlags = kGfxFlagFullScreen;
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_FALSE(r.app.GfxFlags & kGfxFlagFullScreen);
    EXPECT_EQ(r.app.Camera, 3);
}

// The network port: missing, a port, and values that are no port.
TEST_F(RegistrySettingsTest, TheNetworkPortIsCheckedAgainstItsRange)
{
    struct Case {
        std::optional<std::uint32_t> stored;
        std::uint16_t port;
    };
    // Cases run in order on one key. 1 and 65535 are the bounds that are kept. A missing value, 0,
    // 65536 and 0xFFFFFFFF all give 29417.
    for (const Case c : {Case{std::nullopt, 29417}, Case{31000, 31000}, Case{1, 1}, Case{65535, 65535},
                         Case{0, 29417}, Case{65536, 29417}, Case{0xFFFFFFFFu, 29417}}) {
        // A missing case deletes the value, because the previous case's port would otherwise still
        // be stored.
        if (c.stored)
            ASSERT_TRUE(Key().set_dword("NetPort", *c.stored));
        else
            Key().delete_value("NetPort");
        Records r;
        ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
        EXPECT_EQ(r.app.NetPort, c.port) << (c.stored ? std::to_string(*c.stored) : "missing");
    }
}

// NaN and infinity read as the defaults 0.61 and 1.0, and a music volume of 4.0 reads as 1.0. The
// valid 0.5 is kept. RealismLevel 0 is stored so that the limiters come from the key at all;
// levels 1 to 4 overwrite them.
TEST_F(RegistrySettingsTest, HandEditedFloatsTakeTheirDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(Key().set_float("SoundVolume", nan));
    ASSERT_TRUE(Key().set_float("MusicVolume", 4.0f));
    ASSERT_TRUE(Key().set_dword("RealismLevel", 0));
    ASSERT_TRUE(Key().set_float("FrontLimiter", inf));
    ASSERT_TRUE(Key().set_float("RearLimiter", 0.5f));
    Records r;
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_EQ(r.settings.Audio.SoundVolume, 0.61f);
    EXPECT_EQ(r.settings.Audio.MusicVolume, 1.0f);
    EXPECT_EQ(r.settings.PlayerSetup.FrontLimiter, 1.0f);
    EXPECT_EQ(r.settings.PlayerSetup.RearLimiter, 0.5f);
}

// The accelerator has all four values stored, but the brake has only its index. The whole block
// falls back to the keyboard defaults, including the fully stored accelerator.
TEST_F(RegistrySettingsTest, AMissingControlSendsEveryControlBackToItsDefault)
{
    // The first control fully stored, the second missing its type.
    ASSERT_TRUE(Key().set_dword("Accelerator_K", 14));
    ASSERT_TRUE(Key().set_dword("Accelerator_I", 0));
    ASSERT_TRUE(Key().set_dword("Accelerator_P", 3));
    ASSERT_TRUE(Key().set_dword("Accelerator_R", 4));
    ASSERT_TRUE(Key().set_dword("Brake_I", 7));
    Records r;
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    ExpectKeyboardDefaults(r.bindings);
}

TEST_F(RegistrySettingsTest, StoredBindingsAreCutToBytesAndChecked)
{
    for (int c = 0; c < kControlCount; ++c) {
        // For example, 0x100 + c is cut to c, so the accelerator (c = 0) reads type 0. The index
        // 0xAB00 + 30 + c is cut to 30 + c.
        ASSERT_TRUE(Key().set_dword(BindingValueName(c, 'K'), 0x100 + c));  // key, low byte c
        ASSERT_TRUE(Key().set_dword(BindingValueName(c, 'I'), 0xAB00 + 30 + c));
    }
    // Rates are cut to their low byte; above 9 they read as 9, the slowest,
    // as the controls read them (a rate of 10 or more would drive a control
    // away from its input).
    ASSERT_TRUE(Key().set_dword("Brake_P", 0x205));
    ASSERT_TRUE(Key().set_dword("Brake_R", 12));
    ASSERT_TRUE(Key().set_dword("Steer Right_P", 0x10A));
    ASSERT_TRUE(Key().set_dword("Steer Right_R", 9));
    // Joystick 1 is not attached: the binding is cleared.
    ASSERT_TRUE(Key().set_dword("Hang On_K", kBindJoyButton0 + 2));
    ASSERT_TRUE(Key().set_dword("Hang On_I", 1));
    Records r;
    // One joystick is attached, so a binding to joystick 1 names a stick that is not there.
    r.joysticks = {{true, 2, 4}};
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_EQ(r.bindings.Type[kControlAccelerator], 0);
    EXPECT_EQ(r.bindings.Index[kControlAccelerator], 30);
    EXPECT_EQ(r.bindings.Type[kControlSteerLeft], 2);
    EXPECT_EQ(r.bindings.Index[kControlSteerLeft], 32);
    EXPECT_EQ(r.bindings.Rise[kControlBrake], 5);
    EXPECT_EQ(r.bindings.Fall[kControlBrake], 9);
    EXPECT_EQ(r.bindings.Rise[kControlSteerRight], 9);
    EXPECT_EQ(r.bindings.Fall[kControlSteerRight], 9);
    EXPECT_EQ(r.bindings.Type[kControlHangOn], 0);
    EXPECT_EQ(r.bindings.Index[kControlHangOn], 0);
    // The bindings are checked exactly once during the load.
    EXPECT_EQ(r.validations, 1);
}

// Type starts at 99 and Rise and Fall start at 5, so a control the reset left untouched would
// show. With no joystick, every control takes its keyboard key. Each other row shows which
// controls get joystick bindings for the given capabilities. In the last row, the first stick is
// not attached, so the second stick's index 1 is used.
TEST_F(RegistrySettingsTest, DefaultBindingsUseWhatTheJoystickHas)
{
    struct Case {
        std::vector<AttachedJoystick> sticks;
        std::int8_t type[kControlCount];  // -1: the keyboard default
        std::uint8_t index;
    };
    const Case cases[] = {
        {{}, {-1, -1, -1, -1, -1, -1, -1, -1}, 0},
        {{{true, 2, 4}}, {73, 9, 72, 8, 14, 15, 16, 17}, 0},
        {{{true, 1, 2}}, {-1, -1, 72, 8, 14, 15, -1, -1}, 0},
        {{{true, 0, 1}}, {-1, -1, -1, -1, 14, -1, -1, -1}, 0},
        {{{true, 3, 3}}, {73, 9, 72, 8, 14, 15, -1, -1}, 0},
        // The first usable joystick, by its own capabilities.
        {{{false, 6, 32}, {true, 1, 0}}, {-1, -1, 72, 8, -1, -1, -1, -1}, 1},
    };
    // The keyboard default index of each control, in control order.
    const std::uint8_t keys[kControlCount] = {30, 44, 51, 52, 57, 56, 45, 46};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sticks.size());
        ControlBlock block;
        for (int i = 0; i < kControlCount; ++i) {
            block.Type[i] = 99;
            block.Rise[i] = block.Fall[i] = 5;
        }
        ResetControlBindings(block, c.sticks);
        for (int i = 0; i < kControlCount; ++i) {
            SCOPED_TRACE(i);
            if (c.type[i] < 0) {
                EXPECT_EQ(block.Type[i], kBindKey);
                EXPECT_EQ(block.Index[i], keys[i]);
            } else {
                EXPECT_EQ(block.Type[i], c.type[i]);
                EXPECT_EQ(block.Index[i], c.index);
            }
            EXPECT_EQ(block.Rise[i], 0);
            EXPECT_EQ(block.Fall[i], 0);
        }
    }
}

// Read from the table: type 0 is a key with its index, and types 14 to 45 are buttons B0 to B31 of
// the joystick the index names. Types 4 to 7 are mouse buttons, and 1 and 2 are the mouse axes.
// Types 8 to 13 are joystick axes X, Y, Z, R, U, V on their minus side, and 64 more gives the plus
// side. So 73 reads as "J0 Y+".
TEST_F(RegistrySettingsTest, BindingNames)
{
    struct Case {
        int type, index;
        const char* name;
    };
    const Case cases[] = {
        {0, 30, "K30"},  {14, 0, "J0 B0"}, {45, 2, "J2 B31"}, {4, 0, "M B0"},   {7, 0, "M B3"},
        {1, 0, "MX-"},   {65, 0, "MX+"},   {2, 0, "MY-"},     {66, 0, "MY+"},   {8, 1, "J1 X-"},
        {73, 0, "J0 Y+"}, {10, 0, "J0 Z-"}, {75, 3, "J3 R+"}, {12, 0, "J0 U-"}, {77, 0, "J0 V+"},
    };
    for (const Case& c : cases) {
        // The name starts as "old" so a call that refuses the type can be shown not to have
        // written to it.
        std::string name = "old";
        EXPECT_TRUE(GetBindingName(name, c.type, c.index));
        EXPECT_EQ(name, c.name);
    }
    // 3 and 67, one past the mouse axes, and 46, one past the last button, have no name; neither
    // do 100 and -1.
    for (int type : {3, 67, 46, 100, -1}) {
        std::string name = "old";
        EXPECT_FALSE(GetBindingName(name, type, 0)) << type;
        EXPECT_EQ(name, "old");
    }
}

// A missing name reads as "PLAYER". A longer name is cut to 20 characters. An embedded NUL ends
// the name, and the rest of the field is zero-filled. A field smaller than 21 bytes gets as many
// characters as fit before its terminator, so the call sees the array's size.
TEST_F(RegistrySettingsTest, PlayerNameIsCutToItsField)
{
    char field[21];
    // The field is filled with 'x' so any byte the call leaves unwritten would show.
    std::memset(field, 'x', sizeof field);
    LoadPlayerName(field);
    EXPECT_STREQ(field, "PLAYER");

    ASSERT_TRUE(Key().set_string("PlayerName", std::string(150, 'N')));
    std::memset(field, 'x', sizeof field);
    LoadPlayerName(field);
    EXPECT_EQ(std::string(field), std::string(20, 'N'));

    // "Ann\0Rest" is stored with its NUL, so only "Ann" is read; bytes 3 to 20 must then all be
    // zero.
    ASSERT_TRUE(Key().set_string("PlayerName", std::string("Ann\0Rest", 8)));
    LoadPlayerName(field);
    EXPECT_STREQ(field, "Ann");
    for (std::size_t i = 3; i < sizeof field; ++i)
        EXPECT_EQ(field[i], '\0');

    // The name keeps 20 characters whatever field it goes to.
    ASSERT_TRUE(Key().set_string("PlayerName", std::string(150, 'N')));
    char big[200];
    // Every byte from 20 to 199 must be zeroed, not just the terminator.
    std::memset(big, 'x', sizeof big);
    LoadPlayerName(big);
    EXPECT_EQ(std::string(big), std::string(20, 'N'));
    for (std::size_t i = 20; i < sizeof big; ++i)
        ASSERT_EQ(big[i], '\0') << i;

    // A smaller field keeps what fits before its terminator.
    char small[6];
    LoadPlayerName(small);
    EXPECT_STREQ(small, "NNNNN");
}

// A 400-character music path is cut so that, with the backslash added, it is 259 characters long.
// An existing track folder gets its backslash appended. Neither case raises a message box.
TEST_F(RegistrySettingsTest, FolderPathsGetTheirSeparator)
{
    ASSERT_TRUE(Key().set_string("CDMusic", std::string(400, 'M')));
    const std::filesystem::path tracks = torvane_test::make_temp_dir("tracks");
    ASSERT_TRUE(Key().set_string("CDTrack", tracks.string()));
    Records r;
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_EQ(std::string(r.app.CDTrack), tracks.string() + "\\");
    const std::string music = r.app.CDMusic;
    EXPECT_EQ(music.size(), 259u);
    EXPECT_EQ(music.back(), '\\');
    EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

// A track folder that is not there would fail every race: the game's own
// tracks are used, and the player is told which setting named what.
TEST_F(RegistrySettingsTest, AMissingTrackFolderFallsBackToTheGamesOwnTracks)
{
    // Boxes from earlier loads are cleared so that exactly one box can be counted for this load.
    platform::clear_recorded_message_boxes();
    ASSERT_TRUE(Key().set_string("CDTrack", "/no/such/tracks"));
    Records r;
    ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
    EXPECT_STREQ(r.app.CDTrack, "");
    const auto boxes = platform::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The message quotes the path with the backslash the load added, followed by the name of the
    // setting.
    EXPECT_NE(boxes[0].text.find("\"/no/such/tracks\\\" named by the setting \"CDTrack\""), std::string::npos)
        << boxes[0].text;
}

// Race options out of their range (values edited by hand) take their
// defaults: a lap count the race's lap counter (which stops at 127) could
// never reach, a race of no laps (as first written 0 was taken, and the race
// then ended with nobody classified as finished), a weather beyond the
// random one.
TEST_F(RegistrySettingsTest, RaceOptionsOutOfTheirRangeTakeTheirDefaults)
{
    // Laps of 0, 100000 or 0xFFFFFFFF read as 3, while 1 and 127 are kept. Weather 3 is kept, and
    // 4 and 0x80000000 read as 0.
    struct Case {
        const char* name;
        std::uint32_t stored;
        std::int32_t read;
    };
    const Case cases[] = {
        {"NumArcadeLaps", 100000, 3},        {"NumArcadeLaps", 127, 127},
        {"NumSimulationLaps", 0xFFFFFFFFu, 3}, {"NumSimulationLaps", 0, 3},
        {"NumArcadeLaps", 0, 3},             {"NumSimulationLaps", 1, 1},
        {"Weather", 4, 0},                   {"Weather", 3, 3},
        {"Weather", 0x80000000u, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Key().set_dword(c.name, c.stored));
        Records r;
        ASSERT_EQ(r.app.LoadSettings(), kSettingsOk);
        const RaceOptions& race = r.settings.Race;
        const std::string name = c.name;
        const std::int32_t read = name == "NumArcadeLaps"       ? race.NumArcadeLaps
                                  : name == "NumSimulationLaps" ? race.NumSimulationLaps
                                                                : race.Weather;
        EXPECT_EQ(read, c.read) << c.name << " " << c.stored;
        // Each case stores a single value; deleting it keeps that value out of the next case,
        // which may test another name.
        ASSERT_TRUE(Key().delete_value(c.name));
    }
}

// On success, word 0 holds a fixed value and words 4 and 5 equal the two halves program_version
// reports. With an injected version-info fault, the call returns false and leaves word 0 at 0.
TEST_F(RegistrySettingsTest, FileVersionFillsTheVersionBlock)
{
    GameApp app;
    ASSERT_TRUE(GetFileVersion(app));
    EXPECT_EQ(app.m_versionBlock[0], 0xFEEF04BDu);
    std::uint32_t ms = 0, ls = 0;
    ASSERT_TRUE(platform::program_version(ms, ls));
    EXPECT_EQ(app.m_versionBlock[4], ms);
    EXPECT_EQ(app.m_versionBlock[5], ls);

    GameApp other;
    platform::fail_next(platform::Fault::VersionInfo);
    EXPECT_FALSE(GetFileVersion(other));
    EXPECT_EQ(other.m_versionBlock[0], 0u);
}

// Without Link, LoadSettings, SaveAudio and SaveControls throw logic_error and leave no key
// behind. SaveCamera uses only the application record, so it still succeeds.
TEST_F(RegistrySettingsTest, UnlinkedRecordsAreAProgramError)
{
    GameApp app;
    EXPECT_THROW(app.LoadSettings(), std::logic_error);
    EXPECT_THROW(app.SaveAudio(), std::logic_error);
    EXPECT_THROW(app.SaveControls(), std::logic_error);
    EXPECT_FALSE(Key().exists());
    EXPECT_TRUE(app.SaveCamera());  // needs nothing beyond the application record
}

// The full settings key of the set-up tool.

TEST_F(RegistrySettingsTest, FullKeyRoundTrips)
{
    // SaveRegistry writes into the full key only: 23 named settings plus 32 more. LoadRegistry on
    // records linked to the same joystick list reads every field back unchanged. The brake's
    // binding passes a single check.
    Records a;
    a.app.Flags = 3;
    a.app.GfxFlags = 0x2F;
    a.app.RaceFlags = 0x40;
    a.app.m_PlayerTemplate.Setup.PlayerFlags = 0x42;
    a.app.m_PlayerTemplate.Setup.FrontLimiter = 0.85f;
    a.app.m_PlayerTemplate.Setup.RearLimiter = 0.825f;
    a.app.HRes = 800;
    a.app.VRes = 600;
    a.app.ZClipping = 500;
    a.app.Shrink = 200;
    a.app.Details = 2;
    a.app.EngineDetails = 2;
    a.app.m_nRiders = 12;
    a.app.m_PlayerTemplate.RiderIndex = 20;
    a.app.m_nLaps = 5;
    a.app.m_nWeather = 1;
    a.app.m_nSession = 4;
    a.app.m_nSkill = 2;
    a.app.DDrawDriver = 1;
    a.app.D3DDriver = 2;
    std::strcpy(a.app.m_szTrack, "Monza");
    a.bindings.Type[kControlBrake] = 9;
    a.bindings.Rise[kControlBrake] = 4;
    a.joysticks = {{true, 2, 4}};
    ASSERT_TRUE(a.app.SaveRegistry());
    EXPECT_EQ(StoredNames(kFullSettingsKeyPath).size(), 23u + 32u);
    EXPECT_EQ(RegistryKey(kFullSettingsKeyPath).get_string("Track"), "Monza");

    Records b;
    // Only the joysticks are copied from the first set of records, so the brake's joystick binding
    // is not cleared when the bindings are checked.
    b.joysticks = a.joysticks;
    b.Link();
    ASSERT_EQ(b.app.LoadRegistry(), kSettingsOk);
    EXPECT_EQ(b.app.Flags, 3u);
    EXPECT_EQ(b.app.GfxFlags, 0x2Fu);
    EXPECT_EQ(b.app.RaceFlags, 0x40u);
    EXPECT_EQ(b.app.m_PlayerTemplate.Setup.PlayerFlags, 0x42u);
    EXPECT_EQ(b.app.m_PlayerTemplate.Setup.FrontLimiter, 0.85f);
    EXPECT_EQ(b.app.m_PlayerTemplate.Setup.RearLimiter, 0.825f);
    EXPECT_EQ(b.app.HRes, 800);
    EXPECT_EQ(b.app.VRes, 600);
    EXPECT_EQ(b.app.ZClipping, 500);
    EXPECT_EQ(b.app.Shrink, 200);
    EXPECT_EQ(b.app.Details, 2);
    EXPECT_EQ(b.app.EngineDetails, 2);
    EXPECT_EQ(b.app.m_nRiders, 12);
    EXPECT_EQ(b.app.m_PlayerTemplate.RiderIndex, 20);
    EXPECT_EQ(b.app.m_nLaps, 5);
    EXPECT_EQ(b.app.m_nWeather, 1);
    EXPECT_EQ(b.app.m_nSession, 4);
    EXPECT_EQ(b.app.m_nSkill, 2);
    EXPECT_EQ(b.app.DDrawDriver, 1);
    EXPECT_EQ(b.app.D3DDriver, 2);
    EXPECT_STREQ(b.app.m_szTrack, "Monza");
    EXPECT_EQ(b.bindings.Type[kControlBrake], 9);
    EXPECT_EQ(b.bindings.Rise[kControlBrake], 4);
    EXPECT_EQ(b.validations, 1);
    // The game's own key is not touched.
    EXPECT_FALSE(Key().exists());
}

// Out-of-range values for riders, human rider, weather and session, and a NaN limiter, are
// refused, so the preset fields keep their values. Weather 3 is refused here, although the game's
// own key accepts 3. The track name is kept to its first 11 characters.
TEST_F(RegistrySettingsTest, FullKeyRefusesValuesThatWouldIndexOutOfRange)
{
    RegistryKey full(kFullSettingsKeyPath);
    ASSERT_TRUE(full.set_dword("NumRiders", 33));
    ASSERT_TRUE(full.set_dword("HumanRider", 0xFFFFFFFF));
    ASSERT_TRUE(full.set_dword("Weather", 3));
    ASSERT_TRUE(full.set_dword("Session", 7));
    ASSERT_TRUE(full.set_float("FrontLimiter", std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(full.set_string("Track", "AVeryLongTrackName"));
    Records r;
    r.app.m_nRiders = 8;
    r.app.m_PlayerTemplate.RiderIndex = 3;
    r.app.m_nWeather = 2;
    r.app.m_nSession = 6;
    r.app.m_PlayerTemplate.Setup.FrontLimiter = 0.5f;
    ASSERT_EQ(r.app.LoadRegistry(), kSettingsOk);
    EXPECT_EQ(r.app.m_nRiders, 8);
    EXPECT_EQ(r.app.m_PlayerTemplate.RiderIndex, 3);
    EXPECT_EQ(r.app.m_nWeather, 2);
    EXPECT_EQ(r.app.m_nSession, 6);
    EXPECT_EQ(r.app.m_PlayerTemplate.Setup.FrontLimiter, 0.5f);
    EXPECT_STREQ(r.app.m_szTrack, "AVeryLongTr");
}

// A missing full key gives kSettingsKeyMissing and leaves HRes as it was, and deleting the missing
// key still reports success. Once both keys exist, deleting removes only the full key.
TEST_F(RegistrySettingsTest, FullKeyMissingAndDeleted)
{
    Records r;
    r.app.HRes = 123;
    EXPECT_EQ(r.app.LoadRegistry(), kSettingsKeyMissing);
    EXPECT_EQ(r.app.HRes, 123);
    EXPECT_TRUE(DeleteSettingsKey());

    ASSERT_TRUE(r.app.SaveRegistry());
    ASSERT_TRUE(Key().create());
    std::string error;
    EXPECT_TRUE(DeleteSettingsKey(&error)) << error;
    EXPECT_FALSE(RegistryKey(kFullSettingsKeyPath).exists());
    EXPECT_TRUE(Key().exists()) << "only the full key goes";
}

} // namespace
