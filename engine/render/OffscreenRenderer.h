// Headless rendering: SDL's software renderer on an RGBA surface, no display and no SDL video needed.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"

#include <SDL.h>

#include <memory>
#include <string>

namespace kd {

/// Renders a scene into memory and writes PNG screenshots of exactly what a player would see.
class OffscreenRenderer {
public:
    /// A `width` x `height` pixel target; throws std::runtime_error when SDL cannot make one.
    OffscreenRenderer(int width, int height);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    int width() const { return _surface->w; }
    int height() const { return _surface->h; }
    /// Draws one frame of `scene` into the surface.
    void render(const Scene& scene);
    /// The colour of a pixel of the last frame (channels 0..255); throws for a point outside.
    SDL_Color pixel(int x, int y) const;
    /// Writes the last frame as PNG; throws std::runtime_error naming the file when it cannot.
    void savePng(const std::string& path) const;
    /// The surface holding the last frame (RGBA32).
    SDL_Surface* surface() const { return _surface; }
    Renderer& renderer() { return *_renderer; }

private:
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _sdl = nullptr;
    std::unique_ptr<Renderer> _renderer;
};

} // namespace kd
