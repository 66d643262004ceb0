// A connection's life: TLS handshake, then requests read under deadlines, answered by a worker, written back;
// kept alive for a short idle time. Protocol errors are answered (400, 413) and end the connection.
#include "backend/http/HttpSession.h"

#include "backend/http/RequestTarget.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace kd::backend::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

/// After a closing answer, unread request bytes are drained for this long (and up to kLingerBytes), so
/// that the peer reads the answer instead of a reset.
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::size_t kLingerBytes = 1024 * 1024;
constexpr std::chrono::seconds kWriteTimeout{10};

// The token of an "Authorization: Bearer TOKEN" header (scheme matched case-insensitively).
std::optional<std::string> bearerToken(const bhttp::request<bhttp::string_body>& request) {
    const auto found = request.find(bhttp::field::authorization);
    if (found == request.end()) return std::nullopt;
    const std::string_view value(found->value().data(), found->value().size());
    constexpr std::string_view kScheme = "bearer ";
    if (value.size() <= kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != kScheme[i]) return std::nullopt;
    return std::string(value.substr(kScheme.size()));
}

// A file of the site as an answer: its headers (type, encoding, cache lifetime) and its bytes, which stay the
// site's (they are sent from where the site holds them, not copied per request).
struct SiteAnswer {
    Response head; ///< status and headers; no body
    std::string_view body;
};

// The game's page and files beside the API (same origin): the answer for a file the site holds; nothing when
// the site has no such file (the API answers then).
std::optional<SiteAnswer> siteAnswer(const StaticSite& site, std::string_view path, std::string_view accept) {
    const auto file = site.find(path, accept);
    if (!file) return std::nullopt;
    SiteAnswer answer;
    answer.head.headers = {{"Content-Type", file->contentType},
                           {"Cache-Control", file->cacheControl},
                           {"Vary", "Accept-Encoding"},
                           {"X-Content-Type-Options", "nosniff"}};
    if (!file->contentEncoding.empty())
        answer.head.headers.emplace_back("Content-Encoding", file->contentEncoding);
    answer.body = *file->body;
    return answer;
}

// The status line and headers of `from` on `to`; a JSON type when a body comes without a type of its own.
template <class Body>
void setHead(bhttp::response<Body>& to, const Response& from, unsigned version, std::size_t bodySize) {
    to.version(version);
    to.result(static_cast<unsigned>(from.status));
    for (const auto& [name, value] : from.headers)
        to.set(name, value);
    if (bodySize != 0 && to.find(bhttp::field::content_type) == to.end())
        to.set(bhttp::field::content_type, "application/json");
}

// The methods the Api answers; HEAD is answered as GET without a body.
std::optional<std::string> apiMethod(bhttp::verb verb) {
    switch (verb) {
    case bhttp::verb::get:
    case bhttp::verb::head:
        return "GET";
    case bhttp::verb::post:
        return "POST";
    case bhttp::verb::put:
        return "PUT";
    case bhttp::verb::delete_:
        return "DELETE";
    case bhttp::verb::patch:
        return "PATCH";
    case bhttp::verb::options:
        return "OPTIONS";
    default:
        return std::nullopt;
    }
}

Response errorAnswer(int status, const std::string& field, const std::string& value) {
    Response answer;
    answer.status = status;
    answer.body = R"({"error":{")" + field + R"(":")" + value + R"("}})";
    return answer;
}

// A read error the peer should hear about (its request is malformed or too large), as opposed to the
// connection ending, timing out or being cancelled.
std::optional<Response> answerForReadError(const error_code& error) {
    if (error == bhttp::error::body_limit) return errorAnswer(413, "body", "TOO_LARGE");
    if (error.category() == bhttp::make_error_code(bhttp::error::end_of_stream).category() &&
        error != bhttp::error::end_of_stream && error != bhttp::error::partial_message)
        return errorAnswer(400, "request", "INVALID");
    return std::nullopt;
}

template <class Stream>
class HttpConnection final : public Connection, public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(ServerShared& shared, Stream stream, std::string peer)
        : shared_(shared), stream_(std::move(stream)), peer_(std::move(peer)),
          buffer_(kMaxHeaderBytes + kMaxBodyBytes) {}

    ~HttpConnection() override { shared_.release(peer_, this); }

    void start() {
        if (shared_.stopping) return;
        lowest().expires_after(shared_.options.requestTimeout);
        if constexpr (kTls) {
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](error_code error) {
                                        if (!error) self->readHeader();
                                    });
        } else {
            readHeader();
        }
    }

    /// The loop this connection runs on; it is started there, not on the accepting thread.
    auto executor() { return lowest().get_executor(); }

    void closeWhenIdle() override {
        asio::post(lowest().get_executor(), [self = this->shared_from_this()] {
            if (!self->busy_) self->lowest().cancel();
        });
    }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    // Between requests: a short idle wait for the next one's first bytes, unless they are already here.
    void awaitNextRequest() {
        if (shared_.stopping) return;
        if (buffer_.size() > 0) {
            lowest().expires_after(shared_.options.requestTimeout);
            readHeader();
            return;
        }
        lowest().expires_after(shared_.options.idleTimeout);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = this->shared_from_this()](error_code error, std::size_t got) {
                                    if (error) return;
                                    self->buffer_.commit(got);
                                    self->lowest().expires_after(self->shared_.options.requestTimeout);
                                    self->readHeader();
                                });
    }

    void readHeader() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
        parser_->body_limit(kMaxBodyBytes);
        bhttp::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](error_code error, std::size_t) { self->onHeader(error); });
    }

    void onHeader(const error_code& error) {
        if (error) return refuseOrDrop(error);
        const auto& request = parser_->get();
        const auto expect = request.find(bhttp::field::expect);
        if (expect != request.end() && beast::iequals(expect->value(), "100-continue") &&
            !parser_->is_done()) {
            continueAnswer_.emplace(bhttp::status::continue_, request.version());
            bhttp::async_write(stream_, *continueAnswer_,
                               [self = this->shared_from_this()](error_code failed, std::size_t) {
                                   if (!failed) self->readBody();
                               });
            return;
        }
        readBody();
    }

    void readBody() {
        if (parser_->is_done()) return dispatch();
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](error_code error, std::size_t) {
                              if (error) return self->refuseOrDrop(error);
                              self->dispatch();
                          });
    }

    void refuseOrDrop(const error_code& error) {
        auto answer = answerForReadError(error);
        if (!answer) return; // gone, timed out or cancelled: the stream closes with this object
        const bool knowsRequest = parser_ && parser_->is_header_done();
        const std::string method = knowsRequest ? std::string(parser_->get().method_string()) : "-";
        const std::string path = knowsRequest ? std::string(parser_->get().target()) : "-";
        log(method + " " + printableForLog(path.substr(0, path.find('?'))) + " " +
            std::to_string(answer->status) + " " + peer_);
        busy_ = true;
        write(std::move(*answer), 11, false, false);
    }

    // A whole request has arrived: the Api answers it and the answer is written.
    void dispatch() {
        busy_ = true;
        auto& request = parser_->get();
        const auto method = apiMethod(request.method());
        const auto target =
            parseRequestTarget(std::string_view(request.target().data(), request.target().size()));
        const bool head = request.method() == bhttp::verb::head;
        const unsigned version = request.version();
        const bool keepAlive = request.keep_alive();
        if (!method || !target) {
            log(std::string(request.method_string()) + " - 400 " + peer_);
            return write(errorAnswer(400, "request", "INVALID"), version, false, false);
        }
        Request apiRequest;
        apiRequest.method = *method;
        apiRequest.path = target->path;
        apiRequest.query = target->query;
        apiRequest.bearerToken = bearerToken(request);
        apiRequest.body = std::move(request.body());
        apiRequest.clientAddress = peer_;
        const std::string logMethod(request.method_string());
        if (shared_.options.site && (request.method() == bhttp::verb::get || head) &&
            !target->path.starts_with("/v1/")) {
            const auto found = request.find(bhttp::field::accept_encoding);
            const std::string_view accept =
                found == request.end() ? std::string_view{}
                                       : std::string_view(found->value().data(), found->value().size());
            if (auto file = siteAnswer(*shared_.options.site, target->path, accept)) {
                log(logMethod + " " + printableForLog(target->path) + " 200 site " + peer_);
                return writeSiteFile(*file, version, keepAlive, head);
            }
        }
        if (request.method() == bhttp::verb::get || head) {
            // Reads (health, the boards) are quick: answered on this connection's thread.
            return write(answerOf(apiRequest, logMethod), version, keepAlive, head);
        }
        // Sign-in, registration and submissions may hash a password or re-simulate a replay: a worker
        // answers them, so that the other connections of this thread do not wait. The loop of this
        // connection stays running until the answer is back.
        auto home = asio::prefer(lowest().get_executor(), asio::execution::outstanding_work.tracked);
        asio::post(shared_.workers, [self = this->shared_from_this(), apiRequest = std::move(apiRequest),
                                     logMethod, version, keepAlive, home = std::move(home)]() mutable {
            Response answer = self->answerOf(apiRequest, logMethod);
            asio::post(home, [self, answer = std::move(answer), version, keepAlive]() mutable {
                self->write(std::move(answer), version, keepAlive, false);
            });
        });
    }

    // The Api's answer, with its log line: method, path (no query), status, time, peer; never the body,
    // headers or token.
    Response answerOf(const Request& request, const std::string& logMethod) {
        const auto start = Clock::now();
        Response answer = shared_.api.handle(request);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        char timing[32];
        std::snprintf(timing, sizeof timing, "%.1fms", ms);
        std::string line = logMethod + " " + printableForLog(request.path) + " " +
                           std::to_string(answer.status) + " " + timing + " " + peer_;
        if (!answer.logNote.empty()) line += " error: " + printableForLog(answer.logNote);
        log(line);
        return answer;
    }

    // Writes an answer of the Api (or a refusal); its body moves into the message.
    void write(Response from, unsigned version, bool keepAlive, bool head) {
        auto& to = answer_.emplace();
        setHead(to, from, version, from.body.size());
        if (head) {
            to.content_length(from.body.size());
        } else {
            to.body() = std::move(from.body);
            to.prepare_payload();
        }
        send(to, keepAlive);
    }

    // Writes a file of the site from the site's own bytes.
    void writeSiteFile(const SiteAnswer& from, unsigned version, bool keepAlive, bool head) {
        auto& to = siteAnswer_.emplace();
        setHead(to, from.head, version, from.body.size());
        if (head) {
            to.content_length(from.body.size());
        } else {
            to.body() = SiteBody::value_type(from.body.data(), from.body.size());
            to.prepare_payload();
        }
        send(to, keepAlive);
    }

    template <class Body> void send(bhttp::response<Body>& to, bool keepAlive) {
        const bool keep = keepAlive && !shared_.stopping;
        to.keep_alive(keep);
        lowest().expires_after(kWriteTimeout);
        bhttp::async_write(stream_, to,
                           [self = this->shared_from_this(), keep](error_code error, std::size_t) {
                               self->busy_ = false;
                               self->answer_.reset();
                               self->siteAnswer_.reset();
                               if (error) return;
                               if (keep)
                                   self->awaitNextRequest();
                               else
                                   self->closeGracefully();
                           });
    }

    // Ends the connection after a closing answer without resetting it under the peer's feet.
    void closeGracefully() {
        if constexpr (kTls) {
            lowest().expires_after(std::chrono::seconds(1));
            stream_.async_shutdown([self = this->shared_from_this()](error_code) {});
        } else {
            error_code ignored;
            lowest().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
            lowest().expires_after(kLingerTime);
            drain(0);
        }
    }

    void drain(std::size_t drained) {
        if (drained >= kLingerBytes) return;
        lowest().async_read_some(asio::buffer(lingerSink_), [self = this->shared_from_this(),
                                                             drained](error_code error, std::size_t got) {
            if (!error) self->drain(drained + got);
        });
    }

    void log(const std::string& line) const {
        if (shared_.options.log) shared_.options.log(line);
    }

    ServerShared& shared_;
    Stream stream_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::optional<bhttp::response<bhttp::string_body>> answer_;
    using SiteBody = bhttp::span_body<const char>;
    std::optional<bhttp::response<SiteBody>> siteAnswer_; // the site outlives every connection
    std::optional<bhttp::response<bhttp::empty_body>> continueAnswer_;
    std::array<char, 4096> lingerSink_{};
    bool busy_ = false; // a request is being answered: stopping waits for its answer
};

} // namespace

bool ServerShared::admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& count = perAddress_[address];
    if (options.maxConnectionsPerAddress > 0 && count >= options.maxConnectionsPerAddress) {
        if (count == 0) perAddress_.erase(address);
        return false;
    }
    ++count;
    return true;
}

void ServerShared::track(Connection* connection, std::weak_ptr<Connection> handle) {
    std::lock_guard lock(mutex_);
    connections_[connection] = std::move(handle);
}

void ServerShared::release(const std::string& address, Connection* connection) {
    std::lock_guard lock(mutex_);
    connections_.erase(connection);
    if (const auto found = perAddress_.find(address); found != perAddress_.end() && --found->second <= 0)
        perAddress_.erase(found);
}

void ServerShared::closeAllWhenIdle() {
    // Called outside the lock: dropping the last handle of a connection releases it, which locks again.
    std::vector<std::shared_ptr<Connection>> live;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [raw, handle] : connections_)
            if (auto connection = handle.lock()) live.push_back(std::move(connection));
    }
    for (const auto& connection : live)
        connection->closeWhenIdle();
}

void startConnection(ServerShared& shared, asio::ip::tcp::socket socket, std::string peer,
                     asio::ssl::context* tls) {
    error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored); // small answers must not wait for ACKs
    std::shared_ptr<Connection> connection;
    if (tls) {
        auto made = std::make_shared<HttpConnection<beast::ssl_stream<beast::tcp_stream>>>(
            shared, beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), std::move(peer));
        shared.track(made.get(), made);
        asio::post(made->executor(), [made] { made->start(); });
    } else {
        auto made = std::make_shared<HttpConnection<beast::tcp_stream>>(
            shared, beast::tcp_stream(std::move(socket)), std::move(peer));
        shared.track(made.get(), made);
        asio::post(made->executor(), [made] { made->start(); });
    }
}

} // namespace kd::backend::http
