// SVG art rasterised by the browser's own renderer: far faster than rasterising in the wasm on the CPU, which
// made the first frames of every window stall on a phone. The page loads each SVG file into an image while
// the logo plays; a raster is then one synchronous canvas draw, handed to the texture without passing through
// the wasm's memory.
#pragma once

#include "engine/render/TextureCache.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace kd {

/// Starts loading every SVG file under `folder` (recursively) into the page's images; returns at once.
void prepareBrowserArt(const std::string& folder);

/// A texture of `renderer` with `path` rasterised `width` pixels wide by the browser, of the size the game's
/// own rasteriser makes (the declared `native` size scaled to the width, rounded up); the caller owns it.
/// Nothing while the browser has not loaded that file (yet) or cannot draw it: the caller rasterises it.
std::optional<TextureRef> browserRaster(SDL_Renderer* renderer, const std::string& path, int width,
                                        Vec2 native);

/// The art wanted ahead of its first frame, rasterised by the browser in the background and handed to its
/// texture a band of rows a frame; one per SDL renderer, which must outlive it.
class BrowserRasters {
public:
    BrowserRasters() = default;
    ~BrowserRasters();
    BrowserRasters(const BrowserRasters&) = delete;
    BrowserRasters& operator=(const BrowserRasters&) = delete;

    /// True when raster() can have `path` `width` pixels wide now: its texture is whole, or the browser
    /// cannot make it in the background (raster() then draws it at once). Otherwise starts or goes on making
    /// it (a band into its texture, at most one band about every frame) and is false.
    bool ready(SDL_Renderer* renderer, const std::string& path, int width, Vec2 native);
    /// The texture ready() finished, which the caller then owns; else browserRaster()'s.
    std::optional<TextureRef> raster(SDL_Renderer* renderer, const std::string& path, int width, Vec2 native);

private:
    struct Pending {
        TextureRef ref;
        bool whole = false;
    };
    std::map<std::tuple<std::string, int, int>, Pending> _pending;
    double _lastBandAt = -1e9;
};

} // namespace kd
