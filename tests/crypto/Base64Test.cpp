// Base64 against the RFC 4648 vectors, and the texts the strict decoder must refuse.
#include "engine/crypto/Base64.h"
#include "engine/crypto/CryptoError.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

TEST(Base64, MatchesTheStandardVectorsBothWays) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64::encode(bytesOf(plain)), encoded) << plain;
        EXPECT_EQ(textOf(Base64::decode(encoded)), plain) << encoded;
    }
}

TEST(Base64, EveryByteValueSurvivesARoundTrip) {
    for (std::size_t length : {1u, 2u, 3u, 255u, 256u}) {
        Bytes bytes(length);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<std::uint8_t>(255 - i % 256);
        const std::string text = Base64::encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(Base64::decode(text), bytes) << length;
    }
}

TEST(Base64, RefusesTextsThatAreNotCanonicalBase64) {
    const char* cases[] = {
        "Zg=",      // length not a multiple of 4
        "Zm9",      // length not a multiple of 4
        "Z===",     // three '=' (EVP_DecodeBlock would accept it)
        "====",     // nothing but padding
        "Zg==Zm8=", // '=' in the middle
        "Z=g=",     // '=' before a data character
        "Zm9v\n",   // whitespace
        " Zm9v",    // leading whitespace, length 5
        "Zm 9",     // inner space
        "Zm9-",     // URL-safe alphabet is not ours
        "Zm9_",     // URL-safe alphabet is not ours
        "Zm9\xC3",  // non-ASCII byte
        "Zh==",     // non-zero bits under the padding
        "Zm9=",     // non-zero bits under the padding
    };
    for (const char* text : cases)
        EXPECT_THROW(Base64::decode(text), CryptoError) << text;
}

TEST(Base64, ErrorTextSaysWhatIsWrong) {
    try {
        Base64::decode("Zg=");
        FAIL() << "no error";
    } catch (const CryptoError& error) {
        EXPECT_NE(std::string(error.what()).find("multiple of 4"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace kd
