// kestrin-dash-server's HTTP front: a thin cpp-httplib adapter that hands every request to an Api.
#pragma once

#include "backend/Api.h"
#include "backend/http/StaticSite.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace kd::backend {

/// Connections that may wait to be accepted; bursts of players connecting at once must not overflow it.
inline constexpr int kListenBacklog = 1024;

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
    std::shared_ptr<const StaticSite> site;      ///< GET paths outside /v1/ served from it when set
};

/// An HTTP(S) server over `api`. Construct, bind(), then run() until stop() is called from any thread.
class HttpServer {
public:
    /// Prepares the server; throws std::runtime_error when the TLS files cannot be used.
    HttpServer(Api& api, HttpServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds the listening socket and returns the port; throws std::runtime_error when it cannot.
    int bind();
    /// Serves requests until stop(); returns after in-flight requests have finished.
    void run();
    /// Makes run() return. Thread-safe; safe to call before run() starts.
    void stop();

private:
    Api& api_;
    HttpServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    int listenSocket_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
};

} // namespace kd::backend
