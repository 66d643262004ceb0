// Cost of resuming 1,000 routines that wait one frame each, as the bus and the game's timers do.
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

namespace {

struct Host : kd::Component {};

kd::Routine forever(long* counter) {
    for (;;) {
        ++*counter;
        co_await kd::nextFrame();
    }
}

void BM_Resume1000Routines(benchmark::State& state) {
    kd::Scene scene;
    auto& host = scene.createObject("h").addComponent<Host>();
    long counter = 0;
    for (int i = 0; i < 1000; ++i)
        host.startRoutine(forever(&counter));
    for (auto _ : state)
        scene.step(1.0 / 60.0);
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["ns_per_resume"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Resume1000Routines)->Unit(benchmark::kMicrosecond);

} // namespace
