// World and local placement through parents, and re-parenting that keeps or resets the world placement.
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using kd::Vec3;
using kd::test::TestWorld;

// Sets local values and reads world values, or the reverse, and compares them with a tolerance of
// 1e-4 per axis because rotations do not come out exact in floats. Expected numbers follow from
// applying scale, then rotation, then position of the parent.
void expectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(TransformTest, WorldPositionFollowsParentPositionRotationAndScale) {
    TestWorld world;
    auto& parent = world.scene->createObject("p");
    auto& child = world.scene->createObject("c", &parent);
    parent.transform().setLocalPosition({1, 2, 0.5f});
    parent.transform().setLocalEulerZ(90);
    parent.transform().setLocalScale({2, 2, 1});
    child.transform().setLocalPosition({1, 0, 0.1f});
    child.transform().setLocalEulerZ(10);
    // Scale makes (1, 0) into (2, 0), the quarter turn makes that (0, 2), and the parent's (1, 2)
    // gives (1, 4). Depth just adds up: 0.5 + 0.1.
    expectNear(child.transform().position(), {1, 4, 0.6f});
    EXPECT_NEAR(child.transform().eulerZ(), 100.0f, 1e-4f);
    expectNear(child.transform().lossyScale(), {2, 2, 1});
    child.transform().setPosition({3, 2, 0.5f});
    // The way back: (3, 2) less (1, 2) is (2, 0), turned by -90 degrees (0, -2), halved (0, -1).
    expectNear(child.transform().localPosition(), {0, -1, 0});
    expectNear(child.transform().inverseTransformPoint(child.transform().transformPoint({0.3f, 0.7f, 0})),
               {0.3f, 0.7f, 0});
}

TEST(TransformTest, ReparentingKeepsOrResetsTheWorldPlacement) {
    TestWorld world;
    auto& a = world.scene->createObject("a");
    auto& b = world.scene->createObject("b");
    b.transform().setLocalPosition({5, 5, 0});
    b.transform().setLocalEulerZ(45);
    auto& item = world.scene->createObject("item");
    item.transform().setLocalPosition({6, 5, 0});
    item.setParent(&b, true);
    expectNear(item.transform().position(), {6, 5, 0});
    EXPECT_NEAR(item.transform().eulerZ(), 0.0f, 1e-4f);
    item.setParent(&a, false);
    const Vec3 local = item.transform().localPosition();
    // The parent sits unrotated at the origin, so local and world agree.
    expectNear(item.transform().position(), local);
    EXPECT_THROW(a.setParent(&item), std::logic_error);
    EXPECT_EQ(b.children().size(), 0u);
    EXPECT_EQ(a.children().size(), 1u);
}

} // namespace
