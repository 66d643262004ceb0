// Loopback load: blocking keep-alive clients (plain or TLS) and non-blocking held sockets.
#include "LoopbackLoad.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <latch>
#include <mutex>
#include <stdexcept>

namespace kd::loopback {
namespace {

// Takes dotted IPv4 text only: inet_pton returns 1 just for a valid address, so a name such as
// "localhost" throws. Port 0 is accepted and, when bound, lets the kernel choose a free one.
sockaddr_in ipv4(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + host);
    return address;
}

// A non-blocking socket bound to `source` with a connect to `endpoint` started.
int startConnect(const Endpoint& endpoint, const std::string& source) {
    // The caller owns the returned descriptor and must close it. SOCK_NONBLOCK makes connect
    // return at once, so the result has to be collected later through writability and SO_ERROR.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const sockaddr_in from = ipv4(source, 0);
    const sockaddr_in to = ipv4(endpoint.host, endpoint.port);
    // Binding first fixes the client address the server sees, which is how one machine plays many
    // addresses. EINPROGRESS is the normal outcome of a non-blocking connect, not a failure.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        // Copied before close, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("connect: " + reason);
    }
    return fd;
}

// Waits until `fd` is ready for `events` or the deadline passes; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        // Worked out again on each pass, so a signal that interrupts poll does not extend the
        // deadline. Less than one millisecond left rounds down to 0 and counts as a time-out.
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd descriptor{fd, events, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

SSL_CTX* clientContext() {
    // C++ runs this initialiser once even when several client threads arrive together. The context
    // is then shared by the TLS connections of the whole process and is not freed.
    static SSL_CTX* context = [] {
        // OpenSSL writes with write(2): a server that closed the socket must fail the write, not end the
        // process.
        signal(SIGPIPE, SIG_IGN);
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        // The benchmark's server presents a self-signed certificate, which ordinary verification
        // would reject.
        SSL_CTX_set_verify(made, SSL_VERIFY_NONE, nullptr);
        return made;
    }();
    return context;
}

// The cast to unsigned char matters: std::tower on a negative char value is undefined.
std::string lowercase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Owns the SSL object alone, not the socket under it. SSL_free accepts null, so a Tls whose ssl
// was not set can still be destroyed.
struct HttpConnection::Tls {
    SSL* ssl = nullptr;
    ~Tls() { SSL_free(ssl); }
};

// Connects without blocking so that the time-out covers the TCP connect, then switches to blocking
// I/O. A throwing constructor does not run the destructor, so each failure path closes the socket
// itself.
HttpConnection::HttpConnection(const Endpoint& endpoint, const std::string& source, Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    socket_ = startConnect(endpoint, source);
    int error = 0;
    socklen_t length = sizeof error;
    // Writable means the connect has ended, well or badly; SO_ERROR tells which.
    if (!waitFor(socket_, POLLOUT, deadline) ||
        getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(socket_);
        throw std::runtime_error("connect failed or timed out");
    }
    // From here on blocking, with the time-out on every read and write.
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) & ~O_NONBLOCK);
    // Splits milliseconds into seconds and microseconds: 2500 ms becomes 2 s and 500000 us. Zero
    // would mean "no limit" to the kernel, but a zero time-out has already failed in waitFor.
    const timeval limit{static_cast<time_t>(timeout.count() / 1000),
                        static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const int on = 1;
    // Without this, Nagle's algorithm could hold back small writes until earlier data is
    // acknowledged, and that wait would show up as server latency.
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (endpoint.tls) {
        tls_ = std::make_unique<Tls>();
        tls_->ssl = SSL_new(clientContext());
        SSL_set_fd(tls_->ssl, socket_);
        if (SSL_connect(tls_->ssl) != 1) {
            tls_.reset();
            ::close(socket_);
            throw std::runtime_error("TLS handshake failed or timed out");
        }
    }
}

// SSL_set_fd leaves the descriptor with its caller, so freeing the SSL object does not close it.
// The SSL object goes first, while its descriptor is still valid. No TLS close message is sent.
HttpConnection::~HttpConnection() {
    tls_.reset();
    if (socket_ >= 0) ::close(socket_);
}

// A write may take only part of the bytes, so this goes on from where the last one stopped. An
// expired send time-out arrives as a negative result and throws like any other failure.
void HttpConnection::sendBytes(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t wrote =
            tls_ ? SSL_write(tls_->ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                 : ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) throw std::runtime_error("write failed or timed out");
        sent += static_cast<std::size_t>(wrote);
    }
}

// Returns at least one byte or throws, so loops that wait for more data end when the server closes
// or the read time-out expires.
std::size_t HttpConnection::readSome(char* into, std::size_t size) {
    const ssize_t got =
        tls_ ? SSL_read(tls_->ssl, into, static_cast<int>(size)) : ::recv(socket_, into, size, 0);
    if (got <= 0) throw std::runtime_error(got == 0 ? "closed by the server" : "read failed or timed out");
    return static_cast<std::size_t>(got);
}

HttpConnection::Answer HttpConnection::send(const std::string& method, const std::string& target,
                                            const std::string& body) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A POST with an empty body still sends Content-Length: 0, so the server knows that nothing
    // follows the headers.
    if (!body.empty() || method == "POST")
        request +=
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    sendBytes(request);
    return readAnswer();
}

// Reads one answer and leaves the bytes after it in pending_ for the next call. With the header
// end at 100 and Content-Length 20, the body starts at 104, reading goes on until 124 bytes are
// there, and those 124 are erased. Pass headOnly for an answer to HEAD, which may announce a
// length without sending a body.
HttpConnection::Answer HttpConnection::readAnswer(bool headOnly) {
    std::string& data = pending_;
    char chunk[16384];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
        data.append(chunk, readSome(chunk, sizeof chunk));
    // Header names are case-insensitive, so the searches below run on a lowercase copy. The body
    // is cut from the untouched data.
    const std::string head = lowercase(data.substr(0, headerEnd));
    Answer answer;
    // "http/1.1 200" is 12 characters with the status at offset 9; anything shorter has no full
    // status to parse.
    if (head.size() < 12 || head.compare(0, 5, "http/") != 0) throw std::runtime_error("not an HTTP answer");
    answer.status = std::stoi(head.substr(9, 3));
    // An answer without Content-Length is taken to have no body; chunked bodies are not decoded.
    std::size_t length = 0;
    if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::stoul(head.substr(at + 17));
    answer.closes = head.find("\r\nconnection: close") != std::string::npos;
    if (headOnly) length = 0;
    const std::size_t bodyStart = headerEnd + 4;
    while (data.size() < bodyStart + length)
        data.append(chunk, readSome(chunk, sizeof chunk));
    answer.body = data.substr(bodyStart, length);
    data.erase(0, bodyStart + length);
    return answer;
}

// Discards unread and incoming data until the peer ends the connection (true) or the limit passes
// (false). Answers still on their way are lost, so call it once they no longer matter.
bool HttpConnection::closedWithin(Milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    pending_.clear();
    char chunk[4096];
    while (true) {
        // Bytes that OpenSSL has already decrypted are invisible to poll. Waiting on the socket
        // while some are pending could time out with data at hand.
        if (!tls_ || SSL_pending(tls_->ssl) == 0) {
            if (!waitFor(socket_, POLLIN, deadline)) return false;
        }
        const ssize_t got =
            tls_ ? SSL_read(tls_->ssl, chunk, sizeof chunk) : ::recv(socket_, chunk, sizeof chunk, 0);
        if (got == 0) return true;
        if (got < 0) {
            // WANT_READ means the bytes that arrived did not yet yield application data, so the
            // connection is still open and the wait goes on.
            const bool retry = tls_ ? SSL_get_error(tls_->ssl, static_cast<int>(got)) == SSL_ERROR_WANT_READ
                                    : errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            if (!retry) return true; // reset, or the TLS session ended
        }
    }
}

// Runs one thread per client, each with its own connection and latency list, and merges the lists
// under the mutex at the end, so no lock is taken between requests.
LatencySummary runHonestLoad(const Endpoint& endpoint, const HonestLoad& load) {
    std::mutex merge;
    std::vector<double> all;
    std::size_t errors = 0;
    // Every client connects first (players already online); the clock starts when all have tried.
    std::latch connected(load.clients);
    std::atomic<long> startTicks{0};
    std::vector<std::thread> threads;
    for (int client = 0; client < load.clients; ++client) {
        threads.emplace_back([&, client] {
            const std::string source =
                "127.0.1." + std::to_string(1 + client / std::max(1, load.clientsPerAddress));
            std::vector<double> mine;
            std::size_t failed = 0;
            std::unique_ptr<HttpConnection> connection;
            // The exception must be caught here: a thread that left before reaching the latch
            // would keep the others waiting forever. The failed attempt counts as an error, and
            // the request loop tries to connect again.
            try {
                connection = std::make_unique<HttpConnection>(endpoint, source, load.timeout);
            } catch (const std::exception&) {
                ++failed;
            }
            connected.arrive_and_wait();
            long expected = 0;
            // Only the first client past the latch replaces the 0; the exchange fails for the
            // others, so all share one start time.
            startTicks.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
            const auto end = Clock::now() + load.duration;
            // Spread the first requests over one pause, so that paced clients do not fire in lockstep.
            std::this_thread::sleep_for(load.pause * client / std::max(1, load.clients));
            for (long i = 0; i < load.requestsPerClient && Clock::now() < end; ++i) {
                // Starting at the client's own index mixes the targets at any moment: with three
                // targets, client 1 asks for the second, the third, then the first.
                const std::string& target =
                    load.targets[static_cast<std::size_t>(client + i) % load.targets.size()];
                // The clock starts before a possible reconnect, so when the server has closed the
                // connection, the next request's latency includes the new connect and TLS
                // handshake.
                const auto before = Clock::now();
                bool ok = false;
                try {
                    if (!connection)
                        connection = std::make_unique<HttpConnection>(endpoint, source, load.timeout);
                    const auto answer = connection->send("GET", target);
                    // Answers below 500 count as served, 4xx included. Failed requests add to the
                    // errors and leave no latency sample.
                    ok = answer.status < 500;
                    if (answer.closes) connection.reset();
                } catch (const std::exception&) {
                    connection.reset();
                }
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
                if (ok)
                    mine.push_back(ms);
                else
                    ++failed;
                if (load.pause.count() > 0) std::this_thread::sleep_for(load.pause);
            }
            std::lock_guard lock(merge);
            all.insert(all.end(), mine.begin(), mine.end());
            errors += failed;
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Runs from the shared start until every thread has joined, so it can exceed load.duration by
    // a request in flight and the last pause.
    const Clock::time_point start{Clock::duration(startTicks.load())};
    return summarise(std::move(all), errors, std::chrono::duration<double>(Clock::now() - start).count());
}

// The thread gets its own copies of endpoint and source, so the caller's arguments need not
// outlive the constructor.
SlowClients::SlowClients(const Endpoint& endpoint, std::string source, int count, SlowKind kind)
    : thread_([this, endpoint, source = std::move(source), count, kind] {
          loop(endpoint, source, count, kind);
      }) {}

// The loop looks at stop_ once per pass and waits at most 50 ms in poll, so the join is short.
SlowClients::~SlowClients() {
    stop_ = true;
    thread_.join();
}

// One thread drives all held sockets. Each pass starts due connects and sends due tail bytes,
// polls the open sockets, then handles what poll reported. Lost sockets are reopened, which keeps
// the number held near count.
void SlowClients::loop(Endpoint endpoint, std::string source, int count, SlowKind kind) {
    struct Held {
        int fd = -1;
        bool connected = false;
        std::string toSend;       // sent all at once when connected
        std::size_t trickled = 0; // bytes of the endless tail sent so far
        // The default lies at the clock's epoch, so every socket is due to connect on the first
        // pass.
        Clock::time_point next{}; // next byte, or next reconnect when fd < 0
    };
    // 100011 bytes at one per second last more than 27 hours, so the tail does not run out during
    // a benchmark.
    const std::string tail = "X-Padding: " + std::string(100000, 'a');
    std::string opening;
    switch (kind) {
    case SlowKind::SlowHeaders:
        // Ends without the blank line, so the request's headers stay unfinished while the tail
        // arrives as one more header.
        opening = "POST /v1/collect HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        break;
    case SlowKind::IdleKeepAlive:
        opening = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        break;
    case SlowKind::StalledHandshake:
        // A TLS handshake record header that announces a long ClientHello which never comes.
        if (endpoint.tls) opening = std::string("\x16\x03\x01\x02\x00", 5);
        break;
    }
    const bool trickles = kind != SlowKind::IdleKeepAlive;
    std::vector<Held> held(static_cast<std::size_t>(count));
    std::vector<pollfd> polled;
    char sink[4096];
    // Resets the slot for a reconnect after 100 ms. connected_ drops only if the slot had been
    // counted, and byServer separates closes by the peer from failed connects and shutdown.
    const auto close = [&](Held& h, bool byServer) {
        if (h.fd < 0) return;
        ::close(h.fd);
        if (h.connected) --connected_;
        if (byServer) ++closedByServer_;
        h = Held{};
        h.next = Clock::now() + Milliseconds(100);
    };
    while (!stop_) {
        const auto now = Clock::now();
        for (auto& h : held) {
            if (h.fd < 0 && now >= h.next) {
                try {
                    h.fd = startConnect(endpoint, source);
                } catch (const std::exception&) {
                    h.next = now + Milliseconds(100);
                }
            } else if (h.connected && trickles && now >= h.next && h.trickled < tail.size()) {
                // If the byte is not accepted, trickled stays put and the same byte is tried again
                // a second later.
                if (::send(h.fd, &tail[h.trickled], 1, MSG_NOSIGNAL) == 1) ++h.trickled;
                h.next = now + std::chrono::seconds(1);
            }
        }
        polled.clear();
        for (const auto& h : held)
            if (h.fd >= 0) polled.push_back({h.fd, static_cast<short>(h.connected ? POLLIN : POLLOUT), 0});
        if (polled.empty()) {
            std::this_thread::sleep_for(Milliseconds(20));
            continue;
        }
        ::poll(polled.data(), polled.size(), 50);
        std::size_t at = 0;
        for (auto& h : held) {
            if (h.fd < 0) continue;
            // polled holds the open sockets in the order of held, so at advances once for each
            // slot with a descriptor, before any other skip. Closing a slot here affects only one
            // already passed.
            const pollfd& p = polled[at++];
            if (p.revents == 0) continue;
            if (!h.connected) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(h.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0) {
                    close(h, false);
                    continue;
                }
                h.connected = true;
                ++connected_;
                if (!opening.empty()) ::send(h.fd, opening.data(), opening.size(), MSG_NOSIGNAL);
                h.next = Clock::now() + std::chrono::seconds(1);
                continue;
            }
            // Readable: an answer to drain (kept, the socket stays idle) or the server closing it.
            const ssize_t got = ::recv(h.fd, sink, sizeof sink, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) close(h, true);
        }
    }
    for (auto& h : held)
        close(h, false);
}

void writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) throw std::runtime_error("cannot make a key");
    // The stored value 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    // The certificate expires after one hour, which limits how long a client that verifies it can
    // go on connecting.
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer equal to subject, together with signing by its own key, makes the certificate
    // self-signed.
    X509_set_issuer_name(cert, name);
    // Clients that check the host name find the address among the subject's alternative names.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    if (san == nullptr) throw std::runtime_error("cannot name 127.0.0.1 in the certificate");
    // X509_add_ext stores a copy, so san is still ours to free.
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    // Signing comes last because the signature covers all the fields and extensions set above.
    X509_sign(cert, key, EVP_sha256());
    FILE* certFile = std::fopen(certificatePath.c_str(), "w");
    FILE* keyFile = std::fopen(keyPath.c_str(), "w");
    // The null cipher writes the private key unencrypted, so it can be loaded without a pass
    // phrase.
    const bool written = certFile != nullptr && keyFile != nullptr && PEM_write_X509(certFile, cert) == 1 &&
                         PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (certFile != nullptr) std::fclose(certFile);
    if (keyFile != nullptr) std::fclose(keyFile);
    X509_free(cert);
    EVP_PKEY_free(key);
    // Thrown only after the files are closed and the key and certificate freed.
    if (!written) throw std::runtime_error("cannot write " + certificatePath + " and " + keyPath);
}

// The column widths must match those in printRow.
void printHeader() {
    std::printf("%-44s %9s %8s %8s %8s %8s %7s\n", "scenario", "req/s", "p50 ms", "p99 ms", "p99.9 ms",
                "max ms", "errors");
}

void printRow(const std::string& label, const LatencySummary& s) {
    std::printf("%-44s %9.0f %8.2f %8.2f %8.2f %8.1f %7zu\n", label.c_str(), s.perSecond, s.p50, s.p99,
                s.p999, s.max, s.errors);
    // Shows each row as soon as its scenario ends, even when the output goes to a pipe or file.
    std::fflush(stdout);
}

} // namespace kd::loopback
