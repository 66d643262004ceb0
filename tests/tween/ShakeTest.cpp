// The position shake: its path (segments, timing, magnitudes, directions) and what it does to a transform.
#include "TweenFixture.h"

#include "engine/core/Random.h"
#include "engine/tween/ShakeTween.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kd::test {
namespace {

using tween_detail::buildShakePath;
using tween_detail::ShakeSettings;

float length(Vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

TEST(ShakePath, SegmentCountIsVibratoTimesDurationAndAtLeastTwo) {
    struct Case {
        float duration, vibrato;
        std::size_t segments;
    };
    for (const Case c :
         {Case{0.3f, 5.0f, 2}, Case{1.0f, 10.0f, 10}, Case{0.5f, 7.0f, 3}, Case{0.0f, 10.0f, 2}}) {
        Random random(3);
        const auto path = buildShakePath({c.duration, 1.0f, c.vibrato, 90.0f, false, true}, random);
        EXPECT_EQ(path.ends.size(), c.segments) << c.duration << " s at " << c.vibrato;
        EXPECT_EQ(path.points.size(), c.segments + 1);
        EXPECT_EQ(path.ends.back(), 1.0f);
        EXPECT_EQ(path.points.back(), (Vec2{0.0f, 0.0f}));
    }
}

TEST(ShakePath, FadeOutLengthensSegmentsAndShrinksOffsetsByStrengthOverN) {
    Random random(5);
    const ShakeSettings s{1.0f, 2.0f, 4.0f, 30.0f, false, true}; // n = 4, weights 1, 2, 3, 4 of 10
    const auto path = buildShakePath(s, random);
    const std::vector<float> ends = {0.1f, 0.3f, 0.6f, 1.0f};
    const std::vector<float> magnitudes = {2.0f, 1.5f, 1.0f, 0.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(path.ends[i], ends[i], 1e-6f) << i;
        EXPECT_NEAR(length(path.points[i + 1]), magnitudes[i], 1e-5f) << i;
    }
}

TEST(ShakePath, WithoutFadeOutSegmentsAreEqualAndEveryOffsetButTheLastHasFullStrength) {
    Random random(5);
    const auto path = buildShakePath({1.0f, 0.5f, 5.0f, 45.0f, false, false}, random);
    ASSERT_EQ(path.ends.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(path.ends[i], 0.2f * (i + 1), 1e-6f);
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_NEAR(length(path.points[i]), 0.5f, 1e-5f);
}

TEST(ShakePath, EachDirectionTurns180PlusOrMinusTheRandomness) {
    for (const float randomness : {0.0f, 1.0f, 60.0f}) {
        Random random(11);
        const auto path = buildShakePath({2.0f, 1.0f, 10.0f, randomness, false, false}, random);
        for (std::size_t i = 2; i + 1 < path.points.size(); ++i) {
            const Vec2 a = path.points[i - 1], b = path.points[i];
            const float cosTurn = (a.x * b.x + a.y * b.y) / (length(a) * length(b));
            const float turn = std::acos(std::clamp(cosTurn, -1.0f, 1.0f)) * kRadToDeg; // 0..180
            EXPECT_GE(turn, 180.0f - randomness - 0.05f) << "randomness " << randomness << " segment " << i;
        }
    }
}

TEST(ShakePath, TheSameSeedGivesTheSamePath) {
    Random a(9), b(9);
    const ShakeSettings s{0.3f, 0.2f, 5.0f, 1.0f, false, true};
    const auto pa = buildShakePath(s, a);
    const auto pb = buildShakePath(s, b);
    EXPECT_EQ(pa.points, pb.points);
}

using Shake = TweenFixture;

TEST_F(Shake, StaysWithinStrengthOfTheStartAndEndsExactlyThere) {
    const Vec3 start{0.25f, -1.5f, 2.0f};
    tr().setLocalPosition(start);
    int completed = 0;
    tweens.shakePosition(tr(), 1.0f, 0.2f, 12.0f, 90.0f, false, false).onComplete([&] { ++completed; });
    float largest = 0.0f;
    for (int frame = 0; frame < 59; ++frame) {
        step();
        const Vec3 p = tr().localPosition();
        largest = std::max(largest, length({p.x - start.x, p.y - start.y}));
        ASSERT_LE(length({p.x - start.x, p.y - start.y}), 0.2f + 1e-5f) << "frame " << frame;
        ASSERT_EQ(p.z, start.z);
    }
    EXPECT_GT(largest, 0.15f); // it did shake
    step();
    EXPECT_EQ(tr().localPosition(), start);
    EXPECT_EQ(completed, 1);
}

TEST_F(Shake, FollowsItsPathLinearlyThroughTheEasedTime) {
    // The scene's random source draws nothing else, so a Random with the scene's seed rebuilds the same path.
    Random replay(7);
    const ShakeSettings s{1.0f, 1.0f, 4.0f, 20.0f, false, true};
    const auto path = buildShakePath(s, replay);
    tweens.shakePosition(tr(), s.duration, s.strength, s.vibrato, s.randomness, s.snapping, s.fadeOut)
        .setEase(Ease::Linear);
    step(1, 0.1); // the end of segment 0
    EXPECT_NEAR(tr().localPosition().x, path.points[1].x, 1e-5f);
    EXPECT_NEAR(tr().localPosition().y, path.points[1].y, 1e-5f);
    step(1, 0.1); // half way through segment 1
    EXPECT_NEAR(tr().localPosition().x, (path.points[1].x + path.points[2].x) / 2, 1e-5f);
    EXPECT_NEAR(tr().localPosition().y, (path.points[1].y + path.points[2].y) / 2, 1e-5f);
}

TEST_F(Shake, SnappingRoundsTheCoordinatesAndRealTimeShakesRunFrozen) {
    tr().setLocalPosition({3.0f, 4.0f, 0.0f});
    scene.clock().setTimeScale(0.0f);
    tweens.shakePosition(tr(), 1.0f, 3.0f, 10.0f, 90.0f, true, true).setUnscaled();
    bool moved = false;
    for (int frame = 0; frame < 60; ++frame) {
        step();
        const Vec3 p = tr().localPosition();
        ASSERT_EQ(p.x, std::round(p.x));
        ASSERT_EQ(p.y, std::round(p.y));
        moved = moved || p.x != 3.0f || p.y != 4.0f;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(tr().localPosition(), (Vec3{3.0f, 4.0f, 0.0f}));
}

} // namespace
} // namespace kd::test
