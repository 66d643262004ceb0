// The install's own backend password: a random secret made once and kept in the protected preference store.
#pragma once

#include <string>

namespace kd {

class PreferenceStore;

/// The secret is kWords random 32-bit words (128 bits) under the keys "AccountSecret0".."AccountSecret3".
/// It is the password of the install's backend account; it is never logged or shown.
class AccountSecret {
public:
    static constexpr int kWords = 4;
    static constexpr const char* kKeyPrefix = "AccountSecret";

    /// The stored secret as 32 lower-case hex digits. When no complete secret is stored, a new one is
    /// drawn from the system's random generator and stored first; throws StorageError or CryptoError
    /// when that fails (nothing is signed in with a secret that could not be kept).
    static std::string LoadOrCreate(PreferenceStore& store);
};

} // namespace kd
