// The pause window of a run: freezes the game while shown, with continue and menu buttons.
#pragma once

#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "game/core/MessageListener.h"

#include <vector>

/// Shows once per pause (a second show is ignored) and animates on real time, since the game is frozen.
class UIGamePause : public MessageListener {
public:
    /// Root of the window.
    kd::GameObject* Window = nullptr;
    /// Dimming background.
    kd::Image* Back = nullptr;
    /// The buttons.
    std::vector<kd::Transform*> IconList;

    /// True while the window is shown.
    bool Shown() const { return _show; }

    /// Continue button: closes the window and the run goes on.
    void OnClickContinue();
    /// Menu button: resets the run and opens the menu.
    void OnClickMenu();

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    void Show();
    void Hide();
    /// Checks that the scene gave every reference.
    void start() override;

    bool _show = false;
};
