// A small world for driving game components through the bus: engine systems, a screen, stored settings in a
// temporary folder, the trace kept, and helpers that send and record messages.
#pragma once

#include "engine/EngineSystems.h"
#include "engine/render/Screen.h"
#include "engine/storage/PreferenceStore.h"
#include "game/core/MessageListener.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"
#include "support/TraceLines.h"

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace kd::test {

/// Keeps every delivery of the messages it is made for, in delivery order.
class MessageRecorder : public MessageListener {
public:
    explicit MessageRecorder(std::vector<MessageID> ids) : _ids(std::move(ids)) {}
    std::vector<std::pair<MessageID, MessagePayload>> received;

    /// The names of the messages received, in order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [id, data] : received)
            out.emplace_back(MessageIDName(id));
        return out;
    }

protected:
    void AddMessageListener() override {
        for (MessageID id : _ids)
            AddListener(id);
    }
    void OnMessage(MessageID msgID, kd::Object*, const MessagePayload& data) override {
        received.emplace_back(msgID, data);
    }

private:
    std::vector<MessageID> _ids;
};

/// Sends on the test's behalf, as a component would.
class MessageSender : public MessageListener {};

/// A fresh scene with every engine system, a 720x1280 screen and a preference store of its own.
struct BusWorld {
    TestWorld world;
    TempFolder folder{"kd-bus"};
    std::filesystem::path dataDir;
    EngineSystems systems;
    std::vector<nlohmann::json> trace;
    MessageSender& sender;

    explicit BusWorld(std::uint64_t seed = 1)
        : world(seed), dataDir(folder.path()), systems(install(*world.scene)),
          sender(world.scene->createObject("TestSender").addComponent<MessageSender>()) {
        SharedServices::BeginApplication();
        GameInfoManager::Instance->Attach(std::make_shared<PreferenceStore>(dataDir));
        world.scene->trace().observe([this](const nlohmann::json& line) { trace.push_back(line); });
    }
    ~BusWorld() {
        GameInfoManager::Instance->Attach(nullptr);
        world.scene.reset();
        SharedServices::EndApplication();
    }
    BusWorld(const BusWorld&) = delete;
    BusWorld& operator=(const BusWorld&) = delete;

    Scene& scene() { return *world.scene; }
    /// Sends now; delivered in the next frame.
    void send(MessageID id, MessagePayload data = {}) { sender.SendMessage(id, std::move(data)); }
    /// A recorder for `ids` on an object of its own.
    MessageRecorder& record(std::vector<MessageID> ids) {
        return scene().createObject("TestRecorder").addComponent<MessageRecorder>(std::move(ids));
    }
    /// Trace lines of one kind.
    std::vector<nlohmann::json> lines(const std::string& kind) const { return linesOf(trace, kind); }
    void step(int frames = 1) { world.step(frames); }

private:
    static EngineSystems install(Scene& scene) {
        scene.addSystem(std::make_unique<Screen>(720, 1280));
        EngineSettings settings;
        settings.platform.version = "1.0.0";
        return installEngineSystems(scene, settings);
    }
};

} // namespace kd::test
