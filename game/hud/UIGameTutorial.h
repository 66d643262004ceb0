// UIGameTutorial: the two-step tutorial overlay (a left step, then a right step) that starts the first run.
#pragma once

#include "game/core/MessageListener.h"

namespace kd {
class GameObject;
}

/// Shown on Show_GameTutorial; its right step sends Call_GameStart.
class UIGameTutorial : public MessageListener {
public:
    kd::GameObject* Window = nullptr;      ///< the overlay
    kd::GameObject* LeftButton = nullptr;  ///< the first step
    kd::GameObject* RightButton = nullptr; ///< the second step

    /// The left step: hides it, shows the right step and sends Event_TutorialLeft.
    void OnClickLeftButton();
    /// The right step: hides the overlay, sends Call_GameStart and then Event_TutorialRight.
    void OnClickRightButton();

    /// Checks that the scene gave every reference.
    void start() override;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;
};
