/*
 * Runs a police car that follows the lane commands after a delay and can be wrecked by traffic.
 * Set places it and opens a blinking spell of invincibility, which a routine ends after
 * InvincibleTime. During the spell a traffic car it hits is knocked away; afterwards the same
 * contact leads to Crash, which hangs the police car on the traffic car. From then on _collision
 * makes OnMessage and onCollisionEnter return early. AwakeImpl must have filled the lane list
 * before Set is given a lane.
 */
#include "game/vehicles/NewPoliceCar.h"

#include "engine/physics/Collider.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "game/core/RequireReferences.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameTag.h"
#include "game/vehicles/GetScore.h"
#include "game/vehicles/NormalCar.h"
#include "game/world/ResourceLoad.h"
#include "game/world/RoadLanes.h"

#include <cmath>
#include <stdexcept>

namespace {
// The traffic car a collider belongs to: on the collider's object, else on the object hearing its contacts.
NormalCar* trafficCarOf(kd::Collider& collider) {
    if (auto* car = collider.gameObject().getComponent<NormalCar>()) return car;
    return collider.attachedObject().getComponent<NormalCar>();
}
} // namespace

void NewPoliceCar::AwakeImpl() {
    RequireReferences(*this,
                      {{"LightBar", LightBar}, {"CarIamge", CarIamge}, {"CollisonEffect", CollisonEffect}});
    _roadPositionXList.assign(RoadLaneX.begin(), RoadLaneX.end());
}

void NewPoliceCar::AddMessageListener() {
    AddListener(MessageID::Event_Touch_RoadLine);
    AddListener(MessageID::Event_Move_Police);
    AddListener(MessageID::Event_Reset_Police);
    AddListener(MessageID::Event_GameReset);
    AddListener(MessageID::Call_GameContinue);
    AddListener(MessageID::Event_CatchBoss);

    // The light bar turns for as long as the car exists, one turn per LightBarTurnTime.
    kd::TweenEngine::of(scene())
        .rotateLocal(*LightBar, 359.0f, LightBarTurnTime, kd::RotateMode::Whole)
        .setEase(kd::Ease::Linear)
        .setLoops(-1, kd::LoopType::Restart);
}

// Already true once a destroy has been requested, so a car on its way out no longer reacts to
// messages or contacts.
bool NewPoliceCar::Gone() const {
    return !alive() || gameObject().destroyRequested();
}

void NewPoliceCar::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    if (Gone() || _collision) return;
    switch (msgID) {
    case MessageID::Event_Touch_RoadLine:
        // Commands during the delay only replace the target: the pending step takes the newest lane.
        _readyMoveRoadLine = PayloadAs<int>(data);
        if (_readyMove) return;
        _readyMove = true;
        if (_moveRoutine) stopRoutine(_moveRoutine);
        _moveRoutine = startRoutine(MovePolice());
        break;
    case MessageID::Event_GameReset:
    case MessageID::Call_GameContinue:
        Leave();
        break;
    case MessageID::Event_CatchBoss:
        // Frozen where it is: a lane change stops half-way, the blink never ends.
        stopAllRoutines();
        // Stops the slide and the tilt alone; the light bar and the blink are tweens on other
        // targets and carry on.
        kd::TweenEngine::of(scene()).killAll(transform());
        break;
    default:
        break;
    }
}

void NewPoliceCar::Leave() {
    // Ends a pending lane step and the invincibility timer before the destroy is requested.
    stopAllRoutines();
    scene().destroy(&gameObject());
}

// A negative lane leaves position and lane fields as they are, but the invincible spell starts all
// the same. A lane past the end of the list throws from at().
void NewPoliceCar::Set(int roadLine) {
    if (roadLine >= 0) {
        // Setting both to the same lane means MovePolice finds nothing to do until a command names
        // another one.
        _currentRoadLine = _readyMoveRoadLine = roadLine;
        kd::Vec3 p = transform().localPosition();
        p.x = _roadPositionXList.at(static_cast<std::size_t>(roadLine));
        transform().setLocalPosition(p);
    }
    StartInvincibility();
}

void NewPoliceCar::StartInvincibility() {
    _invincibility = true;
    kd::TweenEngine::of(scene())
        .fadeAlpha(*CarIamge, BlinkAlpha, BlinkTime)
        .setEase(kd::Ease::Linear)
        .setLoops(-1, kd::LoopType::Yoyo);
    startRoutine(StopInvincibility());
}

// This is the timer of the spell: started together with the blink, it waits first and then undoes
// what StartInvincibility set up.
kd::Routine NewPoliceCar::StopInvincibility() {
    co_await kd::waitSeconds(InvincibleTime);
    _invincibility = false;
    // The blink loops without end and would overwrite the colour set next, so it has to be killed
    // first.
    kd::TweenEngine::of(scene()).killAll(*CarIamge);
    CarIamge->setColor({1.0f, 1.0f, 1.0f, 1.0f});
}

kd::Routine NewPoliceCar::MovePolice() {
    co_await kd::waitSeconds(MoveDelay);
    // Compared after the wait, so a command to leave and another to return within the delay cancel
    // out and the car stays put.
    if (_currentRoadLine != _readyMoveRoadLine) {
        // Recorded as the slide starts, not on arrival.
        _currentRoadLine = _readyMoveRoadLine;
        const float target = _roadPositionXList.at(static_cast<std::size_t>(_currentRoadLine));
        const float x0 = transform().localPosition().x;
        const float d = std::abs(target - x0) * MoveSecondsPerUnit;
        auto& tweens = kd::TweenEngine::of(scene());
        // A slide from an earlier step may still be running; the new one takes over from the x
        // reached so far.
        tweens.killAll(transform());
        tweens.moveLocalX(transform(), target, d).setEase(kd::Ease::Linear);
        const float tilt = target < x0 ? TiltDegrees : -TiltDegrees;
        // The tilt lasts 0.9 of the slide and the return to upright 0.1, so both finish together
        // with it.
        tweens.rotateLocal(transform(), tilt, 0.9f * d).setEase(kd::Ease::Linear).onComplete([this, d] {
            kd::TweenEngine::of(scene()).rotateLocal(transform(), 0.0f, 0.1f * d).setEase(kd::Ease::Linear);
        });
    }
    // Cleared while the slide may still be under way, so the next command can start its own delay
    // without waiting for the car to arrive.
    _readyMove = false;
}

void NewPoliceCar::onCollisionEnter(const kd::Collision& collision) {
    // A wreck rides on its traffic car and never crashes twice.
    if (Gone() || _collision || !collision.collider) return;
    kd::Collider& other = *collision.collider;
    if (other.tag() != GameTag::NormalCar) return;
    // The tag sits on the collider, but the component may be on the object that hears its
    // contacts, so both are searched.
    NormalCar* traffic = trafficCarOf(other);
    if (!traffic)
        throw std::logic_error("NewPoliceCar: object '" + other.gameObject().name() +
                               "' is tagged NormalCar but has no NormalCar");
    const kd::Vec3 point{collision.point.x, collision.point.y, 0.0f};
    if (_invincibility) {
        // Knocked off the road; no pop-up, no score, no message.
        traffic->Collision(collision.normal, point, false);
        return;
    }
    Crash(collision, traffic->gameObject());
}

void NewPoliceCar::Crash(const kd::Collision& collision, kd::GameObject& trafficCar) {
    // Must come before the change of parent: the slide drives local x, which is measured from the
    // traffic car once the wreck hangs on it.
    kd::TweenEngine::of(scene()).killAll(transform());
    SendMessage(MessageID::Event_Collision_Police);
    SendMessage(MessageID::Event_Destroy_Police);

    // Leaves the line and rides on with the traffic car.
    gameObject().setParent(&trafficCar, true);
    // From here Event_GameReset and Call_GameContinue no longer reach Leave.
    _collision = true;
    if (!WreckSprite.empty()) CarIamge->setSprite(WreckSprite);

    CollisonEffect->setActive(true);
    CollisonEffect->transform().setPosition({collision.point.x, collision.point.y, 0.0f});

    const kd::Template* popUpTemplate = ResourceLoad::GetObject("GetScore04");
    if (!popUpTemplate) throw std::logic_error("NewPoliceCar: missing pop-up template 'Stage/GetScore04'");
    // A child of the wreck, so the score travels along with it.
    kd::GameObject& popUp = scene().instantiate(*popUpTemplate, &gameObject());
    popUp.transform().setLocalPosition(PopUpOffset);
    GetScore* score = popUp.getComponent<GetScore>();
    if (!score) throw std::logic_error("NewPoliceCar: pop-up template 'Stage/GetScore04' has no GetScore");
    score->SetScore(CrashScore);

    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                         GameAnalytics::Parameter::Play_CrashPolice, "");
}
