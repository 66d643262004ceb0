// Test support for the online tests: a temporary folder, a bus recorder and sender, and a world with the
// engine systems, stored settings and a NetController over a backend client of the test's choosing.
#pragma once

#include "engine/EngineSystems.h"
#include "engine/services/BackendClient.h"
#include "engine/storage/PreferenceStore.h"
#include "game/core/MessageListener.h"
#include "game/online/GameAnalytics.h"
#include "game/online/NetController.h"
#include "game/run/GameInfoManager.h"
#include "support/StepUntil.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::online_test {

using kd::test::TempFolder;

/// How many frames a headless run is given for the answers it waits for: headless runs settle each request
/// by the end of its frame, so this bounds a run whose answer never comes, not the server's speed.
inline constexpr int AnswerFrames = 60 * 60;

/// Keeps the Response_* messages it hears and sends requests on the test's behalf.
class BusProbe : public MessageListener {
public:
    std::vector<std::shared_ptr<const Msg_RankInfo>> ranks;
    std::vector<bool> loginResults;

protected:
    void AddMessageListener() override {
        AddListener(MessageID::Response_Net_SubmitScore);
        AddListener(MessageID::Response_Login_For_Rank);
    }
    void OnMessage(MessageID msgID, kd::Object*, const MessagePayload& data) override {
        if (msgID == MessageID::Response_Net_SubmitScore)
            ranks.push_back(PayloadAs<std::shared_ptr<const Msg_RankInfo>>(data));
        if (msgID == MessageID::Response_Login_For_Rank) loginResults.push_back(PayloadAs<bool>(data));
    }
};

/// Who the device says the player is.
struct DeviceSettings {
    std::string player = "Kim";
    std::string language = "German";
    std::string region = "DE";
};

/// A scene with the engine systems, a preference store in a temporary folder, the given backend transport,
/// a NetController and a probe.
class NetWorld {
public:
    explicit NetWorld(std::unique_ptr<BackendTransport> transport, DeviceSettings device = {}) {
        SharedServices::BeginApplication();
        EngineSettings settings;
        settings.platform.systemLanguage = device.language;
        settings.platform.systemRegion = device.region;
        settings.platform.dataFolder = _dir.path();
        settings.playerName = device.player;
        installEngineSystems(scene(), settings);
        GameInfoManager::Instance->Attach(std::make_shared<PreferenceStore>(_dir.path()));
        client = &scene().addSystem(std::make_unique<BackendClient>(std::move(transport)));
        net = &scene().createObject("NetController").addComponent<NetController>();
        probe = &scene().createObject("BusProbe").addComponent<BusProbe>();
    }
    ~NetWorld() {
        GameInfoManager::Instance->Attach(nullptr);
        world.scene.reset();
        SharedServices::EndApplication();
    }
    NetWorld(const NetWorld&) = delete;
    NetWorld& operator=(const NetWorld&) = delete;

    Scene& scene() { return *world.scene; }
    /// Sends `id` on the bus (delivered next frame).
    void send(MessageID id, MessagePayload data = {}) { probe->SendMessage(id, std::move(data)); }
    /// Steps until `done` holds, at most `limit` frames; the frames stepped, or nothing when it never held.
    template <class F> std::optional<int> stepUntil(F done, int limit = 2000) {
        return test::stepUntil([&] { world.step(); }, done, limit);
    }
    /// Steps `count` frames.
    void step(int count = 1) { world.step(count); }

private:
    TempFolder _dir;

public:
    test::TestWorld world;
    BackendClient* client = nullptr;
    NetController* net = nullptr;
    BusProbe* probe = nullptr;
};

} // namespace kd::online_test
