/*
 * Turns a requested sign-in into one round of success or failure callbacks in the next Input
 * phase, failing when the user name is empty.
 */
#include "engine/services/GameServices.h"

namespace kd {

std::optional<std::string> GameServices::localUserName() const {
    if (!_initialised) return std::nullopt;
    return _userName;
}

void GameServices::onPhase(FramePhase phase, Scene&) {
    if (phase != FramePhase::Input || !_pending) return;
    _pending = false;
    if (_userName.empty()) {
        // Walks a copy, so a handler may subscribe more handlers meanwhile.
        for (auto& h : std::vector<std::function<void()>>(_failed))
            h();
        return;
    }
    _initialised = true;
    for (auto& h : std::vector<std::function<void()>>(_succeeded))
        h();
}

} // namespace kd
