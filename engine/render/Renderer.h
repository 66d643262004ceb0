// Draws a scene into an SDL renderer: the camera's background, world sprites, world labels, then the
// canvases.
#pragma once

#include "engine/render/TextRenderer.h"
#include "engine/render/TextureCache.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kd {

class Scene;
class GameObject;

/// One renderer per SDL renderer. Reads the scene and never changes it. Images that cannot be loaded are
/// skipped and reported once each (path and reason) to the scene's log at error level.
class Renderer {
public:
    /// Draws with `sdl` (not owned; it must outlive this object).
    explicit Renderer(SDL_Renderer* sdl);

    /// Draws one frame of `scene` on a screen of `screenSize` pixels (the SDL renderer's output).
    /// Order: clear to the main camera's background (black without a camera); sprites of active objects by
    /// sortingOrder, then z (far first), then creation order; world labels by sortingOrder; then each Canvas
    /// by sortingOrder, its objects in hierarchy order. Nothing is presented.
    void render(const Scene& scene, Vec2 screenSize);

    /// One frame's drawing, collected without drawing it: what a window that draws only when something
    /// changed compares with the frame on screen.
    struct Frame {
        Vec2 size;
        SDL_Color background{0, 0, 0, 255};
        std::vector<DrawCall> calls;
        std::uint64_t texturesMade = 0; // a new texture may sit at a freed one's address
    };
    /// Collects the frame render() would draw into `out` (its calls replace the old ones); draws nothing.
    void collect(const Scene& scene, Vec2 screenSize, Frame& out);
    /// Draws a collected frame: the same calls, and so the same pixels, as render(). Nothing is presented.
    void draw(const Frame& frame);
    /// True when `a` and `b` draw the same pixels (the same size, background, textures and calls).
    static bool sameFrame(const Frame& a, const Frame& b);

    /// What one prepareAhead() call did.
    struct Preparation {
        std::size_t made = 0;  // rasters, text textures and fonts made
        bool complete = false; // everything the scene may show is held (at the sizes it has now)
    };
    /// Makes, within about `budgetMs` of work, what the next frames may need that this one did not draw:
    /// the art of objects switched off, of images and sprites faded out or off the screen, and the texts
    /// of labels switched off, at the size they take when shown (a control waiting to pop in: its full
    /// size). A window's first frame then only draws what is ready. A pass lists the art not held, the
    /// largest first, and makes it, then the texts; each call goes on where the last stopped and stops at
    /// the first piece made after the budget is spent. Draws nothing; what it makes is kept or freed by the
    /// caches as drawn art is.
    Preparation prepareAhead(const Scene& scene, Vec2 screenSize, double budgetMs);

    /// From now on every drawing call of render() is also appended to `calls` (nullptr stops it); a
    /// benchmark replays them as bare SDL calls.
    void recordDrawCalls(std::vector<DrawCall>* calls) {
        _calls = calls;
        _text.recordDrawCalls(calls);
    }

    TextureCache& textures() { return _textures; }
    TextRenderer& text() { return _text; }
    /// Rasters, text textures and fonts made so far (drawn or made ahead): what a frame or a slice made is
    /// the difference of two readings.
    std::uint64_t piecesMade() const {
        return _textures.rasterisations() + _text.texturesMade() + _text.work().fonts;
    }

    /// Frees every texture of art and text; each is made again at its next use (made ahead again too), as
    /// at the start. Call before the SDL renderer is destroyed and made again (a lost GPU context).
    void dropTextures();
    /// Draws with `sdl` from now on (the SDL renderer made again after dropTextures()).
    void useRenderer(SDL_Renderer* sdl);

private:
    void drawWorld(const Scene& scene, Vec2 screenSize);
    void drawCanvases(const Scene& scene, Vec2 screenSize);
    void drawUiObject(const Scene& scene, const GameObject& object, Vec2 screenSize);
    void reportOnce(const Scene& scene, const std::string& key, const std::string& what);
    void collectArtAhead(const Scene& scene, Vec2 screenSize);
    static std::vector<const GameObject*> aheadObjects(const Scene& scene);

    void clear(SDL_Color background);
    SDL_Color background(const Scene& scene) const;

    SDL_Renderer* _sdl;
    SDL_Renderer* _target; // where the drawing calls go; none while collecting
    TextureCache _textures;
    TextRenderer _text;
    std::set<std::string> _reported;
    std::vector<DrawCall>* _calls = nullptr;
    // The pass of prepareAhead() under way: the art to make, the next piece, the labels done.
    struct AheadArt {
        std::string path;
        float width = 0.0f;
        float height = 0.0f;
        int waited = 0; // calls it waited for its image
    };
    static constexpr int kAheadWaits = 600;
    static std::tuple<std::string, int, int> madeAheadKey(const std::string& path, float w, float h);
    bool _aheadPass = false;
    std::vector<AheadArt> _aheadArt;
    std::vector<AheadArt> _aheadWaiting; // of this round, the art whose image is still loading
    std::size_t _aheadNext = 0;
    std::size_t _aheadLabels = 0;
    std::set<std::tuple<std::string, int, int>> _madeAhead; // (path, width, height) made ahead once
    std::uint64_t _texturesMadeAhead = 0;                   // textures (art and text) prepareAhead() made
};

} // namespace kd
