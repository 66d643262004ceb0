// Solid strikes on a traffic car at the origin: the normal and point each side receives, for plain, rotated,
// scaled, offset and parent-moved colliders.
#include "physics/ContactFixture.h"

#include <cmath>
#include <ostream>

namespace kd::test {
namespace {

struct Strike {
    const char* name;
    // Builds the striking car in its final placement and returns the object to move it in by; the car's
    // collider object is named "Car".
    std::function<GameObject&(ContactTest&)> build;
    Vec2 trafficSize;
    float trafficEulerZ;
    Vec2 normal; // expected at the car: from the traffic car towards it
    Vec2 point;
};

void PrintTo(const Strike& s, std::ostream* os) {
    *os << s.name;
}

class StrikeTest : public ContactTest, public ::testing::WithParamInterface<Strike> {};

GameObject& carUnder(ContactTest& t, GameObject& parent, Vec3 local, Vec2 size, float eulerZ = 0.0f) {
    GameObject& car = t.scene.createObject("Car", &parent);
    car.transform().setLocalPosition(local);
    car.transform().setLocalEulerZ(eulerZ);
    car.addComponent<BoxCollider>(size);
    car.addComponent<Recorder>(t.hits);
    return car;
}

const Vec2 kCar{1.0f, 2.0f};
const Vec2 kBelow{0.0f, -1.0f};

TEST_P(StrikeTest, BothSidesHearOneContactWithMirroredNormals) {
    const Strike& s = GetParam();
    box("Traffic", {0.0f, 0.0f}, s.trafficSize, s.trafficEulerZ);
    GameObject& mover = s.build(*this);
    const Vec3 home = mover.transform().position();

    mover.transform().setPosition(home - Vec3{0.0f, 10.0f, 0.0f});
    step();
    ASSERT_TRUE(take().empty()) << "no touch while the car is far below";

    mover.transform().setPosition(home);
    step();
    const std::vector<Hit> got = take();
    ASSERT_EQ(got.size(), 2u);
    for (const Hit& h : got) {
        const bool atCar = h.receiver == "Car";
        EXPECT_EQ(h.other, atCar ? "Traffic" : "Car");
        EXPECT_EQ(h.kind, "solid");
        const Vec2 want = atCar ? s.normal : s.normal * -1.0f;
        EXPECT_NEAR(h.normal.x, want.x, 1e-4f) << h.receiver;
        EXPECT_NEAR(h.normal.y, want.y, 1e-4f) << h.receiver;
        EXPECT_NEAR(h.normal.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(h.point.x, s.point.x, 1e-3f) << h.receiver;
        EXPECT_NEAR(h.point.y, s.point.y, 1e-3f) << h.receiver;
    }

    step(3);
    EXPECT_TRUE(take().empty()) << "a lasting touch is reported once";
}

// The car's top corner after a 35 degree tilt sits at local (0.5, 1) rotated: x = 0.5 cos - sin, y = 0.5 sin
// + cos.
const float kTilt = 35.0f * kDegToRad;
const Vec2 kTiltedCorner{0.5f * std::cos(kTilt) - std::sin(kTilt), 0.5f * std::sin(kTilt) + std::cos(kTilt)};

INSTANTIATE_TEST_SUITE_P(
    Contacts, StrikeTest,
    ::testing::Values(Strike{"FromBelow",
                             [](ContactTest& c) -> GameObject& {
                                 return c.box("Car", {0.0f, -1.9f}, kCar);
                             },
                             kCar,
                             0.0f,
                             kBelow,
                             {0.0f, -0.95f}},
                      Strike{"FromAbove",
                             [](ContactTest& c) -> GameObject& {
                                 return c.box("Car", {0.0f, 1.9f}, kCar);
                             },
                             kCar,
                             0.0f,
                             {0.0f, 1.0f},
                             {0.0f, 0.95f}},
                      Strike{"FromLeft",
                             [](ContactTest& c) -> GameObject& {
                                 return c.box("Car", {-0.95f, 0.0f}, kCar);
                             },
                             kCar,
                             0.0f,
                             {-1.0f, 0.0f},
                             {-0.475f, 0.0f}},
                      Strike{"FromRight",
                             [](ContactTest& c) -> GameObject& {
                                 return c.box("Car", {0.95f, 0.0f}, kCar);
                             },
                             kCar,
                             0.0f,
                             {1.0f, 0.0f},
                             {0.475f, 0.0f}},
                      Strike{"FromBelowHalfAside",
                             [](ContactTest& c) -> GameObject& {
                                 return c.box("Car", {0.5f, -1.9f}, kCar);
                             },
                             kCar,
                             0.0f,
                             kBelow,
                             {0.25f, -0.95f}},
                      Strike{"CarTurnedQuarter",
                             [](ContactTest& c) -> GameObject& {
                                 return c.box("Car", {0.0f, -1.45f}, kCar, 90.0f);
                             },
                             kCar,
                             0.0f,
                             kBelow,
                             {0.0f, -0.975f}},
                      Strike{
                          "CarTiltedCornerFirst",
                          [](ContactTest& c) -> GameObject& {
                              return c.box("Car", {-kTiltedCorner.x, -0.98f - kTiltedCorner.y}, kCar, 35.0f);
                          },
                          kCar,
                          0.0f,
                          kBelow,
                          {0.0f, -0.99f}},
                      Strike{"TrafficTurnedEighthCornerDown",
                             [](ContactTest& c) -> GameObject& {
                                 return c.box("Car", {0.0f, -1.2f}, {2.0f, 1.0f});
                             },
                             {1.0f, 1.0f},
                             45.0f,
                             kBelow,
                             {0.0f, -0.5f * (0.7f + std::sqrt(0.5f))}},
                      Strike{"ChildOfTurnedParent",
                             [](ContactTest& c) -> GameObject& {
                                 // Parent turned a quarter; the child turned back, so its box is upright at
                                 // (0, -1.9).
                                 GameObject& root = c.scene.createObject("CarRoot");
                                 root.transform().setLocalPosition({10.0f, 5.0f, 0.0f});
                                 root.transform().setLocalEulerZ(90.0f);
                                 carUnder(c, root, {-6.9f, 10.0f, 0.0f}, kCar, -90.0f);
                                 return root;
                             },
                             kCar,
                             0.0f,
                             kBelow,
                             {0.0f, -0.95f}},
                      Strike{"ScaledObject",
                             [](ContactTest& c) -> GameObject& {
                                 GameObject& car = c.box("Car", {0.0f, -1.9f}, {2.0f, 1.0f});
                                 car.transform().setLocalScale({0.5f, 2.0f, 1.0f});
                                 return car;
                             },
                             kCar,
                             0.0f,
                             kBelow,
                             {0.0f, -0.95f}},
                      Strike{"ChildOfScaledParent",
                             [](ContactTest& c) -> GameObject& {
                                 GameObject& root = c.scene.createObject("CarRoot");
                                 root.transform().setLocalScale({2.0f, 2.0f, 1.0f});
                                 carUnder(c, root, {0.0f, -0.95f, 0.0f}, {0.5f, 1.0f});
                                 return root;
                             },
                             kCar,
                             0.0f,
                             kBelow,
                             {0.0f, -0.95f}},
                      Strike{"OffsetOnTurnedObject",
                             [](ContactTest& c) -> GameObject& {
                                 // Turned half round, the local offset (0, 1) points down.
                                 GameObject& car = c.box("Car", {0.0f, -0.9f}, kCar, 180.0f);
                                 ContactTest::colliderOf(car).setOffset({0.0f, 1.0f});
                                 return car;
                             },
                             kCar,
                             0.0f,
                             kBelow,
                             {0.0f, -0.95f}}),
    [](const ::testing::TestParamInfo<Strike>& param) { return std::string(param.param.name); });

} // namespace
} // namespace kd::test
