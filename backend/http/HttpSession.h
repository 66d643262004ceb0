// One accepted connection of the HTTP server, and the state the server shares with its connections.
#pragma once

#include "backend/Api.h"
#include "backend/http/HttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kd::backend::http {

/// A live connection, as the server sees it when it stops.
class Connection {
public:
    virtual ~Connection() = default;
    /// Closes the connection now if it is waiting for a request; else after the answer being prepared.
    virtual void closeWhenIdle() = 0;
};

/// What the listener and its connections share. Connections count themselves per client address.
struct ServerShared {
    ServerShared(Api& service, const HttpServerOptions& settings, boost::asio::thread_pool& pool)
        : api(service), options(settings), workers(pool) {}

    Api& api;
    const HttpServerOptions& options;
    boost::asio::thread_pool& workers; ///< runs the requests that may block for long
    std::atomic<bool> stopping{false};

    /// Counts a new connection from `address`; false (nothing counted) when the address is at its cap.
    bool admit(const std::string& address);
    void track(Connection* connection, std::weak_ptr<Connection> handle);
    /// Forgets a connection that closed.
    void release(const std::string& address, Connection* connection);
    /// closeWhenIdle() on every live connection.
    void closeAllWhenIdle();

private:
    std::mutex mutex_;
    std::unordered_map<std::string, int> perAddress_;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections_;
};

/// Serves `socket` (already admitted for `peer`) until it closes; over TLS when `tls` is set.
void startConnection(ServerShared& shared, boost::asio::ip::tcp::socket socket, std::string peer,
                     boost::asio::ssl::context* tls);

} // namespace kd::backend::http
