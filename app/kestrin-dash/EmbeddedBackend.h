// The embedded backend transport: the backend service in-process on a SQLite file of the data folder,
// answering on a fixed later frame so that headless runs stay the same frame for frame.
#pragma once

#include "engine/services/BackendClient.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace kd::backend {
class Api;
}

namespace kd::app {

/// Runs requests on a worker thread (sign-ins hash passwords for tens of milliseconds) and hands each
/// answer over at the client's frame point exactly `answerDelayFrames` frames after the request, waiting
/// for the worker if it has not finished by then.
class EmbeddedBackend : public BackendTransport {
public:
    /// Default delay: long enough for a password hash at 60 frames a second, so the window rarely waits.
    static constexpr int DefaultAnswerDelayFrames = 3;
    /// Page cache bound of the embedded database: one player's rows, read mostly through the memory map, so
    /// the cache holds little more than the pages being written. Without a bound this small the cache grows
    /// with every page the run's analytics hits append, for hours.
    static constexpr int DatabaseCacheKiB = 64;

    /// A transport over `api` (owned); throws std::invalid_argument for a null api or a delay below 1.
    explicit EmbeddedBackend(std::unique_ptr<backend::Api> api,
                             int answerDelayFrames = DefaultAnswerDelayFrames);
    ~EmbeddedBackend() override;
    EmbeddedBackend(const EmbeddedBackend&) = delete;
    EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

    /// The service over the SQLite file <dataDir>/backend.db with production settings and a page cache of
    /// DatabaseCacheKiB (the folder is created); throws kd::backend::StorageError when the database cannot
    /// be opened.
    static std::unique_ptr<EmbeddedBackend> open(const std::filesystem::path& dataDir,
                                                 int answerDelayFrames = DefaultAnswerDelayFrames);

    void start(BackendRequest request, Completion done) override;
    /// Counts one frame and completes, in request order, every request that is due.
    void pump() override;

private:
    struct Job {
        BackendRequest request;
        std::promise<BackendReply> reply;
    };
    struct Waiting {
        std::int64_t dueFrame;
        std::future<BackendReply> reply;
        Completion done;
    };
    void work();
    BackendReply handle(const BackendRequest& request);

    std::unique_ptr<backend::Api> _api;
    int _delay;
    std::int64_t _frame = 0;
    std::deque<Waiting> _waiting; // main thread only

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    std::thread _worker; // last: started after everything it reads exists
};

} // namespace kd::app
