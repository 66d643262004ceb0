#include "engine/render/Label.h"

#include <stdexcept>
#include <string>

namespace kd {

void Label::setFontSize(float size) {
    if (!(size > 0.0f))
        throw std::invalid_argument("font size must be positive, got " + std::to_string(size));
    _fontSize = size;
}

void Label::setFont(std::string path) {
    requireAssetFile(path);
    _font = std::move(path);
}

} // namespace kd
