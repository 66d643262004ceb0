// The load programs' shared tools: option parsing and nearest-rank percentiles, whose figures the backend
// notes quote.
#include "tools/Latency.h"
#include "tools/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The member initialisers are the values that remain when an option is absent, so parse({}) yields
// 10 seconds, one player count of 1 and no TLS.
struct Parsed {
    double seconds = 10;
    std::vector<long> players{1};
    bool tls = false;
};

// Takes the words by value because argv needs mutable char pointers; these point into the strings'
// own buffers, so words must stay unchanged until parseOptions returns. The leading "bench" fills
// the program name's place and is not read as an option.
Parsed parse(std::vector<std::string> words) {
    std::vector<char*> argv{const_cast<char*>("bench")};
    for (auto& w : words)
        argv.push_back(w.data());
    Parsed p;
    kd::bench::parseOptions(
        static_cast<int>(argv.size()), argv.data(),
        {{"--seconds", [&](const std::string& v) { p.seconds = std::stod(v); }},
         {"--players", [&](const std::string& v) { p.players = kd::bench::numberList<long>(v); }}},
        {{"--tls", [&] { p.tls = true; }}});
    return p;
}

TEST(BenchOptions, ValuesAndSwitchesInAnyOrder) {
    const Parsed p = parse({"--tls", "--players", "10,1000,100000", "--seconds", "2.5"});
    EXPECT_TRUE(p.tls);
    EXPECT_EQ(p.players, (std::vector<long>{10, 1000, 100000}));
    EXPECT_DOUBLE_EQ(p.seconds, 2.5);
    const Parsed defaults = parse({});
    EXPECT_FALSE(defaults.tls);
    EXPECT_DOUBLE_EQ(defaults.seconds, 10);
}

TEST(BenchOptions, RefusesUnknownOptionsAndMissingValues) {
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {{"--secs", "2"}, "unknown option --secs"},
        {{"--seconds"}, "option --seconds needs a value"},
        {{"--tls", "--players"}, "option --players needs a value"},
        {{"2", "--seconds"}, "unknown option 2"},
    };
    // Returning normally is recorded as a failure, and an exception not derived from
    // std::runtime_error escapes the loop and fails the test.
    for (const auto& c : cases) {
        try {
            parse(c.words);
            ADD_FAILURE() << "accepted: " << c.error;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
    // std::stod throws this from inside the option's callback; being a std::logic_error, it would
    // slip past the handler above.
    EXPECT_THROW(parse({"--seconds", "soon"}), std::invalid_argument);
}

TEST(BenchLatency, NearestRankPercentilesOfTheSortedTimes) {
    std::vector<double> times;
    for (int i = 1000; i >= 1; --i)
        times.push_back(i); // 1000 ms down to 1 ms: summarise sorts them
    const kd::bench::LatencySummary s = kd::bench::summarise(times, 3, 2.0);
    EXPECT_EQ(s.requests, 1000u);
    EXPECT_EQ(s.errors, 3u);
    // 1000 requests over 2.0 seconds; the 3 errors do not change the rate.
    EXPECT_DOUBLE_EQ(s.perSecond, 500);
    // Of the sorted times, 0.5 * 1000 = 500 lie below 501; likewise 990 lie below 991.
    EXPECT_DOUBLE_EQ(s.p50, 501);
    EXPECT_DOUBLE_EQ(s.p99, 991);
    EXPECT_DOUBLE_EQ(s.p999, 1000);
    EXPECT_DOUBLE_EQ(s.max, 1000);
    EXPECT_DOUBLE_EQ(kd::bench::percentile({}, 0.5), 0);
    EXPECT_DOUBLE_EQ(kd::bench::percentile({7}, 0.999), 7);
    // With no requests in zero seconds, a plain division would give NaN, which fails the
    // comparison with 0.
    const kd::bench::LatencySummary none = kd::bench::summarise({}, 0, 0);
    EXPECT_EQ(none.requests, 0u);
    EXPECT_DOUBLE_EQ(none.perSecond, 0);
    EXPECT_DOUBLE_EQ(none.max, 0);
}

} // namespace
