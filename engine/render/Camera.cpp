#include "engine/render/Camera.h"

#include "engine/render/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace kd {

Camera* Camera::main(const Scene& scene) {
    for (Camera* camera : scene.findComponents<Camera>(false)) {
        if (camera->isActiveAndEnabled()) return camera;
    }
    return nullptr;
}

Vec3 Camera::screenToWorld(Vec2 screen, Vec2 screenSize) const {
    const Vec3 eye = transform().position();
    const float k = unitsPerPixel(screenSize.y);
    return {eye.x + (screen.x - screenSize.x * 0.5f) * k, eye.y - (screen.y - screenSize.y * 0.5f) * k, 0.0f};
}

Vec2 Camera::worldToScreen(Vec3 world, Vec2 screenSize) const {
    const Vec3 eye = transform().position();
    const float k = 1.0f / unitsPerPixel(screenSize.y);
    return {screenSize.x * 0.5f + (world.x - eye.x) * k, screenSize.y * 0.5f - (world.y - eye.y) * k};
}

Vec3 Camera::screenToWorld(Vec2 screen) const {
    return screenToWorld(screen, Screen::of(scene()).size());
}

Vec2 Camera::worldToScreen(Vec3 world) const {
    return worldToScreen(world, Screen::of(scene()).size());
}

} // namespace kd
