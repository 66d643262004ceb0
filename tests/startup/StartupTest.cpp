// Start-up of the real scene, headless: the logo's timeline, the play field and menu behind it, the logo
// gone afterwards, and the back key during the logo.
#include "startup/HeadlessGame.h"

#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "game/scene/SceneNames.h"
#include "game/windows/UILogo.h"

#include <gtest/gtest.h>

namespace {

using kd::test::HeadlessGame;
using kd::test::headlessOptions;

TEST(StartupTest, LogoBringsUpThePlayFieldThenAsksForTheMenuAndRemovesItself) {
    HeadlessGame game(headlessOptions(300));
    const kd::GameObject* logoCanvas = game.scene().find(scene_names::LogoCanvas, true);
    ASSERT_NE(logoCanvas, nullptr);
    std::vector<kd::Ref<kd::GameObject>> logoParts{const_cast<kd::GameObject*>(logoCanvas)};
    for (kd::GameObject* part : logoCanvas->children()) {
        logoParts.emplace_back(part);
        for (kd::GameObject* inner : part->children())
            logoParts.emplace_back(inner);
    }
    std::int64_t logoGoneAt = -1;
    bool playFieldBeforeInit = false;
    for (int frame = 0; frame < 300; ++frame) {
        game.step();
        const kd::GameObject* place = game.scene().find(scene_names::GamePlace, true);
        ASSERT_NE(place, nullptr);
        if (place->activeSelf() && game.firstMessageFrame("Event_Game_Init") < 0) playFieldBeforeInit = true;
        if (logoGoneAt < 0 && !game.scene().find(scene_names::LogoCanvas, true)) logoGoneAt = game.frame();
    }

    // 60 frames a second: 0.5 s is frame 30, 1.5 s frame 90, 3.6 s frame 216, 4.2 s frame 252.
    const auto screens = game.lines("screen");
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens[0]["name"], "Logo");
    EXPECT_NEAR(screens[0]["f"].get<double>(), 30, 2);
    EXPECT_NEAR(static_cast<double>(game.firstMessageFrame("Event_Game_Init")), 90, 2);
    const std::int64_t ready = game.firstMessageFrame("Event_GameReady");
    EXPECT_NEAR(static_cast<double>(ready), 216, 2);
    EXPECT_EQ(game.firstMessageFrame("Show_MenuWindow"), ready);
    EXPECT_NEAR(static_cast<double>(logoGoneAt), 252, 2);

    // The menu is asked for after the game is ready, in that order.
    std::vector<std::string> order;
    for (const auto& line : game.lines("msg"))
        if (line["f"] == ready) order.push_back(line["id"]);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "Event_GameReady");
    EXPECT_EQ(order[1], "Show_MenuWindow");

    EXPECT_FALSE(playFieldBeforeInit);
    EXPECT_TRUE(game.scene().find(scene_names::GamePlace)) << "the play field is up";
    EXPECT_EQ(game.scene().findComponent<UILogo>(), nullptr);
    ASSERT_EQ(logoParts.size(), 5u) << "the canvas, Back, LogoBack, Logo and its Title";
    for (const auto& part : logoParts)
        EXPECT_FALSE(part) << "nothing of the logo is left";

    // The screen stays awake from the first frame.
    EXPECT_EQ(game.scene().system<kd::Platform>()->sleepTimeout(), -1);
}

TEST(StartupTest, BackKeyDuringTheLogoAsksToQuit) {
    HeadlessGame game(headlessOptions(20));
    game.step(10);
    game.session().keyDown("escape"); // as the script's `key escape` at frame 10
    game.step();
    game.session().keyUp("escape");
    game.step(9);
    const auto alerts = game.lines("alert");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]["f"], 10);
    EXPECT_EQ(alerts[0]["title"], "Quit");
    EXPECT_EQ(alerts[0]["buttons"], nlohmann::json::array({"No", "Yes"}));
}

} // namespace
