// Textures of one SDL renderer, loaded from SVG (rasterised at the size they are drawn) or PNG files.
#pragma once

#include "engine/core/Math.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace kd {

/// A texture and its size in pixels; owned by the cache.
struct TextureRef {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

/// Loads and keeps textures per image path. SVG images are rasterised at the on-screen size (a new size is
/// rasterised when the drawn size changes), so they stay crisp at any window size; PNG images are loaded once
/// at their own size. Textures not drawn in a frame are freed by trim(). Failures throw std::runtime_error
/// naming the file.
class TextureCache {
public:
    explicit TextureCache(SDL_Renderer* renderer) : _renderer(renderer) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// The image's own size in pixels (an SVG's width and height, a PNG's pixels).
    Vec2 nativeSize(const std::string& path);
    /// A texture of `path` (a resolved file path) for drawing at `drawWidth` x `drawHeight` pixels.
    TextureRef get(const std::string& path, float drawWidth, float drawHeight);
    /// Frees textures not used since the last call (call once per drawn frame).
    void trim();
    /// Number of textures held (for tests).
    std::size_t size() const { return _textures.size(); }
    /// Textures made so far (a new one may reuse a freed one's address).
    std::uint64_t texturesMade() const { return _made; }

private:
    struct Entry {
        TextureRef ref;
        bool used = true;
    };
    SDL_Renderer* _renderer;
    std::uint64_t _made = 0;
    std::map<std::string, Vec2> _native;
    std::map<std::tuple<std::string, int>, Entry> _textures; // (path, rasterised width; 0 for PNG)
};

/// A surface of `path` rasterised `width` pixels wide (SVG; 0 keeps the own size) or loaded as is (PNG);
/// the caller frees it. Throws std::runtime_error naming the file on failure.
SDL_Surface* loadImageSurface(const std::string& path, int width);

} // namespace kd
