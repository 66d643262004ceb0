// The reference check: it names every reference a component was not given, and a component that lacks one
// stops instead of failing again at each message or frame.
#include "game/core/RequireReferences.h"

#include "engine/render/Label.h"
#include "engine/scene/Scene.h"
#include "game/core/MessageManager.h"
#include "game/hud/UIGameSpeed.h"
#include "game/world/NewMapContorller.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kd::test::TestWorld;

class Wired : public MessageListener {
public:
    kd::GameObject* First = nullptr;
    kd::Transform* Second = nullptr;
    std::vector<int> Rows;
};

std::string failureOf(Wired& wired) {
    try {
        RequireReferences(wired, {{"First", wired.First}, {"Second", wired.Second}, {"Rows", wired.Rows, 2}});
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

TEST(RequireReferencesTest, NamesTheClassAndEveryMissingReference) {
    TestWorld world;
    kd::GameObject& object = world.scene->createObject("wired");
    struct Case {
        bool first, second;
        std::size_t rows;
        std::string text;
    };
    const std::vector<Case> cases = {
        {true, true, 2, ""},
        {false, true, 3, "Wired: First is not set"},
        {true, false, 2, "Wired: Second is not set"},
        {true, true, 1, "Wired: Rows (2 entries) is not set"},
        {false, false, 2, "Wired: First and Second are not set"},
        {false, false, 0, "Wired: First, Second and Rows (2 entries) are not set"},
    };
    for (const Case& c : cases) {
        auto& wired = object.addComponent<Wired>();
        wired.First = c.first ? &object : nullptr;
        wired.Second = c.second ? &object.transform() : nullptr;
        wired.Rows.assign(c.rows, 0);
        EXPECT_EQ(failureOf(wired), c.text);
        EXPECT_EQ(wired.enabled(), c.text.empty()) << c.text;
    }
}

// A label-less speed display reports once, at start, and then takes no message: no second error and no
// dereference of the missing label.
TEST(RequireReferencesTest, AComponentWithoutItsReferenceReportsOnceAndTakesNoMessages) {
    TestWorld world;
    auto& speed = world.scene->createObject("Speed").addComponent<UIGameSpeed>();
    world.step();
    EXPECT_EQ(world.countLogs(kd::LogLevel::Error, "UIGameSpeed: SpeedText is not set"), 1);
    for (int i = 0; i < 2; ++i) {
        MessageManager::Instance()->Send(MessageID::Event_Game_UpdateSpeedRate, nullptr, 5.0f);
        world.step(2);
    }
    EXPECT_EQ(world.countLogs(kd::LogLevel::Error, "SpeedText"), 1);
    EXPECT_FALSE(speed.enabled());

    // Given its label, the same display shows each speed rate sent.
    auto& wiredSpeed = world.scene->createObject("Speed2").addComponent<UIGameSpeed>();
    wiredSpeed.SpeedText = &wiredSpeed.gameObject().addComponent<kd::Label>("", 20.0f);
    world.step();
    MessageManager::Instance()->Send(MessageID::Event_Game_UpdateSpeedRate, nullptr, 10.0f);
    world.step(2);
    EXPECT_EQ(wiredSpeed.SpeedText->text(), "300 km");
    EXPECT_EQ(world.countLogs(kd::LogLevel::Error, "SpeedText"), 1);
}

// A scroller without the car reports once, not at every frame.
TEST(RequireReferencesTest, AScrollerWithoutTheCarReportsOnceNotEveryFrame) {
    TestWorld world;
    auto& map = world.scene->createObject("Map").addComponent<NewMapContorller>();
    for (int i = 0; i < 2; ++i)
        map.RoadList.push_back(&world.scene->createObject("Road" + std::to_string(i)).transform());
    world.step(10);
    EXPECT_EQ(
        world.countLogs(kd::LogLevel::Error, "NewMapContorller: KestrinCar and RoadObjectList are not set"),
        1);
    EXPECT_EQ(world.countLogs(kd::LogLevel::Error, "NewMapContorller"), 1);
}

} // namespace
