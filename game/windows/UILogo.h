// The start-up logo: fades in and out on scaled time and, through its messages, brings up the play field and
// the menu.
#pragma once

#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "game/core/MessageListener.h"

/// Plays the logo once at start and then removes its own object.
class UILogo : public MessageListener {
public:
    /// Backdrop shown while the logo plays.
    kd::GameObject* Back = nullptr;
    /// The logo's background image; starts fully transparent.
    kd::Image* LogoBack = nullptr;
    /// The logo image; starts fully transparent.
    kd::Image* Logo = nullptr;

    /// Starts the logo sequence.
    void start() override;

private:
    kd::Routine Sequence();
};
