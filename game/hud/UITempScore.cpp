/*
 * On waking it looks up the label on its own object, so the scene has no reference to fill in;
 * each score message then replaces the label's text.
 */
#include "game/hud/UITempScore.h"

#include "engine/scene/GameObject.h"
#include "engine/storage/ProtectedInt.h"

#include <stdexcept>

void UITempScore::AwakeImpl() {
    _scoreText = gameObject().getComponent<kd::Label>();
    if (!_scoreText) throw std::logic_error("UITempScore must sit on an object with a label");
}

void UITempScore::AddMessageListener() {
    AddListener(MessageID::Event_Update_Score);
}

void UITempScore::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    if (msgID != MessageID::Event_Update_Score) return;
    const auto& score = PayloadAs<std::shared_ptr<const kd::ProtectedInt>>(data);
    // An empty pointer is rejected here, before the next line dereferences it.
    if (!score) throw std::invalid_argument("Event_Update_Score carries no score");
    _scoreText->setText(score->toString());
}
