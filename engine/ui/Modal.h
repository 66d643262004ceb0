// Modal windows: an interface object that, while it is shown, keeps the pointer and the keys away from
// everything drawn under it.
#pragma once

#include "engine/scene/Component.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kd {

class GameObject;
class Scene;

/// Put on a window's root object. While the object is active the window is modal: a press reaches only
/// the window and what is drawn over it (a press that hits nothing there is taken by the window itself),
/// and no interface component drawn under it takes the keys (see ModalLayers::reaches).
/// A window that begins to close (close()) takes no more presses on its own controls. It still covers what
/// is under it in the frame it began to close and the next one, in which the window that its closing opens
/// (one message later) takes over, so that no press slips through in between; after that it covers nothing
/// while it fades out. A scene adds its UiSystem before it makes modal windows: they enlist with it.
class Modal : public Component {
public:
    /// The window takes presses again (also done each time its object becomes active).
    void open() { _closing = false; }
    /// The window begins to close in this frame: its controls are dead from now on.
    void close();
    bool closing() const { return _closing; }
    /// Whether a closing window still covers what is under it in frame `frame`.
    bool coversAt(std::int64_t frame) const { return !_closing || frame <= _closedAt + 1; }

    /// Enlists with the scene's UiSystem, which then knows cheaply whether any modal window is shown.
    void awake() override;
    void onEnable() override { _closing = false; }

private:
    bool _closing = false;
    std::int64_t _closedAt = 0;
};

/// Which interface objects can take input now, by the modal windows shown: the topmost open modal window
/// (or, with none open, the topmost closing one that still covers) is the barrier; objects drawn before
/// it, and everything inside a closing window, take no input. Computed from the scene as it is when made.
class ModalLayers {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    explicit ModalLayers(const Scene& scene);

    /// The active interface objects in drawing order (as uiDrawOrder gives them).
    const std::vector<const GameObject*>& order() const { return _order; }
    /// Whether the object at drawing position `i` may take a press.
    bool reachable(std::size_t i) const { return !_dead[i] && (_barrier == npos || i >= _barrier); }
    /// The drawing position of the barrier, or npos when no modal window covers anything.
    std::size_t barrier() const { return _barrier; }
    /// The barrier's object (it takes a press that reaches nothing else), or nullptr.
    const GameObject* barrierObject() const { return _barrier == npos ? nullptr : _order[_barrier]; }
    /// Whether `object` may take this frame's input: a world object always may; an interface object only
    /// when it is reachable (an inactive one never).
    bool reaches(const GameObject& object) const;

private:
    std::vector<const GameObject*> _order;
    std::vector<bool> _dead; // inside a closing modal window
    std::size_t _barrier = npos;
};

/// ModalLayers(scene).reaches(object), for components that read the keys: false when a modal window covers
/// `object`. Costs next to nothing while no modal window is shown (the scene's UiSystem, added before the
/// windows are made, knows them).
bool inputReaches(const Scene& scene, const GameObject& object);

} // namespace kd
