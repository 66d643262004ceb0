// The analytics client: screen, event and transaction hits, traced, queued in a file of the data folder and
// handed in batches to an uploader when one is set.
#pragma once

#include "engine/scene/FrameSystem.h"

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kd {

class Trace;
class Log;

/// A hit-based analytics client. Hits made before startTracking are still queued.
class AnalyticsClient : public FrameSystem {
public:
    /// Posts one batch {"hits": [...]}; returns true when the receiver took it (the queue is then emptied).
    using Uploader = std::function<bool(const nlohmann::json& batch)>;

    /// Most hits kept queued (in memory and in the file), one upload's worth; a full queue drops its oldest.
    static constexpr std::size_t MaxQueuedHits = 1000;
    /// Bytes of an existing queue file read at start: its newest part.
    static constexpr std::size_t MaxQueueFileBytes = 1 << 20;
    /// A longer line of the queue file is not a hit this client wrote.
    static constexpr std::size_t MaxHitLineBytes = 16 * 1024;

    /// `queueFile` empty: hits are only traced. Existing queued hits in the file are kept for upload, the
    /// newest MaxQueuedHits of them (read from the last MaxQueueFileBytes).
    AnalyticsClient(Trace& trace, Log& log, std::filesystem::path queueFile = {});

    void startTracking() { _tracking = true; }
    bool tracking() const { return _tracking; }
    void setUserId(std::string id) { _userId = std::move(id); }
    const std::optional<std::string>& userId() const { return _userId; }
    /// A screen hit (traced as `screen`).
    void sendScreen(const std::string& screenName);
    /// An event hit (traced as `event`); value -1 means none.
    void sendEvent(const std::string& category, const std::string& action, const std::string& label,
                   long long value, bool addLevelName);
    /// A transaction hit.
    void sendTransaction(const std::string& id, const std::string& affiliation, const std::string& currency,
                         double revenue, double shipping, double tax);

    /// Sets where batches go; uploads are tried at the end of a frame once `batchSize` hits are queued.
    void setUploader(Uploader uploader, std::size_t batchSize = 20);
    /// Hits queued and not yet uploaded.
    const std::vector<nlohmann::json>& queued() const { return _queue; }
    /// Tries to upload everything queued now.
    void flush();

    void onPhase(FramePhase phase, Scene& scene) override;

private:
    void enqueue(nlohmann::json hit);
    void writeQueue() const;

    Trace& _trace;
    Log& _log;
    std::filesystem::path _queueFile;
    bool _tracking = false;
    std::optional<std::string> _userId;
    std::vector<nlohmann::json> _queue;
    Uploader _uploader;
    std::size_t _batchSize = 20;
};

} // namespace kd
