/*
 * Each speed-rate message is turned into text and written to the label; this class does not touch
 * the label between messages.
 */
#include "game/hud/UIGameSpeed.h"

#include "game/core/RequireReferences.h"

#include <stdexcept>

void UIGameSpeed::start() {
    RequireReferences(*this, {{"SpeedText", SpeedText}});
}

void UIGameSpeed::AddMessageListener() {
    AddListener(MessageID::Event_Game_UpdateSpeedRate);
}

void UIGameSpeed::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    if (msgID != MessageID::Event_Game_UpdateSpeedRate) return;
    SpeedText->setText(SpeedLabel(PayloadAs<float>(data)));
}

std::string UIGameSpeed::SpeedLabel(float rate) {
    // Rate 5 gives 5 / 10 * 300 = 150, shown as "150 km".
    return std::to_string(static_cast<long long>(rate / TopSpeedRate * MaxSpeed)) + " km";
}
