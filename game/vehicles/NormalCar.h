// NormalCar: a traffic car that drifts along its lane in one of several looks and flies off the road when
// smashed.
#pragma once

#include "engine/core/Math.h"
#include "game/core/MessageListener.h"

#include <string>
#include <vector>

namespace kd {
class SpriteRenderer;
}

/// One look of a traffic car: its art and the art's world size (the collider is sized from it).
struct CarLook {
    std::string sprite;
    kd::Vec2 size{};
};

/// On an object tagged "NormalCar" with a solid box collider and a sprite renderer; registers no messages.
class NormalCar : public MessageListener {
public:
    enum class State { Move, Destroy };

    /// World y below which the traffic car removes itself.
    static constexpr float DestroyPosY = -7.0f;
    /// How much smaller than its art the collider is on each side (mirrors and tyres stick out).
    static constexpr float ColliderInset = 0.06f;

    /// Drives up the road (the player's direction) when true, down towards the player when false.
    bool Up = true;
    /// The looks to choose from at start; at least one.
    std::vector<CarLook> CarSpriteList;
    /// Optional drop shadow (a child); sized to the chosen look and kept to the lower right on screen.
    kd::SpriteRenderer* Shadow = nullptr;

    /// Start step: direction and facing, a drift speed of 0.1..1 units/s and a random look.
    void start() override;
    /// Drifts along the lane; removes the car once it is below DestroyPosY.
    void update() override;

    /// Smashed by an invincible car: becomes a trigger and flies off the road away from the strike (either
    /// side at even odds when struck from below), with "Effect_Collision" at `contactPosition`; `boss` (the
    /// player's car) also shows an 80-point "GetScore04" pop-up one unit above it. `dir` is the normal the
    /// striking car got.
    void Collision(kd::Vec2 dir, kd::Vec3 contactPosition, bool boss);

    State CurrentState() const { return _state; }
    float Speed() const { return _speed; }
    kd::Vec2 Dir() const { return _dir; }
    /// Index of the look chosen at start.
    int LookIndex() const { return _look; }

private:
    void Fired(bool left);

    bool _destroy = false;
    float _speed = 0.0f;
    kd::Vec2 _dir{};
    State _state = State::Move;
    int _look = -1;
};
