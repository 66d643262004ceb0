#include "game/scene/PoliceBuilder.h"

#include "engine/physics/BoxCollider.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "game/run/GameTag.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/SceneNames.h"
#include "game/vehicles/DrawOrder.h"
#include "game/vehicles/NewPoliceCar.h"
#include "game/vehicles/ParticleBurst.h"
#include "game/vehicles/PoliceLine.h"

namespace {

constexpr const char* BodySprite = "sprites/world/police_car.svg";
constexpr const char* WreckSprite = "sprites/world/police_wreck.svg";
constexpr const char* LightBarSprite = "sprites/world/police_lightbar.svg";
constexpr const char* ShadowSprite = "sprites/world/car_shadow.svg";
constexpr kd::Vec2 BodySize{0.92f, 1.7f};
constexpr kd::Vec2 LightBarSize{0.8f, 0.8f};
// The light bar's roof mount sits behind the body centre.
constexpr float LightBarY = -0.13f;
// The art's tyres and mirrors stick out a little past the body's box.
constexpr float ColliderInset = 0.06f;
constexpr kd::Vec2 ColliderSize{BodySize.x - 2.0f * ColliderInset, BodySize.y - 2.0f * ColliderInset};

// Over traffic (a wreck rams into its traffic car), under the player's car (a catch shows the hero on top).
constexpr int PoliceShadowOrder = DrawOrder::TrafficShadow;
constexpr int PoliceBodyOrder = DrawOrder::Traffic + 4;
constexpr int PoliceLightBarOrder = DrawOrder::Traffic + 5;

// The crash: a comic burst, sparks, shards of paint and glass, and dark smoke that keeps rising from the
// wreck.
std::vector<ParticleLayer> crashLayers() {
    ParticleLayer impact;
    impact.sprite = "sprites/world/fx_impact.svg";
    impact.size = {1.2f, 1.2f};
    impact.burst = 1;
    impact.lifeMin = impact.lifeMax = 0.25f;
    impact.scaleStart = 0.5f;
    impact.scaleEnd = 1.2f;
    impact.spinMin = -60.0f;
    impact.spinMax = 60.0f;
    impact.sortingOrder = DrawOrder::Effect + 1;

    ParticleLayer sparks;
    sparks.sprite = "sprites/world/fx_spark.svg";
    sparks.size = {0.16f, 0.48f};
    sparks.burst = 8;
    sparks.lifeMin = 0.25f;
    sparks.lifeMax = 0.45f;
    sparks.speedMin = 2.5f;
    sparks.speedMax = 4.5f;
    sparks.drag = 2.0f;
    sparks.scaleStart = 1.0f;
    sparks.scaleEnd = 0.2f;
    sparks.alignToFlight = true;
    sparks.sortingOrder = DrawOrder::Effect + 2;

    ParticleLayer debris;
    debris.sprite = "sprites/world/fx_debris.svg";
    debris.size = {0.24f, 0.24f};
    debris.tint = kd::Color::hex(0x232838);
    debris.burst = 5;
    debris.lifeMin = 0.5f;
    debris.lifeMax = 0.8f;
    debris.speedMin = 1.0f;
    debris.speedMax = 2.5f;
    debris.drag = 2.5f;
    debris.scaleEnd = 0.6f;
    debris.spinMin = 200.0f;
    debris.spinMax = 540.0f;
    debris.sortingOrder = DrawOrder::Effect;

    ParticleLayer glass = debris;
    glass.sprite = "sprites/world/fx_glass.svg";
    glass.size = {0.2f, 0.2f};
    glass.tint = {};
    glass.burst = 4;

    ParticleLayer smoke;
    smoke.sprite = "sprites/world/fx_smoke_dark.svg";
    smoke.size = {0.64f, 0.64f};
    smoke.rate = 7.0f;
    smoke.delay = 0.1f;
    smoke.lifeMin = 0.9f;
    smoke.lifeMax = 1.3f;
    smoke.speedMin = 0.3f;
    smoke.speedMax = 0.7f;
    smoke.angleMin = 60.0f;
    smoke.angleMax = 120.0f;
    smoke.spawnRadius = 0.12f;
    smoke.scaleStart = 0.45f;
    smoke.scaleEnd = 1.6f;
    smoke.alphaStart = 0.85f;
    smoke.spinMin = -40.0f;
    smoke.spinMax = 40.0f;
    smoke.sortingOrder = DrawOrder::Effect - 1;
    return {smoke, debris, glass, sparks, impact};
}

// The police car: a solid box that meets traffic, a trigger (tagged like the car) that the player's car
// enters when the police reaches it, the body, the spinning light bar on the roof and the hidden crash
// effect.
void buildPoliceCar(kd::GameObject& root) {
    kd::Scene& scene = root.scene();
    root.setName(police_names::PoliceCar);
    root.setTag(GameTag::Police);
    root.addComponent<kd::BoxCollider>(ColliderSize);

    kd::GameObject& trigger = scene.createObject("CatchTrigger", &root);
    trigger.setTag(GameTag::Police);
    auto& catchBox = trigger.addComponent<kd::BoxCollider>(ColliderSize);
    catchBox.setTrigger(true);
    catchBox.setAttachedObject(&root);

    kd::GameObject& shadow = scene.createObject("Shadow", &root);
    shadow.transform().setLocalPosition({0.06f, -0.08f, 0.0f});
    auto& shadowSprite =
        shadow.addComponent<kd::SpriteRenderer>(ShadowSprite, kd::Vec2{1.0f, BodySize.y + 0.1f});
    shadowSprite.sortingOrder = PoliceShadowOrder;

    kd::GameObject& body = scene.createObject("Body", &root);
    auto& bodySprite = body.addComponent<kd::SpriteRenderer>(BodySprite, BodySize);
    bodySprite.sortingOrder = PoliceBodyOrder;

    kd::GameObject& lightBar = scene.createObject("LightBar", &root);
    lightBar.transform().setLocalPosition({0.0f, LightBarY, 0.0f});
    lightBar.addComponent<kd::SpriteRenderer>(LightBarSprite, LightBarSize).sortingOrder =
        PoliceLightBarOrder;

    kd::GameObject& effect = scene.createObject("CollisonEffect", &root);
    effect.setActive(false);
    effect.addComponent<ParticleBurst>().Layers = crashLayers();

    root.addComponent<NewPoliceCar>(&lightBar.transform(), &bodySprite, &effect, WreckSprite);
}

} // namespace

void BuildPolice(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    scene.templates().add(police_names::PoliceCarTemplate,
                          kd::Template{police_names::PoliceCar, buildPoliceCar});
    const kd::Template* policeTemplate = scene.templates().find(police_names::PoliceCarTemplate);

    // Carried by the car root, which only moves forward: the line's local y is the distance behind the car.
    kd::GameObject& lineObject =
        scene.createObject(police_names::PoliceLine, &context.object(scene_names::KestrinCar));
    lineObject.transform().setLocalPosition({0.0f, PoliceLine::StarPosY, 0.0f});
    auto& line = lineObject.addComponent<PoliceLine>();
    line.PoliceObject = policeTemplate;
    context.publish(police_names::PoliceLine, lineObject);

    context.probe().Police = [lineRef = kd::Ref<PoliceLine>(&line)]() -> nlohmann::json {
        PoliceLine* policeLine = lineRef.get();
        kd::GameObject* police = policeLine ? policeLine->CurrentPolice() : nullptr;
        if (!police) return nullptr;
        return {{"line", policeLine->transform().localPosition().y},
                {"x", police->transform().localPosition().x}};
    };
}
