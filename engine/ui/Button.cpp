#include "engine/ui/Button.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/UiLayout.h"

namespace kd {

bool Button::shown() const {
    if (!isActiveAndEnabled()) return false;
    const Canvas* canvas = rootCanvas(gameObject());
    return canvas && canvas->isActiveAndEnabled();
}

} // namespace kd
