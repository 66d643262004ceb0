// Chooses the backend transport of a run from the command line and installs the backend client, and the
// analytics uploader that goes through it, on the scene.
#pragma once

#include "app/kestrin-dash/Options.h"

#include <filesystem>

namespace kd {
class Scene;
class BackendClient;
} // namespace kd

namespace kd::app {

/// Adds the BackendClient system to `scene`: --offline gives a backend that answers every request with
/// {"error": "offline"}; --backend URL the HTTP transport; otherwise the embedded backend on
/// "<dataDir>/backend.db". Unless offline, the scene's AnalyticsClient (when installed) uploads its hits
/// to /v1/collect through the same client. Throws UsageError for an unusable --backend URL and
/// kd::backend::StorageError when the embedded database cannot be opened.
BackendClient& installBackend(Scene& scene, const Options& options, const std::filesystem::path& dataDir);

} // namespace kd::app
