// The title menu: start, settings and leaderboard buttons over the dimmed, scrolling road.
#pragma once

#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "game/core/MessageListener.h"

#include <vector>

/// Shows and hides on its messages; its buttons hand on to the tutorial, the run, the settings or the
/// ranking.
class UIMenuWindow : public MessageListener {
public:
    /// Root of the window.
    kd::GameObject* Window = nullptr;
    /// Dimming background.
    kd::Image* Back = nullptr;
    /// The title artwork.
    kd::Image* Title = nullptr;
    /// The buttons that pop in.
    std::vector<kd::Transform*> IconList;

    /// Start button: the tutorial on the first start after installation, the run otherwise.
    void OnClickStart();
    /// Settings button.
    void OnClickSetting();
    /// Leaderboard button: the game-over window in its from-menu form, with a result of 0.
    void OnClickLeaderboard();

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    void Show();
    void Hide();
    /// Checks that the scene gave every reference.
    void start() override;
};

/// Whether the title menu is shown and takes input (not closing): no run, pause or game over is under way,
/// so the program may be restarted without costing the player anything (the browser page asks this before
/// it offers a new version).
bool MenuIsOpen(const kd::Scene& scene);
