#include "game/scene/VehicleBuilder.h"

#include "engine/physics/BoxCollider.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/SceneNames.h"
#include "game/vehicles/DrawOrder.h"
#include "game/vehicles/EffectRecipes.h"
#include "game/vehicles/Flicker.h"
#include "game/vehicles/GlowOverlay.h"
#include "game/vehicles/NewKestrinCar.h"
#include "game/vehicles/ParticleBurst.h"
#include "game/vehicles/VehicleTemplates.h"

namespace {

// The player's art (sprites/world/README.md): 0.9 x 1.6 units, tail pipes 0.78 behind the centre.
constexpr kd::Vec2 CarSize{0.9f, 1.6f};
// The collider is the art less 0.06 on each side, so that mirrors and tyres never decide a contact; it turns
// with the tilt, and at 35 degrees still clears a traffic car standing in the next lane.
constexpr kd::Vec2 CarColliderSize{0.78f, 1.48f};
constexpr float TailPipesY = -0.78f;
constexpr float RearBumperY = -0.8f;
constexpr float DistanceAnchorY = 0.8f;

kd::GameObject& child(kd::Scene& scene, const char* name, kd::GameObject& parent, kd::Vec2 at = {}) {
    kd::GameObject& object = scene.createObject(name, &parent);
    object.transform().setLocalPosition({at.x, at.y, 0.0f});
    return object;
}

} // namespace

void BuildVehicles(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    vehicle_templates::RegisterVehicleTemplates(scene.templates());

    kd::GameObject& root = context.object(scene_names::KestrinCar);
    kd::GameObject& visible = child(scene, scene_names::LeftRightMoveCar, root);
    context.publish(scene_names::LeftRightMoveCar, visible);

    kd::GameObject& shadow = child(scene, "CarShadow", visible, {0.06f, -0.08f});
    shadow.addComponent<kd::SpriteRenderer>("sprites/world/car_shadow.svg", kd::Vec2{1.0f, 1.7f})
        .sortingOrder = DrawOrder::CarShadow;

    kd::GameObject& glowObject = child(scene, vehicle_names::CarGlow, visible);
    auto& glowSprite =
        glowObject.addComponent<kd::SpriteRenderer>("sprites/world/player_glow.svg", kd::Vec2{1.5f, 2.2f});
    glowSprite.sortingOrder = DrawOrder::CarGlow;
    auto& glow = glowObject.addComponent<GlowOverlay>();
    glow.Sprite = &glowSprite;
    glowObject.setActive(false);

    kd::GameObject& body = child(scene, vehicle_names::CarBody, visible);
    auto& bodySprite = body.addComponent<kd::SpriteRenderer>("sprites/world/player_car.svg", CarSize);
    bodySprite.sortingOrder = DrawOrder::Car;

    kd::GameObject& exhaust = child(scene, vehicle_names::Exhaust, visible, {0.0f, TailPipesY});
    exhaust.addComponent<ParticleBurst>().Layers = effect_recipes::Exhaust();

    // The flame hangs from the rear bumper; the flicker scales it from there.
    kd::GameObject& turbo = child(scene, vehicle_names::Turbo, visible, {0.0f, RearBumperY});
    turbo.addComponent<Flicker>();
    kd::GameObject& flame = child(scene, "Flame", turbo, {0.0f, -0.5f});
    flame.addComponent<kd::SpriteRenderer>("sprites/world/player_turbo_flame.svg", kd::Vec2{0.9f, 1.0f})
        .sortingOrder = DrawOrder::CarExhaust;
    child(scene, "Sparks", turbo, {0.0f, -0.3f}).addComponent<ParticleBurst>().Layers =
        effect_recipes::TurboSparks();
    turbo.setActive(false);

    kd::GameObject& colliderObject = child(scene, vehicle_names::CarCollider, visible);
    colliderObject.addComponent<kd::BoxCollider>(CarColliderSize).setAttachedObject(&root);

    kd::GameObject& distance = child(scene, vehicle_names::Distance, visible, {0.0f, DistanceAnchorY});

    kd::GameObject& crash = child(scene, vehicle_names::Crash, root);
    auto& crashBurst = crash.addComponent<ParticleBurst>();
    crashBurst.Layers = effect_recipes::Crash();
    // The catch freezes the run; the crash plays out on real time behind the continue window.
    crashBurst.Unscaled = true;
    crash.setActive(false);

    auto& car = root.addComponent<NewKestrinCar>();
    car.CarIamge = &bodySprite;
    car.ExhaustEffect = &exhaust;
    car.TurboEffect = &turbo;
    car.DestroyEffect = &crash;
    car.InvincibilityImage = &glow;
    car.LeftRightMoveCar = &visible.transform();
    car.Distance = &distance.transform();

    context.probe().CarBody = &visible;
}
