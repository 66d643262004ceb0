// What drawing cost beyond the drawing calls: images rasterised or loaded, texts laid into textures, fonts
// opened, with the time each took. Figures for the browser's frame bench; nothing is decided from them.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace kd {

/// Counts and milliseconds since the start; a frame's share is the difference of two readings.
struct RenderWork {
    std::uint64_t rasters = 0; // images rasterised (SVG) or decoded (PNG) into a texture
    double rasterMs = 0.0;
    std::uint64_t sourced = 0; // of them, SVG rasters the platform's rasteriser made
    std::uint64_t texts = 0;   // text textures made
    double textMs = 0.0;
    std::uint64_t fonts = 0; // fonts opened (one per size and outline)
    double fontMs = 0.0;
};

/// Milliseconds since `start` (an SDL performance counter reading).
inline double millisecondsSince(Uint64 start) {
    return static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

} // namespace kd
