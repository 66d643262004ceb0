/*
 * Enciphers UTF-8 text with AES-256-CBC into Base64 and reverses those steps to read it back. The
 * one-argument forms build the default key for a single call and pass it to the two-argument
 * forms, which check the key first and throw CryptoError if it does not fit.
 */
#include "game/online/Encrypt.h"

#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/Base64.h"
#include "engine/crypto/CryptoError.h"
#include "engine/crypto/SecureWipe.h"
#include "engine/crypto/Utf8.h"

#include <array>
#include <cstdint>

// sizeof counts the terminating null, hence the minus one; a default key of the wrong length stops
// the build.
static_assert(sizeof(KD_CIPHER_DEFAULT_KEY) - 1 == kd::Aes256Cbc::KeySize,
              "KD_CIPHER_DEFAULT_KEY must be 32 bytes in UTF-8");

namespace {

// Every operation uses the same all-zero IV, so equal texts under equal keys give equal ciphertexts.
constexpr std::array<std::uint8_t, kd::Aes256Cbc::BlockSize> ZeroIv{};

void checkKey(const std::string& key) {
    if (!kd::isValidUtf8(key)) throw kd::CryptoError("cipher key is not UTF-8 text");
    // The size counts bytes, not characters: 32 ASCII letters fit, and so do 16 characters of two
    // bytes each.
    if (key.size() != kd::Aes256Cbc::KeySize)
        throw kd::CryptoError("cipher key must encode to 32 bytes in UTF-8, got " +
                              std::to_string(key.size()));
}

// The plain default key for one operation, wiped afterwards.
class PlainDefaultKey {
public:
    PlainDefaultKey() : _text(Encrypt::Key::Get().get()) {}
    ~PlainDefaultKey() { kd::secureWipe(_text.data(), _text.size()); }
    // Copying is ruled out, so each wrapper owns one key string and wipes that one.
    PlainDefaultKey(const PlainDefaultKey&) = delete;
    PlainDefaultKey& operator=(const PlainDefaultKey&) = delete;
    const std::string& text() const { return _text; }

private:
    std::string _text;
};

} // namespace

kd::ProtectedString Encrypt::Key::Get() {
    return kd::ProtectedString(KD_CIPHER_DEFAULT_KEY);
}

std::string Encrypt::AESEncrypt256(const std::string& Input) {
    // The key object outlives the nested call, and its destructor wipes the text on a normal
    // return and when an exception unwinds through here.
    const PlainDefaultKey key;
    return AESEncrypt256(Input, key.text());
}

std::string Encrypt::AESDecrypt256(const std::string& Input) {
    const PlainDefaultKey key;
    return AESDecrypt256(Input, key.text());
}

std::string Encrypt::AESEncrypt256(const std::string& Input, const std::string& key) {
    checkKey(key);
    if (!kd::isValidUtf8(Input)) throw kd::CryptoError("text to encipher is not UTF-8");
    const kd::Bytes cipher = kd::Aes256Cbc::encrypt(kd::bytesOf(key), ZeroIv, kd::bytesOf(Input));
    return kd::Base64::encode(cipher);
}

std::string Encrypt::AESDecrypt256(const std::string& Input, const std::string& key) {
    checkKey(key);
    const kd::Bytes cipher = kd::Base64::decode(Input);
    kd::Bytes plain = kd::Aes256Cbc::decrypt(kd::bytesOf(key), ZeroIv, cipher);
    std::string text = kd::textOf(plain);
    // The byte buffer is wiped before the UTF-8 check, so the throw below cannot skip it.
    kd::secureWipe(plain.data(), plain.size());
    if (!kd::isValidUtf8(text)) {
        // The rejected text never reaches the caller, so it is wiped here before the throw.
        kd::secureWipe(text.data(), text.size());
        throw kd::CryptoError("deciphered bytes are not UTF-8 text (wrong key?)");
    }
    return text;
}
