// On a phone with a notch and a home indicator the HUD and every window's buttons stay inside the safe area,
// while the dimming and the lanes' touch area still reach the screen's edges; the controls found there are
// the ones a tap reaches.
#include "tests/windows/WindowsRun.h"

#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiSystem.h"
#include "game/scene/LaneInputBuilder.h"
#include "game/scene/SceneNames.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kd::test {
namespace {

struct Phone {
    const char* name;
    std::pair<int, int> screen;
    SafeArea insets;
};

void PrintTo(const Phone& p, std::ostream* os) {
    *os << p.name;
}

// Portrait phones at their device pixels: a notch at the top and the home indicator at the bottom, one
// with rounded corners on the sides too, and a tablet with only the indicator.
const Phone kPhones[] = {
    {"Notch390x844at3x", {1170, 2532}, {141, 0, 102, 0}},
    {"Punch412x915at2x", {824, 1830}, {64, 0, 48, 0}},
    {"RoundedCorners360x640at3x", {1080, 1920}, {72, 36, 60, 36}},
    {"Tablet768x1024at2x", {1536, 2048}, {48, 0, 40, 0}},
};

// Whether `object` or one of its parents reaches under the insets on purpose.
bool Bleeds(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent()) {
        const auto* rt = o->getComponent<RectTransform>();
        if (rt && rt->bleedToScreenEdge) return true;
    }
    return false;
}

bool UnderMainCanvas(const GameObject& object) {
    const Canvas* root = rootCanvas(object);
    return root && root->gameObject().name() == scene_names::Canvas;
}

// Everything a player must see or reach on the main canvas that lies outside the safe rectangle: shown
// controls, and the HUD's pictures and texts (not the backdrops that reach the edges on purpose).
std::set<std::string> OutsideSafeArea(Scene& scene) {
    const Screen& screen = Screen::of(scene);
    const Rect safe = screen.safeRect();
    std::set<std::string> out;
    const auto check = [&](const GameObject& object, const std::string& what) {
        const auto placement = uiPlacement(object, screen.size());
        if (!placement || !placement->hasSizeOnScreen()) return;
        const Rect b = placement->screenBounds();
        constexpr float slack = 1.0f;
        if (b.x < safe.x - slack || b.y < safe.y - slack || b.x + b.w > safe.x + safe.w + slack ||
            b.y + b.h > safe.y + safe.h + slack)
            out.insert(what);
    };
    for (const Button* button : scene.findComponents<Button>(false)) {
        if (!button->shown() || !UnderMainCanvas(button->gameObject())) continue;
        // A lane's touch area is the road itself.
        if (Bleeds(button->gameObject())) continue;
        check(button->gameObject(), button->controlName);
    }
    if (const GameObject* hud = scene.find("GameWindow", true); hud && hud->activeInHierarchy()) {
        for (const GameObject* child : hud->children())
            if (child->activeInHierarchy()) check(*child, std::string("hud/") + child->name());
    }
    return out;
}

class SafeAreaLayout : public ::testing::TestWithParam<Phone> {};

// A menu, a run with its HUD, the continue window, the game-over window and the menu again: at every frame
// no control or HUD piece crosses into the insets, and the controls a script clicks are reached.
TEST_P(SafeAreaLayout, ControlsAndHudStayInsideTheSafeAreaInEveryWindow) {
    const Phone& phone = GetParam();
    RunSetup setup;
    setup.screen = phone.screen;
    setup.safeArea = phone.insets;
    setup.tutorialSeen = true;
    std::set<std::string> outside;
    std::set<std::string> seenControls;
    setup.onFrame = [&](Scene& scene, std::int64_t) {
        for (const auto& what : OutsideSafeArea(scene))
            outside.insert(what);
        for (const Button* button : scene.findComponents<Button>(false))
            if (button->shown()) seenControls.insert(button->controlName);
    };
    WindowsRun run(
        "on Show_MenuWindow +30 click menu.start\non Show_GameConitnueWindow +60 click continue.giveup\n"
        "on Response_Net_SubmitScore +200 click gameover.restart\n+200 quit\n",
        4000, setup);
    EXPECT_TRUE(run.quit()) << run.text();
    EXPECT_EQ(run.messages("Show_GameConitnueWindow").size(), 1u);
    EXPECT_EQ(run.messages("Show_GameOverWindow").size(), 1u);
    for (const char* control :
         {"menu.start", "hud.pause", "hud.left", "hud.right", "continue.giveup", "gameover.restart"})
        EXPECT_TRUE(seenControls.count(control)) << control << " was never shown";
    std::ostringstream names;
    for (const auto& what : outside)
        names << what << ' ';
    EXPECT_TRUE(outside.empty()) << "outside the safe area: " << names.str();
}

// The dimming of a window and the lanes' touch area still cover the whole screen, insets included.
TEST_P(SafeAreaLayout, BackdropsAndLanesReachTheScreensEdges) {
    const Phone& phone = GetParam();
    RunSetup setup;
    setup.screen = phone.screen;
    setup.safeArea = phone.insets;
    setup.tutorialSeen = true;
    bool checked = false;
    setup.onFrame = [&](Scene& scene, std::int64_t) {
        const GameObject* pause = scene.find("PauseWindow", true);
        if (checked || !pause || !pause->activeInHierarchy()) return;
        const Vec2 size = Screen::of(scene).size();
        const auto cover = [&](const GameObject& object) {
            const Rect b = uiPlacement(object, size)->screenBounds();
            EXPECT_NEAR(b.x, 0.0f, 1.0f) << object.name();
            EXPECT_NEAR(b.y, 0.0f, 1.0f) << object.name();
            EXPECT_NEAR(b.x + b.w, size.x, 1.0f) << object.name();
            EXPECT_NEAR(b.y + b.h, size.y, 1.0f) << object.name();
        };
        cover(*pause->find("Back"));
        cover(*scene.find(lane_input_names::Root, true));
        checked = true;
    };
    WindowsRun run("on Show_MenuWindow +30 click menu.start\n+90 click hud.pause\n+60 quit\n", 600, setup);
    EXPECT_TRUE(checked) << run.text();
}

INSTANTIATE_TEST_SUITE_P(Phones, SafeAreaLayout, ::testing::ValuesIn(kPhones),
                         [](const auto& phone) { return std::string(phone.param.name); });

// Without insets the layout is the one the game always had: the same controls at the same pixels.
TEST(SafeAreaLayoutNone, ZeroInsetsPlaceEveryControlAsNoInsets) {
    const auto centres = [](std::optional<SafeArea> insets) {
        RunSetup setup;
        setup.screen = std::pair<int, int>{1080, 2340};
        setup.safeArea = insets;
        setup.tutorialSeen = true;
        std::vector<std::string> seen;
        setup.onFrame = [&](Scene& scene, std::int64_t frame) {
            if (frame % 20 != 0) return;
            for (const Button* button : scene.findComponents<Button>(false)) {
                if (!button->shown()) continue;
                const auto p = uiPlacement(button->gameObject(), Screen::of(scene).size());
                if (!p) continue;
                const Rect b = p->screenBounds();
                std::ostringstream line;
                line << frame << ' ' << button->controlName << ' ' << b.x << ' ' << b.y << ' ' << b.w << ' '
                     << b.h;
                seen.push_back(line.str());
            }
        };
        WindowsRun run("on Show_MenuWindow +30 click menu.start\n+300 quit\n", 900, setup);
        return seen;
    };
    const auto none = centres(std::nullopt);
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(centres(SafeArea{}), none);
    // And insets do move them (the comparison above can fail).
    EXPECT_NE(centres(SafeArea{120, 0, 90, 0}), none);
}

} // namespace
} // namespace kd::test
