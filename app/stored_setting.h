#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/registry.h"

// One value of the settings store as the game keeps it: its name, its type
// (the template argument: a 32-bit word, a whole number kept as the bits of
// a word, or a float kept as its bits), the value a missing one reads as
// (none where the reader works it out or keeps what it had), and the range a
// stored value must lie in to be taken. app/settings_values.h lists every
// value; the loaders and the savers take their names from there only.
template <class T>
struct StoredSetting {
    const char* Name;
    std::optional<T> Default = std::nullopt;
    T Lo = std::numeric_limits<T>::lowest();
    T Hi = std::numeric_limits<T>::max();

    // A value a player may have edited by hand is taken when it lies in the
    // range (a float also only when it is finite, so that a value edited by
    // hand to NaN never reaches the simulation).
    constexpr bool Accepts(T value) const
    {
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value))
                return false;
        }
        return value >= Lo && value <= Hi;
    }
};
using WordSetting = StoredSetting<std::uint32_t>;
using IntSetting = StoredSetting<std::int32_t>;
using FloatSetting = StoredSetting<float>;

// A text value, with the text a missing one reads as.
struct TextSetting {
    const char* Name;
    const char* Default = "";
};

// Reads typed values of one key.
class SettingsReader {
public:
    explicit SettingsReader(const platform::RegistryKey& key) : key_(key) {}

    // The stored value when it is there and accepted, else `fallback`.
    template <class T>
    T Get(const StoredSetting<T>& setting, T fallback) const
    {
        const std::optional<T> value = Stored(setting);
        return value && setting.Accepts(*value) ? *value : fallback;
    }
    // The same with the setting's own default.
    template <class T>
    T Get(const StoredSetting<T>& setting) const
    {
        if (!setting.Default)
            throw std::logic_error(std::string("the setting \"") + setting.Name + "\" has no default");
        return Get(setting, *setting.Default);
    }
    // Stores the value into `field` when it is there and accepted; the field
    // keeps what it had otherwise.
    template <class T, class Field>
    void Read(const StoredSetting<T>& setting, Field& field) const
    {
        const std::optional<T> value = Stored(setting);
        if (value && setting.Accepts(*value))
            field = static_cast<Field>(*value);
    }
    // A text into a character field, cut to fit with its terminator; the
    // field keeps what it had when the value is missing.
    template <std::size_t N>
    void Read(const TextSetting& setting, char (&field)[N]) const
    {
        const auto value = key_.get_string(setting.Name);
        if (!value)
            return;
        const std::size_t length = std::min({value->find('\0'), value->size(), N - 1});
        std::memset(field, 0, N);
        std::memcpy(field, value->data(), length);
    }
    std::string Get(const TextSetting& setting) const
    {
        return key_.get_string(setting.Name).value_or(setting.Default);
    }

private:
    template <class T>
    std::optional<T> Stored(const StoredSetting<T>& setting) const
    {
        if constexpr (std::is_same_v<T, float>) {
            return key_.get_float(setting.Name);
        } else {
            const auto word = key_.get_dword(setting.Name);
            return word ? std::optional<T>(static_cast<T>(*word)) : std::nullopt;
        }
    }

    const platform::RegistryKey& key_;
};
