#include "game/scene/AttractBuilder.h"

#include "engine/scene/Scene.h"
#include "game/run/AttractMode.h"
#include "game/run/GameCamera.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/SceneNames.h"
#include "game/windows/WindowPatternLayout.h"

using namespace WindowPattern;

namespace {

constexpr kd::Vec2 RibbonCentre{360.0f, 318.0f};
constexpr kd::Vec2 RibbonSize{520.0f, 150.0f};
constexpr kd::Vec2 HintCentre{360.0f, 1010.0f};
constexpr kd::Vec2 HintSize{440.0f, 104.0f};

// The banner: a red "DEMO" ribbon under the HUD's top plates and a "TAP TO PLAY" plate above the lane
// arrows, each held to its screen edge. Nothing in it takes a tap: the demo ends on any input anyway.
kd::GameObject& BuildBanner(kd::Scene& scene, const Node& canvas, AttractMode& mode) {
    Node root = Stretch(scene, "DemoBanner", canvas);

    Node ribbon = Anchored(scene, "Ribbon", root, kd::anchor::Top, RibbonCentre, RibbonSize);
    AddImage(ribbon, "sprites/ui/ribbon_demo.svg");
    // The ribbon's label area is centred at y 72 of its art.
    AddLabel(scene, "Label", ribbon, {RibbonCentre.x, RibbonCentre.y - RibbonSize.y / 2.0f + 72.0f},
             {282.0f, 80.0f}, "DEMO", 62.0f, Look("Ribbon", 0xFFFFFF, 5.0f, 62.0f));

    Node hint = Anchored(scene, "Hint", root, kd::anchor::Bottom, HintCentre, HintSize);
    AddImage(hint, "sprites/ui/plate_demo_hint.svg");
    // The hand and the text blink together; the plate holds still.
    Node blink = Stretch(scene, "Blink", hint);
    const float left = HintCentre.x - HintSize.x / 2.0f;
    Node hand = Place(scene, "Hand", blink, {left + 60.0f, HintCentre.y + 4.0f}, {80.0f, 80.0f});
    AddImage(hand, "sprites/ui/tutorial_hand.svg");
    AddLabel(scene, "Label", blink, {left + 265.0f, HintCentre.y}, {300.0f, 60.0f}, "TAP TO PLAY", 40.0f,
             Look("DemoHint", 0xFFE14D, 4.0f, 40.0f));
    mode.Hint = blink.object;

    root.object->setActive(false);
    return *root.object;
}

} // namespace

void BuildAttractMode(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    kd::GameObject& holder = scene.createObject("AttractMode");
    auto& mode = holder.addComponent<AttractMode>();
    mode.IdleSeconds = context.settings().attractSeconds;
    mode.Motion = context.component<GameCamera>(scene_names::MainCamera).Motion;

    const Node canvas{&context.object(scene_names::Canvas), {360.0f, 640.0f}};
    mode.Banner = &BuildBanner(scene, canvas, mode);
    context.publish("AttractMode", holder);
}
