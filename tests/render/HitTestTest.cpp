// Pointer hit tests of the interface, through the frame's input phase like a real pointer.
#include "engine/input/Input.h"
#include "engine/render/Graphic.h"
#include "engine/render/Label.h"
#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kd {
namespace {

// A scene with the systems the interface needs and a 720x1280 canvas; events are recorded as text.
class HitTest : public ::testing::Test {
protected:
    HitTest() {
        input = &scene.addSystem(std::make_unique<Input>());
        scene.addSystem(std::make_unique<Screen>(720, 1280));
        ui = &scene.addSystem(std::make_unique<UiSystem>());
        canvas = &scene.createObject("Canvas");
        canvas->addComponent<Canvas>();
        canvas->addComponent<CanvasScaler>();
    }

    // A button of `size` centred at canvas-centre offset `at`, recording its callbacks.
    Button& button(const std::string& name, Vec2 at, Vec2 size = {200, 100}, GameObject* parent = nullptr) {
        GameObject& o = scene.createObject(name, parent ? parent : canvas);
        o.addComponent<RectTransform>(anchor::Center, size).setAnchoredPosition(at);
        o.addComponent<Image>();
        auto& b = o.addComponent<Button>(name);
        b.onPointerDown = [this, name] { events.push_back(name + ".down"); };
        b.onPointerUp = [this, name] { events.push_back(name + ".up"); };
        b.onClick = [this, name] { events.push_back(name + ".click"); };
        return b;
    }

    void press(Vec2 at) {
        frame([&] { input->pointer({PointerEvent::Kind::Down, at}); });
    }
    void release(Vec2 at) {
        frame([&] { input->pointer({PointerEvent::Kind::Up, at}); });
    }
    void click(Vec2 at) {
        press(at);
        release(at);
    }
    void frame(const std::function<void()>& apply) { scene.step(1.0 / 60.0, apply); }

    Scene scene;
    Input* input = nullptr;
    UiSystem* ui = nullptr;
    GameObject* canvas = nullptr;
    std::vector<std::string> events;
};

constexpr Vec2 kCentre{360, 640};

TEST_F(HitTest, ClickOnCentreCallsDownUpClick) {
    button("a", {0, 0});
    click(kCentre);
    EXPECT_EQ(events, (std::vector<std::string>{"a.down", "a.up", "a.click"}));
}

TEST_F(HitTest, ControlCentreFollowsAnchorsAndPosition) {
    GameObject& o = scene.createObject("corner", canvas);
    o.addComponent<RectTransform>(anchor::TopRight, Vec2{100, 50}, anchor::TopRight)
        .setAnchoredPosition({-20, -10});
    o.addComponent<Button>("corner");
    const Vec2 c = UiSystem::controlCentre(scene, "corner");
    EXPECT_FLOAT_EQ(c.x, 720 - 20 - 50);
    EXPECT_FLOAT_EQ(c.y, 10 + 25);
}

// Cases where a press on the button's centre reaches nothing.
struct NotHitCase {
    const char* name;
    std::function<void(Button&)> change;
};

void PrintTo(const NotHitCase& c, std::ostream* os) {
    *os << c.name;
}

class HitTestNotHit : public HitTest, public ::testing::WithParamInterface<NotHitCase> {};

TEST_P(HitTestNotHit, NothingIsCalledAndTheScriptCannotFindIt) {
    Button& b = button("a", {0, 0});
    GetParam().change(b);
    click(kCentre);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ui->hitButton(scene, kCentre), nullptr);
    EXPECT_THROW(UiSystem::controlCentre(scene, "a"), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestNotHit,
    ::testing::Values(
        NotHitCase{"Hidden", [](Button& b) { b.gameObject().setActive(false); }},
        NotHitCase{"ParentHidden", [](Button& b) { b.gameObject().parent()->setActive(false); }},
        NotHitCase{"Disabled", [](Button& b) { b.setEnabled(false); }},
        NotHitCase{"ScaledToZero",
                   [](Button& b) {
                       b.transform().setLocalScale({0, 0, 1});
                   }},
        NotHitCase{"CanvasOff",
                   [](Button& b) { b.gameObject().parent()->getComponent<Canvas>()->setEnabled(false); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(HitTest, PressAwayFromTheButtonMisses) {
    button("a", {0, 0});
    click({kCentre.x + 101, kCentre.y}); // just beyond the 200-wide rectangle
    click({kCentre.x, kCentre.y - 51});
    EXPECT_TRUE(events.empty());
    click({kCentre.x + 99, kCentre.y + 49});
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(HitTest, NotInteractableBlocksButCallsNothing) {
    button("below", {0, 0});
    button("above", {0, 0}).interactable = false;
    click(kCentre);
    EXPECT_TRUE(events.empty());
}

TEST_F(HitTest, LaterSiblingIsOnTop) {
    button("first", {0, 0});
    button("second", {50, 0});
    click(kCentre);
    EXPECT_EQ(events, (std::vector<std::string>{"second.down", "second.up", "second.click"}));
    events.clear();
    click({kCentre.x - 90, kCentre.y}); // only the first covers this point
    EXPECT_EQ(events.front(), "first.down");
}

TEST_F(HitTest, HigherCanvasOrderIsOnTopWhateverTheCreationOrder) {
    GameObject& top = scene.createObject("TopCanvas");
    top.addComponent<Canvas>().sortingOrder = 5;
    top.addComponent<CanvasScaler>();
    button("onTop", {0, 0}, {200, 100}, &top);
    button("below", {0, 0}); // created later, but on the lower canvas
    click(kCentre);
    EXPECT_EQ(events.front(), "onTop.down");
}

TEST_F(HitTest, ImageOverAButtonBlocksUnlessItIsNoRaycastTarget) {
    button("a", {0, 0});
    GameObject& cover = scene.createObject("Dim", canvas);
    cover.addComponent<Image>(); // no RectTransform: fills the canvas
    click(kCentre);
    EXPECT_TRUE(events.empty());
    cover.getComponent<Image>()->raycastTarget = false;
    click(kCentre);
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(HitTest, GraphicChildPassesThePressToItsButton) {
    Button& b = button("a", {0, 0});
    GameObject& icon = scene.createObject("Icon", &b.gameObject());
    icon.addComponent<RectTransform>(anchor::Center, Vec2{400, 40}); // wider than the button
    icon.addComponent<Image>();
    GameObject& caption = scene.createObject("Caption", &b.gameObject());
    caption.addComponent<Label>("A"); // text takes no hits by default
    click({kCentre.x + 150, kCentre.y});
    EXPECT_EQ(events, (std::vector<std::string>{"a.down", "a.up", "a.click"}));
}

TEST_F(HitTest, ReleaseElsewhereEndsThePressWithoutAClick) {
    button("a", {0, 0});
    button("b", {0, 300});
    press(kCentre);
    release({kCentre.x, kCentre.y - 300});
    EXPECT_EQ(events, (std::vector<std::string>{"a.down", "a.up"}));
    EXPECT_EQ(ui->pressed(), nullptr);
}

TEST_F(HitTest, ButtonHiddenByItsDownCallbackGetsNoClick) {
    Button& b = button("a", {0, 0});
    b.onPointerDown = [&] {
        events.push_back("a.down");
        b.gameObject().setActive(false);
    };
    click(kCentre);
    EXPECT_EQ(events, (std::vector<std::string>{"a.down"}));
}

TEST_F(HitTest, TurnedAndScaledButtonIsHitOnItsTurnedRectangle) {
    Button& b = button("a", {0, 0}, {400, 40});
    b.transform().setLocalEulerZ(90.0f);
    b.transform().setLocalScale({0.5f, 0.5f, 1.0f});
    // Turned upright and halved: 20 wide, 200 high on screen.
    EXPECT_EQ(ui->hitButton(scene, {kCentre.x, kCentre.y - 95}), &b);
    EXPECT_EQ(ui->hitButton(scene, {kCentre.x + 15, kCentre.y}), nullptr);
    EXPECT_EQ(ui->hitButton(scene, {kCentre.x + 150, kCentre.y}), nullptr);
}

TEST_F(HitTest, ACallbackThatThrowsIsLoggedAndTheFrameGoesOn) {
    std::vector<std::string> logged;
    scene.log().addSink([&](LogLevel, const std::string& text) { logged.push_back(text); });
    Button& b = button("a", {0, 0});
    b.onPointerDown = [] { throw std::runtime_error("boom"); };
    click(kCentre);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("boom"), std::string::npos);
    EXPECT_EQ(events, (std::vector<std::string>{"a.up", "a.click"}));
}

TEST_F(HitTest, FindControlSkipsAHiddenTwin) {
    Button& hidden = button("twin", {0, 0});
    hidden.gameObject().setActive(false);
    Button& shown = button("twin", {0, 200});
    EXPECT_EQ(UiSystem::findControl(scene, "twin"), &shown);
    EXPECT_FLOAT_EQ(UiSystem::controlCentre(scene, "twin").y, 640 - 200);
}

} // namespace
} // namespace kd
