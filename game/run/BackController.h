// The device's back key, one meaning per screen, and the pause of a run when the application goes to the
// background.
#pragma once

#include "engine/core/Object.h"
#include "game/core/MessageListener.h"

class AttractMode;
namespace kd {
class Platform;
}

/// Follows which screen is in front from the window messages and answers the back key with messages; tells
/// the platform to keep the screen on while a run is in front, and when only scenery moves (the menu).
class BackController : public MessageListener {
public:
    /// The screens the back key tells apart.
    enum class Window : int {
        Menu = 0,
        Setting = 1,
        GamePlay = 2,
        GameOver = 3,
        GameContinue = 4,
        GamePause = 5
    };

    /// The screen in front.
    Window CurrentWindow() const { return _currentWindow; }

    /// Asks the platform for the quit confirmation ("Quit", "No" / "Yes").
    void Quit();
    /// The answer to the quit confirmation: button 1 ("Yes") quits, anything else does nothing.
    void OnAlertCompleteHandler(int buttonIndex);

    /// Finds the platform and the attract mode once.
    void start() override;
    /// Acts on the back key when it went down this frame.
    void update() override;
    /// Going to the background during a run opens the pause window (not during the attract mode's demo).
    void onApplicationPause(bool paused) override;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    Window _currentWindow = Window::Menu;
    bool _windowKnown = false;           // a window message has arrived (the logo is over)
    kd::Platform* _platform = nullptr;   // the scene's, which outlives every component
    kd::Ref<const AttractMode> _attract; // none when the scene has no attract mode
};
