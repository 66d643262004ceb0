#include "engine/render/DrawCall.h"

namespace kd {

void drawCall(SDL_Renderer* sdl, const DrawCall& call, std::vector<DrawCall>* log) {
    if (call.drawBlendMode) SDL_SetRenderDrawBlendMode(sdl, *call.drawBlendMode);
    const SDL_Rect* source = call.source ? &*call.source : nullptr;
    switch (call.kind) {
    case DrawCall::Kind::Copy:
        SDL_SetTextureColorMod(call.texture, call.color.r, call.color.g, call.color.b);
        SDL_SetTextureAlphaMod(call.texture, call.color.a);
        SDL_RenderCopyF(sdl, call.texture, source, &call.dest);
        break;
    case DrawCall::Kind::CopyEx:
        SDL_SetTextureColorMod(call.texture, call.color.r, call.color.g, call.color.b);
        SDL_SetTextureAlphaMod(call.texture, call.color.a);
        SDL_RenderCopyExF(sdl, call.texture, source, &call.dest, call.angle, nullptr, call.flip);
        break;
    case DrawCall::Kind::FillRect:
        SDL_SetRenderDrawColor(sdl, call.color.r, call.color.g, call.color.b, call.color.a);
        SDL_RenderFillRectF(sdl, &call.dest);
        break;
    case DrawCall::Kind::Geometry:
        SDL_RenderGeometry(sdl, call.texture, call.vertices.data(), static_cast<int>(call.vertices.size()),
                           call.indices.data(), static_cast<int>(call.indices.size()));
        break;
    }
    if (log) log->push_back(call);
}

} // namespace kd
