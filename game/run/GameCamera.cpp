#include "game/run/GameCamera.h"

#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "game/run/MotionSettings.h"

void GameCamera::AddMessageListener() {
    AddListener(MessageID::Event_CatchBoss);
    AddListener(MessageID::Event_Collision_Police);
    AddListener(MessageID::Event_Start_Turbo);
    AddListener(MessageID::Event_End_Turbo);
    AddListener(MessageID::Event_GameReset);
}

void GameCamera::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Event_GameReset:
        Rest();
        break;
    case MessageID::Event_CatchBoss:
        Shake(0.3f, 0.2f, 5.0f, 1.0f);
        break;
    case MessageID::Event_Collision_Police:
        Shake(0.2f, 0.1f, 3.0f, 0.5f);
        break;
    default:
        break;
    }
}

void GameCamera::Rest() {
    kd::TweenEngine::of(scene()).killAll(transform());
    transform().setLocalPosition({0.0f, 0.0f, 0.0f});
}

void GameCamera::Shake(float duration, float strength, float vibrato, float randomness) {
    Rest();
    // Reduced motion keeps the shake with no amplitude: it draws the same random directions, so a run plays
    // the same (and its replay matches) whichever way the option is set.
    const float amplitude = ReducedMotionOn(Motion.get()) ? 0.0f : strength;
    kd::TweenEngine::of(scene())
        .shakePosition(transform(), duration, amplitude, vibrato, randomness, false, true)
        .setEase(kd::Ease::OutQuad)
        .setUnscaled(true);
}
