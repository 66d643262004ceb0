// The bus's timing guarantees: deferred delivery to the chain kept at sending, order, delays and failures.
#include "game/core/MessageManager.h"
#include "engine/storage/ProtectedInt.h"
#include "game/core/Util.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using kd::test::TestWorld;

// Records every delivery as "name:id" in one shared log.
struct Recorder {
    // Not owned. The handlers copy this pointer, so the vector must be there whenever one is
    // called.
    std::vector<std::string>* log;
    std::string name;
    int token = 0; // distinguishes handlers of one recorder
    // Builds a new delegate at each call, yet RemoveListener(id, r.handler()) finds the one added
    // earlier. Delegates therefore match by target and label, here this recorder's address and
    // "record", not by the closure. The closure copies the log pointer and the name and does not
    // touch the recorder when called.
    MessageDelegate handler() const {
        auto* out = log;
        auto who = name;
        return MessageDelegate(this, "record", [out, who](MessageID id, kd::Object*, const MessagePayload&) {
            out->push_back(who + ":" + std::string(MessageIDName(id)));
        });
    }
};

// Gives each test a new world, its bus and an empty log. Members are initialised in the order
// declared, so world must stay above bus: Instance() needs a scene in which to find or create the
// bus.
class BusTest : public ::testing::Test {
protected:
    TestWorld world;
    // Bound once for the whole test, so a test on this fixture must not destroy the bus object and
    // then use this reference.
    MessageManager& bus = *MessageManager::Instance();
    std::vector<std::string> log;
};

TEST_F(BusTest, SendWithoutListenersIsDroppedEvenIfOneRegistersBeforeNextFrame) {
    Recorder late{&log, "late"};
    bus.Send(MessageID::Call_GameStart, nullptr);
    bus.AddListener(MessageID::Call_GameStart, late.handler());
    // Three frames rather than one, to tell a dropped message from one that is merely late.
    world.step(3);
    EXPECT_TRUE(log.empty());
}

TEST_F(BusTest, DeliveryIsOneFrameLaterToTheChainKeptAtSending) {
    Recorder kept{&log, "kept"}, added{&log, "added"};
    bus.AddListener(MessageID::Event_GameReset, kept.handler());
    world.step();
    bus.Send(MessageID::Event_GameReset, nullptr);
    // Both changes come after the send and must not affect it: "added" misses this message and
    // "kept" still gets it, although it is no longer registered.
    bus.AddListener(MessageID::Event_GameReset, added.handler());
    bus.RemoveListener(MessageID::Event_GameReset, kept.handler());
    EXPECT_TRUE(log.empty()) << "nothing is delivered before the next frame";
    world.step();
    EXPECT_EQ(log, (std::vector<std::string>{"kept:Event_GameReset"}));
}

TEST_F(BusTest, SendDelayLooksTheChainUpWhenTheDelayHasPassed) {
    Recorder kept{&log, "kept"}, added{&log, "added"};
    bus.AddListener(MessageID::Event_GameReset, kept.handler());
    // The opposite of Send: no chain is kept now. The same two changes below therefore do count,
    // and "added" receives the message instead of "kept".
    bus.SendDelay(MessageID::Event_GameReset, nullptr, {}, 0.5f);
    bus.AddListener(MessageID::Event_GameReset, added.handler());
    bus.RemoveListener(MessageID::Event_GameReset, kept.handler());
    // A step is 1/60 s, so 0.5 s is 30 steps: nothing after 29, delivery on the 30th.
    world.step(29);
    EXPECT_TRUE(log.empty());
    world.step(1);
    EXPECT_EQ(log, (std::vector<std::string>{"added:Event_GameReset"}));
}

TEST_F(BusTest, SameFrameSendsArriveInSendingOrderAndResetPrecedesStart) {
    Recorder a{&log, "a"}, b{&log, "b"};
    // The handlers are registered a before b for each id. The expected log is ordered by send
    // first and by registration within one message.
    for (auto id : {MessageID::Hide_GameOverWindow, MessageID::Event_GameReset, MessageID::Call_GameStart}) {
        bus.AddListener(id, a.handler());
        bus.AddListener(id, b.handler());
    }
    bus.Send(MessageID::Hide_GameOverWindow, nullptr);
    bus.Send(MessageID::Event_GameReset, nullptr);
    bus.Send(MessageID::Call_GameStart, nullptr);
    world.step();
    EXPECT_EQ(log,
              (std::vector<std::string>{"a:Hide_GameOverWindow", "b:Hide_GameOverWindow", "a:Event_GameReset",
                                        "b:Event_GameReset", "a:Call_GameStart", "b:Call_GameStart"}));
}

TEST_F(BusTest, EachHopOfACascadeCostsOneFrame) {
    std::vector<std::int64_t> frames;
    MessageManager* busPtr = &bus;
    auto& clock = world.scene->clock();
    bus.AddListener(MessageID::Event_GameReady,
                    MessageDelegate(this, "hop", [&, busPtr](MessageID, kd::Object*, const MessagePayload&) {
                        // Notes the frame of arrival, then sends from inside a delivery. That
                        // message must wait for the next frame rather than join the current one.
                        frames.push_back(clock.frame());
                        busPtr->Send(MessageID::Show_MenuWindow, nullptr);
                    }));
    bus.AddListener(MessageID::Show_MenuWindow,
                    MessageDelegate(this, "end", [&](MessageID, kd::Object*, const MessagePayload&) {
                        frames.push_back(clock.frame());
                    }));
    world.step(); // frame 0
    bus.Send(MessageID::Event_GameReady, nullptr);
    // Sent after frame 0, the first message arrives in frame 1 and the one it triggers in frame 2.
    // The third step shows that nothing else follows.
    world.step(3);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 2}));
}

TEST_F(BusTest, HandlerRemovedDuringDeliveryStillGetsTheCurrentMessage) {
    Recorder second{&log, "second"};
    MessageManager* busPtr = &bus;
    bus.AddListener(
        MessageID::Event_CatchBoss,
        MessageDelegate(this, "remover", [&, busPtr](MessageID, kd::Object*, const MessagePayload&) {
            log.push_back("first");
            // Changes the registered list while the bus is calling handlers. The chain being
            // delivered was kept at the send, so "second" is still called this time.
            busPtr->RemoveListener(MessageID::Event_CatchBoss, second.handler());
        }));
    bus.AddListener(MessageID::Event_CatchBoss, second.handler());
    bus.Send(MessageID::Event_CatchBoss, nullptr);
    world.step();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second:Event_CatchBoss"}));
    // Emptied so that the next check sees the second send alone, which now finds only the remover
    // registered.
    log.clear();
    bus.Send(MessageID::Event_CatchBoss, nullptr);
    world.step();
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST_F(BusTest, DelaysFollowTheirClockAgainstTimeScaleZero) {
    Recorder scaled{&log, "scaled"}, real{&log, "real"}, next{&log, "next"};
    bus.AddListener(MessageID::Event_GameOver, scaled.handler());
    bus.AddListener(MessageID::Event_GameReady, real.handler());
    bus.AddListener(MessageID::Event_CatchBoss, next.handler());
    // Stops scaled time before the delays start, so the three sends differ only in what they wait
    // for: scaled seconds, real seconds or the next frame.
    world.scene->clock().setTimeScale(0.0f);
    bus.SendDelay(MessageID::Event_GameOver, nullptr, {}, 1.0f);
    bus.SendDelayRealtime(MessageID::Event_GameReady, nullptr, {}, 1.0f);
    bus.Send(MessageID::Event_CatchBoss, nullptr);
    world.step();
    EXPECT_EQ(log, (std::vector<std::string>{"next:Event_CatchBoss"})) << "frame waits go on at time scale 0";
    // With the step above this makes 60 steps, exactly the 1.0 s of real time asked for.
    world.step(59);
    EXPECT_EQ(log.back(), "real:Event_GameReady");
    // Ten more real seconds. The scaled delay must not have advanced at all.
    world.step(600);
    EXPECT_EQ(log.size(), 2u) << "scaled delay must not pass while time stands still";
    world.scene->clock().setTimeScale(1.0f);
    // The full 1.0 s is still left when time runs again, hence 60 steps.
    world.step(60);
    EXPECT_EQ(log.back(), "scaled:Event_GameOver");
}

TEST_F(BusTest, SameHandlerTwiceIsCalledTwiceAndOneRemovalLeavesOne) {
    Recorder r{&log, "r"};
    bus.AddListener(MessageID::Event_Item_Jewel, r.handler());
    // The bus does not look for duplicates; a listener that wants one call per message has to
    // prevent the second registration itself.
    bus.AddListener(MessageID::Event_Item_Jewel, r.handler());
    bus.Send(MessageID::Event_Item_Jewel, nullptr);
    world.step();
    EXPECT_EQ(log.size(), 2u);
    // Takes away one matching entry, not all equal ones, so additions and removals must be paired.
    bus.RemoveListener(MessageID::Event_Item_Jewel, r.handler());
    EXPECT_EQ(bus.HandlerCount(MessageID::Event_Item_Jewel), 1u);
}

TEST_F(BusTest, RemovingTheLastHandlerMakesSendsDropAndTraceCountZero) {
    std::vector<nlohmann::json> lines;
    // Collects the trace line of each send, including sends that reach nobody.
    world.scene->trace().observe([&](const nlohmann::json& l) { lines.push_back(l); });
    Recorder r{&log, "r"};
    bus.RemoveListener(MessageID::Event_Item_Fuel, r.handler()); // never registered: no effect
    bus.AddListener(MessageID::Event_Item_Fuel, r.handler());
    bus.Send(MessageID::Event_Item_Fuel, nullptr, 3);
    bus.RemoveListener(MessageID::Event_Item_Fuel, r.handler());
    bus.Send(MessageID::Event_Item_Fuel, nullptr, 4);
    world.step();
    // An assertion that stops the test, because the checks below index into lines.
    ASSERT_EQ(lines.size(), 2u);
    // "n" is the number of handlers in the chain when the message was sent: 1 here, 0 for the
    // second send after the removal.
    EXPECT_EQ(lines[0]["n"], 1);
    EXPECT_EQ(lines[0]["v"], 3);
    EXPECT_EQ(lines[1]["n"], 0);
    EXPECT_EQ(lines[1]["id"], "Event_Item_Fuel");
    EXPECT_EQ(log.size(), 1u) << "the first send kept its chain";
}

TEST_F(BusTest, ClearDropsLaterSendsButNotOnesAlreadyMade) {
    Recorder r{&log, "r"};
    bus.AddListener(MessageID::Event_Item_Jewel, r.handler());
    bus.Send(MessageID::Event_Item_Jewel, nullptr);
    // Empties the registrations but leaves the delivery already under way, which holds its own
    // chain. Of the two sends only the first arrives.
    bus.Clear();
    bus.Send(MessageID::Event_Item_Jewel, nullptr);
    world.step(2);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(BusTest, AFailingHandlerEndsOnlyItsDelivery) {
    Recorder after{&log, "after"}, other{&log, "other"};
    bus.AddListener(MessageID::Event_Item_Jewel,
                    MessageDelegate(this, "thrower", [](MessageID, kd::Object*, const MessagePayload& data) {
                        (void)PayloadAs<bool>(data); // the payload is an int: a listener expecting bool fails
                    }));
    // Registered behind the thrower, so it stands for the rest of a chain that is cut off by an
    // exception.
    bus.AddListener(MessageID::Event_Item_Jewel, after.handler());
    bus.AddListener(MessageID::Event_Item_Fuel, other.handler());
    bus.Send(MessageID::Event_Item_Jewel, nullptr, 5);
    bus.Send(MessageID::Event_Item_Fuel, nullptr);
    world.step();
    // "after" is missing because its chain ended at the exception; "other" belongs to a separate
    // message sent in the same frame and is still called.
    EXPECT_EQ(log, (std::vector<std::string>{"other:Event_Item_Fuel"}));
    // The bus catches the exception of a deferred delivery and logs it once as an error, as no
    // sender is waiting for it.
    EXPECT_EQ(world.countLogs(kd::LogLevel::Error, "payload is int"), 1);
}

TEST_F(BusTest, SendImmediateDeliversAtOnceAndPassesFailuresOn) {
    Recorder r{&log, "r"};
    bus.AddListener(MessageID::Event_GameReady, r.handler());
    bus.SendImmediate(MessageID::Event_GameReady, nullptr);
    // Checked without a step: the handler has run by the time SendImmediate returns.
    EXPECT_EQ(log.size(), 1u);
    bus.AddListener(MessageID::Event_GameOver,
                    MessageDelegate(this, "thrower", [](MessageID, kd::Object*, const MessagePayload& d) {
                        (void)PayloadAs<float>(d);
                    }));
    // Here the sender is still on the call stack, so the exception goes to it instead of the log.
    // No payload was given, so asking for a float fails.
    EXPECT_THROW(bus.SendImmediate(MessageID::Event_GameOver, nullptr), PayloadTypeError);
}

TEST_F(BusTest, TraceWritesEachPayloadKind) {
    std::vector<nlohmann::json> lines;
    world.scene->trace().observe([&](const nlohmann::json& l) { lines.push_back(l); });
    auto score = std::make_shared<kd::ProtectedInt>(130);
    auto ranks = std::make_shared<Msg_RankInfo>();
    // Only Rank and Name are set. ID stays unset on purpose, to check below that an unset field is
    // traced as null rather than as an empty string.
    ranks->MyRankInfo.Rank = "-";
    ranks->MyRankInfo.Name = "MyScore";
    ranks->OtherRankList.push_back(
        {std::string("u1"), std::string("1"), std::string("KOR"), std::string("Kim"), std::string("900")});
    // One value for each payload kind. Line i of the trace belongs to entry i, so a new kind goes
    // at the end or the indices below shift.
    const std::vector<MessagePayload> payloads = {std::monostate{}, true, 3, 0.5f, score, ranks,
                                                  CarPayload{}};
    for (const auto& p : payloads)
        bus.Send(MessageID::Event_Update_Score, nullptr, p);
    ASSERT_EQ(lines.size(), payloads.size());
    EXPECT_TRUE(lines[0]["v"].is_null());
    EXPECT_EQ(lines[1]["v"], true);
    EXPECT_EQ(lines[2]["v"], 3);
    // 0.5 is exact in binary, so the float equals the double it is compared with. A value such as
    // 0.1f would not.
    EXPECT_EQ(lines[3]["v"], 0.5);
    // The protected integer is traced as its plain value, not as an object.
    EXPECT_EQ(lines[4]["v"], 130);
    EXPECT_EQ(lines[5]["v"]["my"]["Name"], "MyScore");
    EXPECT_TRUE(lines[5]["v"]["my"]["ID"].is_null());
    EXPECT_EQ(lines[5]["v"]["others"][0]["Contry"], "KOR");
    // A car payload is traced as this fixed word, without its contents.
    EXPECT_EQ(lines[6]["v"], "car");
}

TEST(MessageIDTest, NamesRoundTripAndOddSpellingsStay) {
    for (const auto& [id, name] : kMessageIDNames) {
        EXPECT_EQ(MessageIDFromName(name), id);
        // 63 is the highest id, held by Response_Login_For_Rank, checked below.
        EXPECT_LE(static_cast<int>(id), 63);
    }
    // Numbers and spellings are pinned together: renumbering an id or correcting its name breaks
    // this test.
    EXPECT_EQ(static_cast<int>(MessageID::Event_GameConitnue), 5);
    EXPECT_EQ(static_cast<int>(MessageID::Request_Net_SumitScore), 58);
    EXPECT_EQ(static_cast<int>(MessageID::Response_Login_For_Rank), 63);
    // An unknown name gives an empty result here, while StringToEnum throws for one.
    EXPECT_FALSE(MessageIDFromName("Event_GameContinue"));
    EXPECT_EQ(Util::StringToEnum<MessageID>("Show_GamePuaseWindow"), MessageID::Show_GamePuaseWindow);
    EXPECT_THROW(Util::StringToEnum<MessageID>("Nope"), std::invalid_argument);
}

} // namespace
