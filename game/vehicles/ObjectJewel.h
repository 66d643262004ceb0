// ObjectJewel: a jewel on the road, taken by the player's car for 10 points.
#pragma once

#include "game/core/MessageListener.h"

namespace kd {
class SpriteRenderer;
}

/// On a pickup object tagged "Jewel" with a trigger collider; registers no messages.
class ObjectJewel : public MessageListener {
public:
    /// Hides the jewel and plays "Effect_PickupJewel" with the "GetScore01" pop-up showing 10.
    void Pickup();

protected:
    void AwakeImpl() override;

private:
    kd::SpriteRenderer* _sprite = nullptr;
};
