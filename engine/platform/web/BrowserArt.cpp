#include "engine/platform/web/BrowserArt.h"

extern "C" {
// engine/platform/web/BrowserArt.js
void kd_web_art_prepare(const char* folder);
void kd_web_art_queue(const char* folder, const char* first);
int kd_web_art_load_queued(double budgetMs, int most);
void kd_web_art_load_when_idle();
int kd_web_art_draw(const char* path, double drawWidth, double drawHeight, int width, int height);
void kd_web_art_upload();
void kd_web_art_read(void* pixels);
}

namespace kd {

void prepareBrowserArt(const std::string& folder) {
    kd_web_art_prepare(folder.c_str());
}

void queueBrowserArt(const std::string& folder, const std::vector<std::string>& first) {
    // The names go over as one text, a line each (a file name holds no line break).
    std::string lines;
    for (const auto& name : first)
        lines += name + '\n';
    kd_web_art_queue(folder.c_str(), lines.c_str());
}

int loadQueuedBrowserArt(double budgetMs, int most) {
    return kd_web_art_load_queued(budgetMs, most);
}

void loadBrowserArtWhenIdle() {
    kd_web_art_load_when_idle();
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

} // namespace kd
