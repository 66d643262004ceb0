#include "engine/render/Screen.h"

#include "engine/scene/Scene.h"

#include <stdexcept>
#include <string>

namespace kd {

Screen::Screen(int width, int height) : _width(0), _height(0) {
    resize(width, height);
}

void Screen::resize(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("screen size must be positive, got " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
    _width = width;
    _height = height;
    if (width - _safeArea.left - _safeArea.right < 16 || height - _safeArea.top - _safeArea.bottom < 16)
        _safeArea = {};
}

void Screen::setSafeArea(const SafeArea& insets) {
    if (insets.top < 0 || insets.right < 0 || insets.bottom < 0 || insets.left < 0 ||
        _width - insets.left - insets.right < 16 || _height - insets.top - insets.bottom < 16) {
        throw std::invalid_argument("safe-area insets " + std::to_string(insets.top) + "," +
                                    std::to_string(insets.right) + "," + std::to_string(insets.bottom) + "," +
                                    std::to_string(insets.left) + " do not fit a " + std::to_string(_width) +
                                    "x" + std::to_string(_height) + " screen");
    }
    _safeArea = insets;
}

Rect Screen::safeRect() const {
    return {static_cast<float>(_safeArea.left), static_cast<float>(_safeArea.top),
            static_cast<float>(_width - _safeArea.left - _safeArea.right),
            static_cast<float>(_height - _safeArea.top - _safeArea.bottom)};
}

Screen& Screen::of(const Scene& scene) {
    Screen* screen = scene.system<Screen>();
    if (!screen) throw std::logic_error("the scene has no Screen system");
    return *screen;
}

} // namespace kd
