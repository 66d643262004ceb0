#include "app/kestrin-dash/EmbeddedBackend.h"

#include "backend/Api.h"
#include "backend/sqlite/SqliteStorage.h"
#include "engine/storage/DataFolderSync.h"

#include <stdexcept>

namespace kd::app {

EmbeddedBackend::EmbeddedBackend(std::unique_ptr<backend::Api> api, int answerDelayFrames)
    : _api(std::move(api)), _delay(answerDelayFrames) {
    if (!_api) throw std::invalid_argument("EmbeddedBackend needs a backend service");
    if (_delay < 1)
        throw std::invalid_argument("EmbeddedBackend answers on a later frame: delay must be at least 1");
#ifndef __EMSCRIPTEN__
    _worker = std::thread([this] { work(); });
#endif
}

EmbeddedBackend::~EmbeddedBackend() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_worker.joinable()) _worker.join();
}

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::open(const std::filesystem::path& dataDir,
                                                       int answerDelayFrames) {
    std::filesystem::create_directories(dataDir);
    backend::sqlite::SqliteSettings settings;
    settings.cacheKiB = DatabaseCacheKiB;
    // One worker thread calls the store: reads need no connections of their own.
    settings.readers = 0;
    auto storage =
        std::make_unique<backend::sqlite::SqliteStorage>((dataDir / "backend.db").string(), settings);
    return std::make_unique<EmbeddedBackend>(
        std::make_unique<backend::Api>(std::move(storage), backend::singlePlayerOptions()),
        answerDelayFrames);
}

void EmbeddedBackend::start(BackendRequest request, Completion done) {
    Job job{std::move(request), {}};
    _waiting.push_back({_frame + _delay, job.reply.get_future(), std::move(done)});
#ifdef __EMSCRIPTEN__
    // A page without cross-origin isolation has no threads: the request is handled now, its answer still
    // handed over on the same later frame.
    job.reply.set_value(handle(job.request));
    dataFolderWritten();
    return;
#endif
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void EmbeddedBackend::pump() {
    ++_frame;
    while (!_waiting.empty() && _waiting.front().dueFrame <= _frame) {
        Waiting item = std::move(_waiting.front());
        _waiting.pop_front();
        item.done(item.reply.get());
    }
}

void EmbeddedBackend::work() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job.reply.set_value(handle(job.request));
    }
}

BackendReply EmbeddedBackend::handle(const BackendRequest& r) {
    backend::Request request{r.method, r.path, r.query, r.bearerToken, r.body, "embedded"};
    // Api::handle never throws: storage failures come back as 500 replies.
    backend::Response response = _api->handle(request);
    return BackendReply{response.status, std::move(response.body)};
}

} // namespace kd::app
