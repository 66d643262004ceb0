/*
 * Collects key and pointer events into per-frame flags and a lasting held state, and translates
 * keys to and from names. The EndFrame phase clears the flags and the event queue, while held keys
 * and the pointer position carry over.
 */
#include "engine/input/Input.h"

#include "engine/input/InputEvent.h"

#include <array>
#include <stdexcept>

namespace kd {

std::optional<Key> keyFromName(std::string_view name) {
    if (name == "left") return Key::Left;
    if (name == "right") return Key::Right;
    if (name == "up") return Key::Up;
    if (name == "down") return Key::Down;
    if (name == "escape") return Key::Escape;
    return std::nullopt;
}

namespace {

// Every key's written name, in the order of the Key enumeration.
constexpr std::array<const char*, static_cast<std::size_t>(Key::Count)> kKeyNames = {
    "left", "right", "up", "down", "escape", "a", "d", "space", "enter", "f11"};

} // namespace

std::string keyName(Key key) {
    const auto i = static_cast<std::size_t>(key);
    // Key::Count and anything above it has no name.
    if (i >= kKeyNames.size()) throw std::invalid_argument("keyName: not a key");
    return kKeyNames[i];
}

std::optional<Key> keyFromAnyName(std::string_view name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        if (name == kKeyNames[i]) return static_cast<Key>(i);
    return std::nullopt;
}

void Input::keyDown(Key key) {
    // A repeated press of a held key raises no second down flag.
    if (!_held[index(key)]) _down[index(key)] = true;
    _held[index(key)] = true;
}

void Input::keyUp(Key key) {
    // A press and release within one frame leave both flags set and the key not held.
    if (_held[index(key)]) _up[index(key)] = true;
    _held[index(key)] = false;
}

void Input::pointer(PointerEvent event) {
    _pointerEvents.push_back(event);
    _pointerPosition = event.screen;
    _pointerHeld = event.kind == PointerEvent::Kind::Down;
}

bool Input::anyHeld() const {
    if (_pointerHeld) return true;
    for (bool held : _held)
        if (held) return true;
    return false;
}

void Input::discardFrameInput() {
    for (std::size_t i = 0; i < kCount; ++i) {
        // A key pressed this frame is no longer held, so its later keyUp raises no up flag; one
        // held from before without a new press stays held.
        if (_down[i]) _held[i] = false;
        _down[i] = false;
        _up[i] = false;
    }
    // Whatever the pointer did this frame, it ends up not held: a press is forgotten, a release stands.
    if (!_pointerEvents.empty()) _pointerHeld = false;
    _pointerEvents.clear();
}

void Input::onPhase(FramePhase phase, Scene&) {
    if (phase == FramePhase::Input && _frameHook) {
        // A copy: the hook may remove itself.
        const auto hook = _frameHook;
        hook(*this);
        return;
    }
    // Clearing waits for the last phase, so the whole frame sees the same flags.
    if (phase != FramePhase::EndFrame) return;
    _down.fill(false);
    _up.fill(false);
    _pointerEvents.clear();
    _playerInput = false;
}

} // namespace kd
