/*
 * Runs a traffic car from its start to its removal. start picks a speed and a look and fits the
 * collider and shadow to that look; update then moves the car along world y by its speed. When the
 * car is smashed, Collision turns its collider into a trigger and Fired launches it with
 * one-second tweens.
 */
#include "game/vehicles/NormalCar.h"

#include "engine/physics/BoxCollider.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "game/core/RequireReferences.h"
#include "game/vehicles/GetScore.h"
#include "game/world/ResourceLoad.h"

#include <algorithm>
#include <stdexcept>

namespace {
kd::BoxCollider& colliderOf(kd::GameObject& object) {
    auto* collider = object.getComponent<kd::BoxCollider>();
    if (!collider) throw std::logic_error("traffic car '" + object.name() + "' has no box collider");
    return *collider;
}
} // namespace

void NormalCar::start() {
    RequireReferences(*this, {{"CarSpriteList", CarSpriteList}});
    if (Up) {
        _dir = {0.0f, 1.0f};
        transform().setLocalEulerZ(0.0f);
    } else {
        _dir = {0.0f, -1.0f};
        transform().setLocalEulerZ(180.0f);
    }
    kd::Random& random = scene().random();
    _speed = random.range(0.1f, 1.0f);

    auto* renderer = gameObject().getComponent<kd::SpriteRenderer>();
    if (!renderer) throw std::logic_error("traffic car '" + gameObject().name() + "' has no sprite renderer");
    // The result is used directly as an index, so the integer range must leave out its upper
    // bound: three looks give 0, 1 or 2.
    _look = random.range(0, static_cast<int>(CarSpriteList.size()));
    const CarLook& look = CarSpriteList[static_cast<std::size_t>(_look)];
    renderer->setSprite(look.sprite);
    renderer->setSize(look.size);
    // The inset comes off both sides: art 1.0 wide gives a collider 0.88 wide. The 0.1 floor keeps
    // the size positive for art narrower than 0.22.
    colliderOf(gameObject())
        .setSize({std::max(0.1f, look.size.x - 2.0f * ColliderInset),
                  std::max(0.1f, look.size.y - 2.0f * ColliderInset)});
    if (Shadow) {
        // The shadow turns with the car: mirror its offset for a car facing down so it falls the same way.
        Shadow->setSize({look.size.x + 0.1f, look.size.y + 0.1f});
        // A car facing down is turned by 180 degrees, which flips both local axes; local (-0.06,
        // 0.08) then shows as (0.06, -0.08).
        const float side = Up ? 1.0f : -1.0f;
        Shadow->transform().setLocalPosition({0.06f * side, -0.08f * side, 0.0f});
    }
}

void NormalCar::update() {
    kd::Transform& t = transform();
    // The _destroy flag keeps a further update from requesting the removal twice.
    if (!_destroy && t.position().y < DestroyPosY) {
        _destroy = true;
        colliderOf(gameObject()).setTrigger(true);
        _state = State::Destroy;
        scene().destroy(&gameObject());
    }
    if (_state != State::Move) return;
    const kd::Vec3 p = t.position();
    t.setPosition({p.x, p.y + _dir.y * _speed * scene().clock().deltaTime(), p.z});
}

void NormalCar::Collision(kd::Vec2 dir, kd::Vec3 contactPosition, bool boss) {
    colliderOf(gameObject()).setTrigger(true);

    bool left = false;
    // A strike from below favours neither side, so chance decides. Otherwise the car flies against
    // the normal's x: dir (1, 0) sends it left, and an x of exactly 0 sends it right.
    if (dir.y < 0.0f) {
        left = scene().random().range(0, 100) < 50;
    } else {
        left = dir.x > 0.0f;
    }
    Fired(left);

    kd::Scene& s = scene();
    const kd::Template* effect = ResourceLoad::GetEffectObject("Effect_Collision");
    if (!effect) throw std::logic_error("missing effect template 'Effects/Effect_Collision'");
    s.instantiate(*effect).transform().setPosition(contactPosition);

    if (!boss) return;
    const kd::Template* popUpTemplate = ResourceLoad::GetObject("GetScore04");
    if (!popUpTemplate) throw std::logic_error("missing pop-up template 'Stage/GetScore04'");
    // Parented beside the car, not under it, so the pop-up doesn't fly off and spin with the
    // wreck.
    kd::GameObject& popUp = s.instantiate(*popUpTemplate, gameObject().parent());
    popUp.transform().setPosition(transform().position() + kd::Vec3{0.0f, 1.0f, 0.0f});
    GetScore* score = popUp.getComponent<GetScore>();
    if (!score) throw std::logic_error("pop-up template 'Stage/GetScore04' has no GetScore");
    score->SetScore(80);
}

void NormalCar::Fired(bool left) {
    kd::Transform& t = transform();
    const kd::Vec3 p = t.position();
    const float x1 = left ? -7.0f : 7.0f;
    // Height is relative to the car: from y -2 it ends between 6 and 10.
    const float y1 = p.y + scene().random().range(8.0f, 12.0f);
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene());
    tweens.move(t, {x1, y1, p.z}, 1.0f);
    tweens.rotate(t, -270.0f, 1.0f, kd::RotateMode::Whole);
}
