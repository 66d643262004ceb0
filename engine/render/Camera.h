// The orthographic game camera: what part of the world the screen shows, and screen/world conversion.
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace kd {

/// Looks at the world from its object's position (x, y); rotation and scale of the object are ignored.
/// Screen coordinates are pixels with the origin at the top left, y down; world y points up.
class Camera : public Component {
public:
    /// Half the visible height in world units (6.4 shows the 12.8-unit layout height).
    float orthographicSize = 6.4f;
    /// The colour the screen is cleared to before anything is drawn.
    Color backgroundColor = Color::hex(0x000000);

    /// The first active, enabled camera of the scene, or nullptr.
    static Camera* main(const Scene& scene);

    /// World units per screen pixel for a screen of `screenHeight` pixels.
    float unitsPerPixel(float screenHeight) const { return 2.0f * orthographicSize / screenHeight; }
    /// The world point (z = 0) under a screen pixel position, on a screen of `screenSize` pixels.
    Vec3 screenToWorld(Vec2 screen, Vec2 screenSize) const;
    /// The screen pixel position of a world point, on a screen of `screenSize` pixels.
    Vec2 worldToScreen(Vec3 world, Vec2 screenSize) const;
    /// The same conversions on the scene's screen (throws when the scene has no Screen).
    Vec3 screenToWorld(Vec2 screen) const;
    Vec2 worldToScreen(Vec3 world) const;
};

} // namespace kd
