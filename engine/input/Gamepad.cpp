#include "engine/input/Gamepad.h"

namespace kd {

GamepadMapper::~GamepadMapper() {
    closeAll();
}

void GamepadMapper::closeAll() {
    for (auto& [id, controller] : _open)
        SDL_GameControllerClose(controller);
    _open.clear();
    _held.clear();
}

void GamepadMapper::setDirection(Held& held, Key key, Source source, bool on, std::vector<InputEvent>& out) {
    // Pad and stick both hold a direction; the key goes up when the last of them lets go.
    unsigned& mask = key == Key::Left ? held.left : held.right;
    const unsigned before = mask;
    mask = on ? (mask | source) : (mask & ~static_cast<unsigned>(source));
    if (before == 0 && mask != 0) out.push_back(InputEvent::keyDown(key));
    if (before != 0 && mask == 0) out.push_back(InputEvent::keyUp(key));
}

void GamepadMapper::releaseAll(Held& held, std::vector<InputEvent>& out) {
    // A controller pulled out mid-press lets go of everything it held, so that nothing stays pressed.
    if (held.left) out.push_back(InputEvent::keyUp(Key::Left));
    if (held.right) out.push_back(InputEvent::keyUp(Key::Right));
    if (held.back) out.push_back(InputEvent::keyUp(Key::Escape));
    if (held.action || held.start) out.push_back(InputEvent::of(InputEvent::Kind::ControlUp));
    held = Held{};
}

bool GamepadMapper::handle(const SDL_Event& event, std::vector<InputEvent>& out) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // `which` is a device index here; the controller's later events carry its instance id.
        SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
        if (!controller) return true;
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (_open.count(id)) {
            SDL_GameControllerClose(controller); // already open (SDL reports present devices again)
            return true;
        }
        _open[id] = controller;
        _held[id] = Held{};
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        const SDL_JoystickID id = event.cdevice.which;
        if (auto it = _open.find(id); it != _open.end()) {
            SDL_GameControllerClose(it->second);
            _open.erase(it);
        }
        if (auto it = _held.find(id); it != _held.end()) {
            releaseAll(it->second, out);
            _held.erase(it);
        }
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        Held& held = _held[event.cbutton.which];
        switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            setDirection(held, Key::Left, Pad, down, out);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            setDirection(held, Key::Right, Pad, down, out);
            break;
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START: {
            const bool isAction = event.cbutton.button == SDL_CONTROLLER_BUTTON_A;
            bool& flag = isAction ? held.action : held.start;
            if (down == flag) break;
            flag = down;
            out.push_back(down ? InputEvent::controlDown(isAction ? _bindings.action : _bindings.start)
                               : InputEvent::of(InputEvent::Kind::ControlUp));
            break;
        }
        case SDL_CONTROLLER_BUTTON_BACK:
            if (down == held.back) break;
            held.back = down;
            out.push_back(down ? InputEvent::keyDown(Key::Escape) : InputEvent::keyUp(Key::Escape));
            break;
        default:
            break;
        }
        return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
        if (event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX) return true;
        Held& held = _held[event.caxis.which];
        const int v = event.caxis.value;
        // Hysteresis: press past kStickPress, let go back inside kStickRelease. Releases come first, so
        // that a flick across lets go of one side before the other goes down.
        if (v > -kStickRelease) setDirection(held, Key::Left, Stick, false, out);
        if (v < kStickRelease) setDirection(held, Key::Right, Stick, false, out);
        if (v <= -kStickPress) setDirection(held, Key::Left, Stick, true, out);
        if (v >= kStickPress) setDirection(held, Key::Right, Stick, true, out);
        return true;
    }
    default:
        return false;
    }
}

} // namespace kd
