#include "engine/render/Renderer.h"

#include "engine/render/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/Label.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiLayout.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

namespace kd {

namespace {

Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

SDL_Color sdlColor(Color c) {
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// A convex polygon in an object's local space (y up) with texture coordinates (0..1, v down), drawn through
// `toScreen` as a triangle fan. Used where a plain rectangle copy cannot express the shape.
void drawPolygon(SDL_Renderer* sdl, SDL_Texture* texture, const std::vector<Vec2>& local,
                 const std::vector<Vec2>& uv, const Affine& toScreen, Color color,
                 std::optional<SDL_BlendMode> drawBlendMode, std::vector<DrawCall>* log) {
    if (local.size() < 3) return;
    DrawCall call;
    call.kind = DrawCall::Kind::Geometry;
    call.texture = texture;
    call.drawBlendMode = drawBlendMode;
    call.vertices.reserve(local.size());
    const SDL_Color c = sdlColor(color);
    for (std::size_t i = 0; i < local.size(); ++i) {
        const Vec2 p = toScreen.apply(local[i]);
        call.vertices.push_back({{p.x, p.y}, c, {uv[i].x, uv[i].y}});
    }
    for (std::size_t i = 1; i + 1 < local.size(); ++i) {
        call.indices.insert(call.indices.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
    }
    drawCall(sdl, call, log);
}

// The texture coordinate of a local point of `rect` (u right, v down from the rectangle's top).
Vec2 uvOf(const Rect& rect, Vec2 p, bool flipX, bool flipY) {
    float u = (p.x - rect.x) / rect.w;
    float v = 1.0f - (p.y - rect.y) / rect.h;
    if (flipX) u = 1.0f - u;
    if (flipY) v = 1.0f - v;
    return {u, v};
}

// Draws the part `part` of the local rectangle `rect` (texture stretched over `rect`), through `toScreen`.
// Axis-aligned cases use a rectangle copy (crisp in the software renderer); turned ones a turned copy.
void drawRectPart(SDL_Renderer* sdl, const TextureRef* tex, const Rect& rect, const Rect& part,
                  const Affine& toScreen, Color color, bool flipX, bool flipY, std::vector<DrawCall>* log) {
    if (part.w <= 0.0f || part.h <= 0.0f || color.a <= 0.0f) return;
    const float sx = std::hypot(toScreen.a, toScreen.b);
    const float sy = std::hypot(toScreen.c, toScreen.d);
    if (sx <= 0.0f || sy <= 0.0f) return;
    // A local y-up space normally maps to the y-down screen with a negative determinant; positive: mirrored.
    const bool mirrored = toScreen.determinant() > 0.0f;
    const float angle = std::atan2(toScreen.b, toScreen.a) * kRadToDeg;
    const Vec2 centre = toScreen.apply(part.centre());
    const SDL_FRect dst{centre.x - part.w * sx * 0.5f, centre.y - part.h * sy * 0.5f, part.w * sx,
                        part.h * sy};
    const bool straight = std::fabs(angle) < 1e-3f;

    if (!tex) {
        if (straight) {
            DrawCall fill;
            fill.kind = DrawCall::Kind::FillRect;
            fill.dest = dst;
            fill.color = sdlColor(color);
            fill.drawBlendMode = SDL_BLENDMODE_BLEND;
            drawCall(sdl, fill, log);
        } else {
            const std::vector<Vec2> local{
                part.min(), {part.x + part.w, part.y}, part.max(), {part.x, part.y + part.h}};
            drawPolygon(sdl, nullptr, local, std::vector<Vec2>(4), toScreen, color, SDL_BLENDMODE_BLEND, log);
        }
        return;
    }
    // The source rectangle in texture pixels; the image's top is the rectangle's top (local y max).
    const bool fx = flipX, fy = flipY != mirrored;
    float u0 = (part.x - rect.x) / rect.w, u1 = (part.x + part.w - rect.x) / rect.w;
    float v0 = 1.0f - (part.y + part.h - rect.y) / rect.h, v1 = 1.0f - (part.y - rect.y) / rect.h;
    // A flipped copy mirrors the source region too.
    if (fx) {
        const float old0 = u0;
        u0 = 1.0f - u1;
        u1 = 1.0f - old0;
    }
    if (fy) {
        const float old0 = v0;
        v0 = 1.0f - v1;
        v1 = 1.0f - old0;
    }
    const float texW = static_cast<float>(tex->width), texH = static_cast<float>(tex->height);
    const SDL_Rect src{static_cast<int>(std::lround(u0 * texW)), static_cast<int>(std::lround(v0 * texH)),
                       std::max(1, static_cast<int>(std::lround((u1 - u0) * texW))),
                       std::max(1, static_cast<int>(std::lround((v1 - v0) * texH)))};
    DrawCall copy;
    copy.texture = tex->texture;
    copy.source = src;
    copy.dest = dst;
    copy.color = sdlColor(color);
    const int flip = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
    if (!(straight && flip == 0)) {
        copy.kind = DrawCall::Kind::CopyEx;
        copy.angle = angle;
        copy.flip = static_cast<SDL_RendererFlip>(flip);
    }
    drawCall(sdl, copy, log);
}

// The point where a ray from the rectangle's centre at `radians` (counter-clockwise from +x) leaves it.
Vec2 rayToEdge(const Rect& rect, float radians) {
    const Vec2 c = rect.centre();
    const float dx = std::cos(radians), dy = std::sin(radians);
    const float hw = rect.w * 0.5f, hh = rect.h * 0.5f;
    const float t = 1.0f / std::max(std::fabs(dx) / hw, std::fabs(dy) / hh);
    return {c.x + dx * t, c.y + dy * t};
}

// A radial fill: the sector of `amount` turns from the origin direction, as a fan around the centre.
void drawRadial(SDL_Renderer* sdl, const TextureRef* tex, const Rect& rect, const Image& image,
                const Affine& toScreen, Color color, std::vector<DrawCall>* log) {
    const float amount = image.fillAmount();
    if (amount <= 0.0f || rect.w <= 0.0f || rect.h <= 0.0f) return;
    float start = kPi * 0.5f; // Top
    switch (image.fillOrigin) {
    case FillOrigin::Right:
        start = 0.0f;
        break;
    case FillOrigin::Bottom:
        start = -kPi * 0.5f;
        break;
    case FillOrigin::Left:
        start = kPi;
        break;
    case FillOrigin::Top:
        break;
    }
    const float sweep = amount * 2.0f * kPi * (image.fillClockwise ? -1.0f : 1.0f);
    // Sample the sweep finely and add the corners it passes, so the edge follows the rectangle exactly.
    std::vector<float> angles;
    constexpr int kSteps = 72;
    for (int i = 0; i <= kSteps; ++i)
        angles.push_back(start + sweep * static_cast<float>(i) / kSteps);
    const Vec2 c = rect.centre();
    for (const Vec2 corner :
         {rect.min(), Vec2{rect.x + rect.w, rect.y}, rect.max(), Vec2{rect.x, rect.y + rect.h}}) {
        float a = std::atan2(corner.y - c.y, corner.x - c.x);
        for (int turn = -2; turn <= 2; ++turn) {
            const float t = (a + static_cast<float>(turn) * 2.0f * kPi - start) / sweep;
            if (t > 0.0f && t < 1.0f) angles.push_back(a + static_cast<float>(turn) * 2.0f * kPi);
        }
    }
    std::sort(angles.begin(), angles.end(),
              [&](float x, float y) { return (x - start) / sweep < (y - start) / sweep; });
    std::vector<Vec2> local{c};
    for (float a : angles)
        local.push_back(rayToEdge(rect, a));
    std::vector<Vec2> uv;
    for (const Vec2& p : local)
        uv.push_back(uvOf(rect, p, false, false));
    drawPolygon(sdl, tex ? tex->texture : nullptr, local, uv, toScreen, color, std::nullopt, log);
}

// The part of `rect` a horizontally or vertically filled image shows.
Rect filledPart(const Rect& rect, const Image& image) {
    const float f = image.fillAmount();
    Rect part = rect;
    if (image.fillMethod == FillMethod::Horizontal) {
        part.w = rect.w * f;
        if (image.fillOrigin == FillOrigin::Right) part.x = rect.x + rect.w - part.w;
    } else {
        part.h = rect.h * f;
        if (image.fillOrigin == FillOrigin::Top) part.y = rect.y + rect.h - part.h;
    }
    return part;
}

// Pixels per unit along the local x axis of a map.
float axisScale(const Affine& m) {
    return std::hypot(m.a, m.b);
}

} // namespace

Renderer::Renderer(SDL_Renderer* sdl) : _sdl(sdl), _target(sdl), _textures(sdl), _text(sdl) {}

void Renderer::dropTextures() {
    _textures.dropTextures();
    _text.dropTextures();
    // What was made ahead is gone with the rest: the next pass makes it again.
    _madeAhead.clear();
    _aheadPass = false;
    _aheadArt.clear();
    _aheadWaiting.clear();
    _aheadNext = 0;
    _aheadLabels = 0;
}

void Renderer::useRenderer(SDL_Renderer* sdl) {
    if (_target == _sdl) _target = sdl;
    _sdl = sdl;
    _textures.useRenderer(sdl);
    _text.useRenderer(sdl);
}

void Renderer::reportOnce(const Scene& scene, const std::string& key, const std::string& what) {
    if (!_reported.insert(key).second) return;
    // The log is not simulation state: reporting a broken image does not change the scene.
    const_cast<Scene&>(scene).log().error("render: " + what);
}

SDL_Color Renderer::background(const Scene& scene) const {
    const Camera* camera = Camera::main(scene);
    return sdlColor(camera ? camera->backgroundColor : Color::hex(0x000000));
}

void Renderer::clear(SDL_Color bg) {
    SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_sdl, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(_sdl);
}

void Renderer::render(const Scene& scene, Vec2 screenSize) {
    clear(background(scene));
    if (Camera::main(scene)) drawWorld(scene, screenSize);
    drawCanvases(scene, screenSize);
    _textures.trim();
    _text.trim();
}

void Renderer::collect(const Scene& scene, Vec2 screenSize, Frame& out) {
    out.size = screenSize;
    out.background = background(scene);
    out.calls.clear();
    std::vector<DrawCall>* recording = _calls;
    _target = nullptr;
    _text.collectOnly(true);
    _calls = &out.calls;
    _text.recordDrawCalls(&out.calls);
    try {
        if (Camera::main(scene)) drawWorld(scene, screenSize);
        drawCanvases(scene, screenSize);
    } catch (...) {
        _target = _sdl;
        _text.collectOnly(false);
        recordDrawCalls(recording);
        throw;
    }
    _target = _sdl;
    _text.collectOnly(false);
    recordDrawCalls(recording);
    _textures.trim();
    _text.trim();
    // Textures made ahead are not drawn until a frame uses them, and none of them can sit at the address of
    // one the frame on screen draws (those are in use): they do not make the next frame a new one.
    out.texturesMade = _textures.texturesMade() + _text.texturesMade() - _texturesMadeAhead;
}

void Renderer::draw(const Frame& frame) {
    clear(frame.background);
    for (const DrawCall& call : frame.calls)
        drawCall(_sdl, call, _calls);
}

bool Renderer::sameFrame(const Frame& a, const Frame& b) {
    if (a.size != b.size || a.texturesMade != b.texturesMade || a.calls.size() != b.calls.size())
        return false;
    if (a.background.r != b.background.r || a.background.g != b.background.g ||
        a.background.b != b.background.b)
        return false;
    for (std::size_t i = 0; i < a.calls.size(); ++i)
        if (!sameDrawing(a.calls[i], b.calls[i])) return false;
    return true;
}

namespace {

// Every object under a root canvas, switched on or off, in hierarchy order (nested canvases included).
void collectAll(const GameObject& object, std::vector<const GameObject*>& out) {
    if (object.destroyRequested()) return;
    out.push_back(&object);
    for (const GameObject* child : object.children())
        collectAll(*child, out);
}

// Where `object` is to be made ahead for: at rest, or where a control popping in is drawn from its rest
// size (`grown`), at that size.
std::optional<UiPlacement> placementAhead(const GameObject& object, Vec2 screenSize, bool grown) {
    return grown ? uiPlacementGrown(object, screenSize) : uiPlacementAtRest(object, screenSize);
}

} // namespace

std::tuple<std::string, int, int> Renderer::madeAheadKey(const std::string& path, float w, float h) {
    return {path, static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
}

void Renderer::collectArtAhead(const Scene& scene, Vec2 screenSize) {
    const bool grown = _textures.policy().shrunkFromRestSize;
    _aheadArt.clear();
    _aheadWaiting.clear();
    _aheadNext = 0;
    _aheadLabels = 0;
    auto want = [&](const std::string& path, float w, float h) {
        if (w < 0.5f || h < 0.5f) return;
        try {
            // Held art is kept for the next frames; art made ahead once and freed since as idle is left
            // to its first use (no making it again and again when the idle budget is smaller than it all).
            if (_textures.keep(path, w, h)) return;
            if (_madeAhead.count(madeAheadKey(path, w, h))) return;
            _aheadArt.push_back({path, w, h});
        } catch (const std::exception& e) {
            reportOnce(scene, path, e.what());
        }
    };
    if (const Camera* camera = Camera::main(scene)) {
        const float k = 1.0f / camera->unitsPerPixel(screenSize.y);
        for (const SpriteRenderer* sprite : scene.findComponents<SpriteRenderer>(true)) {
            if (sprite->sprite().empty() || sprite->gameObject().destroyRequested()) continue;
            const std::string path = resolveAssetPath(sprite->sprite());
            Vec2 size = sprite->size();
            try {
                if (size.x == 0.0f && size.y == 0.0f) size = _textures.nativeSize(path) * 0.01f;
            } catch (const std::exception& e) {
                reportOnce(scene, path, e.what());
                continue;
            }
            const Vec3 s = sprite->transform().lossyScale();
            want(path, std::fabs(size.x * s.x) * k, std::fabs(size.y * s.y) * k);
        }
    }
    for (const GameObject* object : aheadObjects(scene)) {
        std::optional<UiPlacement> placement;
        for (const auto& component : object->components()) {
            const auto* image = dynamic_cast<const Image*>(component.get());
            if (!image || image->sprite().empty()) continue;
            if (!placement) placement = placementAhead(*object, screenSize, grown);
            if (!placement) break;
            const Affine& m = placement->toScreen;
            want(resolveAssetPath(image->sprite()), placement->local.w * std::hypot(m.a, m.b),
                 placement->local.h * std::hypot(m.c, m.d));
        }
    }
    // The largest first: they take longest, and the sooner they are made the likelier they are ready.
    std::stable_sort(_aheadArt.begin(), _aheadArt.end(), [](const AheadArt& a, const AheadArt& b) {
        return a.width * a.height > b.width * b.height;
    });
}

std::vector<const GameObject*> Renderer::aheadObjects(const Scene& scene) {
    std::vector<const GameObject*> objects;
    for (const Canvas* canvas : scene.findComponents<Canvas>(true)) {
        const GameObject& root = canvas->gameObject();
        if (root.parent() && Canvas::of(*root.parent())) continue;
        collectAll(root, objects);
    }
    return objects;
}

Renderer::Preparation Renderer::prepareAhead(const Scene& scene, Vec2 screenSize, double budgetMs) {
    const Uint64 started = SDL_GetPerformanceCounter();
    // The caches count in 64 bits; the difference of two counts cut to size_t (32 bits in the page) is still
    // exact, since one call makes few pieces.
    const auto madeSoFar = [this] { return static_cast<std::size_t>(piecesMade()); };
    const std::size_t before = madeSoFar();
    // True once the budget is spent and something was made: the rest waits for the next call.
    const auto spent = [&] { return madeSoFar() != before && millisecondsSince(started) >= budgetMs; };
    const std::uint64_t texturesBefore = _textures.texturesMade() + _text.texturesMade();
    struct CountMadeAhead {
        Renderer& renderer;
        std::uint64_t before;
        ~CountMadeAhead() {
            renderer._texturesMadeAhead +=
                renderer._textures.texturesMade() + renderer._text.texturesMade() - before;
        }
    } count{*this, texturesBefore};
    Preparation out;
    // A pass starts with the art the scene may show and is not held (values: objects may go meanwhile),
    // then makes it piece by piece, then the labels' texts in hierarchy order.
    if (!_aheadPass) {
        collectArtAhead(scene, screenSize);
        _aheadPass = true;
    }
    while (_aheadNext < _aheadArt.size()) {
        AheadArt& art = _aheadArt[_aheadNext++];
        try {
            // Only where it is quick (the page's rasteriser, once the image is loaded): art whose image is
            // still loading waits for a later call, and is left to its first use after kAheadWaits calls.
            if (_textures.getIfQuick(art.path, art.width, art.height)) {
                _madeAhead.insert(madeAheadKey(art.path, art.width, art.height));
            } else if (++art.waited < kAheadWaits) {
                _aheadWaiting.push_back(art);
            }
        } catch (const std::exception& e) {
            reportOnce(scene, art.path, e.what());
        }
        if (spent()) {
            out.made = madeSoFar() - before;
            return out;
        }
    }
    if (!_aheadWaiting.empty()) {
        // Art whose image is still loading: looked at again by the next call, before the texts.
        _aheadArt.swap(_aheadWaiting);
        _aheadWaiting.clear();
        _aheadNext = 0;
        out.made = madeSoFar() - before;
        return out;
    }
    const bool grown = _text.drawsShrunkFromRestSize();
    std::size_t index = 0;
    for (const GameObject* object : aheadObjects(scene)) {
        for (const auto& component : object->components()) {
            const auto* label = dynamic_cast<const Label*>(component.get());
            if (!label || index++ < _aheadLabels) continue;
            ++_aheadLabels;
            if (const auto placement = placementAhead(*object, screenSize, grown)) {
                try {
                    _text.prepare(*label, axisScale(placement->toScreen));
                } catch (const std::exception& e) {
                    reportOnce(scene, label->font(), e.what());
                }
            }
            if (spent()) {
                out.made = madeSoFar() - before;
                return out;
            }
        }
    }
    _aheadPass = false;
    out.made = madeSoFar() - before;
    out.complete = true;
    return out;
}

void Renderer::drawWorld(const Scene& scene, Vec2 screenSize) {
    const Camera& camera = *Camera::main(scene);
    const Vec3 eye = camera.transform().position();
    const float k = 1.0f / camera.unitsPerPixel(screenSize.y);
    const Affine worldToScreen = Affine::translation({screenSize.x * 0.5f, screenSize.y * 0.5f}) *
                                 Affine::scaling({k, -k}) * Affine::translation({-eye.x, -eye.y});
    auto placementOf = [&](const Transform& t) {
        const Vec3 p = t.position();
        const Vec3 s = t.lossyScale();
        return worldToScreen * Affine::trs(p.xy(), t.eulerZ(), {s.x, s.y});
    };

    std::vector<const SpriteRenderer*> sprites;
    for (const SpriteRenderer* sprite : scene.findComponents<SpriteRenderer>(false)) {
        if (sprite->isActiveAndEnabled() && !sprite->sprite().empty()) sprites.push_back(sprite);
    }
    std::stable_sort(sprites.begin(), sprites.end(), [](const SpriteRenderer* a, const SpriteRenderer* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->transform().position().z > b->transform().position().z;
    });
    for (const SpriteRenderer* sprite : sprites) {
        const std::string path = resolveAssetPath(sprite->sprite());
        try {
            Vec2 size = sprite->size();
            if (size.x == 0.0f && size.y == 0.0f) size = _textures.nativeSize(path) * 0.01f;
            const Rect rect{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
            const Affine m = placementOf(sprite->transform());
            const float w = rect.w * std::hypot(m.a, m.b), h = rect.h * std::hypot(m.c, m.d);
            if (w < 0.5f || h < 0.5f || sprite->color().a <= 0.0f) continue;
            // A sprite wholly off the screen (however it is turned) is neither rasterised nor drawn.
            const Vec2 centre = m.apply(rect.centre());
            const float reach = 0.5f * std::hypot(w, h);
            if (centre.x + reach <= 0.0f || centre.y + reach <= 0.0f || centre.x - reach >= screenSize.x ||
                centre.y - reach >= screenSize.y)
                continue;
            const TextureRef tex = _textures.get(path, w, h);
            drawRectPart(_target, &tex, rect, rect, m, sprite->color(), sprite->flipX, sprite->flipY, _calls);
        } catch (const std::exception& e) {
            reportOnce(scene, path, e.what());
        }
    }

    std::vector<const Label*> labels;
    for (const Label* label : scene.findComponents<Label>(false)) {
        if (label->isActiveAndEnabled() && !Canvas::of(label->gameObject())) labels.push_back(label);
    }
    std::stable_sort(labels.begin(), labels.end(),
                     [](const Label* a, const Label* b) { return a->sortingOrder < b->sortingOrder; });
    for (const Label* label : labels) {
        try {
            const Affine m = placementOf(label->transform());
            // World font sizes are tenths of a world unit.
            _text.draw(*label, 0.1f * axisScale(m), Rect{}, m);
        } catch (const std::exception& e) {
            reportOnce(scene, label->font(), e.what());
        }
    }
}

void Renderer::drawCanvases(const Scene& scene, Vec2 screenSize) {
    for (const GameObject* object : uiDrawOrder(scene))
        drawUiObject(scene, *object, screenSize);
}

void Renderer::drawUiObject(const Scene& scene, const GameObject& object, Vec2 screenSize) {
    std::optional<UiPlacement> placement;
    // Where the caches draw a control popping in from its rest size: that size, once looked up.
    const bool artFromRest = _textures.policy().shrunkFromRestSize;
    const bool textFromRest = _text.drawsShrunkFromRestSize();
    std::optional<UiPlacement> grown;
    bool grownLooked = false;
    auto restPlacement = [&]() -> const std::optional<UiPlacement>& {
        if (!grownLooked) grown = uiPlacementGrown(object, screenSize);
        grownLooked = true;
        return grown;
    };
    for (const auto& component : object.components()) {
        if (!component->enabled()) continue;
        const auto* image = dynamic_cast<const Image*>(component.get());
        const auto* label = dynamic_cast<const Label*>(component.get());
        if (!image && !label) continue;
        if (!placement) placement = uiPlacement(object, screenSize);
        if (!placement) return;
        const Rect& rect = placement->local;
        if (image) {
            const std::string path =
                image->sprite().empty() ? std::string() : resolveAssetPath(image->sprite());
            try {
                if (image->color().a <= 0.0f || (image->filled && image->fillAmount() <= 0.0f)) continue;
                const Affine& m = placement->toScreen;
                const float w = rect.w * std::hypot(m.a, m.b), h = rect.h * std::hypot(m.c, m.d);
                if (w < 0.5f || h < 0.5f) continue;
                std::optional<TextureRef> tex;
                if (!path.empty()) {
                    float rasterW = w, rasterH = h;
                    if (artFromRest && restPlacement()) {
                        // Popping in: the rest-size raster, drawn smaller (the frame at rest draws it
                        // exactly).
                        const Affine& r = restPlacement()->toScreen;
                        const float restW = rect.w * std::hypot(r.a, r.b),
                                    restH = rect.h * std::hypot(r.c, r.d);
                        if (w < restW && h < restH) rasterW = restW, rasterH = restH;
                    }
                    tex = _textures.get(path, rasterW, rasterH);
                }
                const TextureRef* texPtr = tex ? &*tex : nullptr;
                if (image->filled && image->fillMethod == FillMethod::Radial360) {
                    drawRadial(_target, texPtr, rect, *image, m, image->color(), _calls);
                } else {
                    const Rect part = image->filled ? filledPart(rect, *image) : rect;
                    drawRectPart(_target, texPtr, rect, part, m, image->color(), false, false, _calls);
                }
            } catch (const std::exception& e) {
                reportOnce(scene, path, e.what());
            }
        } else {
            try {
                const float pixelsPerSize = axisScale(placement->toScreen);
                const float restPixelsPerSize =
                    textFromRest && restPlacement() ? axisScale(restPlacement()->toScreen) : 0.0f;
                // (A label too small to show draws nothing either way.)
                if (pixelsPerSize < restPixelsPerSize && label->fontSize() * pixelsPerSize >= 0.5f) {
                    // Popping in: laid out and drawn from the rest-size texts, scaled down.
                    _text.draw(*label, restPixelsPerSize, rect, placement->toScreen,
                               pixelsPerSize / restPixelsPerSize);
                } else {
                    _text.draw(*label, pixelsPerSize, rect, placement->toScreen);
                }
            } catch (const std::exception& e) {
                reportOnce(scene, label->font(), e.what());
            }
        }
    }
}

} // namespace kd
