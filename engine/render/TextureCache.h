// Textures of one SDL renderer, loaded from SVG (rasterised at the size they are drawn) or PNG files.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/RenderWork.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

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
    /// How rasters are reused. The default rasterises every drawn size exactly and frees a texture the first
    /// frame it is not drawn (what the desktop shows). Where rasterising is slow (the browser, in software
    /// on a phone's CPU) a size animation would rasterise anew every frame: there an SVG drawn at a size a
    /// held raster covers (no larger than `reuseUpTo` times the size) is drawn from it, a new one is made
    /// `rasteriseAhead` times larger than asked while another size of the image is held (its size moves;
    /// the first raster of an image has the size asked), and textures not drawn stay for `keepIdleFrames`
    /// trims while the idle ones hold no more than `idleBudgetPixels`.
    struct Policy {
        float reuseUpTo = 1.0f;
        float rasteriseAhead = 1.0f;
        int keepIdleFrames = 0;
        std::size_t idleBudgetPixels = 0;
        /// Art that looks the same drawn from a small raster (a flat fill) may say so on its root element,
        /// `data-raster-width="N"`: it is then rasterised at most N pixels wide and drawn stretched.
        bool smallRastersWhereDeclared = false;
        /// A control scaled below its rest size (popping in or out) is drawn from its rest-size raster,
        /// scaled down, instead of a raster per size of the animation; at rest it is drawn as ever.
        bool shrunkFromRestSize = false;
    };
    /// The policy for the browser: up to 1.3x larger rasters reused, new ones 1.15x ahead, idle ones kept
    /// 10 s (600 frames) within 16 M pixels (64 MB), declared small rasters used, controls popping in drawn
    /// from their rest-size rasters.
    static Policy browserPolicy() { return {1.3f, 1.15f, 600, std::size_t{16} << 20, true, true}; }

    /// Another rasteriser for SVG art (the platform's, where it has a faster one): a texture of `renderer` of
    /// `path` rasterised `width` pixels wide (its `native` size scaled, rounded up: the size the cache's own
    /// rasteriser gives), which the cache then owns; or nothing, and the cache rasterises it itself.
    using RasterSource = std::function<std::optional<TextureRef>(
        SDL_Renderer* renderer, const std::string& path, int width, Vec2 native)>;

    explicit TextureCache(SDL_Renderer* renderer) : _renderer(renderer) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// The image's own size in pixels (an SVG's width and height, a PNG's pixels).
    Vec2 nativeSize(const std::string& path);
    /// A texture of `path` (a resolved file path) for drawing at `drawWidth` x `drawHeight` pixels.
    TextureRef get(const std::string& path, float drawWidth, float drawHeight);
    /// True when get() with these arguments would return a held texture (nothing rasterised); marks nothing.
    bool holds(const std::string& path, float drawWidth, float drawHeight);
    /// As get(), but where a raster source is set and cannot make the raster now (its image not loaded
    /// yet), nothing: the cache's own, slower rasteriser is left to first use. For art made ahead.
    std::optional<TextureRef> getIfQuick(const std::string& path, float drawWidth, float drawHeight);
    /// Keeps the texture get() would return for these arguments as if just drawn, yet idle: it stays for
    /// the policy's idle frames from now, within its idle budget. Returns whether one is held.
    bool keep(const std::string& path, float drawWidth, float drawHeight);
    /// Frees textures not used since the last call (call once per drawn frame).
    void trim();
    /// Number of textures held (for tests).
    std::size_t size() const { return _textures.size(); }
    /// Frees every texture held; each is made again at its next use, as at the start (what is known of the
    /// images, their sizes, stays). For a renderer whose GPU lost its textures (the page's WebGL context).
    void dropTextures();
    /// Makes the textures with `renderer` from now on (a renderer made again, after dropTextures()).
    void useRenderer(SDL_Renderer* renderer) { _renderer = renderer; }
    void setPolicy(const Policy& policy) { _policy = policy; }
    const Policy& policy() const { return _policy; }
    void setRasterSource(RasterSource source) { _source = std::move(source); }
    /// Images rasterised so far (for tests and figures).
    std::size_t rasterisations() const { return _rasterisations; }
    /// Textures made so far (a new one may reuse a freed one's address).
    std::uint64_t texturesMade() const { return _made; }
    /// Rasters made so far and the time they took (texts and fonts stay zero here).
    const RenderWork& work() const { return _work; }

private:
    struct Entry {
        TextureRef ref;
        bool used = true;
        int idleFrames = 0; // trims since it was last drawn
    };
    using Key = std::tuple<std::string, int>;
    using Textures = std::map<Key, Entry>;
    // The raster width an SVG drawn at that size asks for (0 for PNG).
    int rasterWidthFor(const std::string& path, float drawWidth, float drawHeight);
    // `width`, or the smaller raster width the image declares where the policy takes it.
    int withinDeclaredWidth(const std::string& path, int width) const;
    // The held texture get() draws `key` from, if any: the exact one, or one the policy lets it reuse.
    Textures::iterator heldFor(const Key& key);
    std::optional<TextureRef> make(const std::string& path, float drawWidth, float drawHeight,
                                   bool ownRasteriser);
    SDL_Renderer* _renderer;
    Policy _policy;
    RasterSource _source;
    std::size_t _rasterisations = 0;
    std::uint64_t _made = 0;
    RenderWork _work;
    std::map<std::string, Vec2> _native;
    std::map<std::string, int> _declaredRasterWidth; // data-raster-width of SVG art that has one
    Textures _textures;                              // (path, rasterised width; 0 for PNG)
};

/// The size an SVG document declares on its root element when it is given plainly (integer width and height
/// attributes, in pixels, as the shipped art has it): what rasterising it at its own size yields, known
/// without rasterising. Nothing for anything else (units, fractions, a missing attribute, no <svg>).
std::optional<Vec2> declaredSvgSize(const std::string& text);

/// The raster width an SVG document allows its art to be drawn from (`data-raster-width`, a plain positive
/// integer on the root element), or nothing.
std::optional<int> declaredSvgRasterWidth(const std::string& text);

/// The pixel size of an SVG raster `width` pixels wide of an image of `native` size: the scale that meets the
/// width, applied to both sides and rounded up, as the SVG loader does (another rasteriser must match it).
std::pair<int, int> svgRasterSize(Vec2 native, int width);

/// A surface of `path` rasterised `width` pixels wide (SVG; 0 keeps the own size) or loaded as is (PNG);
/// the caller frees it. Throws std::runtime_error naming the file on failure.
SDL_Surface* loadImageSurface(const std::string& path, int width);

} // namespace kd
