// The fairness check against small layouts whose answer is known by hand.
#include "game/world/RoadFairness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kd {
namespace {

RoadObject car(int lane, float y, bool up = true) {
    return {RoadObjectType::Traffic, RoadLaneX[lane], y, up};
}
RoadObject carAt(float x, float y, bool up = true) {
    return {RoadObjectType::Traffic, x, y, up};
}
RoadObject jewel(int lane, float y) {
    return {RoadObjectType::Jewel, RoadLaneX[lane], y, true};
}

// Up-driving cars in the given lanes at one y.
std::vector<RoadObject> wall(std::initializer_list<int> lanes, float y, bool up = true) {
    std::vector<RoadObject> objects;
    for (const int lane : lanes)
        objects.push_back(car(lane, y, up));
    return objects;
}

std::vector<RoadObject> join(std::vector<RoadObject> a, const std::vector<RoadObject>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct GroupCase {
    const char* what;
    RoadGroup group;
    bool open;
};

TEST(RoadFairness, SingleGroupsOpenAndBlockedAsWorkedOutByHand) {
    const GroupCase cases[] = {
        {"empty road", {"empty", {}}, true},
        {"pickups never block", {"jewels", {jewel(0, 5), jewel(1, 5), jewel(2, 5), jewel(3, 5)}}, true},
        {"wall with gap in lane 0", {"g0", wall({1, 2, 3}, 7)}, true},
        {"wall with gap in lane 1", {"g1", wall({0, 2, 3}, 7)}, true},
        {"wall with gap in lane 2", {"g2", wall({0, 1, 3}, 7)}, true},
        {"wall with gap in lane 3", {"g3", wall({0, 1, 2}, 7)}, true},
        {"traffic off the road", {"off", {carAt(5, 7), carAt(-5, 7), car(1, 7), car(2, 7)}}, true},
        {"far-apart walls with gaps at opposite edges",
         {"far", join(wall({1, 2, 3}, 0), wall({0, 1, 2}, 14, false))},
         true},
        {"full wall", {"full", wall({0, 1, 2, 3}, 7)}, false},
        {"full wall driving down", {"full down", wall({0, 1, 2, 3}, 10, false)}, false},
        {"two straddling cars close every lane", {"straddle", {carAt(-1.2f, 5), carAt(1.2f, 5)}}, false},
        // The gap must be crossed from lane 0 to lane 3 while the middle lanes are still taken.
        {"close walls with gaps at opposite edges",
         {"close", join(wall({1, 2, 3}, 2), wall({0, 1, 2}, 6))},
         false},
        // Standing still, the car in lane 3 would come after the wall; driving down, it meets the wall's
        // band.
        {"oncoming car closes the gap of a wall",
         {"oncoming", join(wall({0, 1, 2}, 3), {car(3, 12, false)})},
         false},
        {"the same car driving up leaves the gap",
         {"ahead", join(wall({0, 1, 2}, 3), {car(3, 12, true)})},
         true},
    };
    for (const auto& c : cases) {
        const auto verdict = CheckRoadGroup(c.group);
        EXPECT_EQ(verdict.open, c.open) << c.what << ": " << verdict.detail;
        if (!c.open) {
            EXPECT_NE(verdict.detail.find("\"" + c.group.name + "\""), std::string::npos) << verdict.detail;
        }
    }
}

TEST(RoadFairness, PairBlocksWhereEachGroupAloneIsOpen) {
    // A wall near the top of the first segment is still beside the car when the next segment's car in the gap
    // lane comes up.
    const RoadGroup first{"top wall", wall({0, 1, 2}, 10)};
    const RoadGroup second{"gap taker", {car(3, 1)}};
    EXPECT_TRUE(CheckRoadGroup(first).open);
    EXPECT_TRUE(CheckRoadGroup(second).open);
    const auto pair = CheckRoadGroupPair(first, second);
    EXPECT_FALSE(pair.open);
    EXPECT_NE(pair.detail.find("\"top wall\" then \"gap taker\""), std::string::npos) << pair.detail;
    EXPECT_TRUE(CheckRoadGroupPair(second, first).open);

    const auto unfair = FindUnfairRoadGroups({first, second});
    ASSERT_EQ(unfair.size(), 1u);
    EXPECT_EQ(unfair[0], pair.detail);
}

TEST(RoadFairness, LaneChangeTimeAndTrafficSpeedMatter) {
    const RoadGroup far{"far", join(wall({1, 2, 3}, 0), wall({0, 1, 2}, 14, false))};
    FairnessParams slowSteering;
    slowSteering.laneChangeTimePerLane = 0.6f;
    EXPECT_TRUE(CheckRoadGroup(far).open);
    EXPECT_FALSE(CheckRoadGroup(far, slowSteering).open);

    // Two cars in the gap lane's neighbours; fast drift widens their bands until they overlap the gap change.
    const RoadGroup drift{"drift", join(wall({1, 2, 3}, 2), wall({0, 1, 2}, 9))};
    FairnessParams standing;
    standing.trafficSpeedMin = 0.0f;
    standing.trafficSpeedMax = 0.0f;
    EXPECT_TRUE(CheckRoadGroup(drift, standing).open);
    EXPECT_FALSE(CheckRoadGroup(drift).open);
}

TEST(RoadFairness, PlayerPaceLimitsCommandsAndEveryStartLaneCounts) {
    // From lane 0 one command (to lane 3) suffices. From any other lane the car first needs lane 0 and then,
    // once past the first wall, lane 3: a player slower than one command per five seconds is too late.
    const RoadGroup far{"far", join(wall({1, 2, 3}, 0), wall({0, 1, 2}, 14, false))};
    FairnessParams patient;
    patient.minCommandInterval = 5.0f;
    const auto verdict = CheckRoadGroup(far, patient);
    EXPECT_FALSE(verdict.open);
    EXPECT_NE(verdict.detail.find("coming from lane 1, 2, 3"), std::string::npos) << verdict.detail;
    patient.minCommandInterval = 1.5f;
    EXPECT_TRUE(CheckRoadGroup(far, patient).open);
}

TEST(RoadFairness, CarFootprintIsAParameter) {
    // Cars in lanes 0, 1 and 3 leave lane 2 just wide enough for a 0.9-wide car, not for a 1.6-wide one.
    const RoadGroup squeeze{"squeeze", wall({0, 1, 3}, 6)};
    FairnessParams wide;
    wide.carWidth = 1.6f;
    EXPECT_TRUE(CheckRoadGroup(squeeze).open);
    EXPECT_FALSE(CheckRoadGroup(squeeze, wide).open);
}

TEST(RoadFairness, EndlessRoadFindsABlockingSuccession) {
    const RoadGroup first{"top wall", wall({0, 1, 2}, 10)};
    const RoadGroup second{"gap taker", {car(3, 1)}};
    const RoadGroup calm{"calm", {jewel(1, 5)}};
    EXPECT_TRUE(CheckEndlessRoad({calm, second}).open);
    EXPECT_TRUE(CheckEndlessRoad({calm, first}).open);
    const auto verdict = CheckEndlessRoad({calm, first, second});
    EXPECT_FALSE(verdict.open);
    EXPECT_NE(verdict.detail.find("\"top wall\" then \"gap taker\""), std::string::npos) << verdict.detail;
}

TEST(RoadFairness, RefusesAModelInWhichTrafficOutrunsTheCar) {
    FairnessParams params;
    params.trafficSpeedMax = 6.0f;
    EXPECT_THROW(CheckRoadGroup({"g", {car(1, 5)}}, params), std::invalid_argument);
}

} // namespace
} // namespace kd
