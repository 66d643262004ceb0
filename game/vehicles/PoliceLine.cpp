/*
 * Turns game messages into the movement of one object whose local y carries the police car along
 * as its child. MovePolice starts a random wait, after which DelayMove creates the car and MoveUp
 * tweens the line towards the player. Turbo sends the line back down, while a crash or restart
 * goes through StopPolice before a new wait begins. The pace in _baseSpeedRate is shortened by
 * update and read whenever MoveUp starts a creep.
 */
#include "game/vehicles/PoliceLine.h"

#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "game/core/RequireReferences.h"
#include "game/vehicles/NewPoliceCar.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

void PoliceLine::AddMessageListener() {
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Call_GameContinue);
    AddListener(MessageID::Event_GameConitnue);
    AddListener(MessageID::Event_GameReset);
    AddListener(MessageID::Event_Collision_Police);
    AddListener(MessageID::Event_Touch_RoadLine);
    AddListener(MessageID::Event_Start_Turbo);
    AddListener(MessageID::Event_End_Turbo);
    AddListener(MessageID::Event_CatchBoss);
}

void PoliceLine::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Call_GameStart:
    case MessageID::Call_GameContinue:
        ResetPace();
        _currentPolice.reset();
        StopPolice();
        MovePolice();
        break;
    case MessageID::Event_GameConitnue:
        // Frozen where it stands: no pending car, no move.
        stopAllRoutines();
        kd::TweenEngine::of(scene()).killAll(transform());
        break;
    case MessageID::Event_GameReset:
        _currentKestrinLine = -1;
        ResetPace();
        _turboMode = false;
        StopPolice();
        break;
    case MessageID::Event_Collision_Police:
        // The wreck stays on the road; the pace keeps what police time has earned.
        _currentPolice.reset();
        StopPolice();
        MovePolice();
        break;
    case MessageID::Event_Touch_RoadLine:
        _currentKestrinLine = PayloadAs<int>(data);
        break;
    case MessageID::Event_Start_Turbo:
        _turboMode = true;
        MoveDown();
        break;
    case MessageID::Event_End_Turbo:
        _turboMode = false;
        // A car that was in play when turbo began is brought back up; without one, a new wait
        // starts.
        if (CurrentPolice()) {
            MoveUp();
        } else {
            MovePolice();
        }
        break;
    default:
        break;
    }
}

kd::GameObject* PoliceLine::CurrentPolice() const {
    kd::GameObject* police = _currentPolice.get();
    // An object already marked for destruction may still be reachable through the reference, so it
    // is filtered out here.
    return (police && !police->destroyRequested()) ? police : nullptr;
}

void PoliceLine::update() {
    if (!CurrentPolice() || _checkSpeedUpTime <= 0.0f) return;
    _checkSpeedUpTime -= scene().clock().deltaTime();
    if (_checkSpeedUpTime <= 0.0f) {
        // Five speed-ups take the pace from 3.0 to its floor of 0.5. A creep already under way
        // keeps its duration; the new pace counts from the next MoveUp.
        _baseSpeedRate = std::max(_baseSpeedRate - SpeedUpRate, MinSpeedRate);
        _checkSpeedUpTime = BaseSpeedUpTime;
    }
}

void PoliceLine::ResetPace() {
    _baseSpeedRate = BaseSpeedRate;
    _checkSpeedUpTime = BaseSpeedUpTime;
}

void PoliceLine::StopPolice() {
    stopAllRoutines();
    // The tweens must go before y is set, or a running one would move the line away from StarPosY
    // again.
    kd::TweenEngine::of(scene()).killAll(transform());
    kd::Vec3 p = transform().localPosition();
    p.y = StarPosY;
    transform().setLocalPosition(p);
    SendMessage(MessageID::Event_Reset_Police);
}

void PoliceLine::MovePolice() {
    if (_turboMode) return;
    SendMessage(MessageID::Event_MoveReady_Police);
    startRoutine(DelayMove());
}

kd::Routine PoliceLine::DelayMove() {
    co_await kd::waitSeconds(scene().random().range(MinDelay, MaxDelay));
    // Turbo may have begun during the wait. No car is made then; the end of turbo starts a new
    // wait.
    if (_turboMode) co_return;
    CreatPolice();
    MoveUp();
}

void PoliceLine::start() {
    RequireReferences(*this, {{"PoliceObject", PoliceObject}});
}

void PoliceLine::CreatPolice() {
    kd::GameObject& police = scene().instantiate(*PoliceObject);
    NewPoliceCar* car = police.getComponent<NewPoliceCar>();
    if (!car) {
        // The instance already exists in the scene, so it is removed before the throw rather than
        // left behind without a controller.
        scene().destroy(&police);
        throw std::logic_error("PoliceLine: the police template '" + PoliceObject->name +
                               "' has no NewPoliceCar");
    }
    _currentPolice = &police;
    police.setParent(&gameObject(), true);
    police.transform().setLocalPosition({0.0f, 0.0f, 0.0f});
    // Comes last, because Set expects the car to be placed already.
    car->Set(_currentKestrinLine);
}

void PoliceLine::MoveUp() {
    if (!CurrentPolice()) return;
    auto& tweens = kd::TweenEngine::of(scene());
    tweens.killAll(transform());
    const float y = transform().localPosition().y;
    // From -7.3 the line jumps to -5.3, and the completion call then takes the other branch.
    // JumpPosY must stay at or above SpeedUpMaxPosY, or the jump would repeat without end.
    if (y < SpeedUpMaxPosY) {
        // The quick jump uses the project's default ease, then the creep starts from where it landed.
        tweens.moveLocalY(transform(), JumpPosY, JumpTime).onComplete([this] { MoveUp(); });
    } else {
        // Distance times pace gives the duration: from -5.3 the creep takes 15.9 s at pace 3.0 and
        // 2.65 s at 0.5.
        tweens.moveLocalY(transform(), FronMoveY, std::abs(FronMoveY - y) * _baseSpeedRate)
            .setEase(kd::Ease::Linear);
    }
}

void PoliceLine::MoveDown() {
    if (!CurrentPolice()) return;
    auto& tweens = kd::TweenEngine::of(scene());
    tweens.killAll(transform());
    const float y = transform().localPosition().y;
    // The duration follows the distance, so the speed is the same from anywhere: 7.3 s from level
    // with the player, 2 s from -5.3.
    tweens.moveLocalY(transform(), StarPosY, std::abs(StarPosY - y) * RetreatRate).setEase(kd::Ease::Linear);
}
