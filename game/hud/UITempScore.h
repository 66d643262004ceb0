// A plain label in a window that shows the score it is sent (the pause and continue windows).
#pragma once

#include "engine/render/Label.h"
#include "game/core/MessageListener.h"

/// Sits on the object of its label; shows the decimal score of each Event_Update_Score.
class UITempScore : public MessageListener {
protected:
    void AwakeImpl() override;
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    kd::Label* _scoreText = nullptr;
};
