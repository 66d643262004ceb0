// The root of the in-run screen (HUD), switched on once the logo has brought up the play field.
#pragma once

#include "engine/scene/GameObject.h"
#include "game/core/MessageListener.h"

/// Switches Window on at Event_Game_Init; nothing switches it off again.
class UIGameWindow : public MessageListener {
public:
    /// Root of the in-run screen.
    kd::GameObject* Window = nullptr;

    /// Checks that the scene gave the window.
    void start() override;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;
};
