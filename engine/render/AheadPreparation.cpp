#include "engine/render/AheadPreparation.h"

namespace kd {

Renderer::Preparation AheadPreparation::afterFrame(Renderer& renderer, const Scene& scene, Vec2 screenSize,
                                                   bool frameMadeSomething) {
    if (_wait > 0) {
        --_wait;
        return {};
    }
    if (frameMadeSomething) return {};
    const Renderer::Preparation done = renderer.prepareAhead(scene, screenSize, _settings.budgetMs);
    if (done.complete) _wait = _settings.repassFrames;
    return done;
}

} // namespace kd
