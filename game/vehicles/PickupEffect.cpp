/*
 * Plays the taking of a pickup in fixed steps: hide the sprite, spawn the effect, then spawn the
 * pop-up and set its number. Each part is checked just before use and nothing is rolled back, so a
 * missing pop-up template leaves the sprite hidden and the effect playing.
 */
#include "game/vehicles/PickupEffect.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/vehicles/GetScore.h"
#include "game/world/ResourceLoad.h"

#include <stdexcept>

void PlayPickup(kd::Component& pickup, kd::SpriteRenderer* sprite, const PickupLook& look) {
    kd::GameObject& self = pickup.gameObject();
    if (!sprite) throw std::logic_error("pickup '" + self.name() + "' has no sprite renderer");
    // Only the drawing goes: the object and its trigger stay, so the pickup can be taken again.
    sprite->setEnabled(false);

    kd::Scene& scene = pickup.scene();
    const kd::Template* effect = ResourceLoad::GetEffectObject(look.effect);
    if (!effect) throw std::logic_error(std::string("missing effect template 'Effects/") + look.effect + "'");
    // As a child of the pickup, the effect moves along with it.
    kd::GameObject& burst = scene.instantiate(*effect, &self);
    burst.transform().setLocalPosition({0.0f, 0.3f, 0.0f});

    const kd::Template* popUpTemplate = ResourceLoad::GetObject(look.popUp);
    if (!popUpTemplate)
        throw std::logic_error(std::string("missing pop-up template 'Stage/") + look.popUp + "'");
    // As a sibling, the pop-up doesn't follow the pickup's later moves; its world position is
    // taken once, here.
    kd::GameObject& popUp = scene.instantiate(*popUpTemplate, self.parent());
    popUp.transform().setPosition(self.transform().position() + kd::Vec3{0.0f, 0.5f, 0.0f});
    GetScore* score = popUp.getComponent<GetScore>();
    if (!score)
        throw std::logic_error(std::string("pop-up template 'Stage/") + look.popUp + "' has no GetScore");
    score->SetScore(look.number);
}
