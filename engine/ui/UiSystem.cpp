#include "engine/ui/UiSystem.h"

#include "engine/input/Input.h"
#include "engine/render/Graphic.h"
#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Modal.h"
#include "engine/ui/UiLayout.h"

#include <exception>
#include <stdexcept>

namespace kd {

namespace {

bool takesHits(const GameObject& object) {
    for (const auto& component : object.components()) {
        if (!component->enabled()) continue;
        if (dynamic_cast<const Button*>(component.get())) return true;
        if (auto* graphic = dynamic_cast<const Graphic*>(component.get());
            graphic && graphic->raycastTarget) {
            return true;
        }
    }
    return false;
}

// Button callbacks are game code: a failure is logged and the frame goes on, as for other callbacks.
void call(Scene& scene, const std::function<void()>& callback, const char* what) {
    if (!callback) return;
    try {
        callback();
    } catch (const std::exception& e) {
        scene.log().error(std::string(what) + " failed: " + e.what());
    }
}

} // namespace

GameObject* UiSystem::hitObject(const Scene& scene, Vec2 screen) const {
    const Vec2 size = Screen::of(scene).size();
    const ModalLayers layers(scene);
    const std::vector<const GameObject*>& order = layers.order();
    // From the top down to the modal barrier: what lies under a shown modal window is never hit.
    const std::size_t lowest = layers.barrier() == ModalLayers::npos ? 0 : layers.barrier();
    for (std::size_t i = order.size(); i-- > lowest;) {
        const GameObject& object = *order[i];
        if (!layers.reachable(i) || !takesHits(object)) continue;
        const auto placement = uiPlacement(object, size);
        if (placement && placement->containsScreenPoint(screen)) return const_cast<GameObject*>(&object);
    }
    // A press on nothing of the modal window (or of what is over it) is taken by the window.
    return const_cast<GameObject*>(layers.barrierObject());
}

Button* UiSystem::hitButton(const Scene& scene, Vec2 screen) const {
    for (GameObject* o = hitObject(scene, screen); o; o = o->parent()) {
        for (const auto& component : o->components()) {
            auto* button = dynamic_cast<Button*>(component.get());
            if (button && button->enabled()) return button;
        }
    }
    return nullptr;
}

Button* UiSystem::findControl(const Scene& scene, std::string_view name) {
    for (Button* button : scene.findComponents<Button>(false)) {
        if (button->controlName == name && button->shown()) return button;
    }
    return nullptr;
}

Vec2 UiSystem::controlCentre(const Scene& scene, std::string_view name) {
    const Button* button = findControl(scene, name);
    if (!button) throw std::runtime_error("no control named '" + std::string(name) + "' is shown");
    const auto placement = uiPlacement(button->gameObject(), Screen::of(scene).size());
    if (!placement)
        throw std::runtime_error("control '" + std::string(name) + "' is not on an interface canvas");
    if (!placement->hasSizeOnScreen())
        throw std::runtime_error("control '" + std::string(name) + "' has no size on screen");
    return placement->screenCentre();
}

void UiSystem::pointerDown(Scene& scene, Vec2 screen) {
    // A second press without a release (a lost touch) releases the first without a click.
    if (const Ref<Button> previous = _pressed; previous && previous->shown()) {
        _pressed.reset();
        call(scene, previous->onPointerUp, "onPointerUp");
    }
    Button* button = hitButton(scene, screen);
    if (!button || !button->interactable) return;
    _pressed = button;
    call(scene, button->onPointerDown, "onPointerDown");
}

void UiSystem::enlist(Modal& modal) {
    _modals.emplace_back(&modal);
}

bool UiSystem::anyModalShown() const {
    for (const Ref<Modal>& modal : _modals)
        if (modal && modal->isActiveAndEnabled()) return true;
    return false;
}

std::vector<const Modal*> UiSystem::shownModals() const {
    std::vector<const Modal*> out;
    for (const Ref<Modal>& modal : _modals)
        if (modal && modal->isActiveAndEnabled()) out.push_back(modal.get());
    return out;
}

void UiSystem::cancelPress(Scene& scene) {
    const Ref<Button> button = _pressed;
    _pressed.reset();
    if (button && button->shown()) call(scene, button->onPointerUp, "onPointerUp");
}

void UiSystem::pointerUp(Scene& scene, Vec2 screen) {
    const Ref<Button> button = _pressed;
    _pressed.reset();
    // A button hidden or switched off while held hears nothing more, as with other callbacks.
    if (!button || !button->shown()) return;
    call(scene, button->onPointerUp, "onPointerUp");
    // The up callback may have hidden or switched off the button; the click needs it still hit and usable.
    if (button && button->shown() && button->interactable && hitButton(scene, screen) == button.get()) {
        call(scene, button->onClick, "onClick");
    }
}

void UiSystem::onPhase(FramePhase phase, Scene& scene) {
    if (phase != FramePhase::Input) return;
    Input* input = scene.system<Input>();
    if (!input || input->pointerEvents().empty()) return;
    Screen::of(scene); // hit tests need the screen: a scene without one is a set-up error
    const std::vector<PointerEvent> events = input->pointerEvents();
    for (const PointerEvent& event : events) {
        if (event.kind == PointerEvent::Kind::Down) {
            pointerDown(scene, event.screen);
        } else {
            pointerUp(scene, event.screen);
        }
    }
}

} // namespace kd
