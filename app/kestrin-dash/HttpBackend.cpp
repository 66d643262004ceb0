#include "app/kestrin-dash/HttpBackend.h"

#include "app/kestrin-dash/ConnectFailure.h"

#include <httplib.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace kd::app {

struct HttpBackend::Job {
    BackendRequest request;
    Completion done;
    Clock::time_point deadline;
    // Guarded by the backend's mutex:
    std::optional<TransportResult> result; // the outcome, once there is one
    bool settled = false;                  // lockstep: settle() waited for it; the next pump hands it over
    Worker* carrier = nullptr;
};

struct HttpBackend::Worker {
    std::unique_ptr<httplib::Client> client;
    std::thread thread;
};

namespace {

// The parts of "scheme://host[:port][/prefix]"; throws for anything else.
struct UrlParts {
    std::string schemeHostPort;
    std::string host; // IPv6 without its brackets
    int port = 0;
    std::string prefix;
};

UrlParts splitUrl(const std::string& url) {
    const auto fail = [&](const std::string& why) {
        throw std::invalid_argument("backend URL '" + url + "': " + why);
    };
    UrlParts parts;
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) fail("needs http:// or https://");
    const std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") fail("needs http:// or https://");
    const std::string rest = url.substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    const std::string hostPort = rest.substr(0, slash);
    if (hostPort.empty()) fail("names no host");
    if (rest.find_first_of("@?#") != std::string::npos) fail("must not hold a user, a query or a fragment");
    parts.prefix = slash == std::string::npos ? std::string() : rest.substr(slash);
    while (!parts.prefix.empty() && parts.prefix.back() == '/')
        parts.prefix.pop_back();
    parts.schemeHostPort = scheme + "://" + hostPort;

    parts.port = scheme == "https" ? 443 : 80;
    std::string portText;
    if (hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string::npos) fail("has an unclosed '['");
        parts.host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') fail("has text after the ']'");
            portText = hostPort.substr(close + 2);
        }
    } else {
        const std::size_t colon = hostPort.find(':');
        parts.host = hostPort.substr(0, colon);
        if (colon != std::string::npos) portText = hostPort.substr(colon + 1);
    }
    if (!portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(portText) > 65535)
            fail("has no valid port");
        parts.port = std::stoi(portText);
    }
    return parts;
}

void setTimeouts(httplib::Client& client, std::chrono::microseconds left) {
    const auto sec = static_cast<time_t>(left.count() / 1'000'000);
    const auto usec = static_cast<time_t>(left.count() % 1'000'000);
    client.set_connection_timeout(sec, usec);
    client.set_read_timeout(sec, usec);
    client.set_write_timeout(sec, usec);
}

TransportFailure timedOut(double seconds) {
    std::ostringstream text;
    text << "time-out: no reply within " << seconds << " s";
    return {"timeout", text.str()};
}

} // namespace

HttpBackend::HttpBackend(HttpBackendSettings settings) : _settings(std::move(settings)) {
    UrlParts parts = splitUrl(_settings.url);
    _schemeHostPort = std::move(parts.schemeHostPort);
    _host = std::move(parts.host);
    _port = parts.port;
    _pathPrefix = std::move(parts.prefix);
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
    std::vector<std::pair<Completion, TransportResult>> handOver;
    {
        std::lock_guard lock(_mutex);
        const auto now = Clock::now();
        std::erase_if(_open, [&](const std::shared_ptr<Job>& job) {
            if (_settings.lockstep) {
                if (!job->settled) return false;
            } else {
                if (job->result || job->deadline > now) return false;
                job->result = timedOut(_settings.timeoutSeconds);
                if (job->carrier) job->carrier->client->stop();
            }
            handOver.emplace_back(std::move(job->done), *job->result);
            return true;
        });
    }
    for (auto& [done, result] : handOver)
        done(std::move(result));
}

void HttpBackend::settle() {
    if (!_settings.lockstep) return;
    std::unique_lock lock(_mutex);
    while (true) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> nextDeadline;
        for (const auto& job : _open) {
            if (job->result) continue;
            if (job->deadline <= now) {
                job->result = timedOut(_settings.timeoutSeconds);
                if (job->carrier) job->carrier->client->stop();
            } else if (!nextDeadline || job->deadline < *nextDeadline) {
                nextDeadline = job->deadline;
            }
        }
        if (!nextDeadline) break;
        _finished.wait_until(lock, *nextDeadline);
    }
    for (const auto& job : _open)
        job->settled = true;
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
            if (job->result) continue; // timed out while it waited
            job->carrier = &worker;
        }
        runJob(worker, job);
    }
}

void HttpBackend::runJob(Worker& worker, const std::shared_ptr<Job>& job) {
    const auto left = job->deadline - Clock::now();
    TransportResult result =
        left > Clock::duration::zero() ? carry(worker, *job, left) : timedOut(_settings.timeoutSeconds);
    {
        std::lock_guard lock(_mutex);
        job->carrier = nullptr;
    }
    finish(job, std::move(result));
}

TransportResult HttpBackend::carry(Worker& worker, const Job& job, Clock::duration left) {
    httplib::Client& client = *worker.client;
    // The library's own time-outs are a backstop a little after the deadline: the time-out watch in pump()
    // or settle() cuts the request at the deadline, so a failure after it is always a time-out.
    setTimeouts(client,
                std::chrono::duration_cast<std::chrono::microseconds>(left) + std::chrono::milliseconds(250));
    const BackendRequest& r = job.request;
    httplib::Request request;
    request.method = r.method;
    request.path = _pathPrefix + r.path;
    if (!r.query.empty())
        request.path =
            httplib::append_query_params(request.path, httplib::Params(r.query.begin(), r.query.end()));
    if (r.bearerToken) request.headers.emplace("Authorization", "Bearer " + *r.bearerToken);
    if (r.method != "GET") {
        request.headers.emplace("Content-Type", "application/json");
        request.body = r.body;
    }
    // The answer is read into a bounded buffer: a server that sends more is cut off, whatever it declares.
    std::string body;
    bool tooLarge = false;
    request.response_handler = [&](const httplib::Response& head) {
        tooLarge = head.get_header_value<std::uint64_t>("Content-Length") > MaxReplyBytes;
        return !tooLarge;
    };
    request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        tooLarge = body.size() + size > MaxReplyBytes;
        if (!tooLarge) body.append(data, size);
        return !tooLarge;
    };
    httplib::Result reply = client.send(request);
    if (reply && !tooLarge) return BackendReply{reply->status, std::move(body)};

    const std::string where = _schemeHostPort;
    if (tooLarge)
        return TransportFailure{"INVALID_REPLY", "the reply of " + where + " is larger than " +
                                                     std::to_string(MaxReplyBytes) +
                                                     " bytes; it was cut off"};
    if (Clock::now() >= job.deadline) return timedOut(_settings.timeoutSeconds);
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(job.deadline - Clock::now());
    switch (reply.error()) {
    case httplib::Error::Connection:
        return TransportFailure{
            "timeout",
            describeConnectFailure(_host, _port, std::min(remaining, std::chrono::milliseconds(1000)))};
    case httplib::Error::ConnectionTimeout:
        return TransportFailure{"timeout", "time-out connecting to " + where};
    case httplib::Error::Read:
        return TransportFailure{"timeout",
                                "the connection to " + where + " closed before the reply was complete"};
    case httplib::Error::Write:
        return TransportFailure{"timeout",
                                "the connection to " + where + " closed while the request was sent"};
    case httplib::Error::SSLConnection:
        return TransportFailure{"timeout", "TLS: the secure connection to " + where + " could not be set up"};
    case httplib::Error::SSLServerVerification:
        return TransportFailure{"timeout", "TLS: the certificate of " + where + " is not trusted"};
    case httplib::Error::SSLLoadingCerts:
        return TransportFailure{
            "timeout", "TLS: the trusted certificates could not be loaded" +
                           (_settings.caCertFile.empty() ? std::string() : " from " + _settings.caCertFile)};
    default:
        return TransportFailure{"timeout",
                                "request to " + where + " failed: " + httplib::to_string(reply.error())};
    }
}

void HttpBackend::finish(const std::shared_ptr<Job>& job, TransportResult result) {
    Completion done;
    {
        std::lock_guard lock(_mutex);
        if (job->result) return; // timed out meanwhile, and answered so
        if (_settings.lockstep) {
            job->result = std::move(result);
        } else {
            done = std::move(job->done);
            std::erase(_open, job);
        }
    }
    if (_settings.lockstep) {
        _finished.notify_all();
        return;
    }
    done(std::move(result));
}

} // namespace kd::app
