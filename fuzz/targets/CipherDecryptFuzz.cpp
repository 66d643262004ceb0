// Fuzz target: the string cipher's decrypt, as applied to texts from the network or from storage.
// Either the text deciphers to UTF-8 that enciphers back to the same text (the IV is fixed), or it is
// refused with a CryptoError.
#include "engine/crypto/CryptoError.h"
#include "engine/crypto/Utf8.h"
#include "fuzz/targets/FuzzCheck.h"
#include "game/online/Encrypt.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    // The seeds in corpus/cipher_decrypt were enciphered under this key.
    static const std::string key = "KD-fuzz-cipher-key-0123456789abc";
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        const std::string plain = Encrypt::AESDecrypt256(input, key);
        check(kd::isValidUtf8(plain), "deciphered text is UTF-8");
        check(Encrypt::AESEncrypt256(plain, key) == input, "deciphered text enciphers to the input");
    } catch (const kd::CryptoError&) {
    }
    return 0;
}
