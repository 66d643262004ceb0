// Keys and pointer of one frame, fed by the window's events or by a script, read by components and the
// interface.
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/FrameSystem.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kd {

/// The keys the game reads. Escape is the device's back key.
enum class Key { Left, Right, Up, Down, Escape, A, D, Space, Enter, F11, Count };

/// The key named as scripts name it ("left", "right", "up", "down", "escape"), or none.
std::optional<Key> keyFromName(std::string_view name);

/// One pointer press or release, in screen pixels (origin top left).
struct PointerEvent {
    enum class Kind { Down, Up };
    Kind kind = Kind::Down;
    Vec2 screen;
};

/// The input state of the current frame. Per-frame flags clear at the end of each frame.
class Input : public FrameSystem {
public:
    /// A key went down (held until keyUp).
    void keyDown(Key key);
    void keyUp(Key key);
    /// True in the frame the key went down.
    bool getKeyDown(Key key) const { return _down[index(key)]; }
    /// True while held.
    bool getKey(Key key) const { return _held[index(key)]; }
    /// True in the frame the key was released.
    bool getKeyUp(Key key) const { return _up[index(key)]; }

    /// Queues a pointer press or release for this frame's interface hit test.
    void pointer(PointerEvent event);
    /// The pointer events of this frame, in order.
    const std::vector<PointerEvent>& pointerEvents() const { return _pointerEvents; }
    /// The last known pointer position and whether it is held.
    Vec2 pointerPosition() const { return _pointerPosition; }
    bool pointerHeld() const { return _pointerHeld; }
    /// Moves the held pointer (drags).
    void pointerMove(Vec2 screen) { _pointerPosition = screen; }

    /// Marks this frame as one in which the player gave input; the input applier calls it for every key,
    /// pointer, control press and alert answer it applies. Input that a component adds itself does not count.
    void notePlayerInput() { _playerInput = true; }
    /// True when the player gave input this frame (cleared at the end of the frame).
    bool playerInputThisFrame() const { return _playerInput; }
    /// True while any key or the pointer is held.
    bool anyHeld() const;
    /// Forgets this frame's key and pointer events as if they had not come (keys that went down this frame
    /// and a pointer pressed this frame are not held), for a component that takes the player's input for
    /// itself.
    void discardFrameInput();
    /// Sets the one hook called at the start of the input phase, after the frame's input was applied and
    /// before the interface and the components read it; it may read, discard or add input. An empty
    /// function removes it.
    void setFrameHook(std::function<void(Input&)> hook) { _frameHook = std::move(hook); }

    void onPhase(FramePhase phase, Scene& scene) override;

private:
    static std::size_t index(Key key) { return static_cast<std::size_t>(key); }
    static constexpr std::size_t kCount = static_cast<std::size_t>(Key::Count);
    std::array<bool, kCount> _down{};
    std::array<bool, kCount> _held{};
    std::array<bool, kCount> _up{};
    std::vector<PointerEvent> _pointerEvents;
    Vec2 _pointerPosition;
    bool _pointerHeld = false;
    bool _playerInput = false;
    std::function<void(Input&)> _frameHook;
};

} // namespace kd
