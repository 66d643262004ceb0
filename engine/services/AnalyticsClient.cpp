/*
 * Queues analytics hits in memory and mirrors them to a file of one JSON object per line, so that
 * unsent hits survive a restart. The constructor reloads that file, the send methods add hits
 * through one bounded enqueue step, and the end of a frame hands the whole queue to the uploader
 * once a batch has gathered. Hits leave the queue when the uploader accepts them or when the limit
 * pushes out the oldest.
 */
#include "engine/services/AnalyticsClient.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"

#include <algorithm>
#include <fstream>

namespace kd {

AnalyticsClient::AnalyticsClient(Trace& trace, Log& log, std::filesystem::path queueFile)
    : _trace(trace), _log(log), _queueFile(std::move(queueFile)) {
    if (_queueFile.empty()) return;
    std::error_code error;
    // Looks at the path itself without following a link, so a dangling link is not taken for a
    // missing file; it fails the regular-file check below.
    const auto status = std::filesystem::symlink_status(_queueFile, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return;
    if (!std::filesystem::is_regular_file(_queueFile, error)) {
        _log.warning("analytics queue: " + _queueFile.string() +
                     " is not a file; hits are kept in memory only");
        // An empty path turns off the later appends and rewrites, so whatever is there stays
        // untouched.
        _queueFile.clear();
        return;
    }
    std::ifstream in(_queueFile, std::ios::binary);
    in.seekg(0, std::ios::end);
    // tellg gives -1 on a stream that failed to open; clamping to 0 keeps the unsigned size from
    // becoming huge, and the read loop then finds no lines.
    const auto size = static_cast<std::uintmax_t>(std::max<std::streamoff>(0, in.tellg()));
    // Only the newest part of a large queue is read; the oldest hits go first.
    bool cut = false;
    if (size > MaxQueueFileBytes) {
        in.seekg(static_cast<std::streamoff>(size - MaxQueueFileBytes));
        // Should the seek land exactly on the start of a line, that whole hit is skipped too.
        in.ignore(static_cast<std::streamsize>(MaxQueueFileBytes), '\n'); // the first line is cut
        cut = true;
    } else {
        in.seekg(0);
    }
    std::string line;
    int damaged = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // With exceptions off, bad JSON yields a discarded value, and an overlong line becomes
        // null without being parsed. Neither is an object, so both count as damaged.
        auto hit =
            line.size() <= MaxHitLineBytes ? nlohmann::json::parse(line, nullptr, false) : nlohmann::json();
        if (hit.is_object()) {
            _queue.push_back(std::move(hit));
        } else {
            ++damaged;
        }
    }
    if (damaged > 0) _log.warning("analytics queue: dropped " + std::to_string(damaged) + " damaged lines");
    const std::size_t over = _queue.size() > MaxQueuedHits ? _queue.size() - MaxQueuedHits : 0;
    _queue.erase(_queue.begin(), _queue.begin() + static_cast<std::ptrdiff_t>(over));
    if (cut || over > 0) {
        _log.warning("analytics queue: " + _queueFile.string() + " held more than " +
                     std::to_string(MaxQueuedHits) + " hits (" + std::to_string(size) +
                     " bytes); the oldest were dropped");
        // Brings the file in line with the shortened queue. Damaged lines alone cause no rewrite;
        // they stay in the file until the next one.
        writeQueue();
    }
}

void AnalyticsClient::sendScreen(const std::string& screenName) {
    _trace.emit("screen", {{"name", screenName}});
    enqueue({{"t", "screen"}, {"name", screenName}});
}

void AnalyticsClient::sendEvent(const std::string& category, const std::string& action,
                                const std::string& label, long long value, bool addLevelName) {
    _trace.emit("event", {{"cat", category}, {"act", action}, {"label", label}});
    enqueue({{"t", "event"},
             {"cat", category},
             {"act", action},
             {"label", label},
             {"value", value},
             {"level", addLevelName}});
}

void AnalyticsClient::sendTransaction(const std::string& id, const std::string& affiliation,
                                      const std::string& currency, double revenue, double shipping,
                                      double tax) {
    enqueue({{"t", "transaction"},
             {"id", id},
             {"affiliation", affiliation},
             {"currency", currency},
             {"revenue", revenue},
             {"shipping", shipping},
             {"tax", tax}});
}

void AnalyticsClient::enqueue(nlohmann::json hit) {
    // The id is stamped on when the hit is queued, so a later change of user does not alter hits
    // already waiting.
    if (_userId) hit["uid"] = *_userId;
    _queue.push_back(std::move(hit));
    if (_queue.size() > MaxQueuedHits) {
        // A full queue drops its oldest tenth at once, so that the file is rewritten only now and then.
        const std::size_t drop = _queue.size() - (MaxQueuedHits - MaxQueuedHits / 10);
        _queue.erase(_queue.begin(), _queue.begin() + static_cast<std::ptrdiff_t>(drop));
        _log.warning("analytics queue: full (" + std::to_string(MaxQueuedHits) + " hits); dropped the " +
                     std::to_string(drop) + " oldest");
        // The rewrite already includes the new hit; going on to the append would store it twice.
        writeQueue();
        return;
    }
    if (_queueFile.empty()) return;
    // Appending one line keeps earlier hits intact if the program dies mid-write.
    std::ofstream out(_queueFile, std::ios::app);
    if (!out) {
        _log.warning("analytics queue: cannot append to " + _queueFile.string());
        return;
    }
    // dump() without indentation escapes line breaks inside strings, which keeps a hit on the
    // single line the constructor expects.
    out << _queue.back().dump() << '\n';
}

void AnalyticsClient::writeQueue() const {
    if (_queueFile.empty()) return;
    const auto temp = _queueFile.string() + ".tmp";
    {
        // The lines go to a temporary file first, so dying mid-write leaves the previous queue in
        // place. The enclosing block closes the stream before the rename.
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& hit : _queue)
            out << hit.dump() << '\n';
        if (!out) {
            _log.warning("analytics queue: cannot rewrite " + _queueFile.string());
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, _queueFile, ec);
    if (ec) _log.warning("analytics queue: cannot replace " + _queueFile.string() + ": " + ec.message());
}

void AnalyticsClient::setUploader(Uploader uploader, std::size_t batchSize) {
    _uploader = std::move(uploader);
    _batchSize = batchSize == 0 ? 1 : batchSize;
}

void AnalyticsClient::flush() {
    if (!_uploader || _queue.empty()) return;
    // The batch holds a copy of the entire queue, not just batchSize hits, so a refused upload
    // loses nothing.
    nlohmann::json batch = {{"hits", _queue}};
    if (!_uploader(batch)) return; // kept for the next try
    _queue.clear();
    // Rewrites the file as empty. If the program ends after the upload but before this, the next
    // run loads the same hits and sends them again.
    writeQueue();
}

void AnalyticsClient::onPhase(FramePhase phase, Scene&) {
    // After a refused upload the queue is still long enough, so the next frame tries again.
    // Smaller queues wait for more hits or a direct flush().
    if (phase == FramePhase::EndFrame && _uploader && _queue.size() >= _batchSize) flush();
}

} // namespace kd
