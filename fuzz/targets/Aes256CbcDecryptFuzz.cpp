// Fuzz target: AES-256-CBC deciphering of untrusted bytes (laid out as in AesFuzzInput.h). Either it
// deciphers with valid padding, and enciphering the result gives the ciphertext back, or it is refused with a
// CryptoError.
#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/CryptoError.h"
#include "fuzz/targets/AesFuzzInput.h"
#include "fuzz/targets/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const auto input = kd::fuzz::AesFuzzInput::of(data, size);
    if (!input) return 0;
    const kd::ByteView key = kd::fuzz::AesFuzzInput::key();
    const auto& iv = input->iv;
    const kd::ByteView cipher = input->cipher;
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
