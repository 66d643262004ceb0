#include "game/hud/UIGameSpeed.h"

#include <stdexcept>

void UIGameSpeed::AddMessageListener() {
    AddListener(MessageID::Event_Game_UpdateSpeedRate);
}

void UIGameSpeed::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    if (msgID != MessageID::Event_Game_UpdateSpeedRate) return;
    if (!SpeedText) throw std::logic_error("UIGameSpeed: SpeedText must be set");
    SpeedText->setText(SpeedLabel(PayloadAs<float>(data)));
}

std::string UIGameSpeed::SpeedLabel(float rate) {
    return std::to_string(static_cast<long long>(rate / TopSpeedRate * MaxSpeed)) + " km";
}
