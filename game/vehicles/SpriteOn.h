// SpriteOn: switches a sprite between its white (on) and gray (off) look, for scene event bindings.
#pragma once

#include "engine/scene/Component.h"

namespace kd {
class SpriteRenderer;
}

/// Starts off (gray); On() and Off() switch the tint of `Sprite`.
class SpriteOn : public kd::Component {
public:
    /// The sprite it switches; when unset at start it takes the one on its own object.
    kd::SpriteRenderer* Sprite = nullptr;

    void start() override;
    /// Opaque white; nothing without a sprite.
    void On();
    /// Gray (0.5, 0.5, 0.5, 1); nothing without a sprite.
    void Off();
};
