// Cost of advancing running tweens by one frame: 1,000 tweens of the kinds the game keeps running (local
// moves, scale pulses, alpha fades, whole-angle spins), reported as nanoseconds per tween update.
#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kTweens = 1000;
constexpr int kObjects = 250;

/// A renderer stand-in with a colour to fade.
class Tinted : public kd::Component {
public:
    kd::Color color() const { return _color; }
    void setColor(kd::Color c) { _color = c; }

private:
    kd::Color _color{};
};

void BM_UpdateRunningTweens(benchmark::State& state) {
    kd::Scene scene(1);
    auto& tweens = kd::TweenEngine::of(scene);
    for (int i = 0; i < kObjects; ++i) {
        kd::GameObject& object = scene.createObject("Object");
        auto& tint = object.addComponent<Tinted>();
        kd::Transform& t = object.transform();
        // Infinite loops keep all 1,000 running for as long as the benchmark lasts.
        tweens.moveLocalX(t, 1.8f, 0.5f).setEase(kd::Ease::Linear).setLoops(-1, kd::LoopType::Yoyo);
        tweens.scaleY(t, 2.0f, 0.3f).setEase(kd::Ease::OutBack).setLoops(-1, kd::LoopType::Yoyo);
        tweens.fadeAlpha(tint, 0.3f, 0.2f).setLoops(-1, kd::LoopType::Yoyo);
        tweens.rotateLocal(t, 359.0f, 0.8f, kd::RotateMode::Whole).setEase(kd::Ease::Linear).setLoops(-1);
    }
    tweens.update(1.0 / 60.0, 1.0 / 60.0); // every tween has read its start values
    for (auto _ : state) {
        tweens.update(1.0 / 60.0, 1.0 / 60.0);
    }
    if (tweens.count() != kTweens) state.SkipWithError("tweens ended during the benchmark");
    state.SetItemsProcessed(state.iterations() * kTweens);
    // Seconds per tween update, printed with an SI prefix ("40n" is 40 ns).
    state.counters["time_per_tween"] = benchmark::Counter(
        kTweens, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateRunningTweens);

} // namespace

BENCHMARK_MAIN();
