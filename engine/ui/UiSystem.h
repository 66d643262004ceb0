// The interface's pointer handling (hit tests and button callbacks in the input phase) and the control
// registry.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/FrameSystem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kd {

class Button;
class GameObject;
class Modal;

/// Add one to the scene (after Input and Screen). In the Input phase it takes this frame's pointer events
/// from the scene's Input, hit-tests the interface and calls the buttons; pointer events in a scene without
/// a Screen throw std::logic_error.
class UiSystem : public FrameSystem {
public:
    /// The topmost interface object the pointer hits at `screen`: a Button's object, or an object with a
    /// raycast-target graphic; hidden objects, disabled components and zero-sized rectangles are not hit.
    /// Topmost: the highest canvas sortingOrder, then the last drawn in hierarchy order. While a modal window
    /// is shown (Modal), nothing under it is hit and a press that hits nothing over it hits the window's
    /// root.
    GameObject* hitObject(const Scene& scene, Vec2 screen) const;
    /// The button that a press at `screen` reaches: the first Button on the hit object or its parents
    /// (enabled), or nullptr.
    Button* hitButton(const Scene& scene, Vec2 screen) const;

    /// The enabled button with this control name whose object is active, or nullptr.
    static Button* findControl(const Scene& scene, std::string_view name);
    /// The screen centre of the shown control `name`; throws std::runtime_error when no shown control has it.
    static Vec2 controlCentre(const Scene& scene, std::string_view name);

    /// The button pressed and not yet released, or nullptr.
    Button* pressed() const { return _pressed.get(); }
    /// Lets go of the pressed button without a click (its onPointerUp still runs), as when something takes
    /// the pointer away from it.
    void cancelPress(Scene& scene);

    /// Keeps track of a modal window of the scene (each Modal enlists itself when it is made).
    void enlist(Modal& modal);
    /// True when a modal window of the scene is shown (its object active, the Modal enabled).
    bool anyModalShown() const;
    /// The modal windows shown, in the order they were made.
    std::vector<const Modal*> shownModals() const;

    void onPhase(FramePhase phase, Scene& scene) override;

private:
    void pointerDown(Scene& scene, Vec2 screen);
    void pointerUp(Scene& scene, Vec2 screen);

    Ref<Button> _pressed;
    std::vector<Ref<Modal>> _modals;
};

} // namespace kd
