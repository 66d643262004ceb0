// One police car through the bus: its starting lane, the late lane following, the blink, the light bar, and
// what a catch, a continue and a reset do to it.
#include "police/PoliceWorld.h"

#include "engine/render/SpriteRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using kd::test::PoliceWorld;

constexpr int Fps = 60;
constexpr float LaneX[] = {-1.8f, -0.6f, 0.6f, 1.8f};

// A world whose first police car is in play, after `lanes` were commanded before it came.
NewPoliceCar& carAfter(PoliceWorld& world, const std::vector<int>& lanes) {
    for (int lane : lanes)
        world.deliver(MessageID::Event_Touch_RoadLine, lane);
    world.deliver(MessageID::Call_GameStart);
    world.stepUntil([&] { return world.police() != nullptr; });
    return *world.police();
}

float localX(const NewPoliceCar& car) {
    return car.transform().localPosition().x;
}

TEST(NewPoliceCarTest, StartsInTheLastCommandedLaneOrInTheMiddle) {
    struct Case {
        std::vector<int> lanes;
        float x;
        int lane;
    };
    for (const Case& c : {Case{{}, 0.0f, -1}, Case{{3}, 1.8f, 3}, Case{{2, 0}, -1.8f, 0}}) {
        PoliceWorld world;
        NewPoliceCar& car = carAfter(world, c.lanes);
        EXPECT_FLOAT_EQ(localX(car), c.x);
        EXPECT_EQ(car.CurrentRoadLine(), c.lane);
        EXPECT_EQ(car.ReadyMoveRoadLine(), c.lane);
        EXPECT_TRUE(car.Invincible());
    }
}

// Commands given within the 0.2 s delay: one change, to the last lane, tilted the way the car has to go.
struct FollowCase {
    std::vector<int> startLanes; // commanded before the police car came
    std::vector<int> commands;   // given a frame apart
    int target;
    float tiltSign; // +1 turning left, -1 turning right
};

void PrintTo(const FollowCase& c, std::ostream* os) {
    *os << "to lane " << c.target << " after " << c.commands.size() << " commands";
}

class PoliceFollowTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(PoliceFollowTest, CommandsWithinTheDelayMakeOneChangeToTheLastLane) {
    const FollowCase c = GetParam();
    PoliceWorld world;
    NewPoliceCar& car = carAfter(world, c.startLanes);
    const float x0 = localX(car);
    const float target = LaneX[c.target];
    for (int lane : c.commands)
        world.deliver(MessageID::Event_Touch_RoadLine, lane);

    // Still in place until 0.2 s after the first command (12 frames, counted from its delivery).
    world.step(12 - static_cast<int>(c.commands.size()) - 1);
    EXPECT_FLOAT_EQ(localX(car), x0);

    // Then straight to the last lane at 0.1 s per unit, never towards the other commanded lanes.
    const int changeFrames = static_cast<int>(std::ceil(std::abs(target - x0) * 0.1f * Fps));
    float tilt = 0.0f;
    for (int i = 0; i < changeFrames + 4; ++i) {
        world.step();
        const float x = localX(car);
        EXPECT_GE(x, std::min(x0, target) - 1e-4f);
        EXPECT_LE(x, std::max(x0, target) + 1e-4f);
        const float z = car.transform().localEulerZ();
        const float signedZ = z > 180.0f ? z - 360.0f : z;
        if (std::abs(signedZ) > std::abs(tilt)) tilt = signedZ;
    }
    EXPECT_FLOAT_EQ(localX(car), target);
    EXPECT_GT(tilt * c.tiltSign, 5.0f) << "tilted towards the move, not away";
    EXPECT_EQ(car.CurrentRoadLine(), c.target);
    world.step(Fps);
    EXPECT_FLOAT_EQ(localX(car), target) << "no second change";
    EXPECT_NEAR(car.transform().localEulerZ(), 0.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Commands, PoliceFollowTest,
                         ::testing::Values(FollowCase{{}, {2, 3, 1}, 1, +1.0f},
                                           FollowCase{{}, {1, 0, 3}, 3, -1.0f},
                                           FollowCase{{0}, {3, 1, 2}, 2, -1.0f},
                                           FollowCase{{3}, {0, 0, 2}, 2, +1.0f}));

TEST(NewPoliceCarTest, ACommandForTheLaneItIsInChangesNothing) {
    PoliceWorld world;
    NewPoliceCar& car = carAfter(world, {2});
    world.deliver(MessageID::Event_Touch_RoadLine, 2);
    world.step(Fps);
    EXPECT_FLOAT_EQ(localX(car), 0.6f);
    EXPECT_FLOAT_EQ(car.transform().localEulerZ(), 0.0f);
}

TEST(NewPoliceCarTest, BlinksInvincibleForThreeSecondsThenTurnsOpaque) {
    PoliceWorld world;
    NewPoliceCar& car = carAfter(world, {});
    float lowest = 1.0f;
    for (int i = 0; i < 3 * Fps - 3; ++i) {
        world.step();
        lowest = std::min(lowest, car.CarIamge->color().a);
        ASSERT_TRUE(car.Invincible()) << "frame " << i;
    }
    EXPECT_NEAR(lowest, NewPoliceCar::BlinkAlpha, 0.02f);
    world.step(4);
    EXPECT_FALSE(car.Invincible());
    EXPECT_EQ(car.CarIamge->color(), (kd::Color{1.0f, 1.0f, 1.0f, 1.0f}));
    world.step(Fps);
    EXPECT_EQ(car.CarIamge->color().a, 1.0f) << "the blink has stopped";
}

TEST(NewPoliceCarTest, LightBarTurnsAboutOncePerPointEightSeconds) {
    PoliceWorld world;
    NewPoliceCar& car = carAfter(world, {});
    // Sample a quarter turn apart; the bar keeps turning the same way.
    float last = car.LightBar->localEulerZ();
    float turned = 0.0f;
    for (int i = 0; i < 48; ++i) {
        world.step();
        float now = car.LightBar->localEulerZ();
        float delta = now - last;
        if (delta < -180.0f) delta += 360.0f;
        turned += delta;
        last = now;
    }
    EXPECT_NEAR(turned, 359.0f, 12.0f) << "one turn in 48 frames";
    EXPECT_NE(car.LightBar, &car.transform()) << "the bar is its own sprite";
    EXPECT_FLOAT_EQ(car.LightBar->localPosition().y, -0.13f);
}

TEST(NewPoliceCarTest, ACatchFreezesItMidChangeAndAContinueRemovesIt) {
    PoliceWorld world;
    NewPoliceCar& car = carAfter(world, {});
    world.deliver(MessageID::Event_Touch_RoadLine, 3);
    world.step(12 + 4);
    const float x = localX(car);
    ASSERT_GT(x, 0.1f);
    ASSERT_LT(x, 1.7f);
    world.deliver(MessageID::Event_CatchBoss);
    world.step(4 * Fps);
    EXPECT_FLOAT_EQ(localX(car), x) << "the change stops where it is";
    EXPECT_TRUE(car.Invincible()) << "the end of invincibility was dropped";
    kd::Ref<kd::GameObject> object(&car.gameObject());
    world.deliver(MessageID::Call_GameContinue);
    EXPECT_FALSE(object);
}

TEST(NewPoliceCarTest, AResetRemovesTheCar) {
    PoliceWorld world;
    NewPoliceCar& car = carAfter(world, {});
    kd::Ref<kd::GameObject> object(&car.gameObject());
    world.deliver(MessageID::Event_GameReset);
    EXPECT_FALSE(object);
    EXPECT_EQ(world.police(), nullptr);
}

} // namespace
