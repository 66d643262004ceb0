// A sprite drawn in the world: an SVG or PNG image, its world size, tint, flip and draw order.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/Assets.h"
#include "engine/scene/Component.h"

#include <string>

namespace kd {

/// Draws an image centred on its object's world position, rotated and scaled with the object.
/// Draw order: lower sortingOrder first; equal orders draw the larger z (farther from the camera) first;
/// equal z in creation order.
class SpriteRenderer : public Component {
public:
    SpriteRenderer() = default;
    /// A renderer of `sprite` (see setSprite) at world `size` (zero: the image's own size at 100 px a unit).
    explicit SpriteRenderer(std::string sprite, Vec2 size = {}) {
        setSprite(std::move(sprite));
        setSize(size);
    }
    /// A renderer of an image already checked.
    explicit SpriteRenderer(const CheckedAsset& sprite, Vec2 size = {}) : _sprite(sprite.path()) {
        setSize(size);
    }

    /// The image path, relative to the assets folder ("sprites/world/player_car.svg"); empty: nothing drawn.
    const std::string& sprite() const { return _sprite; }
    /// Sets the image; throws std::runtime_error when the file does not exist.
    void setSprite(std::string path);
    /// Size in world units before the object's scale; (0, 0) means the image's own size / 100.
    Vec2 size() const { return _size; }
    void setSize(Vec2 size) { _size = size; }
    /// Tint multiplied into the image, alpha included.
    Color color() const { return _color; }
    void setColor(Color color) { _color = color; }
    /// Mirrors the image left-right / top-bottom.
    bool flipX = false;
    bool flipY = false;
    /// Coarse draw order; higher draws later (on top).
    int sortingOrder = 0;

private:
    std::string _sprite;
    Vec2 _size{};
    Color _color{};
};

} // namespace kd
