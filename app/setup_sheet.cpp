/*
 * Saves and loads the full settings key: the two version words, a fixed list of application and
 * player-template fields, then four values for each input control's binding. Saving and loading
 * walk the same list in EachFullKeyValue, so a field added there is both written and read. Both
 * calls need the settings links to carry a bindings block and its validator, and they throw before
 * touching the key when either is missing. A missing key on load is reported as
 * kSettingsKeyMissing and leaves every field as it was.
 */
#include "app/setup_sheet.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "app/game_app.h"
#include "app/registry_settings.h"
#include "app/settings_values.h"
#include "app/settings_writer.h"
#include "platform/registry.h"

// Only the control block's fields are used here (see registry_settings.cpp).
#include "input/control_block.h"

namespace {

namespace F = full_settings_key;

// Throws std::logic_error unless both the bindings block and its validator are linked, so saving
// or loading fails before the key is opened.
ControlBlock& LinkedBindings(const SettingsLinks& links)
{
    if (!links.Bindings || !links.ValidateBindings)
        throw std::logic_error("the full settings key has no input bindings to fill");
    return *links.Bindings;
}

// Hands each value of the key with its field to `f`, in the order the key
// has always been written: saving and loading both go through this list.
template <class App, class Visit>
void EachFullKeyValue(App& app, Visit&& f)
{
    auto& setup = app.m_PlayerTemplate.Setup;
    f(F::Flags, app.Flags);
    f(F::GfxFlags, app.GfxFlags);
    f(F::RaceFlags, app.RaceFlags);
    f(F::PlayerBikeFlags, setup.PlayerFlags);
    f(F::FrontLimiter, setup.FrontLimiter);
    f(F::RearLimiter, setup.RearLimiter);
    f(F::HRes, app.HRes);
    f(F::VRes, app.VRes);
    f(F::ZClipping, app.ZClipping);
    f(F::Shrink, app.Shrink);
    f(F::Details, app.Details);
    f(F::EngineDetails, app.EngineDetails);
    f(F::NumRiders, app.m_nRiders);
    f(F::HumanRider, app.m_PlayerTemplate.RiderIndex);
    f(F::NumLaps, app.m_nLaps);
    f(F::Weather, app.m_nWeather);
    f(F::Session, app.m_nSession);
    f(F::Skill, app.m_nSkill);
    f(F::DDrawDriver, app.DDrawDriver);
    f(F::D3DDriver, app.D3DDriver);
    f(F::Track, app.m_szTrack);
}

} // namespace

bool GameApp::SaveRegistry()
{
    const ControlBlock& block = LinkedBindings(m_settingsLinks);
    SettingsWriter out(kFullSettingsKeyPath, "full settings");
    out.Put(F::VersionMS, m_versionBlock[4]);
    out.Put(F::VersionLS, m_versionBlock[5]);
    // Put picks its overload from the setting's type, so each field is stored as the word, int,
    // float or text its setting declares.
    EachFullKeyValue(*this, [&](const auto& setting, const auto& field) { out.Put(setting, field); });
    for (int control = 0; control < kControlCount; ++control) {
        // The type code is cast to uint8 so a negative code keeps only its low byte: -1 is stored
        // as 255, not 0xFFFFFFFF.
        out.Dword(BindingValueName(control, 'K'), static_cast<std::uint8_t>(block.Type[control]));
        out.Dword(BindingValueName(control, 'I'), block.Index[control]);
        out.Dword(BindingValueName(control, 'P'), block.Rise[control]);
        out.Dword(BindingValueName(control, 'R'), block.Fall[control]);
    }
    // False when the key did not open or any value failed, after the player has been shown why.
    return out.Finish();
}

std::int32_t GameApp::LoadRegistry()
{
    ControlBlock& block = LinkedBindings(m_settingsLinks);
    const platform::RegistryKey key(kFullSettingsKeyPath);
    // Returns before reading anything, so the fields and bindings keep their current values.
    if (!key.exists())
        return kSettingsKeyMissing;
    const SettingsReader in(key);
    EachFullKeyValue(*this, [&](const auto& setting, auto& field) { in.Read(setting, field); });
    for (int control = 0; control < kControlCount; ++control) {
        // Each part is applied only when present; a missing one leaves that part of the block
        // unchanged.
        const auto part = [&](char p) { return key.get_dword(BindingValueName(control, p)); };
        if (const auto type = part('K'))
            block.Type[control] = static_cast<std::int8_t>(*type & 0xFF);
        if (const auto index = part('I'))
            block.Index[control] = static_cast<std::uint8_t>(*index & 0xFF);
        if (const auto rise = part('P'))
            block.Rise[control] = BindingRate(*rise);
        if (const auto fall = part('R'))
            block.Fall[control] = BindingRate(*fall);
    }
    // Runs once after every control is read, so it sees the whole block, including parts kept from
    // before.
    m_settingsLinks.ValidateBindings(block);
    return kSettingsOk;
}

bool DeleteSettingsKey(std::string* error)
{
    // A key that is not there counts as deleted, so the call returns true without trying to delete
    // it.
    if (!platform::RegistryKey(kFullSettingsKeyPath).exists())
        return true;
    return platform::RegistryKey::delete_key(kFullSettingsKeyPath, error);
}
