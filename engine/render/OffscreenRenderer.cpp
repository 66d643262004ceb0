#include "engine/render/OffscreenRenderer.h"

#include <SDL_image.h>

#include <stdexcept>
#include <string>

namespace kd {

OffscreenRenderer::OffscreenRenderer(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("offscreen size must be positive, got " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
    _surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!_surface)
        throw std::runtime_error(std::string("cannot make an offscreen surface: ") + SDL_GetError());
    _sdl = SDL_CreateSoftwareRenderer(_surface);
    if (!_sdl) {
        SDL_FreeSurface(_surface);
        throw std::runtime_error(std::string("cannot make a software renderer: ") + SDL_GetError());
    }
    try {
        _renderer = std::make_unique<Renderer>(_sdl);
    } catch (...) {
        SDL_DestroyRenderer(_sdl);
        SDL_FreeSurface(_surface);
        throw;
    }
}

OffscreenRenderer::~OffscreenRenderer() {
    _renderer.reset();
    SDL_DestroyRenderer(_sdl);
    SDL_FreeSurface(_surface);
}

void OffscreenRenderer::render(const Scene& scene) {
    _renderer->render(scene, {static_cast<float>(_surface->w), static_cast<float>(_surface->h)});
    SDL_RenderFlush(_sdl);
}

SDL_Color OffscreenRenderer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _surface->w || y >= _surface->h) {
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside the frame");
    }
    const auto* row = static_cast<const Uint8*>(_surface->pixels) + y * _surface->pitch;
    const Uint32 value = reinterpret_cast<const Uint32*>(row)[x];
    SDL_Color c;
    SDL_GetRGBA(value, _surface->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

void OffscreenRenderer::savePng(const std::string& path) const {
    if (IMG_SavePNG(_surface, path.c_str()) != 0) {
        throw std::runtime_error("cannot write screenshot '" + path + "': " + IMG_GetError());
    }
}

} // namespace kd
