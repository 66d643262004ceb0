// AES-256-CBC against NIST SP 800-38A, PKCS #7 lengths, and the inputs it must refuse with OpenSSL's reason.
#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/CryptoError.h"

#include <gtest/gtest.h>

#include <string>

namespace kd {
namespace {

// Reads two digits per byte and stops before a lone last digit, so "0a1" gives the single byte
// 0x0a. std::stoi throws on a pair that does not start as a number. The constants below are built
// before main, where such an exception would end the program instead of failing one test.
Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

const Bytes NistKey = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes NistIv = fromHex("000102030405060708090a0b0c0d0e0f");
const Bytes NistPlain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
// The NIST blocks followed by the whole padding block that PKCS #7 adds to a full last block.
const Bytes NistCipher = fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                 "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"
                                 "3f461796d6b0d6b2e0c2a72b4d80e644");

// Returns the text of a CryptoError so that a test can search it. The fallback "(no error)"
// contains none of the searched phrases, so an action that wrongly succeeds fails the test. Other
// exception types pass through to the test framework.
std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const CryptoError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(Aes256Cbc, MatchesNistVectorWithAPaddingBlock) {
    EXPECT_EQ(Aes256Cbc::encrypt(NistKey, NistIv, NistPlain), NistCipher);
    EXPECT_EQ(Aes256Cbc::decrypt(NistKey, NistIv, NistCipher), NistPlain);
}

TEST(Aes256Cbc, PaddingRoundsUpToTheNextWholeBlock) {
    const Bytes zeroIv(16, 0);
    // The lengths sit on both sides of block borders. By the formula below, 15 bytes give (0 + 1)
    // * 16 = 16, while 16 bytes give (1 + 1) * 16 = 32, because a full last block still gets a
    // padding block.
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 100u}) {
        const Bytes plain(length, 0x41);
        const Bytes cipher = Aes256Cbc::encrypt(NistKey, zeroIv, plain);
        EXPECT_EQ(cipher.size(), (length / 16 + 1) * 16) << length;
        EXPECT_EQ(Aes256Cbc::decrypt(NistKey, zeroIv, cipher), plain) << length;
    }
}

TEST(Aes256Cbc, RefusesBadSizes) {
    // One whole block is a valid input size for both directions, so in the loop the key size is
    // the only size that is wrong.
    const Bytes block(16, 0);
    for (std::size_t keySize : {0u, 16u, 31u, 33u}) {
        const Bytes key(keySize, 1);
        EXPECT_THROW(Aes256Cbc::encrypt(key, NistIv, block), CryptoError) << keySize;
        EXPECT_THROW(Aes256Cbc::decrypt(key, NistIv, block), CryptoError) << keySize;
    }
    EXPECT_THROW(Aes256Cbc::encrypt(NistKey, Bytes(15, 0), block), CryptoError);
    EXPECT_NE(errorText([&] { Aes256Cbc::decrypt(NistKey, NistIv, Bytes(15, 0)); }).find("multiple of 16"),
              std::string::npos);
    EXPECT_NE(errorText([&] { Aes256Cbc::decrypt(NistKey, NistIv, Bytes(33, 0)); }).find("multiple of 16"),
              std::string::npos);
    // Zero is a multiple of 16, so the size rule alone would let an empty ciphertext through. It
    // has its own message.
    EXPECT_NE(errorText([&] { Aes256Cbc::decrypt(NistKey, NistIv, {}); }).find("empty"), std::string::npos);
}

TEST(Aes256Cbc, BadPaddingCarriesOpenSslReason) {
    Bytes cipher = NistCipher;
    // Changing one bit of a ciphertext block scrambles the whole block it deciphers to. A
    // scrambled block can still end in valid padding, about once in 256, but key, IV and data are
    // fixed here, so the outcome is the same on every run.
    cipher.back() ^= 0x01; // the last block no longer ends in valid padding
    const std::string text = errorText([&] { Aes256Cbc::decrypt(NistKey, NistIv, cipher); });
    EXPECT_NE(text.find("AES-256-CBC decryption failed"), std::string::npos) << text;
    EXPECT_NE(text.find("bad decrypt"), std::string::npos) << text;
}

} // namespace
} // namespace kd
