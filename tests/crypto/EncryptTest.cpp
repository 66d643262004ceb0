// The string cipher against the openssl command for the same key, zero IV and texts, and every refused input.
#include "OpenSslCli.h"

#include "engine/crypto/CryptoError.h"
#include "game/online/Encrypt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kd::test::hexOf;

const std::string TestKey = "kestrin-test-key-0123456789abcde"; // 32 ASCII bytes
// 16 two-byte characters: 32 bytes in UTF-8, so a valid key although it is only 16 characters long.
const std::string TwoByteKey = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";

// A text with its recorded ciphertext under TestKey. The length follows from the padding: an empty
// text becomes one block, 16 bytes or 24 Base64 characters, while 16 to 31 bytes become two
// blocks, 32 bytes or 44 characters.
struct Vector {
    const char* name;
    std::string plain;
    std::size_t base64Length;
    const char* expected; // produced once with the openssl command, for machines without it
};

// Other tests use these entries by index, so their order matters. The non-ASCII literal is split
// before the "e" because a hex escape takes in every hex digit that follows, and "\x9Fe" would be
// read as one escape.
const Vector Vectors[] = {
    {"empty", "", 24, "58u2br8RmsV8GrZiniBcyA=="},
    {"sixteen ASCII", "Sixteen chars!!!", 44, "JGMzQ0uw/JtHBKIeuKN2UwkcyxHDueud71EUm7kEqvs="},
    {"non-ASCII",
     "Gr\xC3\xBC\xC3\x9F"
     "e, \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x9A\x97",
     44, "e3NBtgLSnPllIQOIaGkfo9p7MUBjD+pok3MTrpMBJzo="},
};

// Gives the error's text for searching, or "(no error)", which contains none of the expected
// reasons, so a missing exception fails the check.
std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const kd::CryptoError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(Encrypt, MatchesRecordedOpenSslOutputs) {
    for (const auto& v : Vectors) {
        const std::string cipher = Encrypt::AESEncrypt256(v.plain, TestKey);
        EXPECT_EQ(cipher, v.expected) << v.name;
        EXPECT_EQ(cipher.size(), v.base64Length) << v.name;
        // Deciphers the recorded text and not the output above, so a mistake shared by both
        // directions cannot cancel itself out.
        EXPECT_EQ(Encrypt::AESDecrypt256(v.expected, TestKey), v.plain) << v.name;
    }
}

TEST(Encrypt, MatchesTheOpenSslCommandBothWays) {
    // Without the tool this test is skipped, and the recorded outputs in the test above remain as
    // the comparison with OpenSSL.
    if (!kd::test::openSslTool()) GTEST_SKIP() << "the openssl tool is not installed";
    const std::string longText(1000, 'x');
    // The command takes its key as hex, so the raw bytes of each key go through hexOf. TwoByteKey
    // shows that bytes are counted and not characters.
    for (const std::string& key : {TestKey, TwoByteKey, std::string(KD_CIPHER_DEFAULT_KEY)}) {
        for (const std::string& plain : {Vectors[0].plain, Vectors[1].plain, Vectors[2].plain, longText}) {
            const std::string ours = Encrypt::AESEncrypt256(plain, key);
            EXPECT_EQ(ours, kd::test::openSslEncrypt(plain, hexOf(key))) << hexOf(plain);
            EXPECT_EQ(kd::test::openSslDecrypt(ours, hexOf(key)), plain) << hexOf(plain);
        }
    }
}

TEST(Encrypt, DefaultKeyIsTheBuildSetting) {
    const std::string key = Encrypt::Key::Get().get();
    EXPECT_EQ(key, KD_CIPHER_DEFAULT_KEY);
    for (const auto& v : Vectors) {
        // Comparing two separate encryptions works only because the IV is fixed; with a random IV
        // the outputs would differ even under the same key.
        EXPECT_EQ(Encrypt::AESEncrypt256(v.plain), Encrypt::AESEncrypt256(v.plain, key)) << v.name;
        EXPECT_EQ(Encrypt::AESDecrypt256(Encrypt::AESEncrypt256(v.plain)), v.plain) << v.name;
    }
}

TEST(Encrypt, RoundTripsAndRepeatsForAnyText) {
    // The text with a NUL is built with its length, 3 + 1 + 6 = 10 bytes. Built from the bare
    // literal it would end at the NUL and test only "nul".
    const std::string texts[] = {"",
                                 "a",
                                 "Sixteen chars!!!",
                                 "seventeen chars!!",
                                 std::string("nul\0inside", 10),
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8F\x81",
                                 std::string(4096, 'q')};
    for (const auto& text : texts) {
        const std::string once = Encrypt::AESEncrypt256(text, TestKey);
        EXPECT_EQ(Encrypt::AESEncrypt256(text, TestKey), once) << "zero IV: equal inputs give equal outputs";
        EXPECT_EQ(Encrypt::AESDecrypt256(once, TestKey), text);
        EXPECT_EQ(Encrypt::AESDecrypt256(Encrypt::AESEncrypt256(text, TwoByteKey), TwoByteKey), text);
    }
}

TEST(Encrypt, RefusesKeysThatAreNotThirtyTwoUtf8Bytes) {
    const std::string keys[] = {
        std::string(31, 'k'),
        std::string(33, 'k'),
        "",
        std::string(31, 'k') + "\xC3\xA9", // 32 characters, 33 bytes
        std::string(30, 'k') + "\xC3",     // 31 bytes, malformed
        std::string(31, 'k') + "\xFF",     // 32 bytes but not UTF-8
    };
    for (const auto& key : keys) {
        EXPECT_THROW(Encrypt::AESEncrypt256("text", key), kd::CryptoError) << hexOf(key);
        // The ciphertext is a valid one, so the key is the only reason left for refusing it.
        EXPECT_THROW(Encrypt::AESDecrypt256(Vectors[0].expected, key), kd::CryptoError) << hexOf(key);
    }
    EXPECT_NE(errorText([] { Encrypt::AESEncrypt256("text", std::string(31, 'k')); }).find("32 bytes"),
              std::string::npos);
}

TEST(Encrypt, RefusesBadCiphertexts) {
    struct Case {
        const char* name;
        std::string input;
        const char* reason; // part of the error text
    };
    // The inputs fail at successive stages: Base64 form, then size, then padding. Twenty
    // characters decode to 15 bytes, and 24 characters with one '=' to 17. The last input decodes
    // to exactly 16 bytes, so it passes the first two stages and is refused only once deciphered.
    const Case cases[] = {
        {"not Base64", "not base64!", "Base64"},
        {"misplaced padding", "58u2br8R=sV8GrZiniBcyA==", "Base64"},
        {"trailing newline", "58u2br8RmsV8GrZiniBcyA==\n", "Base64"},
        {"empty", "", "empty"},
        {"15 bytes", "AAAAAAAAAAAAAAAAAAAA", "multiple of 16"},
        {"17 bytes", "AAAAAAAAAAAAAAAAAAAAAAA=", "multiple of 16"},
        {"bad padding", "AAAAAAAAAAAAAAAAAAAAAA==", "bad decrypt"},
    };
    // The texts after << are evaluated only when the check fails, so the second decryption runs
    // just to show the actual message.
    for (const auto& c : cases)
        EXPECT_NE(errorText([&] { Encrypt::AESDecrypt256(c.input, TestKey); }).find(c.reason),
                  std::string::npos)
            << c.name << ": " << errorText([&] { Encrypt::AESDecrypt256(c.input, TestKey); });
}

TEST(Encrypt, WrongKeyIsRefused) {
    const std::string cipher = Encrypt::AESEncrypt256("a secret text", TestKey);
    std::string wrongKey = TestKey;
    // The changed key is still 32 bytes of valid UTF-8, so it passes the key checks and the
    // refusal has to come from the deciphered data.
    wrongKey[0] = 'K';
    // This pair fails the padding check; about 5 wrong keys in 1000 would pass it and fail the UTF-8 check.
    EXPECT_THROW(Encrypt::AESDecrypt256(cipher, wrongKey), kd::CryptoError);
}

TEST(Encrypt, RefusesAResultThatIsNotUtf8) {
    if (!kd::test::openSslTool()) GTEST_SKIP() << "the openssl tool is not installed";
    // AESEncrypt256 refuses text that is not UTF-8, as checked below, so a ciphertext holding such
    // bytes has to come from the openssl command. Its key and padding are right, which leaves the
    // UTF-8 check as the one to refuse it.
    const std::string cipher = kd::test::openSslEncrypt("\xFF\xFE binary", hexOf(TestKey));
    EXPECT_NE(errorText([&] { Encrypt::AESDecrypt256(cipher, TestKey); }).find("not UTF-8"),
              std::string::npos);
    EXPECT_THROW(Encrypt::AESEncrypt256("\xFF\xFE binary", TestKey), kd::CryptoError);
}

} // namespace
