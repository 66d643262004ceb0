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

// The cases pin how vibrato becomes a count: it is rounded to a whole number and is at least 1, so
// 2.6 gives 3 and 0.4 gives 1. It is not a rate: 5 over 0.3 s still gives 5 shakes.
TEST(ShakePath, VibratoIsTheNumberOfShakesWhateverTheDuration) {
    struct Case {
        float duration, vibrato;
        std::size_t shakes;
    };
    for (const Case c :
         {Case{0.3f, 5.0f, 5}, Case{0.2f, 3.0f, 3}, Case{1.0f, 10.0f, 10}, Case{2.0f, 10.0f, 10},
          Case{0.3f, 2.6f, 3}, Case{0.5f, 0.4f, 1}, Case{0.0f, 4.0f, 4}}) {
        Random random(3);
        // The settings are, in order: duration, strength, vibrato, randomness in degrees, snapping
        // and fade-out.
        const auto path = buildShakePath({c.duration, 1.0f, c.vibrato, 1.0f, false, true}, random);
        SCOPED_TRACE(testing::Message() << c.duration << " s, vibrato " << c.vibrato);
        // One segment out to each shake's offset and one back to the start.
        ASSERT_EQ(path.ends.size(), c.shakes + 1);
        // points has one entry more than ends because it begins with the start: points[i + 1] is
        // reached at the time fraction ends[i]. Five shakes give 6 ends and 7 points.
        ASSERT_EQ(path.points.size(), c.shakes + 2);
        EXPECT_EQ(path.ends.back(), 1.0f);
        EXPECT_EQ(path.points.back(), (Vec2{0.0f, 0.0f}));
        for (std::size_t i = 1; i <= c.shakes; ++i) {
            EXPECT_GT(length(path.points[i]), 0.0f) << "shake " << i;
            // Each shake goes the other way: with a randomness of 1 degree nearly straight back.
            if (i > 1) {
                const Vec2 a = path.points[i - 1], b = path.points[i];
                // A negative dot product means that the two offsets are more than 90 degrees
                // apart.
                EXPECT_LT(a.x * b.x + a.y * b.y, 0.0f) << "shake " << i;
            }
        }
    }
}

TEST(ShakePath, TakesOneDrawFromTheRandomSourceHoweverManyShakes) {
    // The reference makes the single expected draw by hand and notes the value after it. A path
    // that drew once per shake would leave its source further along, and the next value would
    // differ.
    Random reference(4);
    reference.range(0.0f, 360.0f);
    const float next = reference.value01();
    for (const float vibrato : {1.0f, 5.0f, 40.0f}) {
        Random random(4);
        buildShakePath({0.3f, 0.2f, vibrato, 30.0f, false, true}, random);
        EXPECT_EQ(random.value01(), next) << "vibrato " << vibrato;
    }
}

TEST(ShakePath, TheRandomnessTurnsEachDirectionAwayFromStraightBack) {
    // Turns from one offset to the next: exactly 180 without randomness, 180 ± randomness with it, and the
    // randomness shows (the turns are not all the same).
    for (const float randomness : {0.0f, 0.5f, 1.0f, 45.0f}) {
        Random random(21);
        const auto path = buildShakePath({0.3f, 0.2f, 12.0f, randomness, false, false}, random);
        std::vector<float> turns;
        // Leaves out the first and last points, which are the start itself and have no direction.
        // The 12 offsets between them give 11 turns.
        for (std::size_t i = 2; i + 1 < path.points.size(); ++i) {
            const Vec2 a = path.points[i - 1], b = path.points[i];
            const float cross = a.x * b.y - a.y * b.x, dot = a.x * b.x + a.y * b.y;
            turns.push_back(std::atan2(cross, dot) * kRadToDeg); // signed, in (-180, 180]
        }
        ASSERT_EQ(turns.size(), 11u);
        float spread = 0.0f;
        for (const float turn : turns) {
            // The sign only tells the side: turns of 170 and -170 degrees are both 10 away from
            // straight back.
            const float off = 180.0f - std::abs(turn); // how far from straight back
            EXPECT_LE(off, randomness + 0.01f) << "randomness " << randomness;
            spread = std::max(spread, off);
        }
        // The upper limit alone would also pass if the randomness were ignored. So the largest
        // deviation must exceed a quarter of it, which is 11.25 degrees for 45.
        if (randomness == 0.0f)
            EXPECT_LT(spread, 0.01f);
        else
            EXPECT_GT(spread, 0.25f * randomness) << "randomness " << randomness << " has no effect";
    }
}

// The ends are running sums of the weights: 1/10, 3/10, 6/10 and 10/10. Each offset is shorter
// than the one before by strength / n = 2 / 4 = 0.5, which gives 2, 1.5 and 1 before the return to
// 0.
TEST(ShakePath, FadeOutLengthensSegmentsAndShrinksOffsetsByStrengthOverN) {
    Random random(5);
    const ShakeSettings s{1.0f, 2.0f, 3.0f, 30.0f, false, true}; // 3 shakes: n = 4, weights 1, 2, 3, 4 of 10
    const auto path = buildShakePath(s, random);
    const std::vector<float> ends = {0.1f, 0.3f, 0.6f, 1.0f};
    const std::vector<float> magnitudes = {2.0f, 1.5f, 1.0f, 0.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(path.ends[i], ends[i], 1e-6f) << i;
        EXPECT_NEAR(length(path.points[i + 1]), magnitudes[i], 1e-5f) << i;
    }
}

// Four shakes and the way back make five equal segments of 0.2. The second loop stops before
// points[5], the return to the start, whose length is 0.
TEST(ShakePath, WithoutFadeOutSegmentsAreEqualAndEveryOffsetButTheLastHasFullStrength) {
    Random random(5);
    const auto path = buildShakePath({1.0f, 0.5f, 4.0f, 45.0f, false, false}, random); // 4 shakes, n = 5
    ASSERT_EQ(path.ends.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(path.ends[i], 0.2f * static_cast<float>(i + 1), 1e-6f);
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
            // Rounding can push the cosine slightly past ±1, where acos() gives NaN, hence the
            // clamp. The angle is unsigned and at most 180, so a lower limit is enough: 119.95 for
            // a randomness of 60.
            const float turn = std::acos(std::clamp(cosTurn, -1.0f, 1.0f)) * kRadToDeg; // 0..180
            EXPECT_GE(turn, 180.0f - randomness - 0.05f) << "randomness " << randomness << " segment " << i;
        }
    }
}

// Two separate sources with equal seeds must lead to equal points, compared exactly; tests that
// replay a shake rely on this.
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
    // 59 frames of 1/60 s stay just short of the 1 s duration, so every position checked here is
    // in mid-shake. The step after the loop finishes the tween.
    for (int frame = 0; frame < 59; ++frame) {
        step();
        const Vec3 p = tr().localPosition();
        largest = std::max(largest, length({p.x - start.x, p.y - start.y}));
        // The distance is taken from the start and not from the origin, as the shake is an offset
        // added to where the object was. z must not change at all.
        ASSERT_LE(length({p.x - start.x, p.y - start.y}), 0.2f + 1e-5f) << "frame " << frame;
        ASSERT_EQ(p.z, start.z);
    }
    // Without this, a shake that never moved its target would pass the limit above.
    EXPECT_GT(largest, 0.15f); // it did shake
    step();
    EXPECT_EQ(tr().localPosition(), start);
    EXPECT_EQ(completed, 1);
}

TEST_F(Shake, FollowsItsPathLinearlyThroughTheEasedTime) {
    // The scene's random source draws nothing else, so a Random with the scene's seed rebuilds the same path.
    Random replay(7);
    const ShakeSettings s{1.0f, 1.0f, 3.0f, 20.0f, false, true}; // 3 shakes: 4 segments, weights 1..4 of 10
    const auto path = buildShakePath(s, replay);
    tweens.shakePosition(tr(), s.duration, s.strength, s.vibrato, s.randomness, s.snapping, s.fadeOut)
        .setEase(Ease::Linear);
    // With the linear ease and a duration of 1 s, elapsed seconds are path fractions: 0.1 is
    // ends[0], where points[1] is reached.
    step(1, 0.1); // the end of segment 0
    EXPECT_NEAR(tr().localPosition().x, path.points[1].x, 1e-5f);
    EXPECT_NEAR(tr().localPosition().y, path.points[1].y, 1e-5f);
    // Now at 0.2, midway between ends[0] = 0.1 and ends[1] = 0.3, so the position is the mean of
    // the two points.
    step(1, 0.1); // half way through segment 1
    EXPECT_NEAR(tr().localPosition().x, (path.points[1].x + path.points[2].x) / 2, 1e-5f);
    EXPECT_NEAR(tr().localPosition().y, (path.points[1].y + path.points[2].y) / 2, 1e-5f);
}

TEST_F(Shake, SnappingRoundsTheCoordinatesAndRealTimeShakesRunFrozen) {
    tr().setLocalPosition({3.0f, 4.0f, 0.0f});
    // A time scale of 0 stops scaled time, so the tween can only advance because setUnscaled()
    // puts it on real time.
    scene.clock().setTimeScale(0.0f);
    tweens.shakePosition(tr(), 1.0f, 3.0f, 10.0f, 90.0f, true, true).setUnscaled();
    bool moved = false;
    for (int frame = 0; frame < 60; ++frame) {
        step();
        const Vec3 p = tr().localPosition();
        ASSERT_EQ(p.x, std::round(p.x));
        ASSERT_EQ(p.y, std::round(p.y));
        // A target that stood still would also have whole coordinates, so the test records that it
        // left the start at least once.
        moved = moved || p.x != 3.0f || p.y != 4.0f;
    }
    EXPECT_TRUE(moved);
    // The start has whole coordinates, so snapping does not keep the shake from ending exactly on
    // it.
    EXPECT_EQ(tr().localPosition(), (Vec3{3.0f, 4.0f, 0.0f}));
}

} // namespace
} // namespace kd::test
