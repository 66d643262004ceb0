// The HTTP backend transport: requests to kestrin-dash-server (http:// or https://) on worker threads, each
// answered within its time-out.
#pragma once

#include "engine/services/BackendClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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
};

/// Carries requests with cpp-httplib. Completions run on the worker threads, or on the main thread in
/// pump() for requests whose time-out has passed (their connection is then cut). A server that cannot be
/// reached answers {"error": "timeout"} as soon as the connection fails.
class HttpBackend : public BackendTransport {
public:
    /// Checks the URL and starts the workers; throws std::invalid_argument for a URL it cannot use.
    explicit HttpBackend(HttpBackendSettings settings);
    ~HttpBackend() override;
    HttpBackend(const HttpBackend&) = delete;
    HttpBackend& operator=(const HttpBackend&) = delete;

    void start(BackendRequest request, Completion done) override;
    /// Answers every request whose time-out has passed with a timeout.
    void pump() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Job;
    struct Worker;
    void work(Worker& worker);
    void runJob(Worker& worker, const std::shared_ptr<Job>& job);

    HttpBackendSettings _settings;
    std::string _schemeHostPort;
    std::string _pathPrefix;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::shared_ptr<Job>> _queue;
    std::vector<std::shared_ptr<Job>> _open; // started and not yet answered, for the time-out watch
    bool _stopping = false;
    std::vector<std::unique_ptr<Worker>> _workers;
};

} // namespace kd::app
