// The base of drawable interface and text components: a tint colour with alpha and whether it takes pointer
// hits.
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace kd {

/// Something drawn with a colour; fades and colour changes act on this.
class Graphic : public Component {
public:
    /// Tint multiplied into what is drawn, alpha included.
    Color color() const { return _color; }
    void setColor(Color color) { _color = color; }
    /// Sets only the alpha, keeping the colour.
    void setAlpha(float alpha) { _color.a = alpha; }
    /// On the interface: whether the pointer hit test can stop at this graphic (blocking what lies below).
    bool raycastTarget = true;

private:
    Color _color{};
};

} // namespace kd
