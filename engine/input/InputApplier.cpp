#include "engine/input/InputApplier.h"

#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiSystem.h"

#include <stdexcept>

namespace kd {

namespace {

Input& inputOf(Scene& scene) {
    auto* input = scene.system<Input>();
    if (!input) throw std::runtime_error("the scene has no input system");
    return *input;
}

// The centre of `name` when a pointer pressed there would reach that very control.
std::optional<Vec2> reachableCentre(Scene& scene, const std::string& name) {
    Button* button = UiSystem::findControl(scene, name);
    if (!button || !button->shown()) return std::nullopt;
    // A control still popping in (scaled to nothing) cannot be pressed yet: the press reaches nothing.
    const auto placement = uiPlacement(button->gameObject(), Screen::of(scene).size());
    if (!placement || !placement->hasSizeOnScreen()) return std::nullopt;
    const Vec2 centre = placement->screenCentre();
    const auto* ui = scene.system<UiSystem>();
    if (!ui || ui->hitButton(scene, centre) != button) return std::nullopt;
    return centre;
}

bool alertShown(Scene& scene) {
    const auto* platform = scene.system<Platform>();
    return platform && platform->alertWaiting();
}

} // namespace

std::vector<InputEvent> InputApplier::apply(const InputEvent& event) {
    using Kind = InputEvent::Kind;
    // Everything but the application's pause, the screen size and quitting is the player acting.
    const bool player = event.kind != Kind::Pause && event.kind != Kind::Resume &&
                        event.kind != Kind::Screen && event.kind != Kind::SafeArea &&
                        event.kind != Kind::Quit;
    if (player) {
        if (auto* input = _scene.system<Input>()) input->notePlayerInput();
    }
    // A native alert is modal over the whole game: until it is answered, presses and keys go to it, and a
    // press held when it came up is let go without a click.
    if (alertShown(_scene)) {
        if (event.kind == Kind::KeyDown || event.kind == Kind::PointerDown || event.kind == Kind::ControlDown)
            return {};
        if (event.kind == Kind::PointerUp) {
            if (auto* ui = _scene.system<UiSystem>()) ui->cancelPress(_scene);
        }
    }
    switch (event.kind) {
    case Kind::KeyDown:
        inputOf(_scene).keyDown(event.key);
        break;
    case Kind::KeyUp:
        inputOf(_scene).keyUp(event.key);
        break;
    case Kind::PointerDown:
        inputOf(_scene).pointer({PointerEvent::Kind::Down, event.at});
        break;
    case Kind::PointerUp:
        inputOf(_scene).pointer({PointerEvent::Kind::Up, event.at});
        break;
    case Kind::PointerMove:
        inputOf(_scene).pointerMove(event.at);
        break;
    case Kind::ControlDown:
        for (const auto& name : event.controls) {
            if (auto centre = reachableCentre(_scene, name)) {
                _controlPress = *centre;
                return apply(InputEvent::pointer(Kind::PointerDown, *centre));
            }
        }
        return {};
    case Kind::ControlUp: {
        if (!_controlPress) return {};
        const Vec2 at = *_controlPress;
        _controlPress.reset();
        return apply(InputEvent::pointer(Kind::PointerUp, at));
    }
    case Kind::Pause:
        _scene.broadcastApplicationPause(true);
        break;
    case Kind::Resume:
        _scene.broadcastApplicationPause(false);
        break;
    case Kind::Answer: {
        auto* platform = _scene.system<Platform>();
        if (!platform) throw std::runtime_error("no alert is shown");
        platform->answerAlert(event.value);
        break;
    }
    case Kind::Screen:
        Screen::of(_scene).resize(event.width, event.height);
        break;
    case Kind::SafeArea:
        Screen::of(_scene).setSafeArea(event.insets);
        break;
    case Kind::Quit:
        _scene.requestQuit();
        break;
    }
    return {event};
}

} // namespace kd
