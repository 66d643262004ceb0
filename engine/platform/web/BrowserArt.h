// SVG art rasterised by the browser's own renderer: far faster than rasterising in the wasm on the CPU, which
// made the first frames of every window stall on a phone. The page loads each SVG file into an image while
// the logo plays; a raster is then one synchronous canvas draw, handed to the texture without passing through
// the wasm's memory.
#pragma once

#include "engine/render/TextureCache.h"

#include <optional>
#include <string>
#include <vector>

namespace kd {

/// Starts loading every SVG file under `folder` (recursively) into the page's images; returns at once.
void prepareBrowserArt(const std::string& folder);

/// Lists every SVG file under `folder` (recursively) for loading later, those of `first` (paths under
/// `folder`, in that order) at the head of the list; loads nothing yet. Files already listed or loaded are
/// left where they are.
void queueBrowserArt(const std::string& folder, const std::vector<std::string>& first);
/// Starts loading listed files, in list order, until `budgetMs` of the main thread's time is spent or
/// `most` files were started (one at least when any is left); returns how many are still listed. Each
/// image is decoded later by the browser; a raster asked before its image is ready is made by the game.
/// The page marks "kd:art" once every listed file is started.
int loadQueuedBrowserArt(double budgetMs, int most);
/// Also loads listed files in the page's idle periods, as many as each has room for; returns at once.
void loadBrowserArtWhenIdle();

/// A texture of `renderer` with `path` rasterised `width` pixels wide by the browser, of the size the game's
/// own rasteriser makes (the declared `native` size scaled to the width, rounded up); the caller owns it.
/// Nothing while the browser has not loaded that file (yet) or cannot draw it: the caller rasterises it.
std::optional<TextureRef> browserRaster(SDL_Renderer* renderer, const std::string& path, int width,
                                        Vec2 native);

} // namespace kd
