/*
 * Steers the player's car from messages and physics contacts. OnMessage turns commands into lane
 * changes and turbo switches, update pushes the root along y at _speedRate, and tweens move the
 * child LeftRightMoveCar in x, y and tilt. Contacts with traffic, items and police end in messages
 * to the rest of the game. _held is set by a catch and blocks Move until Call_GameStart,
 * Call_GameContinue or Reset clears it, while _invincibility decides whether traffic is smashed or
 * stops the car.
 */
#include "game/vehicles/NewKestrinCar.h"

#include "engine/physics/Collider.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "game/core/RequireReferences.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameTag.h"
#include "game/vehicles/GetScore.h"
#include "game/vehicles/GlowOverlay.h"
#include "game/vehicles/NormalCar.h"
#include "game/vehicles/ObjectFuel.h"
#include "game/vehicles/ObjectInvincibility.h"
#include "game/vehicles/ObjectJewel.h"
#include "game/world/ResourceLoad.h"
#include "game/world/RoadLanes.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {
// The low end of the pulse: alpha falls from 1 to 0.5 in 0.5 s and climbs back in the same time,
// so a full beat lasts 1 s.
constexpr float PulseAlpha = 0.5f;
constexpr float PulseSeconds = 0.5f;
constexpr float TurboShift = 1.0f;
constexpr float ShiftInSeconds = 0.5f;
constexpr float ShiftOutSeconds = 1.0f;

// Looks on the collider's own object only. A tagged object without its component throws at the
// first contact instead of being passed over; `what` merely words the message.
template <class T> T& componentOf(kd::Collider& collider, const char* what) {
    T* component = collider.gameObject().getComponent<T>();
    if (!component)
        throw std::logic_error(std::string(what) + " '" + collider.gameObject().name() +
                               "' lacks its component");
    return *component;
}
} // namespace

void NewKestrinCar::AwakeImpl() {
    _roadPositionXList.assign(RoadLaneX.begin(), RoadLaneX.end());
}

void NewKestrinCar::AddMessageListener() {
    AddListener(MessageID::Event_Touch_RoadLine);
    AddListener(MessageID::Show_MenuWindow);
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Event_GameConitnue);
    AddListener(MessageID::Event_GameOver);
    AddListener(MessageID::Call_GameContinue);
    AddListener(MessageID::Event_GameReset);
    AddListener(MessageID::Event_Start_Turbo);
    AddListener(MessageID::Event_End_Almost_Turbo);
    AddListener(MessageID::Event_End_Turbo);
    AddListener(MessageID::Event_Item_FullFuel);
    AddListener(MessageID::Event_Get_DIstanceScore);
}

void NewKestrinCar::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Event_Touch_RoadLine:
        Move(PayloadAs<int>(data));
        break;
    case MessageID::Call_GameStart:
        _held = false;
        // -1 stands for no lane, so the next touch moves the car even if it names the lane used
        // last.
        _currentRoadLine = -1;
        DestroyEffect->setActive(false);
        StopInvincibility();
        sendSpeedRate();
        break;
    case MessageID::Event_GameConitnue:
    case MessageID::Event_GameOver:
        // _lastRoadLine keeps its value here, because Call_GameContinue steers back to it.
        _currentRoadLine = -1;
        break;
    case MessageID::Call_GameContinue:
        // The gauge fills and its turbo starts, so a continued run resumes invincible.
        SendMessage(MessageID::Event_Item_FullFuel);
        // Both fields must be cleared before Move, which returns early for the current lane and
        // for a held car. If no lane was taken since the last Reset, _lastRoadLine is -1 too and
        // Move returns without throwing.
        _currentRoadLine = -1;
        _held = false;
        Move(_lastRoadLine);
        DestroyEffect->setActive(false);
        break;
    case MessageID::Event_GameReset:
        Reset();
        break;
    case MessageID::Event_Start_Turbo:
        StartInvincibility();
        sendSpeedRate();
        break;
    case MessageID::Event_End_Almost_Turbo:
        StopReadyInvincibility();
        break;
    case MessageID::Event_End_Turbo:
        StopInvincibility();
        sendSpeedRate();
        break;
    case MessageID::Event_Get_DIstanceScore:
        showDistanceBonus();
        break;
    default:
        break;
    }
}

void NewKestrinCar::start() {
    RequireReferences(*this, {{"CarIamge", CarIamge},
                              {"ExhaustEffect", ExhaustEffect},
                              {"TurboEffect", TurboEffect},
                              {"DestroyEffect", DestroyEffect},
                              {"InvincibilityImage", InvincibilityImage},
                              {"LeftRightMoveCar", LeftRightMoveCar},
                              {"Distance", Distance}});
}

void NewKestrinCar::update() {
    kd::Transform& t = transform();
    const kd::Vec3 p = t.localPosition();
    // The rate is read anew each frame, so a turbo doubles the pace at once without a ramp: at
    // 0.02 s per frame the step grows from 0.1 to 0.2 units.
    t.setLocalPosition({p.x, p.y + scene().clock().deltaTime() * _speedRate, p.z});
}

void NewKestrinCar::Move(int moveIndex) {
    // Tested before the range check, so -1 is ignored while no lane is set, and a held car ignores
    // even a bad index.
    if (moveIndex == _currentRoadLine || _held) return;
    if (moveIndex < 0 || moveIndex >= static_cast<int>(_roadPositionXList.size())) {
        throw std::out_of_range("lane index " + std::to_string(moveIndex) + " is outside 0.." +
                                std::to_string(_roadPositionXList.size() - 1));
    }
    // The two part ways later: the end of a run forgets the current lane but not the last one.
    _currentRoadLine = _lastRoadLine = moveIndex;

    const float target = _roadPositionXList[static_cast<std::size_t>(moveIndex)];
    const float x0 = LeftRightMoveCar->localPosition().x;
    const float tilt = target < x0 ? TiltDegrees : -TiltDegrees;
    // Measured from where the child stands now, which may be between lanes. From x 0 to x 2 the
    // slide takes 2 * 0.05 = 0.1 s.
    const float d = std::abs(target - x0) * MoveSecondsPerUnit;

    killMoveTweens();
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene());
    tweens.moveLocalX(*LeftRightMoveCar, target, d).setEase(kd::Ease::Linear);
    kd::Transform* visible = LeftRightMoveCar;
    // Leaning takes 0.9 of the slide and levelling out 0.1, so the car is upright as it arrives:
    // 0.09 s and 0.01 s of a 0.1 s slide. The callback holds the child and the engine, so both
    // must outlive the tween.
    tweens.rotateLocal(*visible, tilt, 0.9f * d).setEase(kd::Ease::Linear).onComplete([visible, d, &tweens] {
        tweens.rotateLocal(*visible, 0.0f, 0.1f * d).setEase(kd::Ease::Linear);
    });
}

void NewKestrinCar::Reset() {
    _held = false;
    _currentRoadLine = -1;
    _lastRoadLine = -1;
    _speedRate = MinSpeed;
    sendSpeedRate();
    // Comes before the positions are set: a slide, tilt or turbo shift still running on the child
    // would pull it away from the origin again.
    killMoveTweens();
    transform().setPosition({0.0f, 0.0f, 0.0f});
    // A world position, so the root has to be moved first; moving it afterwards would carry the
    // child along.
    LeftRightMoveCar->setPosition({0.0f, 0.0f, 0.0f});
    transform().setLocalEulerZ(0.0f);
    LeftRightMoveCar->setLocalEulerZ(0.0f);
    _invincibility = false;
    showOrdinaryLook();
    stopPulse();
}

void NewKestrinCar::StartInvincibility() {
    _speedRate = MaxSpeed;
    _invincibility = true;
    // Set before the pulse starts, since the tween reads its starting alpha from the glow; a
    // leftover 0.5 would leave it nothing to swing between.
    InvincibilityImage->setAlpha(1.0f);
    InvincibilityImage->gameObject().setActive(true);
    startPulse();
    ExhaustEffect->setActive(false);
    TurboEffect->setActive(true);
    shiftTo(TurboShift, ShiftInSeconds);
}

// Also run at Call_GameStart, so it must work when no turbo is on. Like StartInvincibility it does
// not send the new speed rate; OnMessage does that after the call, and so must any other caller.
void NewKestrinCar::StopInvincibility() {
    _speedRate = MinSpeed;
    _invincibility = false;
    showOrdinaryLook();
    shiftTo(0.0f, ShiftOutSeconds);
    stopPulse();
}

// Leaves _invincibility, the speed and the turbo flame as they are; just the pulse begins again,
// as a cue that the turbo is nearly over.
void NewKestrinCar::StopReadyInvincibility() {
    InvincibilityImage->setAlpha(1.0f);
    stopPulse();
    startPulse();
}

void NewKestrinCar::BeHeld() {
    // Set before the message goes out, so that a lane command sent in reply is already ignored.
    _held = true;
    killMoveTweens();
    SendMessage(MessageID::Event_CatchBoss);
}

void NewKestrinCar::onCollisionEnter(const kd::Collision& collision) {
    if (!collision.collider || collision.collider->tag() != GameTag::NormalCar) return;
    const kd::Vec3 point{collision.point.x, collision.point.y, 0.0f};
    // The traffic car takes the hit and the run goes on; the return keeps the catch below from
    // following.
    if (_invincibility) {
        componentOf<NormalCar>(*collision.collider, "traffic car").Collision(collision.normal, point, true);
        SendMessage(MessageID::Event_Collision_NormalCar);
        GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                             GameAnalytics::Parameter::Play_CrashKestrin_Car, "");
        return;
    }
    // Stopped by traffic: the traffic car stops blocking, so that a continued run drives through it.
    collision.collider->setTrigger(true);
    BeHeld();
    // Shown afresh, so that its burst plays from the start at the contact point.
    DestroyEffect->setActive(false);
    DestroyEffect->transform().setPosition(point);
    DestroyEffect->setActive(true);
}

void NewKestrinCar::onTriggerEnter(kd::Collider& other) {
    const std::string& tag = other.tag();
    if (tag == GameTag::Jewel) {
        componentOf<ObjectJewel>(other, "jewel").Pickup();
        SendMessage(MessageID::Event_Item_Jewel);
    } else if (tag == GameTag::Fuel) {
        componentOf<ObjectFuel>(other, "fuel").Pickup();
        SendMessage(MessageID::Event_Item_Fuel, CarPayload{kd::Ref<kd::Component>(this)});
    } else if (tag == GameTag::Invincibility) {
        componentOf<ObjectInvincibility>(other, "invincibility item").Pickup();
        // Does not start the invincibility itself: that happens when Event_Start_Turbo reaches
        // OnMessage.
        SendMessage(MessageID::Event_Item_FullFuel, CarPayload{kd::Ref<kd::Component>(this)});
    } else if (tag == GameTag::Police) {
        BeHeld();
        GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                             GameAnalytics::Parameter::Play_CrashKestrin_Police, "");
    }
}

void NewKestrinCar::showOrdinaryLook() {
    // A colour tween left running on the body would overwrite the white set next.
    kd::TweenEngine::of(scene()).killAll(*CarIamge);
    CarIamge->setColor({1.0f, 1.0f, 1.0f, 1.0f});
    InvincibilityImage->gameObject().setActive(false);
    ExhaustEffect->setActive(true);
    TurboEffect->setActive(false);
}

void NewKestrinCar::startPulse() {
    stopPulse();
    GlowOverlay* glow = InvincibilityImage;
    if (glow->Steady()) { // reduced motion: a steady glow at full alpha
        glow->setAlpha(1.0f);
        return;
    }
    // Loops without end, so the handle must be kept for stopPulse. Steady is asked just once per
    // start, so a setting changed during a turbo reaches the pulse at the next startPulse.
    _invincibilityTween = kd::TweenEngine::of(scene())
                              .value<float>(
                                  *glow, [glow] { return glow->alpha(); },
                                  [glow](float a) { glow->setAlpha(a); }, PulseAlpha, PulseSeconds)
                              .setLoops(-1, kd::LoopType::Yoyo);
}

// May be called with no pulse running, as startPulse and Call_GameStart can do.
void NewKestrinCar::stopPulse() {
    if (_invincibilityTween) _invincibilityTween.kill();
    _invincibilityTween.reset();
}

void NewKestrinCar::showDistanceBonus() {
    const kd::Template* popUpTemplate = ResourceLoad::GetObject("GetScore04");
    if (!popUpTemplate) throw std::logic_error("missing pop-up template 'Stage/GetScore04'");
    kd::GameObject& popUp = scene().instantiate(*popUpTemplate, &Distance->gameObject());
    popUp.transform().setLocalPosition({0.0f, 0.6f, 0.0f});
    GetScore* score = popUp.getComponent<GetScore>();
    if (!score) throw std::logic_error("pop-up template 'Stage/GetScore04' has no GetScore");
    score->SetScore(100);
    // Leaves time for the whole float-and-fade, which ends after 0.5 + 0.2 = 0.7 s.
    score->Remove(1.0f);
}

void NewKestrinCar::sendSpeedRate() {
    SendMessage(MessageID::Event_Update_SpeedRate, _speedRate);
}

// Stops the old shift by its handle, because killAll on the child would also cut off a lane slide
// in progress.
void NewKestrinCar::shiftTo(float y, float seconds) {
    // Two shifts at once would fight over the same y; the newer one wins.
    if (_shiftTween) _shiftTween.kill();
    _shiftTween =
        kd::TweenEngine::of(scene()).moveLocalY(*LeftRightMoveCar, y, seconds).setEase(kd::Ease::OutQuad);
}

void NewKestrinCar::killMoveTweens() {
    kd::TweenEngine::of(scene()).killAll(*LeftRightMoveCar);
}
