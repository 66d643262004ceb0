// The back key per screen, the quit confirmation and the pause when the application goes to the background.
#include "game/run/BackController.h"
#include "run/BusFixture.h"

#include "engine/input/Input.h"
#include "engine/services/Platform.h"

#include <gtest/gtest.h>

namespace {

using kd::test::BusWorld;
using kd::test::MessageRecorder;

// Everything the controller may send.
const std::vector<MessageID> Sent{MessageID::Hide_SettingWindow,      MessageID::Show_MenuWindow,
                                  MessageID::Show_GamePuaseWindow,    MessageID::Hide_GameOverWindow,
                                  MessageID::Hide_GameConitnueWindow, MessageID::Hide_GamePuaseWindow};

// Call showScreen before sent(): it creates the recorder that sent() reads through `out`, which is
// null until then. `bus` is declared before `back` because the controller lives in its scene.
struct BackWorld {
    BusWorld bus;
    BackController& back;
    MessageRecorder* out = nullptr;

    BackWorld() : back(bus.scene().createObject("BackController").addComponent<BackController>()) {}

    /// Brings `screen` in front with its window message (none: the screen at start).
    void showScreen(std::optional<MessageID> screen) {
        if (screen) bus.send(*screen);
        // The screen's message is delivered before the recorder exists. Otherwise a case such as
        // "pause closed", which opens with Hide_GamePuaseWindow, would count its own setup as
        // something the controller sent.
        bus.step(2);
        out = &bus.record(Sent);
    }
    void pressBack() {
        bus.systems.input.keyDown(kd::Key::Escape);
        // The key stays down for a whole frame so that the controller can see the press.
        bus.step();
        bus.systems.input.keyUp(kd::Key::Escape);
        // Messages arrive a frame after they are sent, so the extra frames let the controller's
        // answer reach both the recorder and the controller itself.
        bus.step(2);
    }
    std::vector<std::pair<std::string, nlohmann::json>> sent() const {
        std::vector<std::pair<std::string, nlohmann::json>> got;
        // Payloads are compared as JSON: a message without one reads as null, while the continue
        // offer's false stays false.
        for (const auto& [id, data] : out->received)
            got.emplace_back(MessageIDName(id), PayloadToJson(data));
        return got;
    }
};

using Sends = std::vector<std::pair<std::string, nlohmann::json>>;

TEST(BackControllerTest, BackKeyActsOnTheScreenInFront) {
    struct Case {
        const char* name;
        std::optional<MessageID> screen;
        BackController::Window window;
        Sends sends;
    };
    // Three different messages lead to GamePlay, and back must open the pause after any of them.
    // Closing the continue offer is the one case whose message carries a payload.
    const Case cases[] = {
        {"settings",
         MessageID::Show_SettingWindow,
         BackController::Window::Setting,
         {{"Hide_SettingWindow", nullptr}, {"Show_MenuWindow", nullptr}}},
        {"run",
         MessageID::Call_GameStart,
         BackController::Window::GamePlay,
         {{"Show_GamePuaseWindow", nullptr}}},
        {"continued run",
         MessageID::Call_GameContinue,
         BackController::Window::GamePlay,
         {{"Show_GamePuaseWindow", nullptr}}},
        {"pause closed",
         MessageID::Hide_GamePuaseWindow,
         BackController::Window::GamePlay,
         {{"Show_GamePuaseWindow", nullptr}}},
        {"game over",
         MessageID::Show_GameOverWindow,
         BackController::Window::GameOver,
         {{"Hide_GameOverWindow", nullptr}}},
        {"continue offer",
         MessageID::Show_GameConitnueWindow,
         BackController::Window::GameContinue,
         {{"Hide_GameConitnueWindow", false}}},
        {"pause",
         MessageID::Show_GamePuaseWindow,
         BackController::Window::GamePause,
         {{"Hide_GamePuaseWindow", nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackWorld world;
        world.showScreen(c.screen);
        EXPECT_EQ(world.back.CurrentWindow(), c.window);
        world.pressBack();
        // Order counts here: settings must be hidden before the menu is shown.
        EXPECT_EQ(world.sent(), c.sends);
        EXPECT_TRUE(world.bus.lines("alert").empty());
    }
}

TEST(BackControllerTest, BackOnTheMenuAsksToQuitAndOnlyYesQuits) {
    struct Case {
        const char* name;
        std::vector<MessageID> before; // nothing: the menu at start
        // An index into the alert's buttons: 0 is "No", 1 is "Yes".
        int answer;
        bool quits;
    };
    const Case cases[] = {
        {"at start, no", {}, 0, false},
        {"at start, yes", {}, 1, true},
        {"after a run, yes", {MessageID::Call_GameStart, MessageID::Show_MenuWindow}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackWorld world;
        for (MessageID id : c.before)
            world.bus.send(id);
        // With no screen to send, this still runs the frames that deliver the `before` messages,
        // and starts recording after them, so the Show_MenuWindow of "after a run" is not counted.
        world.showScreen(std::nullopt);
        ASSERT_EQ(world.back.CurrentWindow(), BackController::Window::Menu);
        world.pressBack();
        const auto alerts = world.bus.lines("alert");
        // An assertion that stops the test, since the lines below index the first alert.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]["title"], "Quit");
        EXPECT_EQ(alerts[0]["message"], "Are you sure you want to quit the game?");
        EXPECT_EQ(alerts[0]["buttons"], nlohmann::json::array({"No", "Yes"}));
        // Asking goes through the platform alert alone; no window message is sent.
        EXPECT_TRUE(world.sent().empty());
        world.bus.systems.platform.answerAlert(c.answer);
        world.bus.step(2);
        EXPECT_EQ(world.bus.scene().quitRequested(), c.quits);
        // The window stays Menu whichever button was chosen, so after "No" the next back press
        // would ask again.
        EXPECT_EQ(world.back.CurrentWindow(), BackController::Window::Menu);
    }
}

TEST(BackControllerTest, GoingToTheBackgroundPausesOnlyARun) {
    struct Case {
        const char* name;
        std::optional<MessageID> screen;
        bool pauses;
    };
    const Case cases[] = {
        {"menu", std::nullopt, false},
        {"run", MessageID::Call_GameStart, true},
        {"continue offer", MessageID::Show_GameConitnueWindow, false},
        {"game over", MessageID::Show_GameOverWindow, false},
        {"pause", MessageID::Show_GamePuaseWindow, false},
        {"settings", MessageID::Show_SettingWindow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackWorld world;
        world.showScreen(c.screen);
        world.bus.scene().broadcastApplicationPause(true);
        world.bus.step(2);
        // Coming back to the foreground is part of the check: it must neither send a second pause
        // nor close the one just opened.
        world.bus.scene().broadcastApplicationPause(false);
        world.bus.step(2);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(world.sent(), (c.pauses ? Sends{{"Show_GamePuaseWindow", nullptr}} : Sends{}));
    }
}

TEST(BackControllerTest, BackTwiceDuringARunOpensAndClosesThePause) {
    BackWorld world;
    world.showScreen(MessageID::Call_GameStart);
    world.pressBack();
    EXPECT_EQ(world.back.CurrentWindow(), BackController::Window::GamePause)
        << "the pause window's message came back";
    // The same key now closes the pause, because the controller's window changed when its own
    // Show_GamePuaseWindow was delivered during the first pressBack.
    world.pressBack();
    EXPECT_EQ(world.back.CurrentWindow(), BackController::Window::GamePlay);
    // One recorder spans both presses, so the list shows the opening followed by the closing, with
    // no repeats.
    EXPECT_EQ(world.sent(), (Sends{{"Show_GamePuaseWindow", nullptr}, {"Hide_GamePuaseWindow", nullptr}}));
}

} // namespace
