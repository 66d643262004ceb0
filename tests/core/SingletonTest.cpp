// The singleton holder: adopt or create the one instance, the holder objects, duplicates and quitting.
#include "game/core/MessageManager.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using kd::test::TestWorld;

class OtherService : public Singleton<OtherService> {};

TEST(SingletonTest, FirstAccessCreatesHolderObjectsOnce) {
    TestWorld world;
    MessageManager* bus = MessageManager::Instance();
    ASSERT_NE(bus, nullptr);
    kd::GameObject* holder = world.scene->find("Singleton");
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->children().size(), 1u);
    EXPECT_EQ(holder->children()[0]->name(), "MessageManager");
    EXPECT_EQ(&bus->gameObject(), holder->children()[0]);
    const auto objects = world.scene->objectCount();
    EXPECT_EQ(MessageManager::Instance(), bus);
    EXPECT_EQ(world.scene->objectCount(), objects);
}

TEST(SingletonTest, ABusPlacedInTheSceneIsAdopted) {
    TestWorld world;
    auto& placed = world.scene->createObject("Bus").addComponent<MessageManager>();
    EXPECT_EQ(MessageManager::Instance(), &placed);
    EXPECT_EQ(world.scene->find("Singleton"), nullptr);
}

TEST(SingletonTest, TwoBusesLogOnceAndKeepReturningTheSameOne) {
    TestWorld world;
    auto& first = world.scene->createObject("A").addComponent<MessageManager>();
    world.scene->createObject("B").addComponent<MessageManager>();
    MessageManager* got = MessageManager::Instance();
    EXPECT_EQ(got, &first);
    EXPECT_EQ(MessageManager::Instance(), got);
    EXPECT_EQ(world.countLogs(kd::LogLevel::Error, "there should never be more than 1 singleton"), 1);
}

TEST(SingletonTest, ASecondTypeReusesTheHolderObject) {
    TestWorld world;
    MessageManager::Instance();
    OtherService::BeginApplication();
    OtherService* other = OtherService::Instance();
    kd::GameObject* holder = world.scene->find("Singleton");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->children().size(), 2u);
    EXPECT_EQ(other->gameObject().parent(), holder);
    EXPECT_EQ(other->gameObject().name(), "OtherService");
}

TEST(SingletonTest, AccessAfterQuittingWarnsAndReturnsNone) {
    TestWorld world;
    MessageManager::Instance();
    world.scene->destroy(&MessageManager::Instance()->gameObject());
    world.step();
    const auto objects = world.scene->objectCount();
    EXPECT_EQ(MessageManager::Instance(), nullptr);
    EXPECT_EQ(world.countLogs(kd::LogLevel::Warning,
                              "[Singleton] Instance 'MessageManager' already destroyed on application quit. "
                              "Won't create again - returning null."),
              1);
    EXPECT_EQ(world.scene->objectCount(), objects);
}

} // namespace
