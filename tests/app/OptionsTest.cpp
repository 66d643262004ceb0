// The command line: defaults, every option, and refusals that name the option.
#include "app/kestrin-dash/Options.h"

#include <gtest/gtest.h>

namespace {

using kd::app::parseOptions;
using kd::app::UsageError;

TEST(OptionsTest, ParsesEveryOption) {
    const auto o = parseOptions({"--headless",
                                 "--frames",
                                 "300",
                                 "--seed",
                                 "7",
                                 "--time-step",
                                 "0.02",
                                 "--script",
                                 "s.txt",
                                 "--trace",
                                 "-",
                                 "--probe-every",
                                 "10",
                                 "--road-groups",
                                 "g.json",
                                 "--backend",
                                 "http://127.0.0.1:8787",
                                 "--player",
                                 "",
                                 "--language",
                                 "German",
                                 "--screen",
                                 "1080x1920",
                                 "--data-dir",
                                 "/tmp/d"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 300);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_DOUBLE_EQ(o.timeStep, 0.02);
    EXPECT_EQ(o.probeEvery, 10);
    EXPECT_EQ(o.player, "");
    EXPECT_EQ(o.screen, (std::pair<int, int>{1080, 1920}));
    EXPECT_EQ(o.backend, "http://127.0.0.1:8787");
    EXPECT_EQ(parseOptions({"--safe-area", "141,0,102,8"}).safeArea, (kd::SafeArea{141, 0, 102, 8}));
    const auto d = parseOptions({});
    EXPECT_FALSE(d.headless);
    EXPECT_DOUBLE_EQ(d.timeStep, 1.0 / 60.0);
    EXPECT_FALSE(d.player);
}

TEST(OptionsTest, RefusesBadValuesNamingTheOption) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames", "12x"}, "--frames"},
        {{"--seed", "abc"}, "--seed"},
        {{"--time-step", "0"}, "--time-step"},
        {{"--time-step", "nan"}, "--time-step"},
        {{"--probe-every", "0"}, "--probe-every"},
        {{"--screen", "720"}, "--screen"},
        {{"--screen", "1x1"}, "--screen"},
        {{"--backend", "ftp://x"}, "--backend"},
        {{"--backend", "http://x", "--offline"}, "--offline"},
        {{"--language", ""}, "--language"},
        {{"--safe-area", "10,0,20"}, "--safe-area"},
        {{"--safe-area", "10,0,20,0,5"}, "--safe-area"},
        {{"--safe-area", "10,-1,20,0"}, "--safe-area"},
        {{"--safe-area", "10,0,4097,0"}, "--safe-area"},
        {{"--safe-area", "10,0,2.5,0"}, "--safe-area"},
        {{"--safe-area", "top"}, "--safe-area"},
        {{"--wat"}, "unknown option '--wat'"},
    };
    for (const auto& [args, expected] : cases) {
        try {
            parseOptions(args);
            ADD_FAILURE() << "accepted " << args[0];
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

} // namespace
