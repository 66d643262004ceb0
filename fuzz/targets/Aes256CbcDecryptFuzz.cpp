// Fuzz target: AES-256-CBC deciphering of untrusted bytes. The first input byte picks the IV: when it is odd
// the next 16 bytes are the IV, otherwise the IV is zero; the rest is the ciphertext. Either it deciphers
// with valid padding, and enciphering the result gives the ciphertext back, or it is refused with a
// CryptoError.
#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/CryptoError.h"
#include "fuzz/targets/FuzzCheck.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    // The seeds in corpus/aes256cbc_decrypt were enciphered under this key.
    const kd::ByteView key = kd::bytesOf("KD-fuzz-aes-key-0123456789abcdef");
    std::array<std::uint8_t, kd::Aes256Cbc::BlockSize> iv{};
    if (size == 0) return 0;
    kd::ByteView cipher(data + 1, size - 1);
    if ((data[0] & 1) != 0 && cipher.size() >= iv.size()) {
        std::copy_n(cipher.begin(), iv.size(), iv.begin());
        cipher = cipher.subspan(iv.size());
    }
    try {
        const kd::Bytes plain = kd::Aes256Cbc::decrypt(key, iv, cipher);
        check(plain.size() < cipher.size() && cipher.size() - plain.size() <= kd::Aes256Cbc::BlockSize,
              "padding takes 1 to 16 bytes");
        const kd::Bytes again = kd::Aes256Cbc::encrypt(key, iv, plain);
        check(std::equal(again.begin(), again.end(), cipher.begin(), cipher.end()),
              "deciphered bytes encipher to the ciphertext");
    } catch (const kd::CryptoError&) {
    }
    return 0;
}
