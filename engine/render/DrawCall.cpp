#include "engine/render/DrawCall.h"

namespace kd {

void drawCall(SDL_Renderer* sdl, const DrawCall& call, std::vector<DrawCall>* log) {
    if (!sdl) {
        if (log) log->push_back(call);
        return;
    }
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

namespace {

bool sameRect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool sameVertex(const SDL_Vertex& a, const SDL_Vertex& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.color.r == b.color.r &&
           a.color.g == b.color.g && a.color.b == b.color.b && a.color.a == b.color.a &&
           a.tex_coord.x == b.tex_coord.x && a.tex_coord.y == b.tex_coord.y;
}

} // namespace

bool sameDrawing(const DrawCall& a, const DrawCall& b) {
    if (a.kind != b.kind || a.texture != b.texture || a.angle != b.angle || a.flip != b.flip) return false;
    if (a.dest.x != b.dest.x || a.dest.y != b.dest.y || a.dest.w != b.dest.w || a.dest.h != b.dest.h)
        return false;
    if (a.color.r != b.color.r || a.color.g != b.color.g || a.color.b != b.color.b || a.color.a != b.color.a)
        return false;
    if (a.source.has_value() != b.source.has_value() || (a.source && !sameRect(*a.source, *b.source)))
        return false;
    if (a.drawBlendMode != b.drawBlendMode || a.indices != b.indices ||
        a.vertices.size() != b.vertices.size())
        return false;
    for (std::size_t i = 0; i < a.vertices.size(); ++i)
        if (!sameVertex(a.vertices[i], b.vertices[i])) return false;
    return true;
}

} // namespace kd
