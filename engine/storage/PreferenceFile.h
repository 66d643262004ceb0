// The preference file's format: values enciphered with AES-256-CBC and sealed with HMAC-SHA256.
//
// Preference file, three lines of text:
//   KDPREFS1
//   Base64( IV[16] || AES-256-CBC(encryption key, IV, JSON object {"key": int, ...}) )
//   hex( HMAC-SHA256(mac key, "KDPREFS1\n" || second line) )
// Both keys are derived from the per-install key with HMAC-SHA256 and fixed labels.
// Install key file, two lines: "KDPREFSKEY1" and the 32-byte key in hex.
#pragma once

#include "engine/crypto/Bytes.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kd {

/// A preference file or install key file that is malformed, damaged or was edited.
class DamagedPreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A preference file or install key file in a later format than this program writes: kept as it is.
class NewerPreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Stored preferences by key, in key order.
using PreferenceValues = std::map<std::string, int>;

/// Size in bytes of the per-install key.
inline constexpr std::size_t InstallKeySize = 32;

/// The file text holding `values` under `installKey`, with a fresh random IV; throws CryptoError on failure.
std::string sealPreferences(const PreferenceValues& values, ByteView installKey);
/// Throws NewerPreferencesError when `fileText` is a preference file of a later format.
void refuseNewerPreferences(std::string_view fileText);
/// The values held by `fileText`; throws NewerPreferencesError for a later format and DamagedPreferencesError
/// when it is malformed or fails its check.
PreferenceValues openPreferences(std::string_view fileText, ByteView installKey);

/// The install key file text for `installKey`.
std::string formatInstallKey(ByteView installKey);
/// The key held by an install key file; throws NewerPreferencesError for a later format and
/// DamagedPreferencesError when it is malformed.
Bytes parseInstallKey(std::string_view fileText);

} // namespace kd
