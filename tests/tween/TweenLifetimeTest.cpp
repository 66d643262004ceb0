// Tweens against the lives of their targets and of each other: destroyed targets, callbacks that start and
// kill tweens, failures.
#include "TweenFixture.h"

#include <stdexcept>
#include <vector>

namespace kd::test {
namespace {

using TweenLifetime = TweenFixture;

// Covers a move, a fade and a value tween on one object. After the object is destroyed all three
// must vanish from the engine and their handles turn inactive, with no completion reported.
TEST_F(TweenLifetime, ATweenOfADestroyedTargetIsDroppedWithoutTouchingItOrCallingBack) {
    auto& image = target.addComponent<FakeImage>();
    int setterCalls = 0, completed = 0;
    TweenHandle move = tweens.moveLocalX(tr(), 1.0f, 1.0f).onComplete([&] { ++completed; });
    TweenHandle fade = tweens.fadeAlpha(image, 0.0f, 1.0f);
    TweenHandle value = tweens.value<float>(
        image, [] { return 0.0f; }, [&](float) { ++setterCalls; }, 1.0f, 1.0f);
    step(1);
    EXPECT_EQ(setterCalls, 1);
    scene.destroy(&target); // gone at the end of this frame
    step(1);
    // destroy() takes effect at the end of the frame, so the setter still runs once during this
    // step. The count then stays at 2.
    EXPECT_EQ(setterCalls, 2);
    // 100 frames are about 1.67 s, past the 1 s durations, so a tween still alive would have
    // completed by now.
    step(100);
    EXPECT_EQ(setterCalls, 2);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(move.active());
    EXPECT_FALSE(fade.active());
    EXPECT_FALSE(value.active());
    EXPECT_EQ(tweens.count(), 0u);
    move.complete(); // handles of dropped tweens do nothing
    EXPECT_EQ(completed, 0);
}

TEST_F(TweenLifetime, ATargetDestroyedByAnEarlierTweensCallbackIsNotTouchedLaterInTheSameFrame) {
    GameObject& victim = scene.createObject("Victim");
    auto& image = victim.addComponent<FakeImage>();
    int victimSteps = 0;
    // Created first, so it runs first in the frame. destroyImmediate() removes the victim at once,
    // while the value tween behind it is still waiting for its turn in the same update.
    tweens.delayedCall(0.0f, [&] { scene.destroyImmediate(&victim); });
    tweens.value<float>(
        image, [] { return 0.0f; }, [&](float) { ++victimSteps; }, 1.0f, 1.0f);
    step(3);
    EXPECT_EQ(victimSteps, 0);
    EXPECT_EQ(tweens.count(), 0u);
}

// complete() on a live tween finishes it and calls back. Here the target is already gone, so the
// same call must only remove the tween.
TEST_F(TweenLifetime, CompletingATweenWhoseTargetIsGoneDropsItSilently) {
    GameObject& other = scene.createObject("Other");
    int completed = 0;
    TweenHandle h = tweens.moveLocalX(other.transform(), 1.0f, 1.0f).onComplete([&] { ++completed; });
    scene.destroyImmediate(&other);
    h.complete();
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(h.active());
}

TEST_F(TweenLifetime, AnOwnedDelayedCallDiesWithItsOwnerAndIsKilledWithIt) {
    auto& owner = target.addComponent<FakeImage>();
    int calls = 0;
    tweens.delayedCall(
        0.5f, [&] { ++calls; }, &owner);
    // The first call is removed through killAll(), which returns how many tweens it ended. The
    // second is left for the owner's destruction to stop.
    EXPECT_EQ(tweens.killAll(owner), 1);
    tweens.delayedCall(
        0.5f, [&] { ++calls; }, &owner);
    scene.destroy(&owner);
    // 60 frames are 1 s, twice the delay, so either call would have fired by now if it were still
    // alive.
    step(60);
    EXPECT_EQ(calls, 0);
}

TEST_F(TweenLifetime, ACompletionCallbackStartsTheNextTweenWhichStepsFromTheNextFrame) {
    // The lane change's tilt: to 35 degrees, then back to 0 once that completes.
    std::vector<float> angles;
    tweens.rotateLocal(tr(), 35.0f, 0.5f).setEase(Ease::Linear).onComplete([&] {
        tweens.rotateLocal(tr(), 0.0f, 0.5f).setEase(Ease::Linear);
    });
    step(1, 0.5);
    // Still exactly 35: the tween started by the callback is already counted, but has not taken a
    // step in this frame.
    EXPECT_EQ(tr().localEulerZ(), 35.0f);
    EXPECT_EQ(tweens.count(), 1u);
    step(1, 0.25);
    // Half of the 0.5 s on the way from 35 to 0 gives 17.5.
    EXPECT_NEAR(tr().localEulerZ(), 17.5f, 1e-5f);
    step(1, 0.25);
    EXPECT_EQ(tr().localEulerZ(), 0.0f);
    EXPECT_EQ(tweens.count(), 0u);
}

TEST_F(TweenLifetime, ACallbackMayKillTweensLaterInTheOrderAndKillAllOfItsOwnTarget) {
    GameObject& other = scene.createObject("Other");
    // Declared before the delayed call so that the lambda can capture it by reference, and
    // assigned after it so that the move comes later in the order.
    TweenHandle later;
    tweens.delayedCall(0.0f, [&] { later.kill(); });
    later = tweens.moveLocalX(other.transform(), 1.0f, 1.0f);
    int completed = 0;
    // With a duration of 0 this move completes in the first step, which leaves x at 1.
    tweens.moveLocalX(tr(), 1.0f, 0.0f).onComplete([&] {
        ++completed;
        tweens.killAll(target); // this one included: it has already ended
        tweens.moveLocalX(tr(), 5.0f, 1.0f).setEase(Ease::Linear);
    });
    step(1, 0.5);
    EXPECT_EQ(other.transform().localPosition().x, 0.0f);
    EXPECT_EQ(completed, 1);
    step(1, 0.5);
    // The tween started in the callback must survive the killAll() before it. It runs from 1 to 5
    // over 1 s, so after 0.5 s x is 1 + 4 · 0.5 = 3.
    EXPECT_NEAR(x(), 3.0f, 1e-5f);
}

TEST_F(TweenLifetime, ASetterThatKillsItsOwnTweenEndsItWithoutCompletion) {
    int completed = 0;
    TweenHandle self;
    float v = 0.0f;
    self = tweens
               .value<float>(
                   target, [&] { return v; },
                   [&](float x) {
                       v = x;
                       // The first step of 0.5 s sets v to 0.5 and kills the tween from within its
                       // own setter. The second step would bring v to 1 and call back if the tween
                       // were still running.
                       if (x >= 0.5f) self.kill();
                   },
                   1.0f, 1.0f)
               .setEase(Ease::Linear)
               .onComplete([&] { ++completed; });
    step(1, 0.5);
    step(1, 0.5);
    EXPECT_EQ(v, 0.5f);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(self.active());
}

TEST_F(TweenLifetime, ACallbackThatCompletesItselfOrAnotherRunsEachCallbackOnce) {
    GameObject& other = scene.createObject("Other");
    int first = 0, second = 0;
    TweenHandle h1, h2;
    // Ten frames are far less than its 10 s, so only the explicit complete() from the other
    // callback can bring this move to its end value of 2.
    h2 = tweens.moveLocalX(other.transform(), 2.0f, 10.0f).onComplete([&] { ++second; });
    h1 = tweens.moveLocalX(tr(), 1.0f, 0.1f).onComplete([&] {
        ++first;
        // By now h1 is already completing, so this call must not run the callback again, which
        // would recurse. The second h2.complete() is likewise without effect.
        h1.complete();
        h2.complete();
        h2.complete();
    });
    step(10);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(other.transform().localPosition().x, 2.0f);
}

TEST_F(TweenLifetime, AFailingSetterIsLoggedAndStopsOnlyItsTween) {
    tweens.value<float>(
        target, [] { return 0.0f; }, [](float) { throw std::runtime_error("label gone"); }, 1.0f, 1.0f);
    tweens.moveLocalX(tr(), 1.0f, 0.1f);
    step(10);
    EXPECT_EQ(x(), 1.0f);
    // One error for ten frames shows that the tween was dropped at its first failure. The move
    // beside it still reached its end.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("label gone"), std::string::npos);
    EXPECT_EQ(tweens.count(), 0u);
}

TEST_F(TweenLifetime, UpdatingFromInsideACallbackIsRefused) {
    // An update within an update would walk the tweens while the outer one is still going through
    // them. The refusal shows up as a logged error, which the fixture collects.
    tweens.delayedCall(0.0f, [&] { tweens.update(0.1, 0.1); });
    step(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("while the tweens are being updated"), std::string::npos);
}

TEST_F(TweenLifetime, TheEngineIsOnePerSceneAndHandlesOutliveIt) {
    EXPECT_EQ(&TweenEngine::of(scene), &tweens);
    TweenHandle h;
    {
        Scene other(1);
        GameObject& o = other.createObject("O");
        h = TweenEngine::of(other).moveLocalX(o.transform(), 1.0f, 1.0f);
        EXPECT_TRUE(h.active());
    }
    // The second scene took its engine with it at the end of the block. The handle must notice
    // this, report itself inactive and let kill() and complete() do nothing.
    EXPECT_FALSE(h.active());
    h.kill();
    h.complete();
}

} // namespace
} // namespace kd::test
