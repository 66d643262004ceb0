// HTTP adapter: request translation, body limits, per-request log lines, optional TLS.
#include "backend/http/HttpServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace kd::backend {
namespace {

// The game's page and files beside the API (same origin): GET/HEAD of any path outside /v1/ that the site
// holds. Everything else goes to the API.
bool serveSite(const StaticSite& site, const httplib::Request& request, httplib::Response& response) {
    if ((request.method != "GET" && request.method != "HEAD") || request.path.starts_with("/v1/"))
        return false;
    auto file = site.find(request.path, request.get_header_value("Accept-Encoding"));
    if (!file) return false;
    // httplib compresses text/* answers itself, as the client accepts: a precompressed copy would be
    // compressed twice, so those go to it as they are.
    if (file->contentType.starts_with("text/")) file = site.find(request.path, "");
    response.status = 200;
    response.set_header("Cache-Control", file->cacheControl);
    response.set_header("Vary", "Accept-Encoding");
    response.set_header("X-Content-Type-Options", "nosniff");
    if (!file->contentEncoding.empty()) response.set_header("Content-Encoding", file->contentEncoding);
    response.set_content(*file->body, file->contentType);
    return true;
}

// The token of an "Authorization: Bearer TOKEN" header (scheme matched case-insensitively).
std::optional<std::string> bearerToken(const httplib::Request& request) {
    if (!request.has_header("Authorization")) return std::nullopt;
    const std::string value = request.get_header_value("Authorization");
    constexpr std::string_view kScheme = "bearer ";
    if (value.size() <= kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != kScheme[i]) return std::nullopt;
    return value.substr(kScheme.size());
}

Request toApiRequest(const httplib::Request& request) {
    Request out;
    out.method = request.method;
    out.path = request.path;
    for (const auto& [name, value] : request.params)
        out.query[name] = value;
    out.bearerToken = bearerToken(request);
    out.body = request.body;
    out.clientAddress = request.remote_addr;
    return out;
}

void write(const Response& from, httplib::Response& to) {
    to.status = from.status;
    for (const auto& [name, value] : from.headers)
        to.set_header(name, value);
    if (!from.body.empty()) to.set_content(from.body, "application/json");
}

} // namespace

HttpServer::HttpServer(Api& api, HttpServerOptions options) : api_(api), options_(std::move(options)) {
    if (options_.tls) {
        auto secure = std::make_unique<httplib::SSLServer>(options_.tls->certificate.c_str(),
                                                           options_.tls->privateKey.c_str());
        if (!secure->is_valid())
            throw std::runtime_error("cannot use TLS certificate '" + options_.tls->certificate +
                                     "' with key '" + options_.tls->privateKey + "'");
        server_ = std::move(secure);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }

    // Larger bodies are refused by httplib itself with 413; the error handler below gives them our record.
    server_->set_payload_max_length(kMaxBodyBytes);
    server_->set_keep_alive_max_count(1000);
    server_->set_tcp_nodelay(true); // small JSON answers must not wait for delayed ACKs
    // The library listens with a backlog of 5: a burst of new connections overflows it and their SYNs
    // are retried only after a second. Keep the listening socket so that bind() can widen the backlog.
    server_->set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        listenSocket_ = socket;
    });

    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        if (options_.site && serveSite(*options_.site, request, response)) return;
        const auto start = std::chrono::steady_clock::now();
        const Response answer = api_.handle(toApiRequest(request));
        write(answer, response);
        if (options_.log) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            char timing[32];
            std::snprintf(timing, sizeof timing, "%.1fms", ms);
            // Method, path (no query), status, time, peer: never the body, headers or token.
            std::string line = request.method + " " + request.path + " " + std::to_string(answer.status) +
                               " " + timing + " " + request.remote_addr;
            if (!answer.logNote.empty()) line += " error: " + answer.logNote;
            options_.log(line);
        }
    };
    const std::string any = ".*";
    server_->Get(any, serve);
    server_->Post(any, serve);
    server_->Put(any, serve);
    server_->Delete(any, serve);
    server_->Patch(any, serve);
    server_->Options(any, serve);

    server_->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty()) return;
        std::string record;
        if (response.status == 413)
            record = R"({"error":{"body":"TOO_LARGE"}})";
        else if (response.status == 404)
            record = R"({"error":{"path":"UNKNOWN"}})";
        else
            record = R"({"error":{"request":"INVALID"}})";
        response.set_content(record, "application/json");
        if (options_.log)
            options_.log(request.method + " " + request.path + " " + std::to_string(response.status));
    });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind() {
    int port = options_.port;
    if (port == 0) {
        port = server_->bind_to_any_port(options_.host);
        if (port < 0) port = 0;
    } else if (!server_->bind_to_port(options_.host, port)) {
        port = 0;
    }
    if (port <= 0)
        throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    // listen() on a listening socket sets its backlog anew (Linux).
    if (listenSocket_ >= 0 && ::listen(listenSocket_, kListenBacklog) != 0)
        throw std::runtime_error("cannot widen the listen backlog");
    return port;
}

void HttpServer::run() {
    running_ = true;
    if (!stopRequested_) server_->listen_after_bind();
    running_ = false;
}

void HttpServer::stop() {
    stopRequested_ = true;
    // httplib ignores stop() until its loop runs; wait out the short gap between run() and listening.
    while (running_) {
        if (server_->is_running()) {
            server_->stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace kd::backend
