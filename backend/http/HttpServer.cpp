// HTTP server: the listening socket, the threads that run every connection and the Api, and an orderly stop.
#include "backend/http/HttpServer.h"

#include "backend/http/HttpSession.h"

#include "backend/ServerThreads.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kd::backend {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

// Threads that serve connections, and as many workers for requests that may block (a password hash, a
// replay): as many as blocking calls that should run at once.
unsigned threadCount(unsigned asked) {
    return asked > 0 ? asked : defaultServerThreads();
}

std::unique_ptr<asio::ssl::context> tlsContext(const TlsFiles& files) {
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    try {
        context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_compression);
        context->use_certificate_chain_file(files.certificate);
        context->use_private_key_file(files.privateKey, asio::ssl::context::pem);
        if (SSL_CTX_check_private_key(context->native_handle()) != 1)
            throw std::runtime_error("key mismatch");
    } catch (const std::exception&) {
        throw std::runtime_error("cannot use TLS certificate '" + files.certificate + "' with key '" +
                                 files.privateKey + "'");
    }
    return context;
}

tcp::endpoint resolve(const std::string& host, int port) {
    error_code error;
    const auto address = asio::ip::make_address(host, error);
    if (!error) return {address, static_cast<unsigned short>(port)};
    asio::io_context io;
    tcp::resolver resolver(io);
    const auto found = resolver.resolve(host, std::to_string(port), error);
    if (error || found.empty()) throw std::runtime_error("cannot resolve host '" + host + "'");
    return *found.begin();
}

std::vector<std::unique_ptr<asio::io_context>> eventLoops(unsigned asked) {
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (unsigned i = 0; i < threadCount(asked); ++i)
        loops.push_back(std::make_unique<asio::io_context>(1)); // each run by one thread
    return loops;
}

} // namespace

struct HttpServer::State {
    State(Api& api, HttpServerOptions givenOptions)
        : options(std::move(givenOptions)), shared(api, options, workers),
          contexts(eventLoops(options.threads)), workers(threadCount(options.threads)) {
        for (const auto& context : contexts)
            keepRunning.push_back(asio::make_work_guard(*context));
    }

    // In this order so that connections still queued in a context when it is destroyed find `shared`
    // and `tls` alive.
    HttpServerOptions options;
    std::unique_ptr<asio::ssl::context> tls;
    http::ServerShared shared;
    // One event loop per thread: a connection stays on the thread it was given, whose wake-up on its
    // bytes is the only hand-over (no queue between threads).
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    asio::thread_pool workers; // after the loops: a queued request keeps its connection's loop alive
    std::size_t nextContext = 0;
    tcp::acceptor acceptor{*contexts.front()};
    asio::steady_timer retry{acceptor.get_executor()};
    std::atomic<bool> stopRequested{false};

    void accept() {
        auto& context = *contexts[nextContext++ % contexts.size()];
        acceptor.async_accept(context, [this](error_code error, tcp::socket socket) {
            if (!acceptor.is_open()) return;
            if (error) {
                // Out of descriptors or a transient failure: pause instead of spinning on the error.
                retry.expires_after(std::chrono::milliseconds(100));
                retry.async_wait([this](error_code cancelled) {
                    if (!cancelled && acceptor.is_open()) accept();
                });
                return;
            }
            error_code noPeer;
            const auto peer = socket.remote_endpoint(noPeer);
            if (!noPeer) {
                std::string address = peer.address().to_string();
                if (shared.admit(address))
                    http::startConnection(shared, std::move(socket), std::move(address), tls.get());
            }
            accept();
        });
    }
};

HttpServer::HttpServer(Api& api, HttpServerOptions options)
    : state_(std::make_unique<State>(api, std::move(options))) {
    if (state_->options.tls) state_->tls = tlsContext(*state_->options.tls);
}

HttpServer::~HttpServer() = default;

int HttpServer::bind() {
    const auto& options = state_->options;
    const tcp::endpoint endpoint = resolve(options.host, options.port);
    auto& acceptor = state_->acceptor;
    error_code error;
    acceptor.open(endpoint.protocol(), error);
    // SO_REUSEADDR lets a restarted server take its port back from connections in TIME_WAIT; it does not
    // let two servers listen on one port (that would be SO_REUSEPORT, which stays off).
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(kListenBacklog, error);
    if (error) {
        const std::string reason = error == asio::error::address_in_use ? "address in use" : error.message();
        throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port) +
                                 ": " + reason);
    }
    return acceptor.local_endpoint().port();
}

void HttpServer::run() {
    State& state = *state_;
    if (state.stopRequested) return;
    if (!state.acceptor.is_open()) throw std::runtime_error("run() before bind()");
    state.accept();
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < state.contexts.size(); ++i)
        threads.emplace_back([&state, i] { state.contexts[i]->run(); });
    state.contexts.front()->run();
    for (auto& thread : threads)
        thread.join();
    state.workers.join();
}

void HttpServer::stop() {
    State& state = *state_;
    if (state.stopRequested.exchange(true)) return;
    state.shared.stopping = true;
    asio::post(state.acceptor.get_executor(), [&state] {
        error_code ignored;
        state.acceptor.close(ignored);
        state.retry.cancel();
    });
    state.shared.closeAllWhenIdle();
    // Each loop ends once its connections have closed.
    for (auto& guard : state.keepRunning)
        guard.reset();
}

} // namespace kd::backend
