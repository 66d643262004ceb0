// The player's car driven through the bus in a small world: lane commands while moving, held and continued,
// the turbo's look and shift, and the reset.
#include "vehicles/CarWorld.h"

#include "engine/render/SpriteRenderer.h"
#include "game/vehicles/GlowOverlay.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kd::test::CarWorld;

// Sends bus messages to the car one frame at a time and checks its sideways place, turbo look,
// held state and reset. `deliver` sends and then steps, so a message has already had one frame of
// effect when the next line runs. Further steps let lane changes, pulses and shifts play on, while
// direct calls such as `BeHeld` act between frames. Lane 0 lies at x -1.8 and lane 3 at 1.8.
TEST(KestrinCarTest, ALaneCommandForTheLaneUnderWayChangesNothing) {
    CarWorld w;
    w.deliver(MessageID::Event_Touch_RoadLine, 3);
    const float x = w.x();
    const std::size_t tweens = kd::TweenEngine::of(*w.world.scene).countOf(w.body->gameObject());
    w.deliver(MessageID::Event_Touch_RoadLine, 3);
    EXPECT_GT(w.x(), x) << "the first change goes on undisturbed";
    // The count may fall as tweens end but must not grow: the repeated command may not put a
    // second change on top of the first.
    EXPECT_LE(kd::TweenEngine::of(*w.world.scene).countOf(w.body->gameObject()), tweens);
    w.world.step(10);
    EXPECT_FLOAT_EQ(w.x(), 1.8f);
}

TEST(KestrinCarTest, HeldTheCarRefusesLanesAndAContinueFinishesTheInterruptedChange) {
    CarWorld w;
    w.deliver(MessageID::Event_Touch_RoadLine, 0); // 1.8 units: 0.09 s
    // With the delivering frame this is at most 0.05 s of the 0.09 s change, so the hold catches
    // the car between lanes.
    w.world.step(2);
    w.car->BeHeld();
    const float stopped = w.x();
    EXPECT_GT(stopped, -1.8f);
    EXPECT_LT(stopped, 0.0f);
    w.world.step(5);
    EXPECT_FLOAT_EQ(w.x(), stopped) << "the change stops where it is";
    w.deliver(MessageID::Event_Touch_RoadLine, 3);
    EXPECT_FLOAT_EQ(w.x(), stopped) << "refused while held";
    // The refused command must not replace the remembered lane, because the continue below
    // finishes the change to lane 0.
    EXPECT_EQ(w.car->LastRoadLine(), 0);

    w.deliver(MessageID::Event_GameConitnue, true);
    w.deliver(MessageID::Call_GameContinue);
    // Finished from where it stopped, at the lane pace.
    const float moved = w.x() - stopped;
    // One unit takes 0.05 s, so one frame covers a third of a unit. Two messages were delivered,
    // each with its own frame, so the car moves only from `Call_GameContinue` on.
    EXPECT_NEAR(moved, -(1.0f / 60.0f) / 0.05f, 1e-4f);
    w.world.step(10);
    EXPECT_FLOAT_EQ(w.x(), -1.8f);
}

TEST(KestrinCarTest, ContinueWithoutAnyLaneLeavesTheCarWhereItIs) {
    CarWorld w;
    w.car->BeHeld();
    w.deliver(MessageID::Call_GameContinue);
    w.world.step(5);
    EXPECT_FLOAT_EQ(w.x(), 0.0f);
    EXPECT_FALSE(w.car->IsHeld());
}

TEST(KestrinCarTest, LaneIndexesOutsideTheRoadAreRefused) {
    CarWorld w;
    EXPECT_THROW(w.car->Move(4), std::out_of_range);
    EXPECT_THROW(w.car->Move(-2), std::out_of_range);
}

TEST(KestrinCarTest, TurboGlowPulsesBetweenHalfAndFullAndRestartsOnTheReadyPulse) {
    CarWorld w;
    w.deliver(MessageID::Event_Start_Turbo, 5.0f);
    GlowOverlay& glow = *w.car->InvincibilityImage;
    EXPECT_TRUE(glow.gameObject().activeSelf());
    // Starting from the opposite ends lets the first readings replace both values.
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 90; ++i) {
        w.world.step();
        low = std::min(low, glow.alpha());
        high = std::max(high, glow.alpha());
    }
    // The margin allows for frames that do not land exactly on the turning points of the pulse.
    // The tighter check below still forbids dipping under one half.
    EXPECT_NEAR(low, 0.5f, 0.02f);
    EXPECT_NEAR(high, 1.0f, 0.02f);
    EXPECT_GE(low, 0.5f - 1e-4f);

    w.deliver(MessageID::Event_End_Almost_Turbo);
    EXPECT_LT(glow.alpha(), 1.0f) << "the new pulse has taken its first step down from full";
    EXPECT_GT(glow.alpha(), 0.95f);
}

TEST(KestrinCarTest, ATurboRightAfterTheLastOneKeepsTheCarAhead) {
    CarWorld w;
    w.deliver(MessageID::Event_Start_Turbo, 5.0f);
    w.world.step(40);
    w.deliver(MessageID::Event_End_Turbo);
    w.world.step(20); // the drop back is under way
    w.deliver(MessageID::Event_Start_Turbo, 5.0f);
    // 80 frames are 1.33 s, longer than the rest of the 1 s drop back. A drop left running beside
    // the new shift would have the time to pull the car away from 1.
    w.world.step(80);
    EXPECT_FLOAT_EQ(w.body->localPosition().y, 1.0f);
}

TEST(KestrinCarTest, ResetPutsEverythingBackAtTheStart) {
    CarWorld w;
    w.deliver(MessageID::Event_Start_Turbo, 5.0f);
    w.deliver(MessageID::Event_Touch_RoadLine, 0);
    w.world.step(30);
    w.car->BeHeld();
    // The reset arrives while turbo, a lane change and a hold have all left their marks. The exact
    // zeros below also mean that the car does not drive on in the frame that delivers it.
    w.deliver(MessageID::Event_GameReset);
    EXPECT_EQ(w.root->transform().position(), (kd::Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(w.body->position(), (kd::Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(w.body->localEulerZ(), 0.0f);
    EXPECT_FALSE(w.car->IsHeld());
    EXPECT_FALSE(w.car->IsInvincible());
    EXPECT_FLOAT_EQ(w.car->SpeedRate(), 5.0f);
    EXPECT_EQ(w.car->CurrentRoadLine(), -1);
    EXPECT_EQ(w.car->LastRoadLine(), -1);
    EXPECT_FALSE(w.car->InvincibilityImage->gameObject().activeSelf());
    EXPECT_TRUE(w.car->ExhaustEffect->activeSelf());
    EXPECT_FALSE(w.car->TurboEffect->activeSelf());
    EXPECT_EQ(w.car->CarIamge->color(), (kd::Color{1.0f, 1.0f, 1.0f, 1.0f}));
    // A further second gives a leftover tween time to show itself, since one frame after the reset
    // its effect could still be missed.
    w.world.step(60);
    EXPECT_FLOAT_EQ(w.body->localPosition().y, 0.0f) << "no shift tween is left running";
}

} // namespace
