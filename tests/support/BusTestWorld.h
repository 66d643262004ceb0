// A test world for the game's components on the bus: every message sent is kept, and messages are sent into
// the world as another component would send them.
#pragma once

#include "game/core/MessageManager.h"
#include "support/StepUntil.h"
#include "support/TestWorld.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kd::test {

class BusTestWorld : public TestWorld {
public:
    explicit BusTestWorld(std::uint64_t seed = 1) : TestWorld(seed) {
        scene->trace().observe([this](const nlohmann::json& line) {
            if (line["k"] == "msg") sent.push_back(line);
        });
    }

    /// Sends on the bus as another component would: delivered in the next frame.
    void send(MessageID id, MessagePayload data = {}) {
        MessageManager::Instance()->Send(id, nullptr, std::move(data));
    }
    /// Sends and steps the frame that delivers it.
    void deliver(MessageID id, MessagePayload data = {}) {
        send(id, std::move(data));
        step();
    }
    /// Steps until `done` holds, at most `limit` frames; the frames stepped, or nothing when it never held.
    std::optional<int> stepUntil(const std::function<bool()>& done, int limit = 60 * 60) {
        return test::stepUntil([&] { step(); }, done, limit);
    }
    /// How many times `id` was sent so far.
    int sentCount(const std::string& id) const {
        int n = 0;
        for (const auto& l : sent)
            n += l["id"] == id ? 1 : 0;
        return n;
    }
    /// The payload of the last send of `id`, or nothing when it was never sent.
    std::optional<nlohmann::json> lastPayload(const std::string& id) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if ((*it)["id"] == id) return (*it)["v"];
        return std::nullopt;
    }

    /// Every msg trace line so far, in order.
    std::vector<nlohmann::json> sent;
};

} // namespace kd::test
