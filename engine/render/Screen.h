// The screen size the game sees, in pixels: the window's size, or the --screen / headless size.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/SafeArea.h"
#include "engine/render/Affine.h"
#include "engine/scene/FrameSystem.h"

namespace kd {

/// The scene's screen; one per scene, added by the application before the game is built.
class Screen : public FrameSystem {
public:
    /// A screen of `width` x `height` pixels; both must be positive (throws otherwise).
    Screen(int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }
    /// Width and height as a vector of floats.
    Vec2 size() const { return {static_cast<float>(_width), static_cast<float>(_height)}; }
    /// Changes the size (a resized window); both must be positive (throws otherwise). Insets that no longer
    /// fit are dropped (the window reports the new ones).
    void resize(int width, int height);

    /// The insets that interface canvases fitted to the safe area keep clear.
    const SafeArea& safeArea() const { return _safeArea; }
    /// Sets the insets; each must be 0 or more and together they must leave at least 16 pixels each way
    /// (throws otherwise).
    void setSafeArea(const SafeArea& insets);
    /// The part of the screen inside the insets: x, y from the top left, in pixels.
    Rect safeRect() const;

    /// The scene's screen; throws when the scene has none.
    static Screen& of(const Scene& scene);

    void onPhase(FramePhase, Scene&) override {}

private:
    int _width;
    int _height;
    SafeArea _safeArea;
};

} // namespace kd
