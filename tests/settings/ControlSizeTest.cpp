// Every control of the game is at least 60 px across (about 9 mm on a phone) at the 720x1280 layout: a run
// through every window measures each button on screen whenever it is shown and at rest, and no button of the
// scene may be left unmeasured.
#include "settings/SettingsRun.h"

#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiLayout.h"
#include "game/core/MessageManager.h"
#include "game/hud/UIPlayDistance.h"
#include "game/run/GamePlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace kd::test {
namespace {

constexpr float SmallestControl = 60.0f;

/// The button's name in failure texts: its control name, or its object's path.
std::string NameOf(const Button& button) {
    if (!button.controlName.empty()) return button.controlName;
    std::string path = button.gameObject().name();
    for (const GameObject* p = button.gameObject().parent(); p; p = p->parent())
        path = p->name() + "/" + path;
    return path;
}

/// True when no object from the button up is scaled (a popping or shrinking window is not at rest).
bool AtRest(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent()) {
        const Vec3 s = o->transform().localScale();
        if (std::abs(s.x - 1.0f) > 1e-4f || std::abs(s.y - 1.0f) > 1e-4f) return false;
    }
    return true;
}

/// Forces a catch after 200 frames of driving, `count` times; before the first one, announces a full gauge
/// once (which shows the turbo button).
std::function<void(Scene&)> Catches(int count) {
    auto driving = std::make_shared<int>(0);
    auto left = std::make_shared<int>(count);
    auto announced = std::make_shared<bool>(false);
    return [driving, left, announced](Scene& scene) {
        auto* distance = scene.findComponent<UIPlayDistance>();
        auto* gamePlay = scene.findComponent<GamePlay>();
        const bool running = distance && distance->Playing() && gamePlay && !gamePlay->Over() &&
                             scene.clock().timeScale() == 1.0f;
        *driving = running ? *driving + 1 : 0;
        if (!*announced && *driving == 100) {
            MessageManager::Instance()->Send(MessageID::Event_Full_Fuel, nullptr);
            *announced = true;
        }
        if (*left > 0 && *driving >= 200) {
            MessageManager::Instance()->Send(MessageID::Event_CatchBoss, nullptr);
            *driving = 0;
            --*left;
        }
    };
}

TEST(ControlSize, EveryControlIsAtLeastSixtyPixelsAcrossAt720x1280) {
    // Menu, settings, the leaderboard from the menu, the tutorial of a first start, the run's HUD and lanes,
    // pause, both continues and the game-over window.
    const std::string script = "on Show_MenuWindow +60 click menu.setting\n"
                               "on Show_SettingWindow +60 click setting.close\n"
                               "on Show_MenuWindow +60 click menu.leaderboard\n"
                               "on Show_GameOverWindow +150 click gameover.menu\n"
                               "on Show_MenuWindow +60 click menu.start\n"
                               "on Show_GameTutorial +60 click tutorial.left\n"
                               "+60 click tutorial.right\n"
                               "on Call_GameStart +120 click hud.pause\n"
                               "on Show_GamePuaseWindow +60 click pause.continue\n"
                               "on Show_GameConitnueWindow +90 click continue.free\n"
                               "on Show_GameConitnueWindow +90 click continue.giveup\n"
                               "on Show_GameOverWindow +150 click gameover.menu\n"
                               "on Show_MenuWindow +60 quit\n";
    std::map<std::string, float> smallestSide; // at rest, over the run
    std::set<std::string> everyButton;
    auto catches = Catches(2);
    const Vec2 screen{720.0f, 1280.0f};
    SettingsRunSetup setup;
    setup.onFrame = [&](Scene& scene, std::int64_t) {
        catches(scene);
        for (const Button* button : scene.findComponents<Button>(true)) {
            const std::string name = NameOf(*button);
            everyButton.insert(name);
            if (!button->shown() || !AtRest(button->gameObject())) continue;
            const auto placement = uiPlacement(button->gameObject(), screen);
            ASSERT_TRUE(placement) << name << " is not under a canvas";
            const Rect r = placement->screenBounds();
            const float side = std::min(r.w, r.h);
            auto [it, fresh] = smallestSide.emplace(name, side);
            if (!fresh) it->second = std::min(it->second, side);
        }
    };
    TempFolder dir;
    SettingsRun run(script, 4000, dir.path(), setup);
    ASSERT_EQ(run.count("Show_MenuWindow"), 4u) << "the script did not reach its end:\n" << run.text();
    ASSERT_EQ(run.count("Show_GameConitnueWindow"), 2u) << "both continue windows were to be seen";

    EXPECT_GE(everyButton.size(), 28u) << "the scene's controls were not found";
    for (const std::string& name : everyButton) {
        SCOPED_TRACE(name);
        const auto it = smallestSide.find(name);
        ASSERT_NE(it, smallestSide.end()) << "never shown at rest during the run";
        EXPECT_GE(it->second, SmallestControl);
    }
}

} // namespace
} // namespace kd::test
