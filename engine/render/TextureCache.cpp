#include "engine/render/TextureCache.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace kd {

namespace {

bool isSvg(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".svg";
}

// Beyond this an SVG is not rasterised any larger; drawing stretches it instead.
constexpr int kMaxRasterSide = 4096;

} // namespace

SDL_Surface* loadImageSurface(const std::string& path, int width) {
    SDL_Surface* surface = nullptr;
    if (isSvg(path)) {
        SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
        if (!rw) throw std::runtime_error("cannot open image '" + path + "': " + SDL_GetError());
        surface = IMG_LoadSizedSVG_RW(rw, width, 0);
        SDL_RWclose(rw);
    } else {
        surface = IMG_Load(path.c_str());
    }
    if (!surface) throw std::runtime_error("cannot load image '" + path + "': " + IMG_GetError());
    if (surface->w <= 0 || surface->h <= 0) {
        SDL_FreeSurface(surface);
        throw std::runtime_error("image '" + path + "' has no pixels");
    }
    return surface;
}

std::pair<int, int> svgRasterSize(Vec2 native, int width) {
    const float scale = static_cast<float>(width) / native.x;
    return {static_cast<int>(std::ceil(native.x * scale)), static_cast<int>(std::ceil(native.y * scale))};
}

TextureCache::~TextureCache() {
    dropTextures();
}

void TextureCache::dropTextures() {
    for (auto& [key, entry] : _textures)
        SDL_DestroyTexture(entry.ref.texture);
    _textures.clear();
}

namespace {

// A plain pixel count given for `name` on the SVG root element: an integer of 1 to 99999, "px" allowed.
std::optional<int> rootAttributeNumber(const std::string& text, const char* name) {
    static const std::regex root("<svg\\b([^>]*)>");
    std::smatch tag;
    if (!std::regex_search(text, tag, root)) return std::nullopt;
    const std::string attributes = tag[1].str();
    // The attribute itself, not stroke-width or the like: preceded by white space.
    const std::regex value(std::string("(?:^|\\s)") + name + "\\s*=\\s*([\"'])([^\"']*)\\1");
    std::smatch found;
    if (!std::regex_search(attributes, found, value)) return std::nullopt;
    const std::string number = found[2].str();
    static const std::regex plain("[1-9][0-9]{0,4}(px)?");
    if (!std::regex_match(number, plain)) return std::nullopt;
    return std::stoi(number);
}

} // namespace

std::optional<Vec2> declaredSvgSize(const std::string& text) {
    const auto width = rootAttributeNumber(text, "width");
    const auto height = rootAttributeNumber(text, "height");
    if (!width || !height) return std::nullopt;
    return Vec2{static_cast<float>(*width), static_cast<float>(*height)};
}

std::optional<int> declaredSvgRasterWidth(const std::string& text) {
    return rootAttributeNumber(text, "data-raster-width");
}

Vec2 TextureCache::nativeSize(const std::string& path) {
    if (auto it = _native.find(path); it != _native.end()) return it->second;
    // Plain SVG art declares its size: reading it spares a whole rasterisation at that size.
    if (isSvg(path)) {
        std::ifstream file(path, std::ios::binary);
        std::string head(4096, '\0');
        file.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(file.gcount()));
        if (const auto limit = declaredSvgRasterWidth(head)) _declaredRasterWidth[path] = *limit;
        if (const auto declared = declaredSvgSize(head)) {
            _native[path] = *declared;
            return *declared;
        }
    }
    SDL_Surface* surface = loadImageSurface(path, 0);
    const Vec2 size{static_cast<float>(surface->w), static_cast<float>(surface->h)};
    SDL_FreeSurface(surface);
    _native[path] = size;
    return size;
}

int TextureCache::rasterWidthFor(const std::string& path, float drawWidth, float drawHeight) {
    if (!isSvg(path)) return 0;
    // Rasterise so that the larger of the two scales is met exactly: the image is then only ever shrunk.
    const Vec2 native = nativeSize(path);
    const float scale = std::max(std::fabs(drawWidth) / native.x, std::fabs(drawHeight) / native.y);
    const float maxScale = kMaxRasterSide / std::max(native.x, native.y);
    return withinDeclaredWidth(
        path, std::max(1, static_cast<int>(std::ceil(native.x * std::min(scale, maxScale) - 0.01f))));
}

int TextureCache::withinDeclaredWidth(const std::string& path, int width) const {
    if (!_policy.smallRastersWhereDeclared) return width;
    const auto it = _declaredRasterWidth.find(path);
    return it == _declaredRasterWidth.end() ? width : std::min(width, it->second);
}

TextureCache::Textures::iterator TextureCache::heldFor(const Key& key) {
    if (auto it = _textures.find(key); it != _textures.end()) return it;
    const auto& [path, rasterWidth] = key;
    if (rasterWidth > 0 && _policy.reuseUpTo > 1.0f) {
        // The smallest held raster of this image that covers the size without being much larger.
        const int widest = static_cast<int>(std::floor(static_cast<float>(rasterWidth) * _policy.reuseUpTo));
        auto it = _textures.lower_bound(key);
        if (it != _textures.end() && std::get<0>(it->first) == path && std::get<1>(it->first) <= widest)
            return it;
    }
    return _textures.end();
}

bool TextureCache::holds(const std::string& path, float drawWidth, float drawHeight) {
    return heldFor(std::make_tuple(path, rasterWidthFor(path, drawWidth, drawHeight))) != _textures.end();
}

bool TextureCache::keep(const std::string& path, float drawWidth, float drawHeight) {
    const auto it = heldFor(std::make_tuple(path, rasterWidthFor(path, drawWidth, drawHeight)));
    if (it == _textures.end()) return false;
    if (!it->second.used) it->second.idleFrames = 0;
    return true;
}

TextureRef TextureCache::get(const std::string& path, float drawWidth, float drawHeight) {
    return *make(path, drawWidth, drawHeight, true);
}

std::optional<TextureRef> TextureCache::getIfQuick(const std::string& path, float drawWidth,
                                                   float drawHeight) {
    return make(path, drawWidth, drawHeight, false);
}

std::optional<TextureRef> TextureCache::make(const std::string& path, float drawWidth, float drawHeight,
                                             bool ownRasteriser) {
    int rasterWidth = rasterWidthFor(path, drawWidth, drawHeight);
    const auto key = std::make_tuple(path, rasterWidth);
    if (auto it = heldFor(key); it != _textures.end()) {
        it->second.used = true;
        it->second.idleFrames = 0;
        return it->second.ref;
    }
    if (rasterWidth > 0 && _policy.reuseUpTo > 1.0f) {
        // Ahead only while the size moves (a raster of the image is held already, at another size): art
        // drawn at one size is rasterised at that size, not larger.
        const auto held = _textures.lower_bound(std::make_tuple(path, 0));
        const bool moving = held != _textures.end() && std::get<0>(held->first) == path;
        if (_policy.rasteriseAhead > 1.0f && moving) {
            const Vec2 native = nativeSize(path);
            const int cap = withinDeclaredWidth(
                path, static_cast<int>(std::ceil(native.x * kMaxRasterSide / std::max(native.x, native.y))));
            rasterWidth = std::min(
                cap, std::max(rasterWidth, static_cast<int>(std::ceil(static_cast<float>(rasterWidth) *
                                                                      _policy.rasteriseAhead))));
        }
    }
    const auto stored = std::make_tuple(path, rasterWidth);
    if (auto it = _textures.find(stored); it != _textures.end()) {
        it->second.used = true;
        it->second.idleFrames = 0;
        return it->second.ref;
    }
    const Uint64 started = SDL_GetPerformanceCounter();
    std::optional<TextureRef> sourced;
    if (_source && rasterWidth > 0) sourced = _source(_renderer, path, rasterWidth, nativeSize(path));
    TextureRef ref;
    if (sourced && sourced->texture) {
        ref = *sourced;
        ++_work.sourced;
    } else if (_source && rasterWidth > 0 && !ownRasteriser) {
        return std::nullopt;
    } else {
        SDL_Surface* surface = loadImageSurface(path, rasterWidth);
        ref = TextureRef{SDL_CreateTextureFromSurface(_renderer, surface), surface->w, surface->h};
        SDL_FreeSurface(surface);
    }
    ++_rasterisations;
    ++_made;
    ++_work.rasters;
    _work.rasterMs += millisecondsSince(started);
    SDL_Texture* texture = ref.texture;
    if (!texture) throw std::runtime_error("cannot make a texture of '" + path + "': " + SDL_GetError());
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    _textures[stored] = Entry{ref, true, 0};
    return ref;
}

void TextureCache::trim() {
    std::size_t idlePixels = 0;
    for (auto it = _textures.begin(); it != _textures.end();) {
        Entry& entry = it->second;
        if (!entry.used && ++entry.idleFrames > _policy.keepIdleFrames) {
            SDL_DestroyTexture(entry.ref.texture);
            it = _textures.erase(it);
            continue;
        }
        if (!entry.used) idlePixels += static_cast<std::size_t>(entry.ref.width) * entry.ref.height;
        entry.used = false;
        ++it;
    }
    // Over the budget, the textures idle longest go first.
    while (idlePixels > _policy.idleBudgetPixels) {
        auto longest = _textures.end();
        for (auto it = _textures.begin(); it != _textures.end(); ++it) {
            if (it->second.idleFrames > 0 &&
                (longest == _textures.end() || it->second.idleFrames > longest->second.idleFrames))
                longest = it;
        }
        if (longest == _textures.end()) break;
        idlePixels -= static_cast<std::size_t>(longest->second.ref.width) * longest->second.ref.height;
        SDL_DestroyTexture(longest->second.ref.texture);
        _textures.erase(longest);
    }
}

} // namespace kd
