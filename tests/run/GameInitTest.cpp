// Start-up preparation: the screen stays awake and tracking starts once.
#include "game/run/GameInit.h"
#include "run/BusFixture.h"

#include "engine/services/AnalyticsClient.h"
#include "engine/services/Platform.h"

#include <gtest/gtest.h>

namespace {

using kd::test::BusWorld;

TEST(GameInitTest, KeepsTheScreenAwakeAndStartsTrackingOnce) {
    BusWorld bus;
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Logo); // a report before start-up
    bus.scene().createObject("GamePlay").addComponent<GameInit>();
    EXPECT_NE(bus.systems.platform.sleepTimeout(), -1) << "acts when it starts, not when it is made";
    bus.step(2);
    EXPECT_EQ(bus.systems.platform.sleepTimeout(), -1);
    EXPECT_TRUE(bus.systems.analytics.tracking());
    EXPECT_EQ(bus.world.countLogs(kd::LogLevel::Info, "StartTracking"), 1);
}

} // namespace
