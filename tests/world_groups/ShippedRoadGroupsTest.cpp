// The shipped road groups: they load, they are varied, and every group and succession of groups is fair.
#include "game/world/RoadFairness.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kd {
namespace {

const char* const ShippedFile = KD_SOURCE_DIR "/assets/road_groups.json";

TEST(ShippedRoadGroups, LoadAndOfferVariety) {
    const auto groups = LoadRoadGroups(ShippedFile);
    EXPECT_GE(groups.size(), 12u);
    std::set<std::string> names;
    int withInvincibility = 0;
    int withDownTraffic = 0;
    int withFuel = 0;
    for (const auto& group : groups) {
        EXPECT_TRUE(names.insert(group.name).second) << "two groups named " << group.name;
        bool invincibility = false;
        bool down = false;
        bool fuel = false;
        for (const auto& o : group.objects) {
            invincibility = invincibility || o.type == RoadObjectType::Invincibility;
            down = down || (o.type == RoadObjectType::Traffic && !o.up);
            fuel = fuel || o.type == RoadObjectType::Fuel;
        }
        withInvincibility += invincibility;
        withDownTraffic += down;
        withFuel += fuel;
    }
    EXPECT_EQ(withInvincibility, 1) << "the invincibility item is meant to be rare";
    EXPECT_GE(withDownTraffic, 2);
    EXPECT_GE(withFuel, 3);
}

TEST(ShippedRoadGroups, EveryGroupAndEveryOrderedPairIsFair) {
    const auto groups = LoadRoadGroups(ShippedFile);
    const auto unfair = FindUnfairRoadGroups(groups);
    for (const auto& line : unfair)
        ADD_FAILURE() << line;
}

TEST(ShippedRoadGroups, EveryEndlessSuccessionIsFair) {
    const auto verdict = CheckEndlessRoad(LoadRoadGroups(ShippedFile));
    EXPECT_TRUE(verdict.open) << verdict.detail;
}

} // namespace
} // namespace kd
