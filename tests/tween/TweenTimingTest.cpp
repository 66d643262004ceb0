// Time in tweens: default ease, legs and loops, delays, scaled against real time, kill against complete.
#include "TweenFixture.h"

#include <vector>

namespace kd::test {
namespace {

using TweenTiming = TweenFixture;

// Starts tweens, advances the scene by frames of a chosen length, and checks the written value,
// the callback counts and the handle state. `step(frames, seconds)` is what moves time on, so a
// tween's settings are chained before the first step. Most cases use a linear ease from 0 to 1
// over a short time, which makes the expected x a plain fraction of the elapsed time. Where two
// tweens must be told apart, the second one runs on an extra object named "Other".
TEST_F(TweenTiming, DefaultEaseIsOutQuadAndTheSettingAppliesToLaterTweens) {
    EXPECT_EQ(tweens.defaultEase(), Ease::OutQuad);
    tweens.moveLocalX(tr(), 1.0f, 1.0f);
    step(1, 0.5);
    // Out-quad at half time is 1 - 0.5 * 0.5 = 0.75, where a linear ease would give 0.5.
    EXPECT_NEAR(x(), 0.75f, 1e-6f);

    // The first tween is only half played and would go on writing x. Killing it and putting x back
    // to 0 gives the second tween the same 0 → 1 path.
    tweens.killAll(target);
    tr().setLocalPosition({});
    tweens.setDefaultEase(Ease::Linear);
    Tween& later = tweens.moveLocalX(tr(), 1.0f, 1.0f);
    EXPECT_EQ(later.ease(), Ease::Linear);
    step(1, 0.5);
    EXPECT_NEAR(x(), 0.5f, 1e-6f);
}

TEST_F(TweenTiming, FinishesOnTheFrameItsTimeAddsUpTo) {
    // 12 frames of 1/60 s add up to slightly less than 0.2 in doubles; the tween must still end on frame 12.
    int completed = 0;
    tweens.moveLocalX(tr(), 1.0f, 0.2f).setEase(Ease::Linear).onComplete([&] { ++completed; });
    // 11/60 s is about 0.183 s, so x is near 0.917 and the callback must not have run.
    step(11);
    EXPECT_EQ(completed, 0);
    EXPECT_LT(x(), 1.0f);
    step(1);
    EXPECT_EQ(completed, 1);
    // Exact equality: the last frame must write the end value itself, not an interpolation close
    // to it.
    EXPECT_EQ(x(), 1.0f);
    EXPECT_EQ(tweens.count(), 0u);
}

struct LoopCase {
    const char* name;
    // A negative count means an endless loop.
    int loops;
    LoopType type;
    std::vector<float> expected; // x after each 0.25 s step of a 0.5 s linear leg 0 → 1
    int completions;             // after all the steps
};

TEST_F(TweenTiming, LoopsPlayTheirLegsAndCompleteOnlyWhenFinite) {
    const std::vector<LoopCase> cases = {
        {"one leg", 1, LoopType::Restart, {0.5f, 1.0f, 1.0f, 1.0f}, 1},
        {"restart x2", 2, LoopType::Restart, {0.5f, 0.0f, 0.5f, 1.0f, 1.0f}, 1},
        {"yoyo x2 ends at start", 2, LoopType::Yoyo, {0.5f, 1.0f, 0.5f, 0.0f, 0.0f}, 1},
        {"yoyo x3 ends at end", 3, LoopType::Yoyo, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f}, 1},
        {"yoyo forever", -1, LoopType::Yoyo, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f}, 0},
        {"restart forever", -1, LoopType::Restart, {0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f}, 0},
    };
    for (const auto& c : cases) {
        // A row with endless loops leaves its tween running, and it would write x during the next
        // row. The position is reset after the kill so that each row starts from 0.
        tweens.killAll(target);
        tr().setLocalPosition({});
        int completed = 0;
        TweenHandle h = tweens.moveLocalX(tr(), 1.0f, 0.5f)
                            .setEase(Ease::Linear)
                            .setLoops(c.loops, c.type)
                            .onComplete([&] { ++completed; });
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            step(1, 0.25);
            EXPECT_NEAR(x(), c.expected[i], 1e-5f) << c.name << " after step " << i + 1;
        }
        EXPECT_EQ(completed, c.completions) << c.name;
        // Finishing ends the handle, so just the endless rows still hold an active one.
        EXPECT_EQ(h.active(), c.loops < 0) << c.name;
    }
}

TEST_F(TweenTiming, YoyoReturnLegMirrorsTimeThroughTheEase) {
    tweens.moveLocalX(tr(), 1.0f, 1.0f).setEase(Ease::OutQuad).setLoops(-1, LoopType::Yoyo);
    step(1, 1.25); // a quarter into the return leg: e(1 - 0.25)
    // e(0.75) is 1 - 0.25 * 0.25 = 0.9375. Easing the way back afresh would give 1 - e(0.25) =
    // 0.5625 instead.
    EXPECT_NEAR(x(), evaluateEase(Ease::OutQuad, 0.75f), 1e-5f);
}

TEST_F(TweenTiming, InfiniteLoopNeverCompletesAndCompleteDoesNothingOnIt) {
    int completed = 0;
    TweenHandle h =
        tweens.moveLocalX(tr(), 1.0f, 0.1f).setLoops(-1, LoopType::Yoyo).onComplete([&] { ++completed; });
    // 600 frames of 1/60 s are 10 s, or about 100 legs of 0.1 s.
    step(600);
    h.complete();
    step(1);
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(h.active());
    h.kill();
    EXPECT_FALSE(h.active());
}

TEST_F(TweenTiming, KillLeavesTheValueWithoutCallbackCompleteJumpsToTheEndWithIt) {
    int killedCalls = 0, completedCalls = 0;
    GameObject& other = scene.createObject("Other");
    TweenHandle killed =
        tweens.moveLocalX(tr(), 1.0f, 1.0f).setEase(Ease::Linear).onComplete([&] { ++killedCalls; });
    TweenHandle completed =
        tweens.moveLocalX(other.transform(), 1.0f, 1.0f).setEase(Ease::Linear).onComplete([&] {
            ++completedCalls;
        });
    step(1, 0.25);
    killed.kill();
    // The callback runs inside this call, since the count is already 1 before another step.
    completed.complete();
    EXPECT_FALSE(killed.active());
    EXPECT_FALSE(completed.active());
    EXPECT_EQ(completedCalls, 1);
    // 2.5 s is longer than either tween, so one that was still running would show in x or in the
    // counts.
    step(10, 0.25);
    EXPECT_NEAR(x(), 0.25f, 1e-6f);
    EXPECT_EQ(other.transform().localPosition().x, 1.0f);
    EXPECT_EQ(killedCalls, 0);
    EXPECT_EQ(completedCalls, 1);
    completed.complete(); // a finished tween is not completed twice
    EXPECT_EQ(completedCalls, 1);
}

TEST_F(TweenTiming, CompleteOfAnEvenYoyoEndsAtTheStartAndDuringTheDelayReadsTheStartFirst) {
    // A start other than 0 tells a return to the start apart from a reset to the origin.
    tr().setLocalPosition({2.0f, 0.0f, 0.0f});
    TweenHandle yoyo = tweens.moveLocalX(tr(), 5.0f, 1.0f).setLoops(2, LoopType::Yoyo);
    step(1, 0.3);
    yoyo.complete();
    EXPECT_EQ(x(), 2.0f);

    GameObject& other = scene.createObject("Other");
    other.transform().setLocalPosition({1.0f, 0.0f, 0.0f});
    // The relative end adds 3 to the start of 1. Completing after one frame of the 5 s delay must
    // therefore read the start first to arrive at 4.
    TweenHandle delayed = tweens.moveLocalX(other.transform(), 3.0f, 1.0f).setDelay(5.0f).setRelative();
    step(1);
    delayed.complete();
    EXPECT_EQ(other.transform().localPosition().x, 4.0f);
}

TEST_F(TweenTiming, KillAllStopsOnlyTheTargetsTweensWithoutCallbacks) {
    GameObject& other = scene.createObject("Other");
    int calls = 0;
    tweens.moveLocalX(tr(), 1.0f, 0.1f).onComplete([&] { ++calls; });
    tweens.scale(tr(), 2.0f, 0.1f).onComplete([&] { ++calls; });
    tweens.moveLocalX(other.transform(), 1.0f, 0.1f).onComplete([&] { ++calls; });
    EXPECT_EQ(tweens.countOf(target), 2u);
    // Tweens made on the transform are counted under its object, and killing by the transform
    // clears them there too. The return value is the number killed.
    EXPECT_EQ(tweens.killAll(tr()), 2);
    EXPECT_EQ(tweens.countOf(target), 0u);
    step(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(x(), 0.0f);
    EXPECT_EQ(other.transform().localPosition().x, 1.0f);
}

TEST_F(TweenTiming, DelayHoldsTheValueReadsTheStartWhenItEndsAndAppliesOnce) {
    tweens.moveLocalX(tr(), 2.0f, 1.0f).setEase(Ease::Linear).setDelay(0.5f).setLoops(2, LoopType::Restart);
    step(1, 0.25);
    EXPECT_EQ(x(), 0.0f);
    tr().setLocalPosition({1.0f, 0.0f, 0.0f}); // moved during the delay: the tween starts from here
    step(1, 0.25);
    // The 0.5 s delay is just used up, so x shows the start read at that moment: 1, not 0. The leg
    // then runs 1 → 2.
    EXPECT_NEAR(x(), 1.0f, 1e-6f);
    step(1, 0.5);
    EXPECT_NEAR(x(), 1.5f, 1e-6f);
    step(1, 0.75); // 1.25 s into the tween: a quarter into the second leg, with no second delay
    EXPECT_NEAR(x(), 1.25f, 1e-6f);
}

TEST_F(TweenTiming, TheFrameLeftAfterTheDelayGoesToTheTween) {
    tweens.moveLocalX(tr(), 1.0f, 1.0f).setEase(Ease::Linear).setDelay(0.2f);
    step(1, 0.5);
    // One frame of 0.5 s covers the 0.2 s delay and leaves 0.3 s for the tween.
    EXPECT_NEAR(x(), 0.3f, 1e-6f);
}

TEST_F(TweenTiming, RealTimeTweensRunAtTimeScaleZeroWhileScaledOnesStandStill) {
    GameObject& other = scene.createObject("Other");
    tweens.moveLocalX(tr(), 1.0f, 1.0f).setEase(Ease::Linear);
    tweens.moveLocalX(other.transform(), 1.0f, 1.0f).setEase(Ease::Linear).setUnscaled();
    int realCalls = 0, scaledCalls = 0;
    // A delayed call runs on real time unless told otherwise; the next one opts in to scaled time.
    tweens.delayedCall(0.5f, [&] { ++realCalls; });
    tweens.delayedCall(0.5f, [&] { ++scaledCalls; }).setUnscaled(false);
    scene.clock().setTimeScale(0.0f);
    step(3, 0.25);
    EXPECT_EQ(x(), 0.0f);
    EXPECT_NEAR(other.transform().localPosition().x, 0.75f, 1e-6f);
    EXPECT_EQ(realCalls, 1);
    EXPECT_EQ(scaledCalls, 0);
    tr().setLocalPosition({0.1f, 0.0f, 0.0f}); // a standing tween does not write over what others set
    step(1, 0.25);
    EXPECT_EQ(x(), 0.1f);

    scene.clock().setTimeScale(0.5f);
    step(1, 0.5);
    // 0.5 s at half speed is 0.25 s of tween time. The start is still the 0 read earlier: from 0.1
    // the value would be 0.325.
    EXPECT_NEAR(x(), 0.25f, 1e-6f);
    EXPECT_EQ(scaledCalls, 0);
    // Brings scaled time to 0.5 s, which is when the scaled call is due.
    step(1, 0.5);
    EXPECT_EQ(scaledCalls, 1);
}

TEST_F(TweenTiming, ZeroDurationEndsOnItsFirstFrameAndBadTimesAreRefused) {
    int calls = 0;
    tweens.moveLocalX(tr(), 3.0f, 0.0f).onComplete([&] { ++calls; });
    step(1);
    EXPECT_EQ(x(), 3.0f);
    EXPECT_EQ(calls, 1);
    // A negative duration is refused when the tween is made, a negative delay by `setDelay`.
    EXPECT_THROW(tweens.moveLocalX(tr(), 1.0f, -1.0f), std::invalid_argument);
    EXPECT_THROW(tweens.moveLocalX(tr(), 1.0f, 1.0f).setDelay(-0.1f), std::invalid_argument);
}

TEST_F(TweenTiming, IntValueTweensRoundAndRelativeEndsAddToTheStart) {
    int score = 10;
    tweens
        .value<int>(
            target, [&] { return score; }, [&](int v) { score = v; }, 20, 1.0f)
        .setEase(Ease::Linear);
    step(1, 0.26);
    // 10 + 10 * 0.26 = 12.6, which rounds to 13; cutting off the fraction would give 12.
    EXPECT_EQ(score, 13);
    step(1, 0.74);
    EXPECT_EQ(score, 20);

    float f = 1.5f;
    tweens
        .value<float>(
            target, [&] { return f; }, [&](float v) { f = v; }, 2.0f, 1.0f)
        .setRelative();
    step(1, 1.0);
    // The relative end is 1.5 + 2 = 3.5.
    EXPECT_EQ(f, 3.5f);
}

} // namespace
} // namespace kd::test
