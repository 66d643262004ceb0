// Fuzz target: Base64 decoding. Only canonical text decodes, so decoding and encoding again gives the input
// back; and any bytes encode to text that decodes to them.
#include "engine/crypto/Base64.h"
#include "engine/crypto/CryptoError.h"
#include "fuzz/targets/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const kd::Bytes bytes = kd::Base64::decode(text);
        check(bytes.size() <= text.size() / 4 * 3, "decoding never makes more bytes than the text holds");
        check(kd::Base64::encode(bytes) == text, "decoded text is canonical");
    } catch (const kd::CryptoError&) {
    }

    const kd::ByteView raw(data, size);
    const kd::Bytes back = kd::Base64::decode(kd::Base64::encode(raw));
    check(back.size() == size && std::equal(back.begin(), back.end(), raw.begin()),
          "encoded bytes decode to themselves");
    return 0;
}
