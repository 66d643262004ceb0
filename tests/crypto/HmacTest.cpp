// HMAC-SHA256 against RFC 4231, and the constant-time comparison.
#include "engine/crypto/Hmac.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kd {
namespace {

// Writes two lower-case digits per byte, keeping a leading zero: 0x0b becomes "0b". The buffer has
// room for the two digits and the closing NUL that snprintf adds.
std::string hex(ByteView bytes) {
    std::string out;
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

TEST(HmacSha256, MatchesRfc4231) {
    // Twenty bytes is shorter than the 64-byte block, as is the key "Jefe", so these two cases
    // take the path where the key is filled up with zeros.
    const Bytes key1(20, 0x0b);
    EXPECT_EQ(hex(HmacSha256::compute(key1, bytesOf("Hi There"))),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(hex(HmacSha256::compute(bytesOf("Jefe"), bytesOf("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // Test case 6: a key longer than the block is hashed first.
    const Bytes key6(131, 0xaa);
    EXPECT_EQ(
        hex(HmacSha256::compute(key6, bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"))),
        "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(HmacSha256, EmptyKeyAndMessageWork) {
    // Both views have length zero, and the result is still a full 32-byte MAC.
    EXPECT_EQ(hex(HmacSha256::compute({}, {})),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(HmacSha256, EqualComparesContentAndLength) {
    // The arrays a and b are separate objects with equal content, c differs only in its last byte,
    // and d is a prefix of a. Comparing just the bytes that a and d share would call them equal,
    // so the length has to count too.
    const Bytes a{1, 2, 3}, b{1, 2, 3}, c{1, 2, 4}, d{1, 2};
    EXPECT_TRUE(HmacSha256::equal(a, b));
    EXPECT_FALSE(HmacSha256::equal(a, c));
    EXPECT_FALSE(HmacSha256::equal(a, d));
}

} // namespace
} // namespace kd
