// Traffic cars from their templates in a small world: the start step, the drift, the removal below the screen
// and the flight off the road when smashed.
#include "support/TestWorld.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/ContactWorld.h"
#include "engine/render/Label.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/TweenEngine.h"
#include "game/vehicles/NormalCar.h"
#include "game/vehicles/VehicleTemplates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Drives single traffic cars through their start step, drift, removal and smash, without the
// player's car. Each test builds its own world, whose setup adds the tween and contact systems,
// registers the vehicle templates and makes one parent object at y 28. Cars are placed relative to
// that parent, so a local y of 5 is world y 33. A fresh car must be stepped once before its
// direction, look and speed are read or a collision is sent to it.
struct TrafficWorld {
    kd::test::TestWorld world;
    kd::GameObject* group = nullptr;

    explicit TrafficWorld(std::uint64_t seed = 1) : world(seed) {
        kd::Scene& scene = *world.scene;
        scene.addSystem(std::make_unique<kd::TweenEngine>(scene));
        scene.addSystem(std::make_unique<kd::ContactWorld>());
        // Must come before the first traffic() call, which dereferences the template lookup
        // without a check.
        vehicle_templates::RegisterVehicleTemplates(scene.templates());
        group = &scene.createObject("Group");
        group->transform().setLocalPosition({0.0f, 28.0f, 0.0f});
    }
    NormalCar& traffic(bool up, kd::Vec2 at = {0.6f, 5.0f}) {
        const char* path = up ? vehicle_templates::Traffic : vehicle_templates::TrafficDown;
        kd::GameObject& car = world.scene->instantiate(*world.scene->templates().find(path), group);
        car.transform().setLocalPosition({at.x, at.y, 0.0f});
        return *car.getComponent<NormalCar>();
    }
};

TEST(NormalCarTest, StartStepTurnsTheCarItsWayAndPicksALookAndASpeed) {
    TrafficWorld w;
    std::set<int> looks;
    const auto list = vehicle_templates::TrafficLooks();
    // Even passes make cars driving up and odd ones cars driving down, 2 units apart; together the
    // 40 draws must cover the whole list of looks.
    for (int i = 0; i < 40; ++i) {
        const bool up = i % 2 == 0;
        NormalCar& car = w.traffic(up, {0.6f, 2.0f * static_cast<float>(i)});
        w.world.step();
        EXPECT_EQ(car.Dir().y, up ? 1.0f : -1.0f);
        EXPECT_FLOAT_EQ(car.transform().localEulerZ(), up ? 0.0f : 180.0f);
        EXPECT_GE(car.Speed(), 0.1f);
        EXPECT_LE(car.Speed(), 1.0f);
        // These two assert rather than expect, because the index is used on the list right below.
        ASSERT_GE(car.LookIndex(), 0);
        ASSERT_LT(car.LookIndex(), static_cast<int>(list.size()));
        const CarLook& look = list[static_cast<std::size_t>(car.LookIndex())];
        EXPECT_EQ(car.gameObject().getComponent<kd::SpriteRenderer>()->sprite(), look.sprite);
        const kd::Vec2 box = car.gameObject().getComponent<kd::BoxCollider>()->size();
        // The box is 0.12 smaller than the look on each axis: a look 1.0 wide gets a box 0.88
        // wide.
        EXPECT_NEAR(box.x, look.size.x - 0.12f, 1e-5f);
        EXPECT_NEAR(box.y, look.size.y - 0.12f, 1e-5f);
        EXPECT_FALSE(car.gameObject().getComponent<kd::BoxCollider>()->isTrigger());
        EXPECT_EQ(car.gameObject().tag(), "NormalCar");
        looks.insert(car.LookIndex());
    }
    EXPECT_EQ(looks.size(), list.size()) << "every look shows up";
}

TEST(NormalCarTest, DriftsAlongItsLaneAndRemovesItselfBelowTheScreen) {
    TrafficWorld w;
    NormalCar& up = w.traffic(true);
    // Held by a Ref so that the removal can be seen as false. The car has 0.1 units to go, which
    // takes about a second at the lowest speed, 0.1.
    kd::Ref<NormalCar> down = &w.traffic(false, {-0.6f, -34.9f}); // world y -6.9
    w.world.step();
    const float y0 = up.transform().position().y;
    w.world.step(60);
    // Sixty steps make one second, so the distance covered equals the speed: 0.5 units at speed
    // 0.5.
    EXPECT_NEAR(up.transform().position().y - y0, up.Speed(), 1e-3f);
    EXPECT_FLOAT_EQ(up.transform().position().x, 0.6f);
    EXPECT_FALSE(down) << "gone once below y -7";
}

// The direction points from the traffic car towards whatever struck it, so {1, 0} is a strike from
// the right and sends the car left.
struct Strike {
    const char* name;
    kd::Vec2 dir;
    int side; // -1 flies left, +1 right, 0 either
};

void PrintTo(const Strike& s, std::ostream* os) {
    *os << s.name;
}

class NormalCarStrikeTest : public ::testing::TestWithParam<Strike> {};

TEST_P(NormalCarStrikeTest, FliesOffAwayFromTheStrike) {
    const Strike& s = GetParam();
    std::set<int> sides;
    // Each seed gets a fresh world; the sides reached are gathered over all twelve and judged
    // after the loop.
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        TrafficWorld w(seed);
        NormalCar& car = w.traffic(true);
        w.world.step();
        const kd::Vec3 before = car.transform().position();
        // The contact point stays below the car in every case, so only the direction can account
        // for the side taken.
        car.Collision(s.dir, before - kd::Vec3{0.0f, 0.8f, 0.0f}, false);
        EXPECT_TRUE(car.gameObject().getComponent<kd::BoxCollider>()->isTrigger());
        // One frame more than a second, so the flight has ended and its final values can be
        // compared exactly.
        w.world.step(61);
        const kd::Vec3 after = car.transform().position();
        ASSERT_FLOAT_EQ(std::abs(after.x), 7.0f);
        EXPECT_GE(after.y - before.y, 8.0f);
        EXPECT_LE(after.y - before.y, 12.0f + 1.0f);
        // The angle is read unwrapped: 90 would look the same but would not show three quarters of
        // a turn clockwise.
        EXPECT_FLOAT_EQ(car.transform().eulerZ(), -270.0f);
        EXPECT_EQ(car.CurrentState(), NormalCar::State::Move);
        sides.insert(after.x < 0.0f ? -1 : 1);
    }
    if (s.side == 0) {
        EXPECT_EQ(sides.size(), 2u) << "struck from below: both sides over a dozen runs";
    } else {
        EXPECT_EQ(sides, (std::set<int>{s.side}));
    }
}

// A sideways part of 0.6 settles the side when the strike comes from above, but not when it comes
// from below.
INSTANTIATE_TEST_SUITE_P(Sides, NormalCarStrikeTest,
                         ::testing::Values(Strike{"FromBelow", {0.0f, -1.0f}, 0},
                                           Strike{"FromBelowRight", {0.6f, -0.8f}, 0},
                                           Strike{"FromTheRight", {1.0f, 0.0f}, -1},
                                           Strike{"FromTheLeft", {-1.0f, 0.0f}, 1},
                                           Strike{"FromAboveLeft", {-0.6f, 0.8f}, 1}));

TEST(NormalCarTest, OnlyThePlayersSmashShowsTheEightyPointPopUp) {
    for (bool boss : {false, true}) {
        TrafficWorld w;
        NormalCar& car = w.traffic(true);
        w.world.step();
        const kd::Vec3 at = car.transform().position();
        // Set off from the car's centre on both axes, so an effect placed at the centre would fail
        // the position check.
        const kd::Vec3 contact = at - kd::Vec3{0.1f, 0.8f, 0.0f};
        car.Collision({0.0f, -1.0f}, contact, boss);
        // Looked up without another step: the collision call itself must create the effect and the
        // pop-up.
        kd::GameObject* effect = w.world.scene->find("Effect_Collision");
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->parent(), nullptr);
        EXPECT_EQ(effect->transform().position(), contact);
        kd::GameObject* popUp = w.group->find("GetScore04");
        if (!boss) {
            EXPECT_EQ(popUp, nullptr);
            continue;
        }
        ASSERT_NE(popUp, nullptr) << "under the traffic car's parent";
        EXPECT_EQ(popUp->getComponent<kd::Label>()->text(), "80");
        EXPECT_EQ(popUp->transform().position(), (at + kd::Vec3{0.0f, 1.0f, 0.0f}));
    }
}

} // namespace
