/*
 * Caches the star's sprite renderer on waking; Pickup passes it to PlayPickup with the star's own
 * look.
 */
#include "game/vehicles/ObjectInvincibility.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "game/vehicles/PickupEffect.h"

void ObjectInvincibility::awake() {
    _sprite = gameObject().getComponent<kd::SpriteRenderer>();
}

void ObjectInvincibility::Pickup() {
    PlayPickup(*this, _sprite, {"Effect_PickupInvincibility", "GetScore02", 50});
}
