// An interface control pressed by the pointer: a control name, interactable flag, and down/up/click
// callbacks.
#pragma once

#include "engine/scene/Component.h"

#include <functional>
#include <string>

namespace kd {

/// Hit on its object's on-screen rectangle (or on any hit graphic of its descendants) while its object is
/// active and the button enabled. A press calls onPointerDown; the release calls onPointerUp on the pressed
/// button wherever it happens, then onClick when the release hits the same button. A button that is not
/// interactable still takes the hit (blocking what lies below) but calls nothing.
class Button : public Component {
public:
    Button() = default;
    explicit Button(std::string name) : controlName(std::move(name)) {}

    /// The name scripts and tests find it by ("menu.start"); may be empty.
    std::string controlName;
    bool interactable = true;
    std::function<void()> onPointerDown;
    std::function<void()> onPointerUp;
    std::function<void()> onClick;

    /// Active in the hierarchy, enabled, and on an enabled interface canvas: the pointer can hit it.
    bool shown() const;
};

} // namespace kd
