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
}

Screen& Screen::of(const Scene& scene) {
    Screen* screen = scene.system<Screen>();
    if (!screen) throw std::logic_error("the scene has no Screen system");
    return *screen;
}

} // namespace kd
