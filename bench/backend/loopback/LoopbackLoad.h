// Loopback load for kestrin-dash-server: honest keep-alive clients that measure latency, and sockets that
// hold connections open the way slow or idle clients do. Shared by the slow-client benchmark and its test;
// the server itself runs as a kd::bench::ServerChild (tools/ServerChild.h).
// Only addresses of this machine are used: the server's own and sources in 127.0.0.0/8.
#pragma once

#include "tools/Latency.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kd::loopback {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

/// Where the server listens.
struct Endpoint {
    std::string host = "127.0.0.1";
    int port = 0;
    bool tls = false; ///< HTTPS without certificate checks (loopback measurements only)
};

/// One blocking HTTP/1.1 connection with keep-alive, opened from `source` (an address of this machine).
class HttpConnection {
public:
    /// Connects (and completes the TLS handshake); throws std::runtime_error on failure or time-out.
    HttpConnection(const Endpoint& endpoint, const std::string& source, Milliseconds timeout);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    struct Answer {
        int status = 0;
        std::string body;
        bool closes = false; ///< the server said "Connection: close"
    };
    /// Sends one request and reads its answer; throws std::runtime_error on failure or time-out.
    Answer send(const std::string& method, const std::string& target, const std::string& body = {});
    /// Writes `bytes` as they are (a hand-made request, part of one, or several).
    void sendBytes(const std::string& bytes);
    /// Reads one answer (Content-Length framed; `head`: an answer to HEAD, without a body).
    Answer readAnswer(bool head = false);
    /// True when the server closes the connection (end of stream or reset) within `limit`; bytes that
    /// arrive meanwhile are discarded.
    bool closedWithin(Milliseconds limit);

private:
    struct Tls;
    std::size_t readSome(char* into, std::size_t size);

    int socket_ = -1;
    std::unique_ptr<Tls> tls_;
    std::string pending_; // bytes read past the previous answer
};

using bench::LatencySummary;
using bench::summarise;

/// Honest players: each client thread opens its connection, and once all have, sends requests one after
/// another, with `pause` between an answer and the next request, for `duration` or `requestsPerClient`
/// requests.
/// Clients are spread over the sources 127.0.1.1, 127.0.1.2, ... with `clientsPerAddress` on each.
/// A request that fails reconnects; its time, the reconnection included, counts as an error.
struct HonestLoad {
    int clients = 4;
    Milliseconds pause{0};
    Milliseconds duration{2000};
    long requestsPerClient = 1'000'000;
    int clientsPerAddress = 10;
    Milliseconds timeout{5000};
    std::vector<std::string> targets{"/healthz"}; ///< GET targets, taken in turn
};
LatencySummary runHonestLoad(const Endpoint& endpoint, const HonestLoad& load);

/// How the held sockets misbehave.
enum class SlowKind {
    SlowHeaders,      ///< a request line, then one header byte a second, never finished
    IdleKeepAlive,    ///< one full request, its answer read, then silence
    StalledHandshake, ///< the first bytes of a TLS record, then one byte a second (or silence over HTTP)
};

/// Keeps `count` sockets from `source` connected to the server, each behaving as `kind`, on a thread of
/// its own until destroyed. A socket the server closes is opened again 100 ms later, as an attacker would.
class SlowClients {
public:
    SlowClients(const Endpoint& endpoint, std::string source, int count, SlowKind kind);
    ~SlowClients();
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    int connectedNow() const { return connected_; }         ///< sockets open at this moment
    long closedByServer() const { return closedByServer_; } ///< closures seen so far

private:
    void loop(Endpoint endpoint, std::string source, int count, SlowKind kind);

    std::atomic<bool> stop_{false};
    std::atomic<int> connected_{0};
    std::atomic<long> closedByServer_{0};
    std::thread thread_;
};

/// Writes a self-signed P-256 certificate for 127.0.0.1 (also as its subject alternative name) and its key as
/// PEM files; throws on failure.
void writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath);

/// Prints a header and one row per summary: label, req/s, p50, p99, p99.9, max, errors.
void printHeader();
void printRow(const std::string& label, const LatencySummary& summary);

} // namespace kd::loopback
