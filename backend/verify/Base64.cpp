/*
 * Converts between raw bytes and padded Base64 through libsodium, each direction first making sure
 * the library is initialised, which is harmless to repeat.
 */
#include "backend/verify/Base64.h"

#include <sodium.h>

#include <stdexcept>

namespace kd::backend {
namespace {

void requireSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

std::string base64Encode(std::string_view bytes) {
    requireSodium();
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back(); // the terminating NUL
    return text;
}

std::optional<std::string> base64Decode(std::string_view text) {
    requireSodium();
    // Rounds down to whole groups of four and adds room for one more, so the buffer never limits
    // decoding: 8 characters get 9 bytes and yield at most 6.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success, so only the comparison with the text's end rejects trailing characters.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

} // namespace kd::backend
