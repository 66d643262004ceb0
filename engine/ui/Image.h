// An interface image: a sprite (or a plain rectangle) tinted with a colour, optionally filled partly.
#pragma once

#include "engine/render/Graphic.h"

#include <string>

namespace kd {

/// How a filled image reveals itself as its fill amount grows.
enum class FillMethod { Horizontal, Vertical, Radial360 };
/// Where the fill starts: Horizontal Left/Right, Vertical Bottom/Top, Radial360 Top/Right/Bottom/Left.
enum class FillOrigin { Left, Right, Bottom, Top };

/// Draws its sprite stretched over its RectTransform rectangle; with no sprite, a rectangle of its colour.
/// A filled image shows only the fraction fillAmount of itself.
class Image : public Graphic {
public:
    Image() = default;
    explicit Image(std::string sprite, Color color = {}) {
        setSprite(std::move(sprite));
        setColor(color);
    }

    /// The image path relative to the assets folder; empty draws a plain rectangle.
    const std::string& sprite() const { return _sprite; }
    /// Sets the image; throws std::runtime_error when the file does not exist.
    void setSprite(std::string path);

    /// Whether only fillAmount of the image is shown.
    bool filled = false;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Left;
    /// Radial fills: clockwise from the origin (otherwise counter-clockwise).
    bool fillClockwise = true;
    /// The shown fraction, 0..1.
    float fillAmount() const { return _fillAmount; }
    /// Sets the shown fraction, clamped to 0..1.
    void setFillAmount(float amount);

    /// Sets the object's RectTransform size to the sprite's own size in pixels (1 reference pixel each);
    /// throws when the object has no RectTransform or the image has no sprite.
    void setNativeSize();

private:
    std::string _sprite;
    float _fillAmount = 1.0f;
};

} // namespace kd
