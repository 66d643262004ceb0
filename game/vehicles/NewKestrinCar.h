// NewKestrinCar: the player's car. It drives up the road, changes lane on command, turns invincible in a
// turbo, picks up items, smashes traffic while invincible and announces when it is caught.
#pragma once

#include "engine/tween/Tween.h"
#include "game/core/MessageListener.h"

#include <vector>

namespace kd {
class GameObject;
class SpriteRenderer;
class Transform;
class Collider;
struct Collision;
} // namespace kd

class GlowOverlay;

/// On the car's root object. The root only moves forward; lanes, tilt and the turbo shift move
/// LeftRightMoveCar, which carries the visible car and its collider (whose contacts reach this component).
class NewKestrinCar : public MessageListener {
public:
    /// Forward speed rate outside a turbo, units per second.
    static constexpr float MinSpeed = 5.0f;
    /// Forward speed rate while invincible.
    static constexpr float MaxSpeed = 10.0f;
    /// Seconds a lane change takes per unit of x.
    static constexpr float MoveSecondsPerUnit = 0.05f;
    /// Tilt during a lane change, degrees about z (positive: turning left).
    static constexpr float TiltDegrees = 35.0f;

    kd::SpriteRenderer* CarIamge = nullptr;  ///< the body; set back to opaque white when invincibility ends
    kd::GameObject* ExhaustEffect = nullptr; ///< shown while not invincible
    kd::GameObject* TurboEffect = nullptr;   ///< shown while invincible
    kd::GameObject* DestroyEffect = nullptr; ///< crash burst placed at the contact point of a catch
    GlowOverlay* InvincibilityImage =
        nullptr; ///< invincibility glow; shown with a pulsing alpha while invincible (steady if it says so)
    kd::Transform* LeftRightMoveCar = nullptr; ///< child of the root that carries the visible car
    kd::Transform* Distance = nullptr;         ///< anchor of the distance-bonus pop-up

    /// Checks that the scene gave every reference (a missing one is a set-up error).
    void start() override;
    /// Moves the root forward by the scaled frame time times the speed rate.
    void update() override;
    /// A traffic car stopped the car (a catch) or, while invincible, is smashed.
    void onCollisionEnter(const kd::Collision& collision) override;
    /// Pickups are taken; a police car catches the car.
    void onTriggerEnter(kd::Collider& other) override;

    /// Lane change to lane `moveIndex` (an index of RoadLaneX): slides and tilts LeftRightMoveCar; ignored
    /// for the current lane or while held. Throws std::out_of_range for any other index.
    void Move(int moveIndex);
    /// Back at the origin between lanes 1 and 2, at MinSpeed, not invincible, no lane; sends the speed rate.
    void Reset();
    /// MaxSpeed, glow pulsing, turbo flame on, the visible car pulls ahead.
    void StartInvincibility();
    /// MinSpeed, the ordinary look, the visible car drops back onto the root.
    void StopInvincibility();
    /// Restarts the glow's pulse from full alpha.
    void StopReadyInvincibility();
    /// The catch: holds the car where it is and sends Event_CatchBoss.
    void BeHeld();

    float SpeedRate() const { return _speedRate; }
    bool IsInvincible() const { return _invincibility; }
    bool IsHeld() const { return _held; }
    int CurrentRoadLine() const { return _currentRoadLine; }
    int LastRoadLine() const { return _lastRoadLine; }
    /// The lane centres in local x, lane 0 first.
    const std::vector<float>& RoadPositions() const { return _roadPositionXList; }

protected:
    void AwakeImpl() override;
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    /// Body opaque white, glow off, exhaust on, turbo flame off: the car outside a turbo.
    void showOrdinaryLook();
    void startPulse();
    void stopPulse();
    void showDistanceBonus();
    void sendSpeedRate();
    void killMoveTweens();
    void shiftTo(float y, float seconds);

    float _speedRate = MinSpeed;
    bool _invincibility = false;
    bool _held = false;
    std::vector<float> _roadPositionXList;
    int _currentRoadLine = -1;
    int _lastRoadLine = -1;
    kd::TweenHandle _invincibilityTween;
    kd::TweenHandle _shiftTween; // the turbo shift under way, stopped before the next one starts
};
