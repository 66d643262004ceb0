// kestrin-dash-server's HTTP front: an event-driven HTTP/1.1 server (Boost.Beast on Asio) that hands every
// complete request to an Api.
#pragma once

#include "backend/Api.h"
#include "backend/http/StaticSite.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kd::backend {

/// Connections that may wait to be accepted; bursts of players connecting at once must not overflow it.
inline constexpr int kListenBacklog = 1024;
/// Request line and header fields of one request.
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

/// Certificate and private key files (PEM) for HTTPS.
struct TlsFiles {
    std::string certificate;
    std::string privateKey;
};

/// Where and how the server listens.
struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 8787;                             ///< 0 picks a free port
    std::optional<TlsFiles> tls;                 ///< HTTPS when set
    std::function<void(const std::string&)> log; ///< one line per request (no secrets); empty: no log
    /// The TLS handshake and the whole of each request (headers and body) must arrive within this time
    /// from the request's first byte (for the first request: from the connection); else it is closed.
    std::chrono::milliseconds requestTimeout{10'000};
    /// A kept-alive connection without a new request for this long is closed.
    std::chrono::milliseconds idleTimeout{5'000};
    /// Open connections from one client address; further ones are closed at once. 0: no cap.
    int maxConnectionsPerAddress = 512;
    /// Threads that serve connections, each an event loop over its share of them, and as many workers for
    /// requests other than GET/HEAD (0: max(8, cores - 1)). Waiting for a client's bytes holds no thread.
    unsigned threads = 0;
    std::shared_ptr<const StaticSite> site; ///< GET paths outside /v1/ served from it when set
};

/// An HTTP(S) server over `api`. Construct, bind(), then run() until stop() is called from any thread.
/// Slow or idle connections cost a socket and a buffer, never a thread: the Api only sees a request once
/// it has fully arrived.
class HttpServer {
public:
    /// Prepares the server; throws std::runtime_error when the TLS files cannot be used.
    HttpServer(Api& api, HttpServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds the listening socket and returns the port; throws std::runtime_error when it cannot (another
    /// process on the port: "address in use").
    int bind();
    /// Serves requests until stop(); returns after the requests in flight have been answered.
    void run();
    /// Makes run() return. Thread-safe; safe to call before run() starts.
    void stop();

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace kd::backend
