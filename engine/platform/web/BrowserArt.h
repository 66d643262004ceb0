// SVG art rasterised by the browser's own renderer: far faster than rasterising in the wasm on the CPU, which
// made the first frames of every window stall on a phone. The page loads each SVG file into an image while
// the logo plays; a raster is then one synchronous canvas draw, handed to the texture without passing through
// the wasm's memory.
#pragma once

#include "engine/render/TextureCache.h"

#include <optional>
#include <string>

namespace kd {

/// Starts loading every SVG file under `folder` (recursively) into the page's images; returns at once.
void prepareBrowserArt(const std::string& folder);

/// A texture of `renderer` with `path` rasterised `width` pixels wide by the browser, of the size the game's
/// own rasteriser makes (the declared `native` size scaled to the width, rounded up); the caller owns it.
/// Nothing while the browser has not loaded that file (yet) or cannot draw it: the caller rasterises it.
std::optional<TextureRef> browserRaster(SDL_Renderer* renderer, const std::string& path, int width,
                                        Vec2 native);

} // namespace kd
