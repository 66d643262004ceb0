// The run controller through the bus: catches, continues, resets, vibration and the play field's start.
#include "game/run/GamePlay.h"
#include "run/BusFixture.h"

#include <gtest/gtest.h>

namespace {

using kd::test::BusWorld;
using kd::test::MessageRecorder;

// Drives a GamePlay component over the message bus and checks its answering messages, its Over and
// ContinueCount state, the time scale and the traced lines. Each test builds its own RunWorld,
// sends through deliver, and compares the messages recorded after a remembered index with an
// expected Answer. A test that needs a catch sends Call_GameStart first. The references point into
// objects made through bus, so bus has to stay the first member: members are built in the order
// they are declared.
struct RunWorld {
    BusWorld bus;
    kd::GameObject& gamePlace;
    GamePlay& gamePlay;
    MessageRecorder& out;

    explicit RunWorld(bool vibration = true)
        : gamePlace(bus.scene().createObject("GamePlace")),
          gamePlay(bus.scene().createObject("GamePlay").addComponent<GamePlay>()),
          out(bus.record({MessageID::Event_GameOver, MessageID::Show_GameOverWindow,
                          MessageID::Event_GameConitnue, MessageID::Show_GameConitnueWindow})) {
        // The play field starts switched off, so the Event_Game_Init test can see the controller
        // switch it on.
        gamePlace.setActive(false);
        gamePlay.GamePlace = &gamePlace;
        // The option lives in a shared instance, so every world sets it anew and no test depends
        // on what another one left there.
        GameInfoManager::Instance->SetOption_Vibration(vibration);
    }
    /// Sends one message and lets it and the answers arrive.
    void deliver(MessageID id, MessagePayload data = {}) {
        bus.send(id, std::move(data));
        bus.step(2);
    }
    std::size_t vibrations() const { return bus.lines("vibrate").size(); }
};

// What one catch answers with, in order: message name and its payload as the trace writes it.
using Answer = std::vector<std::pair<std::string, nlohmann::json>>;

// Turns the messages recorded from index `from` onwards into name and JSON pairs. Earlier catches
// are left out that way, and a recorder that got nothing new gives an empty Answer.
Answer answers(const MessageRecorder& out, std::size_t from) {
    Answer got;
    for (std::size_t i = from; i < out.received.size(); ++i)
        got.emplace_back(MessageIDName(out.received[i].first), PayloadToJson(out.received[i].second));
    return got;
}

// The payload tells the two offers apart: true with the first continue, false with the second. The
// third catch sends neither and ends the run.
const Answer FirstOffer{{"Event_GameConitnue", true}, {"Show_GameConitnueWindow", true}};
const Answer SecondOffer{{"Event_GameConitnue", false}, {"Show_GameConitnueWindow", false}};
const Answer GameOver{{"Event_GameOver", nullptr}, {"Show_GameOverWindow", true}};

TEST(GamePlayTest, GameInitSwitchesThePlayFieldOn) {
    RunWorld run;
    EXPECT_FALSE(run.gamePlace.activeSelf());
    run.deliver(MessageID::Event_Game_Init);
    EXPECT_TRUE(run.gamePlace.activeSelf());
}

TEST(GamePlayTest, ThreeCatchesOfferTwoContinuesThenEndTheRun) {
    for (const bool vibration : {true, false}) {
        SCOPED_TRACE(vibration ? "vibration on" : "vibration off");
        RunWorld run(vibration);
        run.deliver(MessageID::Call_GameStart);
        const Answer expected[] = {FirstOffer, SecondOffer, GameOver};
        for (int catchIndex = 0; catchIndex < 3; ++catchIndex) {
            SCOPED_TRACE("catch " + std::to_string(catchIndex + 1));
            const std::size_t before = run.out.received.size();
            run.deliver(MessageID::Event_CatchBoss);
            EXPECT_EQ(answers(run.out, before), expected[catchIndex]);
            EXPECT_EQ(run.bus.scene().clock().timeScale(), 0.0f);
            EXPECT_TRUE(run.gamePlay.Over());
            // Vibrations add up over the run, so the second catch expects 2 lines in total, not 1.
            // With the option off the count stays 0.
            EXPECT_EQ(run.vibrations(), vibration ? static_cast<std::size_t>(catchIndex + 1) : 0u);
            // The continue window would set the time scale back and send these.
            run.bus.scene().clock().setTimeScale(1.0f);
            // Only the first two catches are followed by a continue; the third one has ended the
            // run.
            if (catchIndex < 2) run.deliver(MessageID::Call_GameContinue);
        }
        // The count is 1 after the first catch, as the next test checks, and 0 once both continues
        // are used up.
        EXPECT_EQ(run.gamePlay.ContinueCount(), 0);
    }
}

TEST(GamePlayTest, ASecondCatchInTheSameFrameIsIgnored) {
    RunWorld run;
    run.deliver(MessageID::Call_GameStart);
    // Both messages are sent before the first step, so they are waiting together. A second catch
    // that counted would add SecondOffer to the answers and leave ContinueCount at 0.
    run.bus.send(MessageID::Event_CatchBoss);
    run.bus.send(MessageID::Event_CatchBoss);
    run.bus.step(2);
    EXPECT_EQ(answers(run.out, 0), FirstOffer);
    EXPECT_EQ(run.vibrations(), 1u);
    EXPECT_EQ(run.gamePlay.ContinueCount(), 1);
}

TEST(GamePlayTest, CaughtRunStaysCaughtUntilItGoesOn) {
    RunWorld run;
    run.deliver(MessageID::Call_GameStart);
    run.deliver(MessageID::Event_CatchBoss);
    run.deliver(MessageID::Event_GameOver); // reaching the controller changes nothing
    // Taken after Event_GameOver was delivered: the recorder listens for that message too, so an
    // earlier index would count the test's own message as an answer.
    const std::size_t before = run.out.received.size();
    run.deliver(MessageID::Event_CatchBoss);
    EXPECT_TRUE(answers(run.out, before).empty()) << "a caught run is caught once";
    EXPECT_EQ(run.vibrations(), 1u);
}

TEST(GamePlayTest, ResetAndRestartGiveTwoContinuesAgainButAContinueDoesNot) {
    struct Case {
        const char* name;
        MessageID between;
        Answer nextCatch;
    };
    // Each case sends one message between two catches. Reset and restart make the second catch a
    // first offer again, while a continue moves on to the second offer.
    const Case cases[] = {
        {"reset", MessageID::Event_GameReset, FirstOffer},
        {"restart", MessageID::Call_GameStart, FirstOffer},
        {"continue", MessageID::Call_GameContinue, SecondOffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunWorld run;
        run.deliver(MessageID::Call_GameStart);
        run.deliver(MessageID::Event_CatchBoss);
        run.deliver(c.between);
        EXPECT_FALSE(run.gamePlay.Over());
        const std::size_t before = run.out.received.size();
        run.deliver(MessageID::Event_CatchBoss);
        EXPECT_EQ(answers(run.out, before), c.nextCatch);
    }
}

TEST(GamePlayTest, RunStartAndContinueReportTheGamePlayScreen) {
    RunWorld run;
    run.deliver(MessageID::Call_GameStart);
    run.deliver(MessageID::Event_CatchBoss);
    run.deliver(MessageID::Call_GameContinue);
    run.deliver(MessageID::Event_GameReset);
    // The start and the continue each report one screen; the catch between them and the reset at
    // the end add none, hence 2.
    const auto screens = run.bus.lines("screen");
    ASSERT_EQ(screens.size(), 2u);
    for (const auto& line : screens)
        EXPECT_EQ(line["name"], "GamePlay");
}

} // namespace
