// The HTTP backend transport: requests to kestrin-dash-server (http:// or https://) on worker threads, each
// answered within its time-out.
#pragma once

#include "engine/services/BackendClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kd::app {

/// Where and how to reach the server.
struct HttpBackendSettings {
    std::string url;             ///< "http://HOST[:PORT][/PREFIX]" or "https://..."
    double timeoutSeconds = 5.0; ///< a request with no reply by then answers {"error": "timeout"}
    int workers = 2;             ///< requests carried at once
    std::string caCertFile;      ///< https: trust this PEM file instead of the system's certificates
    /// Headless runs: each frame ends only when every request sent so far has its answer (or has reached
    /// its time-out, in real time), and the answers are handed over at the next frame's pump, in the
    /// order of the requests. The same script against the same server then gives the same frames.
    bool lockstep = false;
};

/// Carries requests with cpp-httplib. Completions run on the worker threads, or on the main thread in
/// pump() for requests whose time-out has passed (their connection is then cut); in lockstep all of them
/// run in pump(). A server that cannot be reached answers {"error": "timeout"} as soon as the connection
/// fails, and an answer larger than MaxReplyBytes is cut off and answers {"error": "INVALID_REPLY"}; the
/// failure's detail (for the log) says what happened.
class HttpBackend : public BackendTransport {
public:
    /// Largest answer body read from the server; the largest the backend sends is a few KiB.
    static constexpr std::size_t MaxReplyBytes = 1024 * 1024;

    /// Checks the URL and starts the workers; throws std::invalid_argument for a URL it cannot use.
    explicit HttpBackend(HttpBackendSettings settings);
    ~HttpBackend() override;
    HttpBackend(const HttpBackend&) = delete;
    HttpBackend& operator=(const HttpBackend&) = delete;

    void start(BackendRequest request, Completion done) override;
    /// Answers every request whose time-out has passed with a timeout; in lockstep, hands over the
    /// answers of the requests the last settle() waited for.
    void pump() override;
    /// In lockstep: blocks until every request started so far is answered or timed out. Otherwise nothing.
    void settle() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Job;
    struct Worker;
    void work(Worker& worker);
    void runJob(Worker& worker, const std::shared_ptr<Job>& job);
    TransportResult carry(Worker& worker, const Job& job, Clock::duration left);
    /// Records the outcome of `job` unless it has one; outside lockstep its completion runs at once.
    void finish(const std::shared_ptr<Job>& job, TransportResult result);

    HttpBackendSettings _settings;
    std::string _schemeHostPort;
    std::string _host;
    int _port = 0;
    std::string _pathPrefix;

    std::mutex _mutex;
    std::condition_variable _wake;     // workers: a job was queued, or the backend stops
    std::condition_variable _finished; // settle(): a job got its outcome
    std::deque<std::shared_ptr<Job>> _queue;
    std::vector<std::shared_ptr<Job>> _open; // started and not yet handed over, in the order of start()
    bool _stopping = false;
    std::vector<std::unique_ptr<Worker>> _workers;
};

} // namespace kd::app
