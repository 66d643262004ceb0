// Paces Renderer::prepareAhead over the frames of a window, where making art and texts at first use stalls
// the frame a window opens in (the browser).
#pragma once

#include "engine/render/Renderer.h"

namespace kd {

class Scene;

/// A slice of preparation after each drawn frame while anything is left to make, none in a frame whose own
/// drawing already made something (that frame is long enough), and once everything is held a fresh pass
/// only every `repassFrames` frames (texts that changed, another screen size), which also keeps what was
/// prepared in use so that the caches do not free it as idle.
class AheadPreparation {
public:
    struct Settings {
        double budgetMs = 4.0; // of work a frame
        int repassFrames = 240;
    };
    AheadPreparation() = default;
    explicit AheadPreparation(Settings settings) : _settings(settings) {}

    /// Call after drawing a frame of `scene`; `frameMadeSomething` says whether that drawing rasterised
    /// art, made a text or opened a font. Returns what was prepared (nothing when it was not its turn).
    Renderer::Preparation afterFrame(Renderer& renderer, const Scene& scene, Vec2 screenSize,
                                     bool frameMadeSomething);
    /// True while a pass is under way (pieces are still being made).
    bool pending() const { return _wait == 0; }

private:
    Settings _settings;
    int _wait = 0; // frames until the next pass; 0: a pass is under way
};

} // namespace kd
