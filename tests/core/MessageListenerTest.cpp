// The listener base: registration at creation, removal at destruction, late deliveries and direct messages.
#include "game/core/MessageListener.h"
#include "game/core/MessageManager.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using kd::test::TestWorld;

// Test listener that turns deliveries into a readable list. AddMessageListener registers the ids
// in registerFor, and OnMessage appends each arriving message's name to received, so a test can
// compare order and count in one check.
class Probe : public MessageListener {
public:
    // Read when AddMessageListener runs. Changing it afterwards registers nothing by itself.
    std::vector<MessageID> registerFor;
    std::vector<std::string> received;
    // Set when a delivery finds alive() false, and not reset, so it still shows after later
    // messages.
    bool sawItselfDestroyed = false;

protected:
    void AddMessageListener() override {
        for (MessageID id : registerFor)
            AddListener(id);
    }
    // The base handler runs first. If it threw, the message would not be recorded here.
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override {
        MessageListener::OnMessage(msgID, sender, data);
        received.emplace_back(MessageIDName(msgID));
        if (!alive()) sawItselfDestroyed = true;
    }
};

// Registrations happen in awake, so the list is set before the component is added.
class ProbeWithList : public Probe {
public:
    // The list is filled in the constructor because addComponent runs awake before it returns;
    // setting registerFor on the returned reference would be too late.
    explicit ProbeWithList(std::vector<MessageID> ids) { registerFor = std::move(ids); }
};

TEST(MessageListenerTest, RegisteringTwiceDeliversOnce) {
    TestWorld world;
    auto& probe = world.scene->createObject("p").addComponent<ProbeWithList>(
        std::vector<MessageID>{MessageID::Call_GameStart, MessageID::Call_GameStart});
    // The listener itself has to drop the repeated id: the bus keeps duplicate handlers and would
    // call the probe twice.
    EXPECT_EQ(probe.RegisteredMessages().size(), 1u);
    probe.SendMessage(MessageID::Call_GameStart);
    world.step();
    EXPECT_EQ(probe.received, (std::vector<std::string>{"Call_GameStart"}));
}

TEST(MessageListenerTest, DestroyedAfterSendStillReceivesAndReadsAsDestroyed) {
    TestWorld world;
    auto& object = world.scene->createObject("p");
    auto& probe = object.addComponent<ProbeWithList>(std::vector<MessageID>{MessageID::Event_GameReset});
    // Shared ownership keeps the C++ object in memory after the scene has dropped the component,
    // so the checks below can still read it.
    auto keep = std::static_pointer_cast<Probe>(probe.shared_from_this());
    probe.SendMessage(MessageID::Event_GameReset);
    // destroy() only marks the object here. The component is still alive when the next frame
    // delivers.
    world.scene->destroy(&object);
    world.step(); // the destruction happens at the end of this frame; delivery is in it
    // A second frame shows that nothing arrives twice and that the destruction has taken the
    // handler off the bus.
    world.step();
    EXPECT_EQ(keep->received.size(), 1u);
    EXPECT_EQ(MessageManager::Instance()->HandlerCount(MessageID::Event_GameReset), 0u);

    // A send delivered after the component is gone reaches it, and it reads as destroyed.
    auto& object2 = world.scene->createObject("q");
    auto& probe2 = object2.addComponent<ProbeWithList>(std::vector<MessageID>{MessageID::Event_GameOver});
    auto keep2 = std::static_pointer_cast<Probe>(probe2.shared_from_this());
    probe2.SendMessage(MessageID::Event_GameOver);
    // Unlike destroy(), this removes the object before the next frame, so the pending delivery
    // meets a component that is already gone.
    world.scene->destroyImmediate(&object2);
    world.step(2);
    EXPECT_TRUE(keep2->sawItselfDestroyed);
    // A handler reached this late must check alive() before it asks for its game object, since the
    // call throws.
    EXPECT_THROW(keep2->gameObject(), std::logic_error);
}

TEST(MessageListenerTest, DirectMessageReachesUnregisteredMessages) {
    TestWorld world;
    auto& probe = world.scene->createObject("p").addComponent<ProbeWithList>(std::vector<MessageID>{});
    // No step() follows: DirectMessage calls OnMessage before it returns, without the bus and
    // without a registration.
    probe.DirectMessage(MessageID::Event_Item_Jewel, nullptr, {});
    EXPECT_EQ(probe.received, (std::vector<std::string>{"Event_Item_Jewel"}));
}

TEST(MessageListenerTest, RemoveThenAddRegistersAgain) {
    TestWorld world;
    auto& probe = world.scene->createObject("p").addComponent<ProbeWithList>(
        std::vector<MessageID>{MessageID::Event_Item_Fuel});
    probe.RemoveMessageListener();
    probe.RemoveMessageListener(); // on an empty list: nothing
    EXPECT_EQ(MessageManager::Instance()->HandlerCount(MessageID::Event_Item_Fuel), 0u);
    // The emptied list must accept the same id again. Had removal left the id behind, the
    // duplicate check would swallow this registration.
    probe.AddListener(MessageID::Event_Item_Fuel);
    probe.SendMessage(MessageID::Event_Item_Fuel);
    world.step();
    EXPECT_EQ(probe.received.size(), 1u);
}

TEST(MessageListenerTest, ReceivesWhileItsObjectIsInactive) {
    TestWorld world;
    auto& object = world.scene->createObject("p");
    // Deactivated before the component is added, so the test covers registration on an inactive
    // object as well as delivery to it.
    object.setActive(false);
    auto& probe = object.addComponent<ProbeWithList>(std::vector<MessageID>{MessageID::Event_Game_Init});
    probe.SendMessage(MessageID::Event_Game_Init);
    world.step();
    EXPECT_EQ(probe.received.size(), 1u);
}

TEST(MessageListenerTest, TeardownSkipsTheBusAndLogsTheQuitWarning) {
    TestWorld world;
    world.scene->createObject("p").addComponent<ProbeWithList>(
        std::vector<MessageID>{MessageID::Event_GameReset});
    // Destroys the whole scene at once, bus included. The log is read afterwards, so it must
    // outlive the scene.
    world.scene.reset();
    EXPECT_GE(world.countLogs(kd::LogLevel::Warning, "already destroyed on application quit"), 1);
}

// While the application quits there is no bus: a component made then keeps its list and registers
// nothing, and its destruction removes nothing.
TEST(MessageListenerTest, AComponentMadeWhileQuittingRegistersNothing) {
    TestWorld world;
    // Losing the bus object is what puts the run into its quitting state. The step is needed
    // because destroy() takes effect at the end of a frame.
    world.scene->destroy(&MessageManager::Instance()->gameObject());
    world.step();
    auto& object = world.scene->createObject("late");
    auto& probe = object.addComponent<ProbeWithList>(std::vector<MessageID>{MessageID::Call_GameStart});
    auto keep = std::static_pointer_cast<Probe>(probe.shared_from_this());
    EXPECT_EQ(keep->RegisteredMessages(), (std::vector<MessageID>{MessageID::Call_GameStart}));
    // With no bus this must return quietly: neither throw nor deliver.
    keep->SendMessage(MessageID::Call_GameStart);
    world.scene->destroy(&object);
    world.step(2);
    EXPECT_TRUE(keep->received.empty());
    EXPECT_TRUE(keep->RegisteredMessages().empty());
    // Registration, sending and removal are the three steps here that need the bus, which gives
    // the lower bound of 3.
    EXPECT_GE(
        world.countLogs(kd::LogLevel::Warning, "[Singleton] Instance 'MessageManager' already destroyed"), 3);
}

} // namespace
