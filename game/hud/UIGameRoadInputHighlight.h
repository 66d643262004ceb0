// Flashes the strip of the lane a lane command goes to, so that a touch shows where the car is heading.
#pragma once

#include "game/core/MessageListener.h"

#include <vector>

namespace kd {
class Image;
}

/// One strip per lane (lane 0 first); each Event_Touch_RoadLine lights its lane's strip and fades it out.
class UIGameRoadInputHighlight : public MessageListener {
public:
    std::vector<kd::Image*> Strips;
    /// Alpha of a strip when it lights up, and the seconds of its fade.
    float FlashAlpha = 0.35f;
    float FadeSeconds = 0.3f;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;
};
