// The continue window: after a catch it offers to go on under a countdown of battery icons on real time.
#pragma once

#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "game/core/MessageListener.h"

#include <vector>

/// The free continue on the first offer of a run, the reward continue on the second; giving up or letting the
/// batteries run out ends the run on the game-over window.
class UIGameContinue : public MessageListener {
public:
    /// Root of the window.
    kd::GameObject* Window = nullptr;
    /// Dimming background.
    kd::Image* Back = nullptr;
    /// The countdown icons; their number is the countdown in seconds.
    std::vector<kd::GameObject*> Battery;
    /// The buttons and artwork that pop in.
    std::vector<kd::Transform*> IconList;
    /// The continue button of the first offer.
    kd::GameObject* FreeButton = nullptr;
    /// The continue button of the second offer.
    kd::GameObject* RewardButton = nullptr;

    /// Both continue buttons: the run goes on at once (nothing once a choice is made).
    void OnClickContinue();
    /// Give-up button: the run ends (nothing once a choice is made).
    void OnClickGameOver();
    /// Declines the offer: sends Hide_GameConitnueWindow with false.
    void GoGameOver();

    /// Icons already gone out.
    int BatteryIndex() const { return _batteryIndex; }

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    void Show(bool first);
    void Hide(bool continues);
    kd::Routine Countdown();
    /// Checks that the scene gave every reference.
    void start() override;

    bool _freeContinue = false;
    int _batteryIndex = 0;
    bool _click = false;
    kd::RoutineHandle _countdown;
};
