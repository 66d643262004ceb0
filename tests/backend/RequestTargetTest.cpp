// Request targets as the HTTP layer hands them to the Api, and request text as it reaches the log.
#include "backend/http/RequestTarget.h"

#include <gtest/gtest.h>

namespace kd::backend {
namespace {

struct TargetCase {
    const char* target;
    const char* path;
    std::map<std::string, std::string> query;
};

TEST(RequestTarget, SplitsAndDecodesPathAndQuery) {
    // The rows fix the decoding rules: `+` stays a plus in the path but becomes a space in the
    // query, a name without `=` gets an empty value, the last of repeated names wins, and empty
    // pieces between `&` are dropped. Malformed escapes such as `%zz` stay as written.
    const TargetCase cases[] = {
        {"/healthz", "/healthz", {}},
        {"/v1/leaderboards/HIGH_SCORE?count=5", "/v1/leaderboards/HIGH_SCORE", {{"count", "5"}}},
        {"/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=12",
         "/v1/leaderboards/entries",
         {{"leaderboards", "HIGH_SCORE"}, {"player", "12"}}},
        {"/a%20b+c?x=a%20b+c&y", "/a b+c", {{"x", "a b c"}, {"y", ""}}},
        {"/p?x=1&x=2&&", "/p", {{"x", "2"}}},
        {"/bad%zz%4?%=%41", "/bad%zz%4", {{"%", "A"}}},
        {"/nl%0d%0A?", "/nl\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto parsed = parseRequestTarget(c.target);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->path, c.path);
        EXPECT_EQ(parsed->query, c.query);
    }
    // Targets that do not begin with a slash give an empty result instead of a guessed path.
    for (const char* notOrigin : {"", "*", "http://example.org/healthz", "healthz"})
        EXPECT_FALSE(parseRequestTarget(notOrigin)) << notOrigin;
}

TEST(RequestTarget, EscapesControlCharactersForTheLog) {
    EXPECT_EQ(printableForLog("/v1/events"), "/v1/events");
    // The length 13 is given because the text contains a NUL, where a plain C string would end.
    // The backslash is escaped too, so a literal `\x0d` in a request cannot be mistaken for an
    // escaped carriage return.
    EXPECT_EQ(printableForLog(std::string("/a\r\nb\tc\x7f\x1b\\d\0e", 13)),
              "/a\\x0d\\x0ab\\x09c\\x7f\\x1b\\x5cd\\x00e");
    EXPECT_EQ(printableForLog("/caf\xc3\xa9"), "/caf\xc3\xa9"); // UTF-8 stays readable
}

} // namespace
} // namespace kd::backend
