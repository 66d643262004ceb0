// The singleton holder: adopt or create the one instance, the holder objects, duplicates and quitting.
#include "engine/services/AnalyticsClient.h"
#include "game/core/MessageManager.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "support/TestWorld.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using kd::test::TestWorld;

// A second held type with nothing of its own, used to tell what singletons share, the holder
// object and the quitting state, from what each type has for itself.
class OtherService : public Singleton<OtherService> {};

TEST(SingletonTest, FirstAccessCreatesHolderObjectsOnce) {
    TestWorld world;
    MessageManager* bus = MessageManager::Instance();
    ASSERT_NE(bus, nullptr);
    kd::GameObject* holder = world.scene->find("Singleton");
    // Stops the test here if there is no holder, since the next lines dereference it.
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->children().size(), 1u);
    EXPECT_EQ(holder->children()[0]->name(), "MessageManager");
    EXPECT_EQ(&bus->gameObject(), holder->children()[0]);
    // Counted after the first access, so an equal count later proves that the second access
    // created nothing.
    const auto objects = world.scene->objectCount();
    EXPECT_EQ(MessageManager::Instance(), bus);
    EXPECT_EQ(world.scene->objectCount(), objects);
}

TEST(SingletonTest, ABusPlacedInTheSceneIsAdopted) {
    TestWorld world;
    // Placed before anyone asks for the bus, so the first Instance() call finds this one. No
    // "Singleton" holder is then made.
    auto& placed = world.scene->createObject("Bus").addComponent<MessageManager>();
    EXPECT_EQ(MessageManager::Instance(), &placed);
    EXPECT_EQ(world.scene->find("Singleton"), nullptr);
}

TEST(SingletonTest, TwoBusesLogOnceAndKeepReturningTheSameOne) {
    TestWorld world;
    // Created first, and the one Instance() is expected to return when there are two.
    auto& first = world.scene->createObject("A").addComponent<MessageManager>();
    world.scene->createObject("B").addComponent<MessageManager>();
    MessageManager* got = MessageManager::Instance();
    EXPECT_EQ(got, &first);
    EXPECT_EQ(MessageManager::Instance(), got);
    // Two accesses but one error: the duplicate is reported when the instance is looked up, and
    // the second call returns the one already chosen.
    EXPECT_EQ(world.countLogs(kd::LogLevel::Error, "there should never be more than 1 singleton"), 1);
}

TEST(SingletonTest, ASecondTypeReusesTheHolderObject) {
    TestWorld world;
    MessageManager::Instance();
    OtherService* other = OtherService::Instance();
    kd::GameObject* holder = world.scene->find("Singleton");
    ASSERT_NE(holder, nullptr);
    // One shared root with one child for each type, named after its class.
    EXPECT_EQ(holder->children().size(), 2u);
    EXPECT_EQ(other->gameObject().parent(), holder);
    EXPECT_EQ(other->gameObject().name(), "OtherService");
}

TEST(SingletonTest, AccessAfterQuittingWarnsAndReturnsNone) {
    TestWorld world;
    MessageManager::Instance();
    world.scene->destroy(&MessageManager::Instance()->gameObject());
    world.step();
    // Taken after the step, when the bus object is really gone. Taken earlier, it would count an
    // object about to disappear.
    const auto objects = world.scene->objectCount();
    // A new bus made during shutdown would be an extra object in a closing scene, so callers get
    // null and must check for it.
    EXPECT_EQ(MessageManager::Instance(), nullptr);
    EXPECT_EQ(world.countLogs(kd::LogLevel::Warning,
                              "[Singleton] Instance 'MessageManager' already destroyed on application quit. "
                              "Won't create again - returning null."),
              1);
    EXPECT_EQ(world.scene->objectCount(), objects);
}

// One application run for every shared service: once the bus has gone, no held type is made again, the
// plain services stay, and the next run makes the held ones afresh.
TEST(SingletonTest, QuittingHoldsForEveryHeldTypeUntilTheNextRun) {
    TestWorld world;
    world.scene->destroy(&MessageManager::Instance()->gameObject());
    world.step();
    const auto objects = world.scene->objectCount();
    // This type was never created in this run and is refused all the same: the quitting state
    // belongs to the application, not to one type.
    EXPECT_EQ(OtherService::Instance(), nullptr);
    EXPECT_EQ(world.countLogs(kd::LogLevel::Warning, "[Singleton] Instance 'OtherService' already destroyed"),
              1);
    EXPECT_EQ(world.scene->objectCount(), objects);
    // Instance is a plain data member here, not a function, and stays set while the held types are
    // refused.
    EXPECT_NE(GameInfoManager::Instance, nullptr);

    SharedServices::BeginApplication();
    MessageManager* bus = MessageManager::Instance();
    ASSERT_NE(bus, nullptr);
    // Shows that this is a new bus and not the destroyed one handed out again.
    EXPECT_TRUE(bus->alive());
    EXPECT_NE(OtherService::Instance(), nullptr);
}

// A run that is over lets its analytics go: the next one starts tracking again.
TEST(SingletonTest, EachApplicationRunHasItsOwnAnalytics) {
    TestWorld world;
    auto& client = world.scene->addSystem(std::make_unique<kd::AnalyticsClient>(
        world.scene->trace(), world.scene->log(), std::filesystem::path()));
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Menu);
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Logo);
    // Tracking starts with the first screen sent, and the second one reuses it.
    EXPECT_EQ(world.countLogs(kd::LogLevel::Info, "StartTracking"), 1);
    // Ends the run while world and client stay, so a second "StartTracking" can only come from
    // analytics made anew.
    SharedServices::EndApplication();
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Menu);
    EXPECT_EQ(world.countLogs(kd::LogLevel::Info, "StartTracking"), 2);
    EXPECT_TRUE(client.tracking());
    // Ends the second run too, so its analytics do not carry over into the next test.
    SharedServices::EndApplication();
}

} // namespace
