// The string cipher: texts to Base64 AES-256-CBC (zero IV, PKCS #7) and back, with a default or given key.
#pragma once

#include "engine/storage/ProtectedString.h"

#include <string>

/// Stateless text cipher; every failure throws kd::CryptoError and returns nothing partial.
class Encrypt {
public:
    /// Hands out the default key, a build setting of 32 UTF-8 bytes.
    class Key {
    public:
        /// The default key, kept scrambled in memory.
        static kd::ProtectedString Get();
    };

    /// `AESEncrypt256(Input, key)` with the default key.
    static std::string AESEncrypt256(const std::string& Input);
    /// `AESDecrypt256(Input, key)` with the default key.
    static std::string AESDecrypt256(const std::string& Input);
    /// The Base64 text of the UTF-8 text `Input` enciphered under the UTF-8 text `key` (32 bytes).
    static std::string AESEncrypt256(const std::string& Input, const std::string& key);
    /// The UTF-8 text deciphered from the Base64 text `Input` under `key`; throws on a bad key, bad Base64, a
    /// length that is not whole blocks, bad padding, or a result that is not UTF-8.
    static std::string AESDecrypt256(const std::string& Input, const std::string& key);
};
