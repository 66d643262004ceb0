// UITurboButton: the on-screen turbo button; shows itself when the gauge announces it is full and sends the
// turbo request when pressed.
#pragma once

#include "game/core/MessageListener.h"

/// On the button's own object, which it shows and hides itself.
class UITurboButton : public MessageListener {
public:
    /// Hides its object when it first runs.
    void start() override;
    /// Bound to the button's click: sends Event_Input_TurboButton.
    void OnClickTurbo();

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;
};
