/*
 * Checks evaluateEase() in three ways: against a table of known values, at and beyond both ends of
 * the time range, and by sampling OutBack for the height and place of its overshoot.
 */
#include "engine/tween/Ease.h"

#include <gtest/gtest.h>

#include <vector>

namespace kd {
namespace {

struct EaseCase {
    Ease ease;
    float t;
    float expected;
};

TEST(Ease, ValuesAtKnownPoints) {
    // The values follow from the curves: OutQuad at 0.25 is 1 - 0.75² = 0.4375, and InOutQuad at
    // 0.75 is 1 - 2 · 0.25² = 0.875. InBack mirrors OutBack, so their values at 0.5 add up to 1.
    const std::vector<EaseCase> cases = {
        {Ease::Linear, 0.25f, 0.25f},      {Ease::InQuad, 0.5f, 0.25f},       {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::OutQuad, 0.25f, 0.4375f},   {Ease::InOutQuad, 0.25f, 0.125f},  {Ease::InOutQuad, 0.5f, 0.5f},
        {Ease::InOutQuad, 0.75f, 0.875f},  {Ease::InCubic, 0.5f, 0.125f},     {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::OutBack, 0.5f, 1.0876975f}, {Ease::InBack, 0.5f, -0.0876975f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(evaluateEase(c.ease, c.t), c.expected, 1e-5f) << easeName(c.ease) << " at " << c.t;
    }
}

TEST(Ease, EveryEaseIsExactAtBothEndsAndClampsOutside) {
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                   Ease::InBack, Ease::OutBack}) {
        // Compared without tolerance, so that a finished tween lands on its end value and not
        // merely close to it.
        EXPECT_EQ(evaluateEase(e, 0.0f), 0.0f) << easeName(e);
        EXPECT_EQ(evaluateEase(e, 1.0f), 1.0f) << easeName(e);
        EXPECT_EQ(evaluateEase(e, -0.5f), 0.0f) << easeName(e);
        EXPECT_EQ(evaluateEase(e, 1.5f), 1.0f) << easeName(e);
    }
}

TEST(Ease, OutBackPeaksAtAboutOnePointOneNearT058) {
    float peak = 0.0f;
    float peakT = 0.0f;
    // Samples lie 0.001 apart, much finer than the 0.02 allowed for the peak's time.
    for (int i = 0; i <= 1000; ++i) {
        const float t = static_cast<float>(i) / 1000.0f;
        const float v = evaluateEase(Ease::OutBack, t);
        if (v > peak) {
            peak = v;
            peakT = t;
        }
    }
    EXPECT_NEAR(peak, 1.10f, 0.005f);
    EXPECT_NEAR(peakT, 0.58f, 0.02f);
}

} // namespace
} // namespace kd
