// NewPoliceCar: one police car of the police line. It follows the player's lane commands 0.2 s late, blinks
// invincible for its first 3 s, spins its light bar, and is wrecked by the first traffic car it hits after
// that.
#pragma once

#include "engine/core/Math.h"
#include "engine/routines/Routine.h"
#include "game/core/MessageListener.h"

#include <string>
#include <vector>

namespace kd {
class GameObject;
class SpriteRenderer;
class Transform;
struct Collision;
} // namespace kd

/// On the police car template's root (tag "Police"). The line places it and moves it up and down; the car
/// steers across the lanes by itself. The references come with the template, before the component wakes.
class NewPoliceCar : public MessageListener {
public:
    /// Delay between a lane command and the police car's lane change, seconds of scaled time.
    static constexpr float MoveDelay = 0.2f;
    /// Seconds a lane change takes per unit of x (half the player's speed).
    static constexpr float MoveSecondsPerUnit = 0.1f;
    /// Tilt during a lane change, degrees about z (positive: turning left).
    static constexpr float TiltDegrees = 35.0f;
    /// Seconds of invincibility (and blinking) after Set.
    static constexpr float InvincibleTime = 3.0f;
    /// Alpha the body blinks down to, and the duration of one blink leg.
    static constexpr float BlinkAlpha = 0.3f;
    static constexpr float BlinkTime = 0.2f;
    /// Seconds per turn of the light bar.
    static constexpr float LightBarTurnTime = 0.8f;
    /// Points of the crash pop-up, and its place above the wreck.
    static constexpr int CrashScore = 100;
    static constexpr kd::Vec3 PopUpOffset{0.0f, 1.0f, 0.0f};

    /// A police car with its template's parts: the light bar on the roof, the body sprite, and the crash
    /// effect (an inactive child shown at the contact point). A missing one is a set-up error when it wakes.
    NewPoliceCar(kd::Transform* lightBar, kd::SpriteRenderer* carImage, kd::GameObject* collisionEffect,
                 std::string wreckSprite = {})
        : LightBar(lightBar), CarIamge(carImage), CollisonEffect(collisionEffect),
          WreckSprite(std::move(wreckSprite)) {}

    kd::Transform* LightBar = nullptr;
    kd::SpriteRenderer* CarIamge = nullptr;
    kd::GameObject* CollisonEffect = nullptr;
    /// The body's look once wrecked (path relative to the assets folder); empty keeps the body's look.
    std::string WreckSprite;

    /// Called by the line right after placing the car: lane `roadLine` (0..3) at once, or -1 to stay at
    /// x 0 until the next lane command; then the 3 s of invincibility start.
    void Set(int roadLine);
    /// Only traffic cars count: while invincible the police car knocks them away, afterwards the first one
    /// wrecks it. A wreck ignores further contacts.
    void onCollisionEnter(const kd::Collision& collision) override;

    bool Invincible() const { return _invincibility; }
    /// True once crashed into a traffic car.
    bool Wrecked() const { return _collision; }
    /// The lane the car is in or moving to; -1 for none.
    int CurrentRoadLine() const { return _currentRoadLine; }
    /// The newest lane commanded to the player's car; -1 for none.
    int ReadyMoveRoadLine() const { return _readyMoveRoadLine; }
    /// The lane centres in local x, lane 0 first.
    const std::vector<float>& RoadPositions() const { return _roadPositionXList; }

protected:
    void AwakeImpl() override;
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    kd::Routine MovePolice();
    void StartInvincibility();
    kd::Routine StopInvincibility();
    /// Stops the routines, drops the object.
    void Leave();
    /// The crash into the traffic car hit by `collision`.
    void Crash(const kd::Collision& collision, kd::GameObject& trafficCar);
    bool Gone() const;

    int _currentRoadLine = -1;
    int _readyMoveRoadLine = -1;
    bool _readyMove = false;
    std::vector<float> _roadPositionXList;
    bool _collision = false;
    kd::RoutineHandle _moveRoutine;
    bool _invincibility = false;
};
