// The in-run pause button.
#pragma once

#include "game/core/MessageListener.h"

/// Asks for the pause window.
class UIGamePauseButton : public MessageListener {
public:
    /// Sends Show_GamePuaseWindow.
    void OnClick();
};
