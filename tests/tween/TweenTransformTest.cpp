// What tweens write: moves per axis and in world space, rotation modes, scale, colour fades and fill amounts.
#include "TweenFixture.h"

#include <vector>

namespace kd::test {
namespace {

using TweenTransform = TweenFixture;

// Runs each kind of transform and image tween and compares what it wrote with values worked out by
// hand. Tweens are started on the target or its parent, stepped part of the way to check the path,
// then to the end, where many checks ask for exact equality. Parented cases set up the parent
// first, because world tweens are converted through its placement.
TEST_F(TweenTransform, PerAxisMovesLeaveTheOtherAxesToOtherTweens) {
    tr().setLocalPosition({0.0f, 0.0f, 3.0f});
    tweens.moveLocalX(tr(), 1.8f, 0.5f);
    tweens.moveLocalY(tr(), 1.0f, 1.0f);
    step(60);
    EXPECT_EQ(tr().localPosition(), (Vec3{1.8f, 1.0f, 3.0f}));
}

TEST_F(TweenTransform, WorldMovesGoThroughTheParentsPlacement) {
    GameObject& parent = scene.createObject("Parent");
    parent.transform().setLocalPosition({10.0f, 0.0f, 0.0f});
    target.setParent(&parent, false);
    tweens.moveX(tr(), 12.0f, 1.0f);
    // The delay keeps the parent still until the child's 1 s move is over, so the two effects can
    // be checked apart.
    tweens.move(parent.transform(), {10.0f, 5.0f, 0.0f}, 1.0f).setDelay(2.0f);
    step(1, 1.0);
    // World 12 less the parent's 10 leaves a local x of 2.
    EXPECT_NEAR(tr().localPosition().x, 2.0f, 1e-5f);
    step(1, 3.0);
    EXPECT_NEAR(tr().position().x, 12.0f, 1e-5f);
    // The finished child tween no longer holds the world position, so the child is carried up by
    // its parent.
    EXPECT_NEAR(tr().position().y, 5.0f, 1e-5f);
}

struct RotateCase {
    const char* name;
    float from;
    float to;
    RotateMode mode;
    float halfway; // the angle written half way through a linear tween
};

// The start is read within 0 to 360, so -35 counts as 325. Shortest then turns by at most half a
// circle: 350 to 10 runs towards 370 and is at 360 half way. Whole goes straight to the number
// given: 180 to -270 is 450 degrees, with -45 in the middle.
TEST_F(TweenTransform, RotationTurnsTheShortestWayOrThroughTheWholeAngleAndEndsOnTheAngleAsked) {
    const std::vector<RotateCase> cases = {
        {"shortest across 0", 350.0f, 10.0f, RotateMode::Shortest, 360.0f},
        {"shortest backwards", 0.0f, 270.0f, RotateMode::Shortest, -45.0f},
        {"shortest back to 0 from a negative start", -35.0f, 0.0f, RotateMode::Shortest, 342.5f},
        {"whole from 0 to 359", 0.0f, 359.0f, RotateMode::Whole, 179.5f},
        {"whole from 180 to -270 turns 1.25 times", 180.0f, -270.0f, RotateMode::Whole, -45.0f},
        {"whole from -90 reads the start as 270", -90.0f, 0.0f, RotateMode::Whole, 135.0f},
    };
    for (const auto& c : cases) {
        tr().setLocalEulerZ(c.from);
        tweens.rotateLocal(tr(), c.to, 1.0f, c.mode).setEase(Ease::Linear);
        step(1, 0.5);
        EXPECT_NEAR(tr().localEulerZ(), c.halfway, 1e-4f) << c.name;
        step(1, 0.5);
        // The angle is kept as asked, not as an equivalent one: turning backwards from 0 to 270
        // ends on 270, not -90.
        EXPECT_EQ(tr().localEulerZ(), c.to) << c.name;
    }
}

TEST_F(TweenTransform, WholeAngleWithRestartLoopsSpinsFromTheFirstAngleEachLoop) {
    tweens.rotateLocal(tr(), 359.0f, 0.8f, RotateMode::Whole).setEase(Ease::Linear).setLoops(-1);
    step(1, 0.4);
    EXPECT_NEAR(tr().localEulerZ(), 179.5f, 1e-3f);
    step(1, 0.6); // 0.2 s into the second loop
    // No loop type is given, and the angle starts over from 0: 0.2 / 0.8 of 359 is 89.75.
    EXPECT_NEAR(tr().localEulerZ(), 89.75f, 1e-3f);
}

TEST_F(TweenTransform, WorldRotationFollowsTheParent) {
    GameObject& parent = scene.createObject("Parent");
    parent.transform().setLocalEulerZ(90.0f);
    target.setParent(&parent, false);
    tweens.rotate(tr(), -270.0f, 1.0f, RotateMode::Whole);
    step(1, 1.0);
    // With the parent at 90, a world angle of -270 needs a local turn of -360.
    EXPECT_NEAR(tr().eulerZ(), -270.0f, 1e-4f);
}

TEST_F(TweenTransform, ScaleUniformAndPerAxis) {
    tr().setLocalScale({0.0f, 0.0f, 0.0f});
    // Growing from 0 to 1 makes the scale equal to the eased value itself.
    tweens.scale(tr(), 1.0f, 0.3f).setEase(Ease::OutBack);
    step(1, 0.174); // t = 0.58: the out-back peak
    EXPECT_NEAR(tr().localScale().x, 1.1000f, 1e-3f);
    step(1, 0.2);
    EXPECT_EQ(tr().localScale(), (Vec3{1.0f, 1.0f, 1.0f}));
    tweens.scaleY(tr(), 2.0f, 0.2f);
    step(1, 0.2);
    EXPECT_EQ(tr().localScale(), (Vec3{1.0f, 2.0f, 1.0f}));
}

TEST_F(TweenTransform, FadeAlphaKeepsTheRgbOthersSetAndFillTweensTheFill) {
    auto& image = target.addComponent<FakeImage>();
    image.setColor({1.0f, 1.0f, 1.0f, 1.0f});
    tweens.fadeAlpha(image, 0.0f, 1.0f).setEase(Ease::Linear);
    step(1, 0.5);
    // Changes the colour in mid-fade but passes the current alpha back, so only the rgb is new.
    // The fade must not bring back the white it started with.
    image.setColor({0.5f, 0.5f, 0.5f, image.color().a});
    step(1, 0.25);
    EXPECT_EQ(image.color().r, 0.5f);
    EXPECT_NEAR(image.color().a, 0.25f, 1e-6f);
    EXPECT_EQ(tweens.countOf(image), 1u);
    EXPECT_EQ(tweens.countOf(target), 0u); // the fade belongs to the image, not to its object

    tweens.fillAmount(image, 1.0f, 0.2f).setEase(Ease::Linear).setUnscaled();
    // Stops the scaled alpha fade at 0.25 while the two unscaled tweens play on.
    scene.clock().setTimeScale(0.0f);
    step(1, 0.1);
    EXPECT_NEAR(image.fillAmount(), 0.5f, 1e-6f);
    tweens.fadeColor(image, Color{0.0f, 1.0f, 0.0f, 1.0f}, 0.5f).setUnscaled();
    step(1, 0.5);
    EXPECT_EQ(image.color(), (Color{0.0f, 1.0f, 0.0f, 1.0f}));
}

TEST_F(TweenTransform, LaterStartedTweensWriteLastWithinAFrame) {
    tweens.moveLocalX(tr(), 1.0f, 1.0f);
    tweens.moveLocalX(tr(), -1.0f, 1.0f);
    step(1, 1.0);
    // Both tweens end in this frame, writing 1 and then -1, so the order of starting decides the
    // result.
    EXPECT_EQ(x(), -1.0f);
}

} // namespace
} // namespace kd::test
