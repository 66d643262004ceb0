#include "engine/input/Input.h"

namespace kd {

std::optional<Key> keyFromName(std::string_view name) {
    if (name == "left") return Key::Left;
    if (name == "right") return Key::Right;
    if (name == "up") return Key::Up;
    if (name == "down") return Key::Down;
    if (name == "escape") return Key::Escape;
    return std::nullopt;
}

void Input::keyDown(Key key) {
    if (!_held[index(key)]) _down[index(key)] = true;
    _held[index(key)] = true;
}

void Input::keyUp(Key key) {
    if (_held[index(key)]) _up[index(key)] = true;
    _held[index(key)] = false;
}

void Input::pointer(PointerEvent event) {
    _pointerEvents.push_back(event);
    _pointerPosition = event.screen;
    _pointerHeld = event.kind == PointerEvent::Kind::Down;
}

void Input::onPhase(FramePhase phase, Scene&) {
    if (phase != FramePhase::EndFrame) return;
    _down.fill(false);
    _up.fill(false);
    _pointerEvents.clear();
}

} // namespace kd
