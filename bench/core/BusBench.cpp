// Cost of one message sent and delivered a frame later to 30 listeners, measured over batches of 10,000.
#include "game/core/MessageListener.h"
#include "game/core/MessageManager.h"

#include <benchmark/benchmark.h>

namespace {

// Sums the payloads it receives; with the 1.0f sent below, `received` grows by one per delivered
// message.
class Counter : public MessageListener {
public:
    long received = 0;

protected:
    void AddMessageListener() override { AddListener(MessageID::Event_Update_Distance); }
    void OnMessage(MessageID, kd::Object*, const MessagePayload& data) override {
        received += static_cast<long>(PayloadAs<float>(data));
    }
};

void BM_SendAndDeliver10kTo30Listeners(benchmark::State& state) {
    SharedServices::BeginApplication();
    kd::Scene scene;
    scene.makeActive();
    std::vector<Counter*> counters;
    for (int i = 0; i < 30; ++i)
        counters.push_back(&scene.createObject("c").addComponent<Counter>());
    MessageManager& bus = *MessageManager::Instance();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            bus.Send(MessageID::Event_Update_Distance, nullptr, 1.0f);
        // The step stays inside the timed loop because delivery happens in it, not in Send.
        scene.step(1.0 / 60.0);
    }
    benchmark::DoNotOptimize(counters[0]->received);
    // Counts messages sent, not deliveries: one iteration is 10,000 items, though 30 listeners
    // make that 300,000 calls of OnMessage.
    state.SetItemsProcessed(state.iterations() * 10000);
    // kIsRate divides the message count by the elapsed seconds and kInvert turns that over, giving
    // seconds per message: 100,000 messages in 0.5 s give 0.000005.
    state.counters["ns_per_message"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SendAndDeliver10kTo30Listeners)->Unit(benchmark::kMillisecond);

} // namespace
