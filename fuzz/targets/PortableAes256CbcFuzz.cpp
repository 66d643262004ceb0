// Fuzz target: the browser's portable AES-256-CBC against OpenSSL's on untrusted bytes, with the input laid
// out as for aes256cbc_decrypt (an odd first byte: the next 16 bytes are the IV). Both must refuse the same
// ciphertexts and decipher the others to the same bytes, and the portable cipher must encipher those back
// to the ciphertext.
#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/CryptoError.h"
#include "engine/crypto/PortableAes256Cbc.h"
#include "fuzz/targets/AesFuzzInput.h"
#include "fuzz/targets/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

template <typename Decrypt> std::optional<kd::Bytes> attempt(Decrypt decrypt) {
    try {
        return decrypt();
    } catch (const kd::CryptoError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const auto input = kd::fuzz::AesFuzzInput::of(data, size);
    if (!input) return 0;
    const kd::ByteView key = kd::fuzz::AesFuzzInput::key();
    const auto& iv = input->iv;
    const kd::ByteView cipher = input->cipher;
    const auto portable = attempt([&] { return kd::PortableAes256Cbc::decrypt(key, iv, cipher); });
    const auto openSsl = attempt([&] { return kd::Aes256Cbc::decrypt(key, iv, cipher); });
    check(portable.has_value() == openSsl.has_value(), "both ciphers accept or both refuse");
    if (portable && openSsl) {
        check(*portable == *openSsl, "both decipher to the same bytes");
        const kd::Bytes again = kd::PortableAes256Cbc::encrypt(key, iv, *portable);
        check(std::equal(again.begin(), again.end(), cipher.begin(), cipher.end()),
              "deciphered bytes encipher to the ciphertext");
    }
    return 0;
}
