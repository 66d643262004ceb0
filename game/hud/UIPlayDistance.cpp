/*
 * Messages start, stop and reset a metre count; while it runs, each frame adds to it, rewrites the
 * label and sends the new total. The speed rate is stored whether or not counting is on, and
 * neither a start nor a reset clears it.
 */
#include "game/hud/UIPlayDistance.h"

#include "engine/scene/Scene.h"
#include "game/core/RequireReferences.h"

#include <cmath>
#include <stdexcept>

namespace {
constexpr float MetresPerUnit = 5.0f;
}

void UIPlayDistance::AddMessageListener() {
    AddListener(MessageID::Call_GameContinue);
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Event_GameConitnue);
    AddListener(MessageID::Event_GameOver);
    AddListener(MessageID::Event_GameReset);
    AddListener(MessageID::Event_Update_SpeedRate);
}

void UIPlayDistance::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Call_GameContinue:
        // Continuing keeps the metres already driven, whereas a start sets them back to zero.
        _play = true;
        break;
    case MessageID::Call_GameStart:
        _distance = 0.0f;
        _play = true;
        break;
    case MessageID::Event_GameConitnue:
    case MessageID::Event_GameOver:
        _play = false;
        break;
    case MessageID::Event_GameReset:
        _distance = 0.0f;
        _play = false;
        // update leaves the label alone while counting is off, so the reset has to write the zero
        // itself.
        DistanceText->setText("0m");
        break;
    case MessageID::Event_Update_SpeedRate:
        _speedRate = PayloadAs<float>(data);
        break;
    default:
        break;
    }
}

std::string UIPlayDistance::DistanceLabel(float metres) {
    // 12.7 metres gives "12<size=2.4> m"; the tag affects only the unit after it.
    return std::to_string(static_cast<long long>(std::floor(metres))) + "<size=2.4> m";
}

void UIPlayDistance::start() {
    RequireReferences(*this, {{"DistanceText", DistanceText}});
    DistanceText->setText("0m");
}

void UIPlayDistance::update() {
    if (!_play) return;
    // At speed rate 2, a frame of 0.5 s adds 0.5 * 2 * 5 = 5 metres.
    _distance += scene().clock().deltaTime() * _speedRate * MetresPerUnit;
    DistanceText->setText(DistanceLabel(_distance));
    SendMessage(MessageID::Event_Update_Distance, _distance);
}
