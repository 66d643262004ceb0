/*
 * Caches the can's sprite renderer on waking, so that Pickup can hand it to PlayPickup.
 */
#include "game/vehicles/ObjectFuel.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "game/vehicles/PickupEffect.h"

void ObjectFuel::awake() {
    _sprite = gameObject().getComponent<kd::SpriteRenderer>();
}

void ObjectFuel::Pickup() {
    PlayPickup(*this, _sprite, {"Effect_PickupFuel", "GetScore03", 20});
}
