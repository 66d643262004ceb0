// The game-services sign-in stand-in: a local user named from the command line, signed in on a later frame.
#pragma once

#include "engine/scene/FrameSystem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kd {

/// Initialisation signs the player in one frame later and raises the succeeded or failed event.
class GameServices : public FrameSystem {
public:
    /// `userName` empty: the sign-in finds no user and fails.
    explicit GameServices(std::string userName) : _userName(std::move(userName)) {}

    bool initialised() const { return _initialised; }
    /// Starts the initialisation; its outcome is raised on the next frame.
    void initialise() { _pending = true; }
    /// The signed-in user's name; none while not initialised.
    std::optional<std::string> localUserName() const;
    /// Subscribes to the sign-in events (kept for the whole run).
    void onLoginSucceeded(std::function<void()> handler) { _succeeded.push_back(std::move(handler)); }
    void onLoginFailed(std::function<void()> handler) { _failed.push_back(std::move(handler)); }

    void onPhase(FramePhase phase, Scene& scene) override;

private:
    std::string _userName;
    bool _initialised = false;
    bool _pending = false;
    std::vector<std::function<void()>> _succeeded;
    std::vector<std::function<void()>> _failed;
};

} // namespace kd
