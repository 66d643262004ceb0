#include "engine/platform/web/BrowserArt.h"

#include <emscripten.h>

extern "C" {
// engine/platform/web/BrowserArt.js
void kd_web_art_prepare(const char* folder);
int kd_web_art_draw(const char* path, double drawWidth, double drawHeight, int width, int height);
void kd_web_art_upload();
void kd_web_art_read(void* pixels);
int kd_web_art_request(const char* path, double drawWidth, double drawHeight, int width, int height);
int kd_web_art_upload_band(const char* path, int width, int height);
void kd_web_art_drop(const char* path, int width, int height);
}

namespace kd {

void prepareBrowserArt(const std::string& folder) {
    kd_web_art_prepare(folder.c_str());
}

std::optional<TextureRef> browserRaster(SDL_Renderer* renderer, const std::string& path, int width,
                                        Vec2 native) {
    if (width <= 0 || native.x <= 0.0f || native.y <= 0.0f) return std::nullopt;
    // The same size as the game's own raster; the image drawn at the scale that meets the width.
    const auto [w, h] = svgRasterSize(native, width);
    const float scale = static_cast<float>(width) / native.x;
    if (!kd_web_art_draw(path.c_str(), native.x * scale, native.y * scale, w, h)) return std::nullopt;
    // RGBA, not premultiplied, like the game's own rasters (WebGL unpremultiplies the canvas on upload).
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) return std::nullopt;
    if (SDL_GL_BindTexture(texture, nullptr, nullptr) == 0) {
        kd_web_art_upload(); // the canvas straight into the bound texture
        SDL_GL_UnbindTexture(texture);
        return TextureRef{texture, w, h};
    }
    // A renderer without GL textures: the pixels through the wasm's memory.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface || surface->pitch != w * 4) {
        SDL_FreeSurface(surface);
        SDL_DestroyTexture(texture);
        return std::nullopt;
    }
    kd_web_art_read(surface->pixels);
    SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch);
    SDL_FreeSurface(surface);
    return TextureRef{texture, w, h};
}

BrowserRasters::~BrowserRasters() {
    for (auto& [key, pending] : _pending) {
        kd_web_art_drop(std::get<0>(key).c_str(), std::get<1>(key), std::get<2>(key));
        SDL_DestroyTexture(pending.ref.texture);
    }
}

bool BrowserRasters::ready(SDL_Renderer* renderer, const std::string& path, int width, Vec2 native) {
    if (width <= 0 || native.x <= 0.0f || native.y <= 0.0f) return true;
    const auto [w, h] = svgRasterSize(native, width);
    const auto key = std::make_tuple(path, w, h);
    if (auto it = _pending.find(key); it != _pending.end() && it->second.whole) return true;
    const float scale = static_cast<float>(width) / native.x;
    const int state = kd_web_art_request(path.c_str(), native.x * scale, native.y * scale, w, h);
    if (state < 0) return true;
    if (state == 0) return false;
    // One band about every frame (a frame is 16.7 ms; two bands in one would make it long).
    const double now = emscripten_get_now();
    if (now - _lastBandAt < 12.0) return false;
    Pending& pending = _pending[key];
    if (!pending.ref.texture) {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!texture) {
            _pending.erase(key);
            kd_web_art_drop(path.c_str(), w, h);
            return true;
        }
        pending.ref = TextureRef{texture, w, h};
    }
    if (SDL_GL_BindTexture(pending.ref.texture, nullptr, nullptr) != 0) {
        SDL_DestroyTexture(pending.ref.texture);
        _pending.erase(key);
        kd_web_art_drop(path.c_str(), w, h);
        return true;
    }
    const int left = kd_web_art_upload_band(path.c_str(), w, h);
    SDL_GL_UnbindTexture(pending.ref.texture);
    _lastBandAt = now;
    if (left < 0) {
        // Nothing to hand over after all: drawn at once instead.
        SDL_DestroyTexture(pending.ref.texture);
        _pending.erase(key);
        return true;
    }
    pending.whole = left == 0;
    return pending.whole;
}

std::optional<TextureRef> BrowserRasters::raster(SDL_Renderer* renderer, const std::string& path, int width,
                                                 Vec2 native) {
    if (width > 0 && native.x > 0.0f && native.y > 0.0f) {
        const auto [w, h] = svgRasterSize(native, width);
        const auto it = _pending.find(std::make_tuple(path, w, h));
        if (it != _pending.end() && it->second.whole) {
            const TextureRef ref = it->second.ref;
            _pending.erase(it);
            return ref;
        }
    }
    return browserRaster(renderer, path, width, native);
}

} // namespace kd
