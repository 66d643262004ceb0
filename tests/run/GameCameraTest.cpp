// The camera shake: real time, bounded by its strength, back at rest when done, restarted by a new catch.
#include "game/run/GameCamera.h"
#include "run/BusFixture.h"

#include "engine/tween/TweenEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kd::test::BusWorld;

struct CameraWorld {
    BusWorld bus;
    kd::GameObject& rig;
    kd::GameObject& camera;

    CameraWorld()
        : rig(bus.scene().createObject("CameraRig")), camera(bus.scene().createObject("Main Camera", &rig)) {
        rig.transform().setLocalPosition({0.0f, 1.0f, 0.0f});
        camera.addComponent<GameCamera>();
    }
    float offset() const {
        const kd::Vec3 p = camera.transform().localPosition();
        return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    }
    /// The largest offset seen over `frames` frames.
    float largestOver(int frames) {
        float largest = 0.0f;
        for (int i = 0; i < frames; ++i) {
            bus.step();
            largest = std::max(largest, offset());
        }
        return largest;
    }
};

TEST(GameCameraTest, ShakesRunOnRealTimeWithinTheirStrengthAndEndAtRest) {
    struct Case {
        MessageID message;
        float strength;
        int framesOfShake; // the duration at 60 frames a second
    };
    for (const Case c :
         {Case{MessageID::Event_CatchBoss, 0.2f, 18}, Case{MessageID::Event_Collision_Police, 0.1f, 12}}) {
        SCOPED_TRACE(MessageIDName(c.message));
        CameraWorld world;
        world.bus.scene().clock().setTimeScale(0.0f); // a catch freezes the run; the shake must still play
        world.bus.send(c.message);
        world.bus.step(); // delivered
        const float largest = world.largestOver(c.framesOfShake - 2);
        EXPECT_GT(largest, 0.3f * c.strength);
        EXPECT_LE(largest, c.strength + 1e-4f);
        world.bus.step(4);
        EXPECT_EQ(world.camera.transform().localPosition(), (kd::Vec3{0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(world.rig.transform().localPosition(), (kd::Vec3{0.0f, 1.0f, 0.0f}))
            << "only the camera shakes";
    }
}

// The shakes of one camera shake, seen at a fine time step: each shake is a run of offsets on one side of
// the first shake's direction (with a randomness of a degree or less the camera goes nearly straight back
// each time).
int ShakesSeen(CameraWorld& world, float seconds) {
    constexpr double Step = 0.0005;
    world.bus.world.step(1, Step); // delivered
    kd::Vec2 first{0.0f, 0.0f};
    int shakes = 0;
    int side = 0;
    for (int i = 0; i * Step < seconds + 0.05; ++i) {
        world.bus.world.step(1, Step);
        const kd::Vec3 p = world.camera.transform().localPosition();
        if (first.x == 0.0f && first.y == 0.0f) first = {p.x, p.y};
        const float along = p.x * first.x + p.y * first.y;
        const int now = along > 1e-7f ? 1 : along < -1e-7f ? -1 : 0;
        if (now != 0 && now != side) ++shakes;
        if (now != 0) side = now;
    }
    return shakes;
}

TEST(GameCameraTest, ACatchShakesFiveTimesAndAPoliceCrashThreeTimes) {
    struct Case {
        MessageID message;
        float seconds;
        int shakes;
    };
    for (const Case c :
         {Case{MessageID::Event_CatchBoss, 0.3f, 5}, Case{MessageID::Event_Collision_Police, 0.2f, 3}}) {
        SCOPED_TRACE(MessageIDName(c.message));
        CameraWorld world;
        world.bus.send(c.message);
        EXPECT_EQ(ShakesSeen(world, c.seconds), c.shakes);
        EXPECT_EQ(world.camera.transform().localPosition(), (kd::Vec3{0.0f, 0.0f, 0.0f}));
    }
}

TEST(GameCameraTest, ACatchDuringAPoliceShakeRestartsFromRest) {
    CameraWorld world;
    world.bus.send(MessageID::Event_Collision_Police);
    world.bus.step(4);
    ASSERT_GT(world.offset(), 0.0f);
    world.bus.send(MessageID::Event_CatchBoss);
    world.bus.step(); // delivered: the police shake is killed and the camera put back before the new one
    EXPECT_EQ(kd::TweenEngine::of(world.bus.scene()).countOf(world.camera), 1u);
    // The catch shake lasts 0.3 s from its delivery: a leftover police shake would have ended earlier.
    world.bus.step(15);
    EXPECT_GT(world.offset(), 0.0f);
    world.bus.step(5);
    EXPECT_EQ(world.offset(), 0.0f);
}

TEST(GameCameraTest, ResetStopsTheShakeAtRest) {
    CameraWorld world;
    world.bus.send(MessageID::Event_CatchBoss);
    world.bus.step(5);
    ASSERT_GT(world.offset(), 0.0f);
    world.bus.send(MessageID::Event_GameReset);
    world.bus.step();
    EXPECT_EQ(world.offset(), 0.0f);
    world.bus.step(3);
    EXPECT_EQ(world.offset(), 0.0f);
    EXPECT_EQ(kd::TweenEngine::of(world.bus.scene()).countOf(world.camera), 0u);
}

TEST(GameCameraTest, TurboMessagesDoNotShake) {
    CameraWorld world;
    world.bus.send(MessageID::Event_Start_Turbo, 5.0f);
    world.bus.send(MessageID::Event_End_Turbo);
    EXPECT_EQ(world.largestOver(5), 0.0f);
}

} // namespace
