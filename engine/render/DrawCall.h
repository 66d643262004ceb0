// One drawing call of the renderer as bare SDL makes it, so that a frame's calls can be recorded and replayed
// without the engine (the renderer benchmark's reference).
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

namespace kd {

/// A texture copy (plain, or turned/flipped), a filled rectangle or a triangle list, with the colour it was
/// drawn in (for textures: the colour and alpha modulation set just before).
struct DrawCall {
    enum class Kind { Copy, CopyEx, FillRect, Geometry };
    Kind kind = Kind::Copy;
    SDL_Texture* texture = nullptr;
    std::optional<SDL_Rect> source; // none: the whole texture
    SDL_FRect dest{};
    double angle = 0.0;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    SDL_Color color{255, 255, 255, 255};
    std::optional<SDL_BlendMode> drawBlendMode; // set on the renderer first, when given
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
};

/// Makes the call on `sdl` and appends a copy of it to `log` when given; with no `sdl` it is only appended
/// (a frame collected to see whether it differs from the one on screen).
void drawCall(SDL_Renderer* sdl, const DrawCall& call, std::vector<DrawCall>* log = nullptr);

/// True when the two calls draw the same pixels from the same textures (every field equal).
bool sameDrawing(const DrawCall& a, const DrawCall& b);

} // namespace kd
