// Modal windows in the interface: what a press and the keys reach while a window is open, closing or gone,
// and under a native alert.
#include "engine/ui/Modal.h"
#include "engine/input/Input.h"
#include "engine/input/InputApplier.h"
#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kd {
namespace {

constexpr Vec2 kUnder{360, 640}; // the centre of the control under the window
constexpr Vec2 kOwn{360, 340};   // the centre of the window's own control
constexpr Vec2 kOver{360, 1140}; // the centre of a control on a canvas drawn over everything
constexpr Vec2 kLower{360, 940}; // the centre of a second window's control, drawn under the first

// A canvas holding a control and a key reader, a modal window over them with its own control, a second
// modal window under that one, and a control on a higher canvas. Clicks are recorded by control name.
class ModalTest : public ::testing::Test {
public:
    ModalTest() {
        input = &scene.addSystem(std::make_unique<Input>());
        scene.addSystem(std::make_unique<Screen>(720, 1280));
        ui = &scene.addSystem(std::make_unique<UiSystem>());
        GameObject& canvas = scene.createObject("Canvas");
        canvas.addComponent<Canvas>();
        canvas.addComponent<CanvasScaler>();
        reader = &scene.createObject("KeyReader", &canvas);
        reader->addComponent<RectTransform>().stretch();
        button("under", canvas, kUnder);
        lower = &window("Lower", canvas);
        button("lower", *lower, kLower);
        upper = &window("Upper", canvas);
        button("own", *upper, kOwn);
        GameObject& top = scene.createObject("TopCanvas");
        top.addComponent<Canvas>().sortingOrder = 10;
        top.addComponent<CanvasScaler>();
        button("over", top, kOver);
        world = &scene.createObject("World");
    }

    GameObject& window(const std::string& name, GameObject& parent) {
        GameObject& root = scene.createObject(name, &parent);
        root.addComponent<RectTransform>().stretch();
        root.addComponent<Modal>();
        root.setActive(false);
        return root;
    }

    void button(const std::string& name, GameObject& parent, Vec2 centre) {
        GameObject& o = scene.createObject(name, &parent);
        o.addComponent<RectTransform>(anchor::Center, Vec2{200, 100})
            .setAnchoredPosition({centre.x - 360, 640 - centre.y});
        o.addComponent<Image>();
        o.addComponent<Button>(name).onClick = [this, name] { clicks.push_back(name); };
    }

    void frame(const std::function<void()>& apply = {}) { scene.step(1.0 / 60.0, apply); }
    void click(Vec2 at) {
        frame([&] { input->pointer({PointerEvent::Kind::Down, at}); });
        frame([&] { input->pointer({PointerEvent::Kind::Up, at}); });
    }
    // The controls that took a click, each clicked once (at its centre) in this order.
    std::vector<std::string> clickEach() {
        clicks.clear();
        for (Vec2 at : {kUnder, kLower, kOwn, kOver})
            click(at);
        return clicks;
    }
    bool keysReach() const { return inputReaches(scene, *reader); }

    Scene scene;
    Input* input = nullptr;
    UiSystem* ui = nullptr;
    GameObject* reader = nullptr;
    GameObject* lower = nullptr;
    GameObject* upper = nullptr;
    GameObject* world = nullptr;
    std::vector<std::string> clicks;
};

using Names = std::vector<std::string>;

// What reaches what, window by window: `set` puts the windows in a state, `reached` are the controls a
// click then reaches (the canvas drawn over everything always stays live).
struct LayerCase {
    const char* name;
    std::function<void(ModalTest&)> set;
    Names reached;
    bool keys; // the key reader under both windows takes the keys
};

void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

class ModalLayersTest : public ModalTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(ModalLayersTest, PressesAndKeysReachOnlyWhatNoWindowCovers) {
    const LayerCase& c = GetParam();
    c.set(*this);
    EXPECT_EQ(keysReach(), c.keys);
    EXPECT_TRUE(inputReaches(scene, *world)) << "a world object is under no window";
    EXPECT_EQ(clickEach(), c.reached);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ModalLayersTest,
    ::testing::Values(LayerCase{"NoWindow", [](ModalTest&) {}, Names{"under", "over"}, true},
                      LayerCase{"WindowOpen", [](ModalTest& test) { test.upper->setActive(true); },
                                Names{"own", "over"}, false},
                      LayerCase{"TwoOpenTheUpperRules",
                                [](ModalTest& test) {
                                    test.lower->setActive(true);
                                    test.upper->setActive(true);
                                },
                                Names{"own", "over"}, false},
                      LayerCase{"ModalSwitchedOff",
                                [](ModalTest& test) {
                                    test.upper->setActive(true);
                                    test.upper->getComponent<Modal>()->setEnabled(false);
                                },
                                Names{"under", "own", "over"}, true},
                      LayerCase{"ClosingOverAnOpenWindow",
                                [](ModalTest& test) {
                                    test.lower->setActive(true);
                                    test.upper->setActive(true);
                                    test.upper->getComponent<Modal>()->close();
                                },
                                Names{"lower", "over"}, false},
                      LayerCase{"ClosedLongAgo",
                                [](ModalTest& test) {
                                    test.upper->setActive(true);
                                    test.upper->getComponent<Modal>()->close();
                                    test.frame();
                                    test.frame();
                                },
                                Names{"under", "over"}, true},
                      LayerCase{"OpenedAgainWhileClosing",
                                [](ModalTest& test) {
                                    test.upper->setActive(true);
                                    test.upper->getComponent<Modal>()->close();
                                    test.upper->getComponent<Modal>()->open();
                                    test.frame();
                                    test.frame();
                                },
                                Names{"own", "over"}, false},
                      LayerCase{"ShownAgainAfterClosing",
                                [](ModalTest& test) {
                                    test.upper->setActive(true);
                                    test.upper->getComponent<Modal>()->close();
                                    test.upper->setActive(false);
                                    test.upper->setActive(true);
                                },
                                Names{"own", "over"}, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ModalTest, APressBesideTheWindowsControlsIsTakenByTheWindow) {
    upper->setActive(true);
    EXPECT_EQ(ui->hitObject(scene, kUnder), upper);
    EXPECT_EQ(ui->hitButton(scene, kUnder), nullptr);
    EXPECT_EQ(ui->hitObject(scene, {10, 10}), upper) << "a corner with nothing at all";
}

TEST_F(ModalTest, AClosingWindowCoversWhatIsUnderItForItsFrameAndTheNextOnly) {
    upper->setActive(true);
    frame([&] { upper->getComponent<Modal>()->close(); });
    // The frame of the close has passed; this is the next one, in which a window it hands over to opens.
    bool coveredNext = false;
    frame([&] { coveredNext = !keysReach() && ui->hitButton(scene, kUnder) == nullptr; });
    EXPECT_TRUE(coveredNext);
    bool freeAfter = false;
    frame([&] { freeAfter = keysReach() && ui->hitButton(scene, kUnder) != nullptr; });
    EXPECT_TRUE(freeAfter);
    EXPECT_EQ(ui->hitButton(scene, kOwn), nullptr) << "the closing window's own control is dead";
}

TEST_F(ModalTest, AButtonHeldWhenItsWindowStartsClosingIsNotClicked) {
    upper->setActive(true);
    frame([&] { input->pointer({PointerEvent::Kind::Down, kOwn}); });
    upper->getComponent<Modal>()->close();
    frame([&] { input->pointer({PointerEvent::Kind::Up, kOwn}); });
    EXPECT_TRUE(clicks.empty());
}

// Under a native alert waiting for its answer, no press, key or control press takes effect.
class AlertModalTest : public ModalTest {
protected:
    AlertModalTest() {
        platform =
            &scene.addSystem(std::make_unique<Platform>(scene.trace(), scene.log(), Platform::Settings{}));
        applier = std::make_unique<InputApplier>(scene);
    }
    void apply(const InputEvent& event) {
        frame([&] { applied = applier->apply(event); });
    }
    Platform* platform = nullptr;
    std::unique_ptr<InputApplier> applier;
    std::vector<InputEvent> applied;
};

TEST_F(AlertModalTest, TheAlertTakesEveryPressUntilItIsAnswered) {
    platform->showAlert("Quit", "Sure?", {"No", "Yes"});
    apply(InputEvent::pointer(InputEvent::Kind::PointerDown, kUnder));
    EXPECT_TRUE(applied.empty());
    apply(InputEvent::pointer(InputEvent::Kind::PointerUp, kUnder));
    apply(InputEvent::controlDown({"under"}));
    EXPECT_TRUE(applied.empty());
    apply(InputEvent::of(InputEvent::Kind::ControlUp));
    bool keyDown = true;
    frame([&] {
        applier->apply(InputEvent::keyDown(Key::Left));
        keyDown = input->getKeyDown(Key::Left);
    });
    EXPECT_FALSE(keyDown);
    apply(InputEvent::keyUp(Key::Left));
    EXPECT_TRUE(clicks.empty());

    // Answered: the next press in the same frame already counts.
    frame([&] {
        applier->apply(InputEvent::answer(0));
        applier->apply(InputEvent::pointer(InputEvent::Kind::PointerDown, kUnder));
    });
    apply(InputEvent::pointer(InputEvent::Kind::PointerUp, kUnder));
    EXPECT_EQ(clicks, Names{"under"});
}

TEST_F(AlertModalTest, APressHeldWhenTheAlertCameUpIsLetGoWithoutAClick) {
    apply(InputEvent::pointer(InputEvent::Kind::PointerDown, kUnder));
    ASSERT_NE(ui->pressed(), nullptr);
    platform->showAlert("Quit", "Sure?", {"No", "Yes"});
    apply(InputEvent::pointer(InputEvent::Kind::PointerUp, kUnder));
    EXPECT_EQ(ui->pressed(), nullptr);
    EXPECT_FALSE(input->pointerHeld());
    EXPECT_TRUE(clicks.empty());
}

} // namespace
} // namespace kd
