// UTF-8 well-formedness at the edges of each encoded length.
#include "engine/crypto/Utf8.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

TEST(Utf8, AcceptsWellFormedTexts) {
    const char* cases[] = {"",
                           "plain ASCII",
                           "caf\xC3\xA9",
                           "\xE2\x82\xAC",
                           "\xED\x9F\xBF",
                           "\xEE\x80\x80",
                           "\xF0\x90\x80\x80",
                           "\xF4\x8F\xBF\xBF",
                           "\xC2\x80",
                           "\xEF\xBF\xBF"};
    for (const char* text : cases)
        EXPECT_TRUE(isValidUtf8(text)) << text;
    EXPECT_TRUE(isValidUtf8(std::string_view("a\0b", 3)));
}

TEST(Utf8, RefusesMalformedTexts) {
    const char* cases[] = {
        "\x80",             // lone continuation byte
        "\xC3",             // truncated two-byte form
        "\xE2\x82",         // truncated three-byte form
        "\xC0\xAF",         // overlong '/'
        "\xC1\xBF",         // overlong
        "\xE0\x9F\xBF",     // overlong three-byte form
        "\xF0\x8F\xBF\xBF", // overlong four-byte form
        "\xED\xA0\x80",     // UTF-16 surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF5\x80\x80\x80", // invalid lead byte
        "\xFF",             // invalid lead byte
        "\xC3\x28",         // bad continuation byte
        "ok\xE2\x28\xA1",   // bad second byte after good text
    };
    for (const char* text : cases)
        EXPECT_FALSE(isValidUtf8(text)) << text;
}

} // namespace
} // namespace kd
