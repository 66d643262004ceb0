#include "app/kestrin-dash/OnlineSetup.h"

#include "app/kestrin-dash/EmbeddedBackend.h"
#include "app/kestrin-dash/EmbeddedDatabase.h"
#include "app/kestrin-dash/HttpBackend.h"
#ifdef __EMSCRIPTEN__
#include "app/kestrin-dash/web/FetchBackend.h"
#endif
#include "engine/scene/Scene.h"
#include "engine/services/AnalyticsClient.h"
#include "engine/services/BackendClient.h"
#include "engine/services/BoardCopy.h"
#include "engine/services/ScoreQueue.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace kd::app {

namespace {

// The analytics client hands over a batch and forgets it; a batch whose post fails is kept here and sent
// again with the next one, so a short outage loses nothing while the game runs.
class AnalyticsUploader {
public:
    // The server takes at most this many hits in one post.
    static constexpr std::size_t MaxHits = 1000;

    AnalyticsUploader(BackendClient& client, Log& log) : _client(client), _log(log) {}

    bool operator()(const nlohmann::json& batch) {
        nlohmann::json hits = std::exchange(*_retry, nlohmann::json::array());
        for (const auto& hit : batch.at("hits"))
            hits.push_back(hit);
        if (hits.size() > MaxHits) {
            _log.warning("analytics upload: dropped " + std::to_string(hits.size() - MaxHits) +
                         " oldest hits");
            hits.erase(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(hits.size() - MaxHits));
        }
        _client.collect({{"hits", hits}}, [retry = _retry, &log = _log, hits](const BackendAnswer& answer) {
            if (!answer.hasErrors) return;
            // A refused batch (400) would be refused again; only failures to deliver are retried.
            if (answer.status != 0 && answer.status < 500) {
                log.warning("analytics upload refused: " + std::to_string(hits.size()) + " hits dropped");
                return;
            }
            for (const auto& hit : hits)
                retry->push_back(hit);
        });
        return true;
    }

private:
    BackendClient& _client;
    Log& _log;
    std::shared_ptr<nlohmann::json> _retry = std::make_shared<nlohmann::json>(nlohmann::json::array());
};

std::unique_ptr<BackendTransport> makeTransport(const Options& options, const std::filesystem::path& dataDir,
                                                const OnlineSettings& online, Log& log) {
    if (options.offline) return std::make_unique<OfflineTransport>();
    if (options.backend) {
        try {
            HttpBackendSettings settings;
            settings.url = *options.backend;
            settings.timeoutSeconds = online.httpTimeoutSeconds;
            settings.caCertFile = online.caCertFile;
#ifdef __EMSCRIPTEN__
            return std::make_unique<FetchBackend>(settings);
#else
            // A headless run waits for the server at the end of each frame, so that it plays the same
            // frames against a live server however fast the machine runs it.
            settings.lockstep = options.headless;
            return std::make_unique<HttpBackend>(settings);
#endif
        } catch (const std::invalid_argument& e) {
            throw UsageError(std::string("option --backend: ") + e.what());
        }
    }
    return openEmbeddedDatabase(dataDir, online.embeddedAnswerDelayFrames, log);
}

} // namespace

BackendClient& installBackend(Scene& scene, const Options& options, const std::filesystem::path& dataDir,
                              const OnlineSettings& settings) {
    BackendClient& client = scene.addSystem(
        std::make_unique<BackendClient>(makeTransport(options, dataDir, settings, scene.log())));
    if (options.backend && !options.offline) {
        // Scores played while the server cannot be reached wait in the data folder for a later sign-in.
        Log& log = scene.log();
        client.setScoreQueue(std::make_unique<ScoreQueue>(
            dataDir / ScoreQueue::FileName, [&log](const std::string& text) { log.warning(text); }));
        // The server's last boards, shown while it cannot be reached.
        client.setBoardCopy(
            std::make_unique<BoardCopy>(dataDir / BoardCopy::FileName, *options.backend,
                                        [&log](const std::string& text) { log.warning(text); }));
    }
    if (!options.offline) {
        if (auto* analytics = scene.system<AnalyticsClient>()) {
            // Shared so the copies the analytics client keeps of its uploader all feed one retry list.
            auto uploader = std::make_shared<AnalyticsUploader>(client, scene.log());
            analytics->setUploader([uploader](const nlohmann::json& batch) { return (*uploader)(batch); });
        }
    }
    return client;
}

} // namespace kd::app
