// The police line: brings police cars up behind the player's car one at a time, creeping closer as police
// time grows, dropping back during a turbo and after a crash.
#pragma once

#include "engine/core/Object.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"
#include "game/core/MessageListener.h"

/// Sits on an object carried by the player's car root, so that its local y is measured from the car: at
/// StarPosY it waits far below, at FronMoveY it is level with the car. The police car in play is its child.
class PoliceLine : public MessageListener {
public:
    /// Shortest and longest wait before a new police car, in seconds of scaled time.
    static constexpr float MinDelay = 2.0f;
    static constexpr float MaxDelay = 4.0f;
    /// Local y where the line waits.
    static constexpr float StarPosY = -7.3f;
    /// Below this local y the line first jumps up quickly (to JumpPosY in JumpTime).
    static constexpr float SpeedUpMaxPosY = -5.5f;
    static constexpr float JumpPosY = -5.3f;
    static constexpr float JumpTime = 0.2f;
    /// Local y of the catch, level with the player's car.
    static constexpr float FronMoveY = 0.0f;
    /// Approach pace at the start of a run, in seconds per unit of y; each speed-up takes SpeedUpRate off it,
    /// down to MinSpeedRate.
    static constexpr float BaseSpeedRate = 3.0f;
    static constexpr float SpeedUpRate = 0.5f;
    static constexpr float MinSpeedRate = 0.5f;
    /// Seconds of police time between two speed-ups.
    static constexpr float BaseSpeedUpTime = 10.0f;
    /// Retreat pace during a turbo, in seconds per unit of y.
    static constexpr float RetreatRate = 1.0f;

    /// The police car template; each instance carries a NewPoliceCar. Must be set before the first car.
    const kd::Template* PoliceObject = nullptr;

    /// The speed-up clock: runs only while a police car is present.
    /// Checks that the scene gave the police template.
    void start() override;
    void update() override;

    /// The police car in play, or nullptr (a wrecked or destroyed one no longer counts).
    kd::GameObject* CurrentPolice() const;
    /// The approach pace now, seconds per unit of y.
    float SpeedRate() const { return _baseSpeedRate; }
    /// Seconds of police time left until the next speed-up.
    float CheckSpeedUpTime() const { return _checkSpeedUpTime; }
    /// The lane a new police car starts in; -1 before any lane command.
    int CurrentKestrinLine() const { return _currentKestrinLine; }
    /// Whether the player's turbo runs, as the line was told.
    bool TurboMode() const { return _turboMode; }

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    /// Drops any pending car and puts the line back at StarPosY.
    void StopPolice();
    /// Starts the wait for a new police car (not during a turbo).
    void MovePolice();
    /// Makes a police car at the line's origin in the last commanded lane.
    void CreatPolice();
    /// Brings the line up towards the car: a quick jump first when it is far below.
    void MoveUp();
    /// Sends the line back to StarPosY at RetreatRate (turbo start).
    void MoveDown();
    kd::Routine DelayMove();
    /// Pace and speed-up clock back to their run-start values.
    void ResetPace();

    int _currentKestrinLine = -1;
    float _baseSpeedRate = BaseSpeedRate;
    float _checkSpeedUpTime = BaseSpeedUpTime;
    kd::Ref<kd::GameObject> _currentPolice;
    bool _turboMode = false;
};
