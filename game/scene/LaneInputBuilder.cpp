/*
 * Creates the touch surfaces for steering and ties them to methods of UIGameRoadInput and
 * UIGameTutorial through small callbacks. BuildLaneInput hangs a full-screen root under the
 * interface canvas and adds highlight strips, lane areas, side buttons and the joystick's holder
 * to it in that order; then it builds the tutorial on a canvas of its own. Later siblings lie over
 * earlier ones, so the creation order decides which control gets a touch. The callbacks keep
 * references to components, which must therefore live as long as the buttons.
 */
#include "game/scene/LaneInputBuilder.h"

#include "engine/render/Camera.h"
#include "engine/render/Label.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Modal.h"
#include "engine/ui/RectTransform.h"
#include "game/hud/UIGameRoadInput.h"
#include "game/hud/UIGameRoadInputHighlight.h"
#include "game/hud/UIGameTutorial.h"
#include "game/hud/UIJoyStick.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/SceneNames.h"
#include "game/windows/UIResolutionCanvas.h"

#include <string>

namespace {

// Lanes are 1.2 units = 120 reference pixels wide, centred on the screen (lane centres -180, -60, 60, 180).
constexpr float LaneWidth = 120.0f;
// Over the interface canvas (0), under the start-up logo (100).
constexpr int TutorialSortingOrder = 50;
constexpr kd::Color Ink = kd::Color::hex(0x1E1B3A);

kd::GameObject& uiObject(kd::Scene& scene, const std::string& name, kd::GameObject& parent) {
    kd::GameObject& object = scene.createObject(name, &parent);
    object.addComponent<kd::RectTransform>();
    return object;
}

// Dereferences without a check, so it may only be given objects that have a RectTransform, such as
// those from uiObject.
kd::RectTransform& rectOf(kd::GameObject& object) {
    return *object.getComponent<kd::RectTransform>();
}

// A column over lane `lane`, the whole screen high; `extendOutwards` lets the outer lanes reach the screen
// edge.
void placeColumn(kd::GameObject& object, int lane, bool extendOutwards) {
    kd::RectTransform& rect = rectOf(object);
    rect.anchorMin = {0.5f, 0.0f};
    rect.anchorMax = {0.5f, 1.0f};
    // Lane 0 runs from -240 to -120 and lane 3 from 120 to 240, measured from the screen's centre
    // line.
    float left = -2.0f * LaneWidth + LaneWidth * static_cast<float>(lane);
    float right = left + LaneWidth;
    // Two more lane widths outwards: lane 0 then spans -480 to -120, so it is 360 wide with its
    // centre at -300, and passes the -360 edge of the 720-wide layout to cover wider screens too.
    if (extendOutwards && lane == 0) left -= 2.0f * LaneWidth;
    if (extendOutwards && lane == 3) right += 2.0f * LaneWidth;
    rect.sizeDelta = {right - left, 0.0f};
    rect.setAnchoredPosition({(left + right) * 0.5f, 0.0f});
}

// Places a line of text `y` units below the parent's top edge; for size 44 and y 42 the anchored
// position is -42 - 4.4 = -46.4.
kd::Label& label(kd::Scene& scene, kd::GameObject& parent, const std::string& text, float size,
                 kd::Color fill, float y) {
    kd::GameObject& object = uiObject(scene, "Label", parent);
    kd::RectTransform& rect = rectOf(object);
    rect.anchorMin = rect.anchorMax = {0.5f, 1.0f};
    rect.sizeDelta = {320.0f, size * 1.2f};
    // The plate's lines sit at y 42 and 88 from its top; League Spartan's capitals need a nudge down.
    rect.setAnchoredPosition({0.0f, -y - 0.1f * size});
    auto& l = object.addComponent<kd::Label>(text, size);
    // Dividing by the size keeps the outline at 4 units whatever the text size: 4 / 44 is about
    // 0.091, 4 / 32 is 0.125.
    l.setFontMaterial(kd::FontMaterial{"Tutorial", fill, Ink, 4.0f / size});
    return l;
}

// One tutorial step over half of the screen: its art (arrow and tapping hand) is its touch area, with a
// plate.
kd::GameObject& tutorialStep(kd::Scene& scene, kd::GameObject& window, bool left, UIGameTutorial& tutorial) {
    kd::GameObject& step = uiObject(scene, left ? "LeftButton" : "RightButton", window);
    kd::RectTransform& rect = rectOf(step);
    rect.anchorMin = {left ? 0.0f : 0.5f, 0.0f};
    rect.anchorMax = {left ? 0.5f : 1.0f, 1.0f};
    rect.sizeDelta = {0.0f, 0.0f};
    step.addComponent<kd::Image>(left ? "sprites/ui/tutorial_left.svg" : "sprites/ui/tutorial_right.svg");
    auto& button = step.addComponent<kd::Button>(left ? "tutorial.left" : "tutorial.right");
    // `left` is copied because the parameter is gone by the time of the click; `tutorial` is held
    // by reference and sits on the canvas object above this button.
    button.onClick = [&tutorial, left] {
        left ? tutorial.OnClickLeftButton() : tutorial.OnClickRightButton();
    };

    kd::GameObject& plate = uiObject(scene, "Plate", step);
    kd::RectTransform& plateRect = rectOf(plate);
    plateRect.anchorMin = plateRect.anchorMax = {0.5f, 0.0f};
    plateRect.sizeDelta = {340.0f, 120.0f};
    // The plate's centre is 930 down the 1280-high layout, which is 350 up from the bottom anchor.
    plateRect.setAnchoredPosition({0.0f, 1280.0f - 930.0f});
    plate.addComponent<kd::Image>("sprites/ui/tutorial_label_plate.svg").raycastTarget = false;
    label(scene, plate, "TAP HERE", 44.0f, kd::Color::hex(0xFFE14D), 42.0f);
    label(scene, plate, left ? "TO STEER LEFT" : "TO STEER RIGHT", 32.0f, kd::Color::hex(0xFFFFFF), 88.0f);

    return step;
}

void buildTutorial(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    kd::GameObject& canvasObject = scene.createObject(lane_input_names::TutorialCanvas);
    canvasObject.addComponent<kd::Canvas>().sortingOrder = TutorialSortingOrder;
    auto& scaler = canvasObject.addComponent<kd::CanvasScaler>();
    scaler.referenceResolution = {720.0f, 1280.0f};
    scaler.matchWidthOrHeight = 1.0f;
    canvasObject.addComponent<UIResolutionCanvas>();
    auto& tutorial = canvasObject.addComponent<UIGameTutorial>();
    context.publish(lane_input_names::TutorialCanvas, canvasObject);

    kd::GameObject& window = uiObject(scene, lane_input_names::Tutorial, canvasObject);
    rectOf(window).stretch();
    // Modal: touches beside the step in play, and the keys, reach nothing under the tutorial.
    window.addComponent<kd::Modal>();
    window.addComponent<kd::Image>().setColor({0.0f, 0.0f, 0.0f, 0.0f});
    tutorial.Window = &window;
    tutorial.LeftButton = &tutorialStep(scene, window, true, tutorial);
    tutorial.RightButton = &tutorialStep(scene, window, false, tutorial);
    // Only the left step is active at first, so it is the one that appears when the window is
    // switched on.
    tutorial.RightButton->setActive(false);
    // Hides the window and not the canvas object, since UIGameTutorial sits on the latter and
    // would be switched off with it.
    window.setActive(false);
    context.publish(lane_input_names::Tutorial, window);
}

void buildJoyStick(GameSceneContext& context, kd::GameObject& parent) {
    kd::Scene& scene = context.scene();
    kd::GameObject& holder = scene.createObject(lane_input_names::JoyStick, &parent);
    auto& stick = holder.addComponent<UIJoyStick>();
    stick.MainCamera = &context.component<kd::Camera>(scene_names::MainCamera);

    // The stick lives in the world where the finger went down; nothing shows it while it stays disabled.
    kd::GameObject& base = scene.createObject("JoyStickBase");
    base.addComponent<kd::SpriteRenderer>("sprites/ui/btn_base_round_grey.svg", kd::Vec2{1.28f, 1.28f})
        .sortingOrder = 60;
    kd::GameObject& dot = scene.createObject("JoyStickDot", &base);
    dot.addComponent<kd::SpriteRenderer>("sprites/ui/btn_base_round_blue.svg", kd::Vec2{0.64f, 0.64f})
        .sortingOrder = 61;
    base.setActive(false);
    stick.Window = &base;
    stick.Dot = &dot.transform();
}

} // namespace

void BuildLaneInput(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    kd::GameObject& root = uiObject(scene, lane_input_names::Root, context.object(scene_names::Canvas));
    rectOf(root).stretch();
    // The lanes are tapped anywhere on the screen, and their highlights follow the road under the insets.
    rectOf(root).bleedToScreenEdge = true;
    auto& input = root.addComponent<UIGameRoadInput>();
    context.publish(lane_input_names::Root, root);

    auto& highlight = root.addComponent<UIGameRoadInputHighlight>();
    for (int lane = 0; lane < 4; ++lane) {
        kd::GameObject& strip = uiObject(scene, "LaneHighlight" + std::to_string(lane), root);
        // Strips keep the plain lane width so that they match the road, while the touch areas
        // below also cover the margins.
        placeColumn(strip, lane, false);
        auto& image = strip.addComponent<kd::Image>("sprites/ui/lane_highlight.svg");
        image.raycastTarget = false;
        image.setAlpha(0.0f);
        // Pushed in lane order, so the index in Strips equals the lane number.
        highlight.Strips.push_back(&image);
    }

    for (int lane = 0; lane < 4; ++lane) {
        kd::GameObject& area = uiObject(scene, "Lane" + std::to_string(lane), root);
        placeColumn(area, lane, true);
        auto& button = area.addComponent<kd::Button>("lane." + std::to_string(lane));
        // Reacts to the press itself, not to a full click; `lane` is captured by value because
        // each button needs its own number.
        button.onPointerDown = [&input, lane] { input.OnPointDown(lane); };
    }

    // Built after the lane areas, so a press on one of these buttons reaches it and not the lane
    // beneath.
    for (bool left : {true, false}) {
        kd::GameObject& object = uiObject(scene, left ? "HudLeft" : "HudRight", root);
        kd::RectTransform& rect = rectOf(object);
        // hud_left's top-left corner at (16, 1100), hud_right's at (544, 1100) on the 720x1280 layout.
        rect.anchorMin = rect.anchorMax = {left ? 0.0f : 1.0f, 0.0f};
        rect.sizeDelta = {160.0f, 160.0f};
        // The position is that of the centre: 96 - 80 = 16 from the side and 100 + 80 = 180 up
        // from the bottom, which is 1100 from the top.
        rect.setAnchoredPosition({left ? 96.0f : -96.0f, 100.0f});
        object.addComponent<kd::Image>(left ? "sprites/ui/hud_left.svg" : "sprites/ui/hud_right.svg");
        auto& button = object.addComponent<kd::Button>(left ? "hud.left" : "hud.right");
        button.onClick = [&input, left] { left ? input.OnClickLeft() : input.OnClickRight(); };
    }

    buildJoyStick(context, root);
    buildTutorial(context);
}
