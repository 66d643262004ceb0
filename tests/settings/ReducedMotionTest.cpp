// Reduced motion in the components that move for show: the camera holds still through a catch shake yet plays
// the same run, and the turbo glow holds one tint at full alpha instead of cycling and pulsing.
#include "settings/SettingsRun.h"

#include "run/BusFixture.h"
#include "vehicles/CarWorld.h"

#include "engine/render/SpriteRenderer.h"
#include "game/run/GameCamera.h"
#include "game/run/MotionSettings.h"
#include "game/vehicles/GlowOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace kd::test {
namespace {

// Drives the camera and the turbo glow in small test worlds and records what moves. StoredMotion
// writes the option into a folder and returns the settings object that a component then holds.
// ShakeOnce and WatchTurboGlow each build a fresh world, send one of the game's messages, step
// frame by frame and return the extremes they saw. The tests compare those records with the option
// on, off and absent (a null pointer).
std::shared_ptr<MotionSettings> StoredMotion(const std::filesystem::path& dir, bool reduced) {
    auto motion = std::make_shared<MotionSettings>(std::make_shared<PreferenceStore>(dir));
    motion->SetReducedMotion(reduced);
    return motion;
}

struct ShakeSeen {
    float largestOffset = 0.0f;
    float nextDraw = 0.0f; // the random source's next value after the shake
};

// The camera hangs under a rig and is never placed, so the length of its local position is its
// distance from rest. The peak over 30 frames is kept because a shake may pass near zero on any
// single frame.
ShakeSeen ShakeOnce(MessageID message, std::shared_ptr<MotionSettings> motion) {
    BusWorld bus;
    GameObject& rig = bus.scene().createObject("CameraRig");
    GameObject& camera = bus.scene().createObject("Main Camera", &rig);
    camera.addComponent<GameCamera>().Motion = std::move(motion);
    bus.step();
    bus.send(message);
    ShakeSeen seen;
    for (int i = 0; i < 30; ++i) {
        bus.step();
        const Vec3 p = camera.transform().localPosition();
        seen.largestOffset = std::max(seen.largestOffset, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    // Drawn only after the last frame, so it depends on how many values the shake took from the
    // scene's random source. A shake that skipped its draws would leave the source at another
    // point.
    seen.nextDraw = bus.scene().random().range(0.0f, 1.0f);
    return seen;
}

TEST(ReducedMotionTest, TheCameraHoldsStillButDrawsTheSameRandomDirections) {
    for (MessageID message : {MessageID::Event_CatchBoss, MessageID::Event_Collision_Police}) {
        SCOPED_TRACE(MessageIDName(message));
        TempFolder dir;
        const ShakeSeen full = ShakeOnce(message, StoredMotion(dir.path(), false));
        const ShakeSeen reduced = ShakeOnce(message, StoredMotion(dir.path(), true));
        const ShakeSeen unset = ShakeOnce(message, nullptr);
        EXPECT_GT(full.largestOffset, 0.02f) << "with the option off the camera shakes";
        EXPECT_GT(unset.largestOffset, 0.02f) << "a camera without the option shakes";
        // Compared exactly, since even a tiny movement breaks the promise of a still camera.
        EXPECT_EQ(reduced.largestOffset, 0.0f);
        EXPECT_EQ(reduced.nextDraw, full.nextDraw)
            << "the run after the shake must not change with the option";
    }
}

TEST(ReducedMotionTest, TheOptionIsReadAtEachShake) {
    TempFolder dir;
    auto motion = StoredMotion(dir.path(), true);
    BusWorld bus;
    GameObject& camera = bus.scene().createObject("Main Camera");
    camera.addComponent<GameCamera>().Motion = motion;
    bus.send(MessageID::Event_CatchBoss);
    bus.step(10);
    EXPECT_EQ(camera.transform().localPosition(), (Vec3{0.0f, 0.0f, 0.0f}));
    // Changes the same object the camera already holds, so a value cached when the component was
    // set up would fail the check after the second catch.
    motion->SetReducedMotion(false);
    bus.send(MessageID::Event_CatchBoss);
    bus.step(4);
    EXPECT_NE(camera.transform().localPosition(), (Vec3{0.0f, 0.0f, 0.0f}));
}

struct GlowSeen {
    float lowestAlpha = 1.0f;
    std::set<std::tuple<float, float, float, float>> colours;
};

// Watches 150 frames in all, 90 from the start of the turbo and 60 after the almost-over message.
// The set merges equal colours, so its size is the number of distinct tints.
GlowSeen WatchTurboGlow(std::shared_ptr<MotionSettings> motion) {
    CarWorld car;
    GlowOverlay& glow = *car.car->InvincibilityImage;
    glow.Motion = std::move(motion);
    car.deliver(MessageID::Event_Start_Turbo, 5.0f);
    GlowSeen seen;
    auto watch = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            car.world.step();
            // A hidden glow would leave lowestAlpha at its starting 1.0 and look like a steady
            // one, so each sampled frame must show it.
            EXPECT_TRUE(glow.gameObject().activeInHierarchy());
            seen.lowestAlpha = std::min(seen.lowestAlpha, glow.alpha());
            const Color c = glow.Sprite->color();
            seen.colours.insert({c.r, c.g, c.b, c.a});
        }
    };
    watch(90);
    car.deliver(MessageID::Event_End_Almost_Turbo); // restarts the pulse near the end of a turbo
    watch(60);
    return seen;
}

TEST(ReducedMotionTest, TheTurboGlowHoldsOneGoldTintAtFullAlpha) {
    TempFolder dir;
    const GlowSeen reduced = WatchTurboGlow(StoredMotion(dir.path(), true));
    EXPECT_EQ(reduced.lowestAlpha, 1.0f) << "no pulse";
    // Must stop the test on failure, because the next line dereferences the first element and an
    // empty set has none.
    ASSERT_EQ(reduced.colours.size(), 1u) << "one steady tint";
    const auto [r, g, b, a] = *reduced.colours.begin();
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 1.0f);
    EXPECT_LT(b, 0.6f) << "gold, not white";
    EXPECT_FLOAT_EQ(a, 1.0f);

    for (auto motion : {StoredMotion(dir.path(), false), std::shared_ptr<MotionSettings>()}) {
        const GlowSeen full = WatchTurboGlow(motion);
        EXPECT_LT(full.lowestAlpha, 0.6f) << "the pulse goes down towards half alpha";
        EXPECT_GT(full.colours.size(), 30u) << "the tint goes round the wheel";
    }
}

} // namespace
} // namespace kd::test
