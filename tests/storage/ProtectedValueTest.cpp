// Protected ints and strings: plain reads and writes, nothing plain in memory, fresh masks, detected edits.
#include "engine/storage/ProtectedInt.h"
#include "engine/storage/ProtectedString.h"
#include "engine/storage/ProtectedValueError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace kd {
namespace {

// The object's bytes as they lie in memory.
template <class T> std::string memoryOf(const T& object) {
    return std::string(reinterpret_cast<const char*>(&object), sizeof object);
}

bool contains(const std::string& haystack, const void* needle, std::size_t size) {
    return std::search(haystack.begin(), haystack.end(), static_cast<const char*>(needle),
                       static_cast<const char*>(needle) + size) != haystack.end();
}

TEST(ProtectedInt, ReadsBackEveryValueWithoutHoldingItPlain) {
    for (int value : {0x12345678, -0x23456789, INT_MAX, INT_MIN + 1, 987654321}) {
        const ProtectedInt protectedValue(value);
        EXPECT_EQ(protectedValue.get(), value);
        EXPECT_EQ(static_cast<int>(protectedValue), value);
        EXPECT_EQ(protectedValue.toString(), std::to_string(value));
        EXPECT_FALSE(contains(memoryOf(protectedValue), &value, sizeof value)) << value;
    }
    EXPECT_EQ(ProtectedInt().get(), 0);
}

TEST(ProtectedInt, EveryWriteAndCopyDrawsAFreshMask) {
    ProtectedInt a(42);
    const std::string before = memoryOf(a);
    a = 42;
    EXPECT_NE(memoryOf(a), before);
    const ProtectedInt b(a);
    EXPECT_EQ(b.get(), 42);
    EXPECT_NE(memoryOf(b), memoryOf(a));
    ProtectedInt c;
    c = b;
    EXPECT_EQ(c.get(), 42);
    c += 8;
    EXPECT_EQ(c.get(), 50);
    EXPECT_EQ(b.get(), 42);
}

TEST(ProtectedInt, AnEditedByteIsDetected) {
    for (std::size_t offset = 0; offset < sizeof(ProtectedInt); ++offset) {
        ProtectedInt value(1000);
        reinterpret_cast<unsigned char*>(&value)[offset] ^= 0x04;
        EXPECT_THROW(value.get(), ProtectedValueError) << "byte " << offset;
    }
}

TEST(ProtectedString, ReadsBackEveryTextWithoutHoldingItPlain) {
    const std::string texts[] = {"",
                                 "k",
                                 "KestrinDashSecretKeyText32bytes!",
                                 std::string("nul\0byte", 8),
                                 "\xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x9A\x97",
                                 std::string(1000, 'z')};
    for (const auto& text : texts) {
        const ProtectedString value(text);
        EXPECT_EQ(value.get(), text);
        EXPECT_EQ(value.size(), text.size());
        const auto scrambled = value.scrambled();
        if (text.size() >= 4) {
            const std::string held(scrambled.begin(), scrambled.end());
            EXPECT_FALSE(contains(held, text.data(), 4)) << text;
        }
    }
}

TEST(ProtectedString, EveryWriteAndCopyDrawsAFreshSeed) {
    ProtectedString a("the same text");
    const auto first = a.scrambled();
    const std::vector<std::uint8_t> before(first.begin(), first.end());
    a.set("the same text");
    const auto second = a.scrambled();
    EXPECT_NE(std::vector<std::uint8_t>(second.begin(), second.end()), before);
    ProtectedString b(a);
    ProtectedString c;
    c = a;
    EXPECT_EQ(b.get(), "the same text");
    EXPECT_EQ(c.get(), "the same text");
    a.set("changed");
    EXPECT_EQ(b.get(), "the same text");
}

TEST(ProtectedString, AnEditedByteIsDetected) {
    ProtectedString value("a text to protect");
    auto* bytes = const_cast<std::uint8_t*>(value.scrambled().data());
    bytes[3] ^= 0x20;
    EXPECT_THROW(value.get(), ProtectedValueError);
}

} // namespace
} // namespace kd
