/*
 * Derives the orthographic size, which is half the visible height, from the screen's pixel size
 * and writes it to the camera.
 */
#include "game/windows/UIResolutionCamera.h"

#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <stdexcept>

float UIResolutionCamera::OrthographicSizeFor(int width, int height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float r = w * 1280.0f / h;
    if (r >= 720.0f) return 6.4f;
    // At 1080 x 2400, r is 576, so the size is 2400 * 720 / 1080 * 0.005 = 8.
    return h * 720.0f / w * 0.005f;
}

void UIResolutionCamera::start() {
    auto* camera = gameObject().getComponent<kd::Camera>();
    if (!camera) throw std::logic_error("UIResolutionCamera must sit on a camera");
    const kd::Screen& screen = kd::Screen::of(scene());
    camera->orthographicSize = OrthographicSizeFor(screen.width(), screen.height());
}
