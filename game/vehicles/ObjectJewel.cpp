/*
 * Caches the jewel's sprite renderer in AwakeImpl, so that Pickup can hand it to PlayPickup.
 */
#include "game/vehicles/ObjectJewel.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "game/vehicles/PickupEffect.h"

void ObjectJewel::AwakeImpl() {
    _sprite = gameObject().getComponent<kd::SpriteRenderer>();
}

void ObjectJewel::Pickup() {
    PlayPickup(*this, _sprite, {"Effect_PickupJewel", "GetScore01", 10});
}
