// The player's chosen name in the preference store, where there is no login name to sign in with (the
// browser). The store keeps ints only, so the name is kept one character code a key, with its length.
#pragma once

#include <optional>
#include <string>

namespace kd {
class PreferenceStore;
}

namespace kd::app {

/// Key of the name's length; the characters are under "<key>.0", "<key>.1", ...
inline constexpr const char* kPlayerNameKey = "PlayerName";

/// True for a name the backend takes: 2 to 20 letters, digits, '-' or '_'.
bool validPlayerName(const std::string& name);
/// The stored name, or nothing when none is stored or what is stored is not a valid name.
std::optional<std::string> storedPlayerName(PreferenceStore& store);
/// Stores `name` (writes the store through); throws std::invalid_argument for a name validPlayerName
/// refuses, and what the store throws when it cannot write.
void storePlayerName(PreferenceStore& store, const std::string& name);

} // namespace kd::app
