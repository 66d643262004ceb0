// Field validation, failure backoff and password hashing on their own.
#include "backend/service/FailureBackoff.h"
#include "backend/service/PasswordHasher.h"
#include "backend/service/SessionTokens.h"
#include "backend/service/Validation.h"

#include <gtest/gtest.h>

#include <set>

namespace kd::backend {
namespace {

TEST(Validation, PlainUtf8CountsCodePointsAndRefusesBadSequences) {
    const struct {
        const char* text;
        std::optional<std::size_t> chars;
    } cases[] = {
        {"", 0},
        {"Bob", 3},
        {"J\xC3\xBCrgen", 6},               // ü
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2},    // 日本
        {"\xF0\x9F\x9A\x97", 1},            // 🚗
        {"\xC3", std::nullopt},             // truncated
        {"\xC0\x80", std::nullopt},         // overlong NUL
        {"\xE0\x80\xAF", std::nullopt},     // overlong '/'
        {"\xED\xB0\x80", std::nullopt},     // surrogate
        {"\xF4\x90\x80\x80", std::nullopt}, // past U+10FFFF
        {"\xFF", std::nullopt},
        {"a\x7F", std::nullopt},     // DEL
        {"a\xC2\x9F", std::nullopt}, // C1 control
        {"a\xC2\xA0", 2},            // no-break space is printable
    };
    for (const auto& c : cases)
        EXPECT_EQ(countPlainUtf8(c.text), c.chars) << c.text;
    EXPECT_FALSE(countPlainUtf8(std::string("a\0b", 3)));
}

TEST(Validation, PositiveIntegers) {
    EXPECT_EQ(parsePositiveInteger("1"), 1);
    EXPECT_EQ(parsePositiveInteger("9223372036854775807"), INT64_MAX);
    for (const char* bad : {"", "0", "01", "-1", "+1", "1a", "9223372036854775808", " 1"})
        EXPECT_FALSE(parsePositiveInteger(bad)) << bad;
}

TEST(FailureBackoff, WaitsDoubleAfterTheFreeFailuresUpToTheCap) {
    const FailureBackoff backoff("userName", BackoffPolicy{3, 2, 20, 100});
    const struct {
        int failures;
        UnixSeconds blockedUntil;
    } cases[] = {{1, 0}, {2, 0}, {3, 1002}, {4, 1004}, {5, 1008}, {6, 1016}, {7, 1020}, {40, 1020}};
    for (const auto& c : cases)
        EXPECT_EQ(backoff.blockedUntil(FailureRecord{c.failures, 1000}), c.blockedUntil) << c.failures;
}

TEST(PasswordHasher, UsesArgon2idWithAtLeastTheRequiredCost) {
    PasswordHasher hasher; // production defaults
    const std::string hash = hasher.hash("Bobandkestrin");
    EXPECT_EQ(hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << hash;
    EXPECT_TRUE(hasher.verify(hash, "Bobandkestrin"));
    EXPECT_FALSE(hasher.verify(hash, "Bobandkestrim"));
    EXPECT_NE(hasher.hash("Bobandkestrin"), hash); // fresh salt
    EXPECT_FALSE(hasher.needsRehash(hash));
    EXPECT_FALSE(hasher.verify("not a hash", "x"));
    EXPECT_FALSE(hasher.verify("", ""));
    EXPECT_GE(hasher.maxConcurrent(), 1u);

    PasswordHasher cheap(PasswordCost{1, 8 * 1024}, 1);
    EXPECT_TRUE(hasher.needsRehash(cheap.hash("x")));
    EXPECT_THROW(PasswordHasher(PasswordCost{0, 8 * 1024}), std::invalid_argument);
}

TEST(SessionTokens, AreLongRandomAndHashedToThirtyTwoBytes) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string token = newSessionToken();
        EXPECT_EQ(token.size(), 43u); // 256 bits, unpadded base64
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        seen.insert(token);
        EXPECT_EQ(sessionTokenHash(token).size(), 32u);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(sessionTokenHash("abc"), sessionTokenHash("abc"));
    EXPECT_NE(sessionTokenHash("abc"), sessionTokenHash("abd"));
}

} // namespace
} // namespace kd::backend
