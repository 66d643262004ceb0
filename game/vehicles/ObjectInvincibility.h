// ObjectInvincibility: an invincibility star on the road; it fills the fuel gauge at once (and scores 50).
#pragma once

#include "engine/scene/Component.h"

namespace kd {
class SpriteRenderer;
}

/// On a pickup object tagged "Invincibility" with a trigger collider.
class ObjectInvincibility : public kd::Component {
public:
    void awake() override;
    /// Hides the star and plays "Effect_PickupInvincibility" with the "GetScore02" pop-up showing 50.
    void Pickup();

private:
    kd::SpriteRenderer* _sprite = nullptr;
};
