// The browser build's crypto (libsodium and the portable AES-256-CBC, linked here in place of the desktop's
// OpenSSL backend) against OpenSSL itself: the same bytes for random inputs, the same padding verdicts, and
// preference files that pass between the two builds in both directions.
#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/CryptoError.h"
#include "engine/crypto/Hmac.h"
#include "engine/crypto/SecureRandom.h"
#include "engine/crypto/SecureWipe.h"
#include "engine/crypto/Sha256.h"
#include "engine/storage/PreferenceFile.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

namespace kd {
namespace {

// Uses the low eight bits of one generator word per byte and advances the caller's generator. With
// a fixed seed the data repeats on each run, but adding, removing or reordering a draw changes
// everything drawn after it.
Bytes randomBytes(std::mt19937& random, std::size_t count) {
    Bytes out(count);
    for (auto& byte : out)
        byte = static_cast<std::uint8_t>(random());
    return out;
}

// OpenSSL's AES-256-CBC, with or without its PKCS #7 padding; nothing when it refuses the input.
std::optional<Bytes> openSslCbc(bool encrypting, ByteView key, ByteView iv, ByteView input,
                                bool padding = true) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Padding adds at most one block, so 16 spare bytes are enough: 32 bytes of input can become
    // 48 bytes of output.
    Bytes out(input.size() + 16);
    int length = 0, last = 0;
    // The steps must run in this order, and the chain stops at the first one that fails. The final
    // call writes behind the bytes that the update produced and is the step that rejects bad
    // padding. The result is kept in a variable so that the context is freed on success and
    // failure alike.
    const bool ok =
        EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypting) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, out.data(), &length, input.data(), static_cast<int>(input.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, out.data() + length, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    // Cuts the buffer to what was really written. When deciphering with padding, the last block is
    // held back until the final call, so a single block ending in 0x01 gives length 0 and last 15.
    out.resize(static_cast<std::size_t>(length + last));
    return out;
}

// Turns a refusal into an empty optional, the form openSslCbc uses, so that one comparison covers
// both the verdict and the bytes. An exception of another type is not caught and fails the test.
std::optional<Bytes> browserDecrypt(ByteView key, ByteView iv, ByteView cipher) {
    try {
        return Aes256Cbc::decrypt(key, iv, cipher);
    } catch (const CryptoError&) {
        return std::nullopt;
    }
}

TEST(BrowserCrypto, AesGivesOpenSslsBytesForRandomKeysIvsAndLengths) {
    std::mt19937 random(20261224);
    for (int trial = 0; trial < 400; ++trial) {
        const Bytes key = randomBytes(random, 32);
        const Bytes iv = randomBytes(random, 16);
        // Lengths run from 0 to 69 and start again, so 400 trials use each length at least five
        // times, including 0, 16, 32, 48 and 64, where a whole padding block is added.
        const Bytes plain = randomBytes(random, static_cast<std::size_t>(trial % 70));
        const Bytes cipher = Aes256Cbc::encrypt(key, iv, plain);
        // ASSERT ends the test at the first difference. The seed is fixed, so the printed trial
        // number leads back to the same key, IV and text.
        ASSERT_EQ(std::optional<Bytes>(cipher), openSslCbc(true, key, iv, plain)) << trial;
        ASSERT_EQ(Aes256Cbc::decrypt(key, iv, cipher), plain) << trial;
    }
}

// Last blocks decrypting to every kind of padding, good and bad: both ciphers accept the same ones and return
// the same bytes.
TEST(BrowserCrypto, AesAcceptsAndRefusesTheSamePaddingsAsOpenSsl) {
    std::mt19937 random(7);
    const Bytes key = randomBytes(random, 32);
    const Bytes iv = randomBytes(random, 16);
    // One ending for the deciphered text. The bytes before the tail stay random, so a tail shorter
    // than its claimed padding length leaves the verdict to them as well.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> tail; // the last bytes of the deciphered last block
    };
    // The last tail byte is the claimed padding length. Valid values are 1 to 16, so 0, 17 and 255
    // are out of range, while the cases with a wrong byte have a valid length but break the rule
    // that all padding bytes are equal.
    const Case cases[] = {
        {"one", {0x01}},
        {"two", {0x02, 0x02}},
        {"two with a wrong byte", {0x03, 0x02}},
        {"sixteen", std::vector<std::uint8_t>(16, 0x10)},
        {"sixteen with the first wrong",
         [] {
             std::vector<std::uint8_t> t(16, 0x10);
             t[0] = 0x11;
             return t;
         }()},
        {"zero", {0x00}},
        {"seventeen", std::vector<std::uint8_t>(16, 0x11)},
        {"255", {0xFF}},
        {"eight with the fifth wrong", {0x08, 0x08, 0x08, 0x07, 0x08, 0x08, 0x08, 0x08}},
    };
    for (const auto& c : cases)
        for (std::size_t blocks : {1u, 3u}) {
            Bytes plain = randomBytes(random, 16 * blocks);
            // Overwrites the end of the random text. With three blocks and the tail "two", bytes
            // 46 and 47 of the 48 become 0x02.
            std::copy(c.tail.begin(), c.tail.end(), plain.end() - static_cast<std::ptrdiff_t>(c.tail.size()));
            // Padding is off so that the prepared tail is itself the end of the text. With padding
            // on, OpenSSL would append a valid block of its own and the tail would never be
            // judged. The length is a multiple of 16, which this mode needs, so the optional is
            // dereferenced directly.
            const Bytes cipher = *openSslCbc(true, key, iv, plain, false);
            // Here padding is on, so OpenSSL gives the verdict. For the tail "one" in a single
            // block the result is 15 bytes; for "zero" it is an empty optional.
            const std::optional<Bytes> expected = openSslCbc(false, key, iv, cipher);
            EXPECT_EQ(browserDecrypt(key, iv, cipher), expected) << c.name << ", " << blocks << " blocks";
        }
}

TEST(BrowserCrypto, Sha256FedInPiecesGivesOpenSslsDigest) {
    std::mt19937 random(3);
    // SHA-256 works in 64-byte blocks and appends one marker byte and an 8-byte length. A message
    // of 55 bytes just fits in one block (55 + 1 + 8 = 64), 56 bytes need a second, and 119 is the
    // same border one block later.
    for (std::size_t length : {0u, 1u, 3u, 55u, 56u, 63u, 64u, 65u, 119u, 200u, 1000u}) {
        const Bytes message = randomBytes(random, length);
        Bytes expected(32);
        unsigned int size = 0;
        ASSERT_EQ(EVP_Digest(message.data(), message.size(), expected.data(), &size, EVP_sha256(), nullptr),
                  1);
        EXPECT_EQ(Sha256::of(message), expected) << length;
        Sha256 pieces;
        std::size_t at = 0;
        while (at < length) {
            // A piece has 0 to 69 bytes, limited to what is left. It can therefore be empty, stay
            // inside a block or cross a block border. An empty piece leaves the position unchanged
            // and the loop draws again.
            const std::size_t piece = std::min<std::size_t>(length - at, random() % 70);
            pieces.update(ByteView(message.data() + at, piece));
            at += piece;
        }
        EXPECT_EQ(pieces.finish(), expected) << length;
    }
}

TEST(BrowserCrypto, HmacGivesOpenSslsMacForKeysOfAnyLength) {
    std::mt19937 random(11);
    // The lengths surround the 64-byte block of SHA-256. HMAC fills shorter keys up with zeros and
    // first hashes keys that are longer, here those of 65 and 131 bytes.
    for (std::size_t keyLength : {0u, 1u, 32u, 63u, 64u, 65u, 131u}) {
        const Bytes key = randomBytes(random, keyLength);
        const Bytes message = randomBytes(random, random() % 300);
        Bytes expected(32);
        unsigned int size = 0;
        // The data pointer of an empty vector may be null, so the empty key is passed to OpenSSL
        // as a pointer to a real byte with length 0.
        static const unsigned char none = 0;
        HMAC(EVP_sha256(), key.empty() ? &none : key.data(), static_cast<int>(key.size()), message.data(),
             message.size(), expected.data(), &size);
        EXPECT_EQ(HmacSha256::compute(key, message), expected) << keyLength;
        EXPECT_TRUE(HmacSha256::equal(expected, HmacSha256::compute(key, message)));
        Bytes other = expected;
        // Only the top bit of the last byte differs, so a comparison that stopped early or ignored
        // that bit would wrongly report equality.
        other[31] ^= 0x80;
        EXPECT_FALSE(HmacSha256::equal(expected, other));
    }
}

TEST(BrowserCrypto, RandomBytesAndWipingWork) {
    // Randomness itself cannot be checked here, only that two draws differ and are not all zero.
    // Two uniform 32-byte values are equal with a chance of 1 in 2^256.
    const Bytes a = secureRandomBytes(32), b = secureRandomBytes(32);
    EXPECT_NE(a, b);
    EXPECT_NE(a, Bytes(32, 0));
    EXPECT_NE(secureRandomWord(), secureRandomWord());
    // Wipes a copy, since a is const. The vector keeps its size, so the result is compared with 32
    // zero bytes.
    Bytes secret = a;
    secureWipe(secret.data(), secret.size());
    EXPECT_EQ(secret, Bytes(32, 0));
}

// Bytes counting up from 0x30: 0x30, 0x31, 0x32 and so on. DesktopSealed was made under exactly
// this key, so changing the pattern makes that recorded file unreadable.
const Bytes InstallKey = [] {
    Bytes key(InstallKeySize);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0x30 + i);
    return key;
}();

// These values are tied to DesktopSealed and to the JSON text expected at the end of the next
// test. All three must change together.
const PreferenceValues StoredValues = {
    {"BestScore", 41250}, {"Music", 0}, {"PlayerName", 5}, {"Tutorial", 1}};

// Sealed by the desktop build (OpenSSL) under InstallKey with StoredValues.
const char* const DesktopSealed = "KDPREFS1\n"
                                  "FXejHD+8SjnM3HEGycUBUHUEEOhEBw6K/67MTy/"
                                  "8+6ckvp3uhLvK9oLNM+JWwleRYhh9yjYF3E2PvSkY6FGlNQu3E8PozWbmg8EwWI4mMts=\n"
                                  "70373ab8ab77d11c622ee50593d100266a06c5aca74cc4bcf3b030389d3aa681\n";

TEST(BrowserCrypto, APreferenceFileTheDesktopSealedOpensAndOneSealedHereOpensWithOpenSsl) {
    EXPECT_EQ(openPreferences(DesktopSealed, InstallKey), StoredValues);

    const std::string sealed = sealPreferences(StoredValues, InstallKey);
    // A sealed file is three lines, each ended by a newline: header, Base64 payload and hex MAC.
    // The first newline is at index 8, after "KDPREFS1". The MAC line is cut without its closing
    // newline, hence the 2 subtracted below.
    const std::size_t first = sealed.find('\n'), second = sealed.find('\n', first + 1);
    const std::string payloadLine = sealed.substr(first + 1, second - first - 1);
    const std::string macLine = sealed.substr(second + 1, sealed.size() - second - 2);
    // Checked and deciphered with OpenSSL alone, the way the desktop reads it.
    const auto derive = [](std::string_view label) {
        // Derives a 32-byte key as the HMAC of a label under InstallKey. Different labels give
        // independent keys for the MAC and for the encryption, and one changed character in a
        // label gives another key.
        Bytes key(32);
        unsigned int size = 0;
        HMAC(EVP_sha256(), InstallKey.data(), static_cast<int>(InstallKey.size()),
             reinterpret_cast<const unsigned char*>(label.data()), label.size(), key.data(), &size);
        return key;
    };
    const Bytes macKey = derive("kestrin-dash preferences mac");
    // The MAC covers the header, its newline and the Base64 text, but not the newline after the
    // payload. It is taken over the encoded text, not the decoded bytes.
    const std::string macked = "KDPREFS1\n" + payloadLine;
    Bytes mac(32);
    unsigned int size = 0;
    HMAC(EVP_sha256(), macKey.data(), 32, reinterpret_cast<const unsigned char*>(macked.data()),
         macked.size(), mac.data(), &size);
    std::string macHex;
    for (std::uint8_t byte : mac) {
        static const char digits[] = "0123456789abcdef";
        macHex += digits[byte >> 4];
        macHex += digits[byte & 0xF];
    }
    EXPECT_EQ(macLine, macHex);
    // Four Base64 characters decode to three bytes; the extra three are spare room.
    Bytes payload(payloadLine.size() / 4 * 3 + 3);
    const int decoded =
        EVP_DecodeBlock(payload.data(), reinterpret_cast<const unsigned char*>(payloadLine.data()),
                        static_cast<int>(payloadLine.size()));
    // The payload must hold the 16-byte IV and at least one cipher block. This also stops a
    // negative result from the decoder before it is cast to an unsigned size below.
    ASSERT_GT(decoded, 32);
    // EVP_DecodeBlock counts padding characters as zero bytes, so they are taken off here. The
    // 57-byte JSON text is padded to 64, and with the IV makes 80 bytes: 108 characters ending in
    // one '=', decoded as 81 and cut to 80.
    payload.resize(static_cast<std::size_t>(decoded) -
                   static_cast<std::size_t>(std::count(payloadLine.end() - 2, payloadLine.end(), '=')));
    const Bytes encryptionKey = derive("kestrin-dash preferences encryption");
    // The first 16 bytes of the payload are the IV and the rest is the ciphertext.
    const auto plain = openSslCbc(false, encryptionKey, ByteView(payload.data(), 16),
                                  ByteView(payload.data() + 16, payload.size() - 16));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(textOf(*plain), R"({"BestScore":41250,"Music":0,"PlayerName":5,"Tutorial":1})");
    EXPECT_EQ(openPreferences(sealed, InstallKey), StoredValues);
}

} // namespace
} // namespace kd
