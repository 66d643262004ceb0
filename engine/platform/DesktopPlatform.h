// The desktop side of the device services in the game window: native alerts as SDL message boxes, URLs and
// folders opened by the desktop.
#pragma once

#include "engine/services/Platform.h"

#include <SDL.h>

#include <functional>

namespace kd {

/// Shows alerts over `parent` (blocking, like a native alert) and reports each answer to `answered`.
class DesktopPlatform : public PlatformBackend {
public:
    explicit DesktopPlatform(SDL_Window* parent, std::function<void(int)> answered = {})
        : _parent(parent), _answered(std::move(answered)) {}

    /// The pressed button's index; a box that cannot be shown, or is closed without a choice, counts as 0.
    std::optional<int> showAlert(const Alert& alert) override;
    void openUrl(const std::string& url) override;
    void openFolder(const std::filesystem::path& folder) override;
    /// A desktop has nothing to vibrate.
    void vibrate() override {}

private:
    SDL_Window* _parent;
    std::function<void(int)> _answered;
};

} // namespace kd
