#include "game/scene/FuelBuilder.h"

#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/hud/UIFuel.h"
#include "game/hud/UITurboButton.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/SceneNames.h"

namespace {

constexpr const char* FrameSprite = "sprites/ui/hud_fuel_frame.svg";
constexpr const char* BarSprite = "sprites/ui/hud_fuel_bar.svg";
constexpr const char* TurboSprite = "sprites/ui/hud_turbo_ready.svg";

// The 720x1280 layout: the frame's top-left at (234, 150), beside the distance plate and under the score;
// the bar at (98, 24) inside it; the turbo button centred at (360, 1170).
constexpr kd::Vec2 FrameSize{470.0f, 84.0f};
constexpr kd::Vec2 FrameTopLeft{234.0f, 150.0f};
constexpr kd::Vec2 BarSize{352.0f, 36.0f};
constexpr kd::Vec2 BarOffset{98.0f, 24.0f};
constexpr kd::Vec2 TurboSize{168.0f, 168.0f};
constexpr float TurboCentreFromBottom = 1280.0f - 1170.0f;

// A box pinned by its top-left corner at `topLeft` (y down) from the parent's top-left corner.
kd::GameObject& topLeftBox(kd::Scene& scene, const char* name, kd::GameObject& parent, kd::Vec2 size,
                           kd::Vec2 topLeft) {
    kd::GameObject& object = scene.createObject(name, &parent);
    object.addComponent<kd::RectTransform>(kd::anchor::TopLeft, size, kd::Vec2{0.0f, 1.0f});
    object.transform().setLocalPosition({topLeft.x, -topLeft.y, 0.0f});
    return object;
}

} // namespace

void BuildFuel(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    kd::GameObject& canvas = context.object(scene_names::Canvas);

    // The frame's pivot is its top edge, so the turbo's stretch grows the gauge downwards, away from the
    // score.
    kd::GameObject& frame = topLeftBox(scene, fuel_names::FuelGauge, canvas, FrameSize, FrameTopLeft);
    frame.addComponent<kd::Image>(FrameSprite).raycastTarget = false;

    kd::GameObject& barObject = topLeftBox(scene, fuel_names::FuelBar, frame, BarSize, BarOffset);
    auto& bar = barObject.addComponent<kd::Image>(BarSprite);
    bar.raycastTarget = false;
    bar.filled = true;
    bar.fillMethod = kd::FillMethod::Horizontal;
    bar.fillOrigin = kd::FillOrigin::Left;
    bar.setFillAmount(0.0f);

    auto& fuel = frame.addComponent<UIFuel>();
    fuel.BarWindow = &frame.transform();
    fuel.FuelBar = &bar;
    context.publish(fuel_names::FuelGauge, frame);

    kd::GameObject& turboObject = scene.createObject(fuel_names::TurboButton, &canvas);
    turboObject.addComponent<kd::RectTransform>(kd::anchor::Bottom, TurboSize);
    turboObject.transform().setLocalPosition({0.0f, TurboCentreFromBottom, 0.0f});
    turboObject.addComponent<kd::Image>(TurboSprite);
    auto& turbo = turboObject.addComponent<UITurboButton>();
    auto& button = turboObject.addComponent<kd::Button>(fuel_names::TurboControl);
    button.onClick = [turboRef = kd::Ref<UITurboButton>(&turbo)] {
        if (UITurboButton* t = turboRef.get()) t->OnClickTurbo();
    };
    context.publish(fuel_names::TurboButton, turboObject);

    context.probe().Fuel = [fuelRef = kd::Ref<UIFuel>(&fuel)] {
        const UIFuel* gauge = fuelRef.get();
        return gauge ? gauge->Fill() : 0.0f;
    };
}
