// --attract: which values it takes, the clear error for the others, and where the demo is on without it.
#include "app/kestrin-dash/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kd::app {
namespace {

TEST(AttractOption, TakesIdleSecondsFromZeroToAnHour) {
    const struct {
        std::string text;
        double seconds;
    } cases[] = {{"20", 20.0}, {"0", 0.0}, {"2.5", 2.5}, {"3600", 3600.0}};
    for (const auto& c : cases) {
        const Options o = parseOptions({"--headless", "--attract", c.text});
        ASSERT_TRUE(o.attract) << c.text;
        EXPECT_DOUBLE_EQ(*o.attract, c.seconds) << c.text;
        EXPECT_DOUBLE_EQ(attractSeconds(o), c.seconds) << c.text;
    }
}

TEST(AttractOption, RefusesWhatIsNotIdleSecondsNamingTheOption) {
    for (const std::string bad : {"-1", "abc", "", "5s", "inf", "nan", "3601"}) {
        try {
            parseOptions({"--attract", bad});
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("--attract"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(parseOptions({"--attract"}), UsageError);
}

TEST(AttractOption, IsOnInTheWindowAndOffHeadlessAndInReplaysUnlessGiven) {
    EXPECT_DOUBLE_EQ(attractSeconds(parseOptions({})), kDefaultAttractSeconds);
    EXPECT_DOUBLE_EQ(attractSeconds(parseOptions({"--headless", "--frames", "10"})), 0.0);
    EXPECT_DOUBLE_EQ(attractSeconds(parseOptions({"--replay", "run.replay"})), 0.0);
    EXPECT_DOUBLE_EQ(attractSeconds(parseOptions({"--attract", "0"})), 0.0);
    EXPECT_DOUBLE_EQ(attractSeconds(parseOptions({"--replay", "run.replay", "--attract", "20"})), 20.0);
}

TEST(AttractOption, IsInTheHelpText) {
    EXPECT_NE(usageText().find("--attract SECONDS"), std::string::npos);
}

} // namespace
} // namespace kd::app
