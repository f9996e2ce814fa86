#include "app/registry_settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/game_app.h"
#include "app/game_error.h"
#include "app/settings_values.h"
#include "app/settings_writer.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"
#include "platform/registry.h"
#include "platform/resources.h"

// The game settings and the control block are records of subsystems built
// on this one; only their fields (and header-only constants) are used here,
// so this library does not link theirs.
#include "champ/game_settings.h"
#include "input/control_block.h"

namespace {

namespace S = settings_key;

// The value names of the eight controls' bindings, in control order.
constexpr const char* kBindingStems[kControlCount] = {
    "Accelerator", "Brake", "Steer Left", "Steer Right", "Shift Up", "Shift Down", "Hang On", "Look Behind",
};

constexpr RealismPreset kRealismPresets[] = {
    {0x62, 1.0f, 1.0f},
    {0x42, 0.85f, 0.825f},
    {0x400, 0.7f, 0.65f},
    {0x610, 0.4f, 0.3f},
};

constexpr DetailPreset kDetailPresets[] = {
    {200, 0, 0, 0, kGfxFlagNoSky},
    {300, 1, 1, 100, kGfxFlagAmbient},
    {500, 2, 2, 200, kGfxFlagAmbient | kGfxFlagPhotoreal | kGfxFlagDarkline},
    {800, 4, 2, 200, kGfxFlagAmbient | kGfxFlagPhotoreal | kGfxFlagDarkline},
};

// The default keys of the eight controls (keyboard key numbers).
constexpr std::uint8_t kDefaultKeys[kControlCount] = {30, 44, 51, 52, 57, 56, 45, 46};

// The records beside the application record; a missing one is a mistake in
// the program's start-up, not something a player can cause.
GameSettings& LinkedSettings(const SettingsLinks& links)
{
    if (!links.Settings)
        throw std::logic_error("the registry settings have no game settings to fill");
    return *links.Settings;
}

ControlBlock& LinkedBindings(const SettingsLinks& links)
{
    if (!links.Bindings || !links.Joysticks || !links.ValidateBindings)
        throw std::logic_error("the registry settings have no input bindings to fill");
    return *links.Bindings;
}

const DisplayModeQuery& LinkedDisplays(const SettingsLinks& links)
{
    const DisplayModeQuery& d = links.Displays;
    if (!d.DriverCount || !d.DeviceCount || !d.HasMode)
        throw std::logic_error("the registry settings have no display drivers to check");
    return d;
}

// A folder path from the key: at most 259 bytes with its separator, which
// a path that is not empty gets at its end.
void ReadFolder(const SettingsReader& in, const TextSetting& setting, char (&field)[kFolderPathBytes])
{
    std::memset(field, 0, sizeof field);
    std::string text = in.Get(setting);
    text = text.substr(0, text.find('\0'));
    if (text.empty())
        return;
    text.resize(std::min(text.size(), kFolderPathBytes - 2));
    text += '\\';
    std::memcpy(field, text.data(), text.size());
}

void LoadDriving(const SettingsReader& in, GameSettings& settings)
{
    const std::int32_t level = in.Get(S::RealismLevel);
    settings.RealismLevel = level;
    if (const RealismPreset* preset = FindRealismPreset(level)) {
        settings.PlayerSetup.PlayerFlags = preset->PlayerFlags;
        settings.PlayerSetup.FrontLimiter = preset->FrontLimiter;
        settings.PlayerSetup.RearLimiter = preset->RearLimiter;
        return;
    }
    settings.PlayerSetup.PlayerFlags = in.Get(S::PlayerFlags);
    settings.PlayerSetup.FrontLimiter = in.Get(S::FrontLimiter);
    settings.PlayerSetup.RearLimiter = in.Get(S::RearLimiter);
}

// The stored driver pair, or the last pair of the renderer's lists; a pair
// that offers none of the three modes gives way to the last pair that does.
void LoadDrivers(const SettingsReader& in, const DisplayModeQuery& displays, GameApp& app)
{
    const int lastDriver = displays.DriverCount() - 1;
    app.DDrawDriver = in.Get(S::DDrawDriver, lastDriver);
    const int lastDevice = app.DDrawDriver >= 0 && app.DDrawDriver <= lastDriver
                               ? displays.DeviceCount(app.DDrawDriver) - 1
                               : -1;
    app.D3DDriver = in.Get(S::D3DDriver, lastDevice);
    if (GetVideoModeMask(displays, app.DDrawDriver, app.D3DDriver) != 0)
        return;
    for (int driver = lastDriver; driver >= 0; --driver) {
        for (int device = displays.DeviceCount(driver) - 1; device >= 0; --device) {
            if (GetVideoModeMask(displays, driver, device) != 0) {
                app.DDrawDriver = driver;
                app.D3DDriver = device;
                return;
            }
        }
    }
    throw GameError("nessun modo disponibile");
}

void LoadResolution(const SettingsReader& in, std::uint32_t mask, GameApp& app)
{
    const std::int32_t stored = in.Get(S::HRes);
    const bool kept = (stored == 320 && (mask & kMode320x200)) || (stored == 640 && (mask & kMode640x480)) ||
                      (stored == 800 && (mask & kMode800x600));
    if (kept)
        app.HRes = stored;
    else if (mask == (kMode320x200 | kMode640x480 | kMode800x600))
        app.HRes = 640;
    else if (!(mask & kMode320x200) && (mask & kMode640x480))
        app.HRes = 640;
    else if (!(mask & kMode320x200))
        app.HRes = 800;
    else
        app.HRes = 320;
    app.VRes = app.HRes == 320 ? 200 : (app.HRes == 640 ? 480 : 600);
}

void LoadGraphics(const SettingsReader& in, GameApp& app, GameSettings& settings)
{
    const std::int32_t level = in.Get(S::DetailLevel);
    settings.DetailLevel = level;
    if (const DetailPreset* preset = FindDetailPreset(level)) {
        app.ZClipping = preset->ZClipping;
        app.Details = preset->Details;
        app.EngineDetails = preset->EngineDetails;
        app.Shrink = preset->Shrink;
        app.GfxFlags |= preset->GfxFlags;
        return;
    }
    app.ZClipping = in.Get(S::ZClipping);
    app.Shrink = in.Get(S::Shrink);
    app.Details = in.Get(S::Details);
    app.EngineDetails = in.Get(S::EngineDetails);
    app.GfxFlags |= in.Get(S::GfxFlags);
}

// The race options' and the audio options' values with their fields, in
// the order they have always been written: saving and loading both go
// through these lists.
template <class Race, class Visit>
void EachRaceValue(Race& race, Visit&& f)
{
    f(S::NumArcadeLaps, race.NumArcadeLaps);
    f(S::NumSimulationLaps, race.NumSimulationLaps);
    f(S::NumArcadeRiders, race.NumArcadeRiders);
    f(S::NumSimulationRiders, race.NumSimulationRiders);
    f(S::CpuDifficulty, race.CpuDifficulty);
    f(S::Weather, race.Weather);
    f(S::CpuMulti, race.CpuMulti);
    f(S::Km, race.Km);
}

template <class Audio, class Visit>
void EachAudioValue(Audio& audio, Visit&& f)
{
    f(S::Sound, audio.Sound);
    f(S::SoundVolume, audio.SoundVolume);
    f(S::Music, audio.Music);
    f(S::MusicVolume, audio.MusicVolume);
}

// The port network sessions are hosted and looked for on; a value that is
// no port (0 or above 65535) reads as the default.
std::uint16_t LoadNetPort(const SettingsReader& in)
{
    return static_cast<std::uint16_t>(in.Get(S::NetPort));
}

// Each control's four values; when a control has no stored type, every
// control goes back to its default binding (the ones read so far too).
void LoadBindings(const platform::RegistryKey& key, const SettingsLinks& links)
{
    ControlBlock& block = LinkedBindings(links);
    for (int control = 0; control < kControlCount; ++control) {
        const auto type = key.get_dword(BindingValueName(control, 'K'));
        if (!type) {
            ResetControlBindings(block, links.Joysticks());
            return;
        }
        const auto part = [&](char p) {
            return static_cast<std::uint8_t>(key.get_dword(BindingValueName(control, p)).value_or(0) & 0xFF);
        };
        block.Type[control] = static_cast<std::int8_t>(*type & 0xFF);
        block.Index[control] = part('I');
        block.Rise[control] = BindingRate(part('P'));
        block.Fall[control] = BindingRate(part('R'));
    }
}

// The product version words of the application record.
void WriteVersions(SettingsWriter& out, const GameApp& app)
{
    out.Put(S::VersionMS, app.m_versionBlock[4]);
    out.Put(S::VersionLS, app.m_versionBlock[5]);
}

} // namespace

const RealismPreset* FindRealismPreset(std::int32_t level)
{
    return level >= 1 && level <= 4 ? &kRealismPresets[level - 1] : nullptr;
}

const DetailPreset* FindDetailPreset(std::int32_t level)
{
    return level >= 1 && level <= 4 ? &kDetailPresets[level - 1] : nullptr;
}

bool GetFileVersion(GameApp& app)
{
    platform::VersionBlock block{};
    if (!platform::program_version_block(block))
        return false;
    app.m_versionBlock = block;
    return true;
}

std::uint32_t GetVideoModeMask(const DisplayModeQuery& displays, int ddrawDriver, int d3dDriver)
{
    if (ddrawDriver < 0 || ddrawDriver >= displays.DriverCount())
        return 0;
    if (d3dDriver < 0 || d3dDriver >= displays.DeviceCount(ddrawDriver))
        return 0;
    std::uint32_t mask = 0;
    if (displays.HasMode(ddrawDriver, d3dDriver, 320, 200))
        mask |= kMode320x200;
    if (displays.HasMode(ddrawDriver, d3dDriver, 640, 480))
        mask |= kMode640x480;
    if (displays.HasMode(ddrawDriver, d3dDriver, 800, 600))
        mask |= kMode800x600;
    return mask;
}

void ResetControlBindings(ControlBlock& block, const std::vector<AttachedJoystick>& joysticks)
{
    for (int control = 0; control < kControlCount; ++control) {
        block.ClearBinding(control);
        block.Type[control] = kBindKey;
        block.Index[control] = kDefaultKeys[control];
    }
    // The first usable joystick, judged by its own axes and buttons.
    for (std::size_t j = 0; j < joysticks.size(); ++j) {
        const AttachedJoystick& stick = joysticks[j];
        if (!stick.Usable)
            continue;
        const auto bind = [&](int control, int type) {
            block.Type[control] = static_cast<std::int8_t>(type);
            block.Index[control] = static_cast<std::uint8_t>(j);
        };
        constexpr int kAxisX = kBindJoyAxisX, kAxisY = kBindJoyAxisX + 1;
        if (stick.Axes >= 2) {
            bind(kControlAccelerator, kAxisY | kBindNegative);
            bind(kControlBrake, kAxisY);
        }
        if (stick.Axes >= 1) {
            bind(kControlSteerLeft, kAxisX | kBindNegative);
            bind(kControlSteerRight, kAxisX);
        }
        if (stick.Buttons >= 1)
            bind(kControlShiftUp, kBindJoyButton0);
        if (stick.Buttons >= 2)
            bind(kControlShiftDown, kBindJoyButton0 + 1);
        if (stick.Buttons >= 4) {
            bind(kControlHangOn, kBindJoyButton0 + 2);
            bind(kControlLookBehind, kBindJoyButton0 + 3);
        }
        break;
    }
}

bool GetBindingName(std::string& name, int type, int index)
{
    char text[32];
    if (type == kBindKey) {
        std::snprintf(text, sizeof text, "K%d", index);
    } else if (type >= kBindJoyButton0 && type < kBindJoyButton0 + kBindJoyButtonCount) {
        std::snprintf(text, sizeof text, "J%d B%d", index, type - kBindJoyButton0);
    } else if (type >= kBindMouseButton0 && type < kBindMouseButton0 + kBindMouseButtonCount) {
        std::snprintf(text, sizeof text, "M B%d", type - kBindMouseButton0);
    } else {
        const char sign = (type & kBindNegative) ? '+' : '-';
        static constexpr const char kJoyAxes[] = "XYZRUV";
        const int axis = type & ~kBindNegative;
        if (axis == kBindMouseX)
            std::snprintf(text, sizeof text, "MX%c", sign);
        else if (axis == kBindMouseY)
            std::snprintf(text, sizeof text, "MY%c", sign);
        else if (axis >= kBindJoyAxisX && axis < kBindJoyAxisX + kBindJoyAxisCount)
            std::snprintf(text, sizeof text, "J%d %c%c", index, kJoyAxes[axis - kBindJoyAxisX], sign);
        else
            return false;
    }
    name = text;
    return true;
}

std::string BindingValueName(int control, char part)
{
    if (control < 0 || control >= kControlCount)
        throw std::out_of_range("no such control");
    return std::string(kBindingStems[control]) + '_' + part;
}

void LoadPlayerName(std::span<char> field)
{
    if (field.empty())
        return;
    const platform::RegistryKey key(kSettingsKeyPath);
    std::string name = SettingsReader(key).Get(S::PlayerName);
    // At most 99 characters are read; the championship keeps 20 of them,
    // and so does any field, however large.
    name = name.substr(0, std::min(name.find('\0'), kPlayerNameReadBytes - 1));
    name.resize(std::min({name.size(), kPlayerNameChars, field.size() - 1}));
    std::fill(field.begin(), field.end(), '\0');
    std::memcpy(field.data(), name.data(), name.size());
}

void GameApp::SetSettingsLinks(const SettingsLinks& links)
{
    m_settingsLinks = links;
}

std::int32_t GameApp::LoadSettings()
{
    GameSettings& settings = LinkedSettings(m_settingsLinks);
    const DisplayModeQuery& displays = LinkedDisplays(m_settingsLinks);
    LinkedBindings(m_settingsLinks);

    // A key that cannot be made (the settings folder cannot be created or
    // written) reads as empty: the game runs on every default, and the
    // player is told once that nothing he changes will be kept.
    platform::RegistryKey key(kSettingsKeyPath);
    std::int32_t result = kSettingsOk;
    if (!key.create()) {
        std::fprintf(stderr,
                     "The settings folder \"%s\" cannot be used (%s): the game runs on its defaults and "
                     "settings will not be kept.\n",
                     platform::registry_folder().c_str(), key.last_error().c_str());
        result = kSettingsKeyUnusable;
    }
    const SettingsReader in(key);

    ReadFolder(in, S::CDTrack, CDTrack);
    // A track folder that is not there would fail every race's loading: the
    // game's own tracks are used instead, and the player is told.
    if (CDTrack[0] != '\0' && !platform::resolve_existing(CDTrack)) {
        platform::message_box(std::string("The track folder \"") + CDTrack +
                                  "\" named by the setting \"CDTrack\" is not there: the game's own tracks are used.",
                              "Torvane", platform::MB_ICONEXCLAMATION);
        std::memset(CDTrack, 0, sizeof CDTrack);
    }
    ReadFolder(in, S::CDMusic, CDMusic);

    Camera = in.Get(S::Camera);
    if (in.Get(S::Fullscreen) != 0)
        GfxFlags |= kGfxFlagFullScreen;
    else
        GfxFlags &= ~kGfxFlagFullScreen;
    LoadDriving(in, settings);

    LoadDrivers(in, displays, *this);
    LoadResolution(in, GetVideoModeMask(displays, DDrawDriver, D3DDriver), *this);
    LoadGraphics(in, *this, settings);

    // A value missing or refused takes its default.
    const auto load = [&](const auto& setting, auto& field) { field = in.Get(setting); };
    EachRaceValue(settings.Race, load);
    EachAudioValue(settings.Audio, load);
    NetPort = LoadNetPort(in);

    LoadBindings(key, m_settingsLinks);
    m_settingsLinks.ValidateBindings(*m_settingsLinks.Bindings);
    return result;
}

bool GameApp::SaveRaceSettings()
{
    const RaceOptions& race = LinkedSettings(m_settingsLinks).Race;
    SettingsWriter out(kSettingsKeyPath, "race settings");
    WriteVersions(out, *this);
    EachRaceValue(race, [&](const auto& setting, const auto& field) { out.Put(setting, field); });
    return out.Finish();
}

bool GameApp::SaveDrivers()
{
    SettingsWriter out(kSettingsKeyPath, "display drivers");
    out.Put(S::DDrawDriver, DDrawDriver);
    out.Put(S::D3DDriver, D3DDriver);
    return out.Finish();
}

bool GameApp::SaveCamera()
{
    SettingsWriter out(kSettingsKeyPath, "camera");
    WriteVersions(out, *this);
    out.Put(S::Camera, Camera);
    return out.Finish();
}

bool GameApp::SaveControls()
{
    const ControlBlock& block = LinkedBindings(m_settingsLinks);
    SettingsWriter out(kSettingsKeyPath, "controls");
    WriteVersions(out, *this);
    for (int control = 0; control < kControlCount; ++control) {
        out.Dword(BindingValueName(control, 'K').c_str(), static_cast<std::uint8_t>(block.Type[control]));
        out.Dword(BindingValueName(control, 'I').c_str(), block.Index[control]);
        out.Dword(BindingValueName(control, 'P').c_str(), block.Rise[control]);
        out.Dword(BindingValueName(control, 'R').c_str(), block.Fall[control]);
    }
    return out.Finish();
}

bool GameApp::SaveDriving()
{
    const GameSettings& settings = LinkedSettings(m_settingsLinks);
    SettingsWriter out(kSettingsKeyPath, "driving settings");
    WriteVersions(out, *this);
    out.Put(S::PlayerFlags, settings.PlayerSetup.PlayerFlags);
    out.Put(S::FrontLimiter, settings.PlayerSetup.FrontLimiter);
    out.Put(S::RearLimiter, settings.PlayerSetup.RearLimiter);
    out.Put(S::RealismLevel, settings.RealismLevel);
    return out.Finish();
}

bool GameApp::SaveGraphics()
{
    const GameSettings& settings = LinkedSettings(m_settingsLinks);
    SettingsWriter out(kSettingsKeyPath, "graphics settings");
    WriteVersions(out, *this);
    out.Put(S::HRes, HRes);
    out.Put(S::ZClipping, ZClipping);
    out.Put(S::Shrink, Shrink);
    out.Put(S::Details, Details);
    out.Put(S::EngineDetails, EngineDetails);
    out.Put(S::DetailLevel, settings.DetailLevel);
    // Full screen is the player's start-up choice ("Fullscreen"), not part
    // of the stored graphics flags.
    out.Put(S::GfxFlags, GfxFlags & ~kGfxFlagFullScreen);
    return out.Finish();
}

bool GameApp::SaveAudio()
{
    const AudioOptions& audio = LinkedSettings(m_settingsLinks).Audio;
    SettingsWriter out(kSettingsKeyPath, "audio settings");
    WriteVersions(out, *this);
    EachAudioValue(audio, [&](const auto& setting, const auto& field) { out.Put(setting, field); });
    return out.Finish();
}
