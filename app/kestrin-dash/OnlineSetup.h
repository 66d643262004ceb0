// Chooses the backend transport of a run from the command line and installs the backend client, and the
// analytics uploader that goes through it, on the scene.
#pragma once

#include "app/kestrin-dash/Options.h"

#include <filesystem>
#include <string>

namespace kd {
class Scene;
class BackendClient;
} // namespace kd

namespace kd::app {

/// Tuning of the backend connection that the command line leaves at its defaults.
struct OnlineSettings {
    double httpTimeoutSeconds = 5.0;   ///< a request to --backend with no reply by then answers "timeout"
    std::string caCertFile;            ///< https: a PEM file trusted instead of the system's certificates
    int embeddedAnswerDelayFrames = 3; ///< frames from a request to its answer with the embedded backend
};

/// Adds the BackendClient system to `scene`: --offline gives a backend that answers every request with
/// {"error": "offline"}; --backend URL the HTTP transport (in lockstep when headless: each frame ends when
/// the requests sent so far are answered or timed out); otherwise the embedded backend on
/// "<dataDir>/backend.db". With --backend the client keeps the scores the server could not be reached
/// for in "<dataDir>/score-queue.json" and its last leaderboard answers in "<dataDir>/leaderboard-copy.json",
/// given while it cannot be reached. Unless offline, the scene's AnalyticsClient (when installed) uploads
/// its hits to /v1/collect through the same client. Throws UsageError for an unusable --backend URL; an
/// embedded database that cannot be used is handled as openEmbeddedDatabase says.
BackendClient& installBackend(Scene& scene, const Options& options, const std::filesystem::path& dataDir,
                              const OnlineSettings& settings = {});

} // namespace kd::app
