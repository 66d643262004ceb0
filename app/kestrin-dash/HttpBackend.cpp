#include "app/kestrin-dash/HttpBackend.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

namespace kd::app {

struct HttpBackend::Job {
    BackendRequest request;
    Completion done;
    Clock::time_point deadline;
    std::atomic<bool> answered{false};
    Worker* carrier = nullptr; // guarded by the backend's mutex
};

struct HttpBackend::Worker {
    std::unique_ptr<httplib::Client> client;
    std::thread thread;
};

namespace {

// Splits "scheme://host[:port][/prefix]"; throws for anything else.
void splitUrl(const std::string& url, std::string& schemeHostPort, std::string& prefix) {
    const auto fail = [&](const std::string& why) {
        throw std::invalid_argument("backend URL '" + url + "': " + why);
    };
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) fail("needs http:// or https://");
    const std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") fail("needs http:// or https://");
    const std::string rest = url.substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    const std::string hostPort = rest.substr(0, slash);
    if (hostPort.empty()) fail("names no host");
    if (rest.find_first_of("@?#") != std::string::npos) fail("must not hold a user, a query or a fragment");
    prefix = slash == std::string::npos ? std::string() : rest.substr(slash);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    schemeHostPort = scheme + "://" + hostPort;
}

void setTimeouts(httplib::Client& client, std::chrono::microseconds left) {
    const auto sec = static_cast<time_t>(left.count() / 1'000'000);
    const auto usec = static_cast<time_t>(left.count() % 1'000'000);
    client.set_connection_timeout(sec, usec);
    client.set_read_timeout(sec, usec);
    client.set_write_timeout(sec, usec);
}

} // namespace

HttpBackend::HttpBackend(HttpBackendSettings settings) : _settings(std::move(settings)) {
    splitUrl(_settings.url, _schemeHostPort, _pathPrefix);
    if (!(_settings.timeoutSeconds > 0.0)) throw std::invalid_argument("backend time-out must be positive");
    const int workers = std::max(1, _settings.workers);
    for (int i = 0; i < workers; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->client = std::make_unique<httplib::Client>(_schemeHostPort);
        if (!worker->client->is_valid())
            throw std::invalid_argument("backend URL '" + _settings.url + "' is not usable");
        worker->client->enable_server_certificate_verification(true);
        if (!_settings.caCertFile.empty()) worker->client->set_ca_cert_path(_settings.caCertFile);
        _workers.push_back(std::move(worker));
    }
    for (auto& worker : _workers)
        worker->thread = std::thread([this, w = worker.get()] { work(*w); });
}

HttpBackend::~HttpBackend() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        for (auto& worker : _workers)
            worker->client->stop(); // cuts a request in progress instead of waiting for its time-out
    }
    _wake.notify_all();
    for (auto& worker : _workers)
        if (worker->thread.joinable()) worker->thread.join();
}

void HttpBackend::start(BackendRequest request, Completion done) {
    auto job = std::make_shared<Job>();
    job->request = std::move(request);
    job->done = std::move(done);
    job->deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(_settings.timeoutSeconds));
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(job);
        _open.push_back(job);
    }
    _wake.notify_one();
}

void HttpBackend::pump() {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Job>> expired;
    {
        std::lock_guard lock(_mutex);
        for (const auto& job : _open) {
            if (job->deadline > now || job->answered.exchange(true)) continue;
            if (job->carrier) job->carrier->client->stop();
            expired.push_back(job);
        }
        std::erase_if(_open, [](const auto& job) { return job->answered.load(); });
    }
    for (const auto& job : expired)
        job->done(TransportFailure{"timeout", "no reply within the time-out"});
}

void HttpBackend::work(Worker& worker) {
    while (true) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_stopping) return;
            job = std::move(_queue.front());
            _queue.pop_front();
            if (job->answered.load()) continue; // timed out while it waited
            job->carrier = &worker;
        }
        runJob(worker, job);
        {
            std::lock_guard lock(_mutex);
            job->carrier = nullptr;
        }
    }
}

void HttpBackend::runJob(Worker& worker, const std::shared_ptr<Job>& job) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(job->deadline - Clock::now());
    TransportResult result = TransportFailure{"timeout", "no reply within the time-out"};
    if (left.count() > 0) {
        httplib::Client& client = *worker.client;
        setTimeouts(client, left);
        const BackendRequest& r = job->request;
        httplib::Headers headers;
        if (r.bearerToken) headers.emplace("Authorization", "Bearer " + *r.bearerToken);
        const std::string path = _pathPrefix + r.path;
        httplib::Result reply =
            r.method == "GET" ? client.Get(path, httplib::Params(r.query.begin(), r.query.end()), headers)
                              : client.Post(path, headers, r.body, "application/json");
        if (reply) {
            result = BackendReply{reply->status, reply->body};
        } else {
            result = TransportFailure{"timeout", httplib::to_string(reply.error())};
        }
    }
    if (!job->answered.exchange(true)) job->done(std::move(result));
}

} // namespace kd::app
