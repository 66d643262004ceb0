// Applies input events to a scene inside its frame, and says how each one took effect (for recording).
#pragma once

#include "engine/input/InputEvent.h"

#include <optional>
#include <vector>

namespace kd {

class Scene;

/// Feeds events to the scene's Input, Screen, Platform and components. Call it from the frame's input
/// step (Scene::step's applyInput) so that every source of input acts at the same point of a frame.
class InputApplier {
public:
    explicit InputApplier(Scene& scene) : _scene(scene) {}

    /// Applies `event` and returns the plain events that took effect: a control press becomes a pointer
    /// press at the centre of the first named control that is shown and on top (nothing when none is), its
    /// release the pointer release there. Every event but pause, resume, screen and quit counts as the
    /// player's input this frame (Input::notePlayerInput), even a control press that reaches nothing. While
    /// a native alert waits for its answer, key and pointer presses take no effect (they are the alert's),
    /// and a pointer release lets go of a pressed control without a click. Throws
    /// std::runtime_error for an answer with no alert shown or a missing system the event needs.
    std::vector<InputEvent> apply(const InputEvent& event);

private:
    Scene& _scene;
    std::optional<Vec2> _controlPress; // where the last control press went down
};

} // namespace kd
