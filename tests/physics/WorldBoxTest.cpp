// The collider's world box follows its object's placement through every parent, bit for bit as the
// transform's own world queries give it (the contact world compares boxes exactly to let colliders sleep).
#include "engine/physics/BoxCollider.h"
#include "engine/physics/ContactWorld.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace kd::test {
namespace {

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectSameBox(const WorldBox& got, const WorldBox& want) {
    EXPECT_TRUE(sameBits(got.center.x, want.center.x)) << got.center.x << " vs " << want.center.x;
    EXPECT_TRUE(sameBits(got.center.y, want.center.y)) << got.center.y << " vs " << want.center.y;
    EXPECT_TRUE(sameBits(got.halfExtents.x, want.halfExtents.x));
    EXPECT_TRUE(sameBits(got.halfExtents.y, want.halfExtents.y));
    EXPECT_TRUE(sameBits(got.eulerZ, want.eulerZ)) << got.eulerZ << " vs " << want.eulerZ;
}

class WorldBoxTest : public ::testing::Test {
protected:
    WorldBoxTest() { scene.addSystem(std::make_unique<ContactWorld>()); }
    Scene scene;
};

TEST_F(WorldBoxTest, FollowsTurnedAndScaledParents) {
    GameObject& root = scene.createObject("root");
    root.transform().setLocalPosition({10.0f, -4.0f, 1.0f});
    root.transform().setLocalEulerZ(90.0f);
    root.transform().setLocalScale({2.0f, 3.0f, 1.0f});
    GameObject& child = scene.createObject("child", &root);
    child.transform().setLocalPosition({1.0f, 0.0f, 0.0f});
    auto& box = child.addComponent<BoxCollider>(Vec2{1.0f, 2.0f}, Vec2{0.5f, 0.0f});
    const WorldBox b = box.worldBox();
    // Local x of the root points along world y: 1.5 local units, scaled by 2, turned by 90 degrees.
    EXPECT_NEAR(b.center.x, 10.0f, 1e-5f);
    EXPECT_NEAR(b.center.y, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(b.halfExtents.x, 1.0f);
    EXPECT_FLOAT_EQ(b.halfExtents.y, 3.0f);
    EXPECT_FLOAT_EQ(b.eulerZ, 90.0f);
}

// Random chains of up to 20 transforms (deeper than the fast walk, which then falls back), with turned,
// unturned, negatively zeroed, mirrored and scaled-away links: the box matches the transform's queries.
TEST_F(WorldBoxTest, MatchesTheTransformQueriesBitForBit) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f), unit(0.0f, 1.0f);
    const std::vector<float> angles{0.0f, -0.0f, 90.0f, -30.0f, 180.0f, 1e-30f, 359.5f};
    const std::vector<float> scales{1.0f, -1.0f, 0.5f, 2.5f, 0.0f, -0.0f, 1e-3f};
    for (int trial = 0; trial < 300; ++trial) {
        GameObject* parent = nullptr;
        const int depth = 1 + trial % 20;
        for (int i = 0; i < depth; ++i) {
            GameObject& o = scene.createObject("link", parent);
            o.transform().setLocalPosition({coord(random), coord(random), coord(random)});
            const float angle = unit(random) < 0.6f ? angles[random() % angles.size()] : coord(random) * 7.0f;
            o.transform().setLocalEulerZ(angle);
            o.transform().setLocalScale(
                {scales[random() % scales.size()], unit(random) < 0.5f ? 1.0f : coord(random) * 0.1f, 1.0f});
            parent = &o;
        }
        const Vec2 size{0.1f + unit(random) * 3.0f, 0.1f + unit(random) * 3.0f};
        const Vec2 offset{unit(random) < 0.3f ? 0.0f : coord(random),
                          unit(random) < 0.3f ? -0.0f : coord(random)};
        auto& box = parent->addComponent<BoxCollider>(size, offset);
        SCOPED_TRACE("trial " + std::to_string(trial));
        expectSameBox(box.worldBox(), BoxCollider::worldBoxOf(parent->transform(), size, offset));
    }
}

// The contact world counts the colliders it put in a new place before a step (those are awake in it; the
// others sleep): a new one, a moved one, one that changed size, and none while nothing changes.
TEST_F(WorldBoxTest, CountsTheCollidersPutInANewPlaceEachStep) {
    GameObject& a = scene.createObject("a");
    auto& boxA = a.addComponent<BoxCollider>();
    GameObject& b = scene.createObject("b");
    b.transform().setLocalPosition({5.0f, 0.0f, 0.0f});
    b.addComponent<BoxCollider>();
    const ContactWorld& world = ContactWorld::of(scene);
    const double step = 1.0 / 60.0;
    scene.step(step);
    EXPECT_EQ(world.placedInLastStep(), 2u); // both new
    scene.step(step);
    EXPECT_EQ(world.placedInLastStep(), 0u); // both asleep where they are
    b.transform().setLocalPosition({5.0f, 1.0f, 0.0f});
    scene.step(step);
    EXPECT_EQ(world.placedInLastStep(), 1u);
    boxA.setSize({2.0f, 1.0f});
    b.transform().setLocalPosition({5.0f, 2.0f, 0.0f});
    scene.step(step);
    EXPECT_EQ(world.placedInLastStep(), 2u);
    scene.step(step);
    EXPECT_EQ(world.placedInLastStep(), 0u);
}

} // namespace
} // namespace kd::test
