// ObjectFuel: a fuel can on the road, taken by the player's car for one fuel unit and 20 points.
#pragma once

#include "engine/scene/Component.h"

namespace kd {
class SpriteRenderer;
}

/// On a pickup object tagged "Fuel" with a trigger collider.
class ObjectFuel : public kd::Component {
public:
    void awake() override;
    /// Hides the can and plays "Effect_PickupFuel" with the "GetScore03" pop-up showing 20.
    void Pickup();

private:
    kd::SpriteRenderer* _sprite = nullptr;
};
