// The real kestrin-dash-server and what clients do to its connections: hand-made requests (pipelined,
// ambiguous framing, large or form bodies), slow and idle sockets, many sockets from one address, and a
// second server on a port in use. Loopback only; every wait is bounded.
#include "TestSupport.h"
#include "loopback/LoopbackLoad.h"
#include "support/ServerProcess.h"
#include "tools/ServerChild.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace kd::backend::test {
namespace {

using kd::test::ServerProcess;

using namespace kd::loopback;

constexpr const char* kServer = KD_SERVER_PATH;
constexpr Milliseconds kGuard{8000}; // hang guard: far beyond every deadline the tests set

// Both output streams in the log, and no clean stop that slow sockets could hold up at the end of a test.
constexpr bench::ServerChildOptions OutputInOneFile{std::chrono::seconds(30), true, true};

// A server on a free loopback port with its output in a file of `dir`.
struct RunningServer {
    RunningServer(TempFolder& dir, const std::string& name, std::vector<std::string> extra, bool tls = false)
        : outputPath(dir.file(name + ".log")) {
        std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--db",
                                           "sqlite:" + dir.file(name + ".db")};
        if (tls) {
            const std::string cert = dir.file(name + "-cert.pem");
            const std::string key = dir.file(name + "-key.pem");
            writeSelfSignedCertificate(cert, key);
            arguments.insert(arguments.end(), {"--tls-cert", cert, "--tls-key", key});
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        process = std::make_unique<bench::ServerChild>(kServer, arguments, outputPath, OutputInOneFile);
        endpoint = Endpoint{"127.0.0.1", process->port(), tls};
    }

    std::string output() const { return kd::test::readAll(outputPath); }

    std::string outputPath;
    std::unique_ptr<bench::ServerChild> process;
    Endpoint endpoint;
};

std::string request(const std::string& head, const std::string& body = {}) {
    return head + "\r\nHost: 127.0.0.1\r\n" +
           (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" + body;
}

struct Exchange {
    const char* name;
    std::string bytes;         // sent in one write
    std::vector<int> statuses; // the answers expected, in order
    bool closes;               // the connection ends after the last answer
    bool head = false;         // answers without bodies (HEAD)
};

TEST(ServerConnections, AnswersHandMadeRequestsAndClosesOnlyWhenItMust) {
    TempFolder dir;
    RunningServer server(dir, "protocol", {});
    const std::string json = "application/json";
    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
    std::string formBody;
    while (formBody.size() < 10 * 1024)
        formBody += "field=value&";
    const Exchange cases[] = {
        {"pipelined requests",
         request("GET /healthz HTTP/1.1") + request("GET /v1/leaderboards/HIGH_SCORE?count=5 HTTP/1.1"),
         {200, 200},
         false},
        {"Content-Length beside Transfer-Encoding",
         "POST /v1/collect HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nTransfer-Encoding: "
         "chunked\r\n\r\n0\r\n\r\n",
         {400},
         true},
        {"form body of 10 KiB",
         "POST /v1/collect HTTP/1.1\r\nHost: a\r\n" + form +
             "Content-Length: " + std::to_string(formBody.size()) + "\r\n\r\n" + formBody,
         {400},
         false},
        {"body over 64 KiB", request("POST /v1/collect HTTP/1.1", std::string(70 * 1024, 'x')), {413}, true},
        {"chunked body over 64 KiB",
         "POST /v1/collect HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n11800\r\n" +
             std::string(0x11800, 'x') + "\r\n0\r\n\r\n",
         {413},
         true},
        {"HTTP/1.0 without keep-alive", "GET /healthz HTTP/1.0\r\n\r\n", {200}, true},
        {"unknown method", request("BREW /healthz HTTP/1.1"), {400}, true},
        {"not a request", "hello\r\n\r\n", {400}, true},
        {"HEAD", request("HEAD /healthz HTTP/1.1"), {200}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection(server.endpoint, "127.0.0.1", kGuard);
        connection.sendBytes(c.bytes);
        HttpConnection::Answer answer;
        for (const int status : c.statuses) {
            answer = connection.readAnswer(c.head);
            EXPECT_EQ(answer.status, status) << answer.body;
        }
        if (c.closes) {
            EXPECT_TRUE(connection.closedWithin(kGuard));
        } else {
            EXPECT_FALSE(answer.closes);
            const auto next = connection.send("GET", "/healthz");
            EXPECT_EQ(next.status, 200);
            EXPECT_EQ(next.body, R"({"ok":true})");
        }
    }
}

TEST(ServerConnections, ContinuesAnExpectingUploadAndKeepsJsonAnswers) {
    TempFolder dir;
    RunningServer server(dir, "expect", {});
    HttpConnection connection(server.endpoint, "127.0.0.1", kGuard);
    const std::string body = R"({"hits":[]})";
    connection.sendBytes(
        "POST /v1/collect HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(connection.readAnswer().status, 100);
    connection.sendBytes(body);
    EXPECT_EQ(connection.readAnswer().status, 204);
    const auto unknown = connection.send("GET", "/v1/nothing");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(nlohmann::json::parse(unknown.body), errorRecord("path", "UNKNOWN"));
}

TEST(ServerConnections, LogsControlCharactersOfAPathEscaped) {
    TempFolder dir;
    RunningServer server(dir, "log", {});
    {
        HttpConnection connection(server.endpoint, "127.0.0.1", kGuard);
        EXPECT_EQ(connection.send("GET", "/x%0D%0A2030-01-01T00:00:00Z%20POST%20/forged%20200%1b%5c").status,
                  404);
    }
    ASSERT_EQ(server.process->stop(), 0);
    const std::string log = server.output();
    EXPECT_NE(log.find("GET /x\\x0d\\x0a2030-01-01T00:00:00Z POST /forged 200\\x1b\\x5c 404"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n2030-01-01"), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
}

struct SlowCase {
    const char* name;
    bool tls;
    std::string opening; // sent at once after connecting
    bool trickles;       // then one byte every 200 ms, never finishing the request
    bool answersFirst;   // `opening` is a whole request whose answer comes first
};

TEST(ServerConnections, ClosesConnectionsThatAreSlowOrIdle) {
    TempFolder dir;
    const std::vector<std::string> deadlines{"--request-timeout", "1", "--idle-timeout", "1"};
    RunningServer plain(dir, "slow", deadlines);
    RunningServer secure(dir, "slow-tls", deadlines, true);
    const SlowCase cases[] = {
        {"slow headers", false, "POST /v1/collect HTTP/1.1\r\nHost: a\r\nX-Padding: ", true, false},
        {"slow body", false, "POST /v1/collect HTTP/1.1\r\nHost: a\r\nContent-Length: 1000\r\n\r\n{", true,
         false},
        {"idle keep-alive", false, request("GET /healthz HTTP/1.1"), false, true},
        {"silent connection", false, "", false, false},
        {"stalled TLS handshake", true, std::string("\x16\x03\x01\x02\x00", 5), true, false},
        {"silent TLS connection", true, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Plain TCP to the TLS port too: the handshake is what this client never finishes.
        Endpoint endpoint = (c.tls ? secure : plain).endpoint;
        endpoint.tls = false;
        HttpConnection connection(endpoint, "127.0.0.1", kGuard);
        connection.sendBytes(c.opening);
        if (c.answersFirst) {
            EXPECT_EQ(connection.readAnswer().status, 200);
        }
        bool closed = false;
        for (int step = 0; step < 40 && !closed; ++step) { // 8 s at most
            if (c.trickles) {
                try {
                    connection.sendBytes("a");
                } catch (const std::exception&) {
                    closed = true;
                    break;
                }
            }
            closed = connection.closedWithin(Milliseconds(200));
        }
        EXPECT_TRUE(closed);
    }
}

TEST(ServerConnections, CapsOpenConnectionsPerClientAddress) {
    TempFolder dir;
    RunningServer server(dir, "cap", {"--max-connections-per-address", "3"});
    std::vector<std::unique_ptr<HttpConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<HttpConnection>(server.endpoint, "127.0.0.3", kGuard));
        EXPECT_EQ(held.back()->send("GET", "/healthz").status, 200);
    }
    HttpConnection refused(server.endpoint, "127.0.0.3", kGuard);
    EXPECT_TRUE(refused.closedWithin(kGuard));
    HttpConnection otherAddress(server.endpoint, "127.0.0.4", kGuard);
    EXPECT_EQ(otherAddress.send("GET", "/healthz").status, 200);

    // A closed connection frees its place (the server notices the close shortly after).
    held.pop_back();
    bool servedAgain = false;
    for (int attempt = 0; attempt < 100 && !servedAgain; ++attempt) {
        try {
            HttpConnection again(server.endpoint, "127.0.0.3", kGuard);
            servedAgain = again.send("GET", "/healthz").status == 200;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(Milliseconds(20));
        }
    }
    EXPECT_TRUE(servedAgain);
}

struct HeldCase {
    const char* name;
    bool tls;
    SlowKind kind;
};

// 500 sockets from one address that are slow, idle or never finish their handshake must not slow the
// others down. Compared with the same clients against the same server unloaded, within one run; the margin
// is generous because the machine is shared, but a server that gives its threads to such sockets times
// out here.
TEST(ServerConnections, StaysResponsiveNextToManySlowOrIdleSocketsFromOneAddress) {
    TempFolder dir;
    RunningServer plain(dir, "held", {});
    RunningServer secure(dir, "held-tls", {}, true);
    HonestLoad load;
    load.clients = 4;
    load.pause = Milliseconds(2);
    load.duration = Milliseconds(1500);
    load.timeout = Milliseconds(3000);
    load.targets = {"/healthz", "/v1/leaderboards/HIGH_SCORE?count=5",
                    "/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=1"};
    const LatencySummary unloaded[] = {runHonestLoad(plain.endpoint, load),
                                       runHonestLoad(secure.endpoint, load)};
    const HeldCase cases[] = {
        {"slow headers", false, SlowKind::SlowHeaders},
        {"idle keep-alive", false, SlowKind::IdleKeepAlive},
        {"silent connections", false, SlowKind::StalledHandshake},
        {"stalled TLS handshakes", true, SlowKind::StalledHandshake},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Endpoint& endpoint = (c.tls ? secure : plain).endpoint;
        SlowClients held(endpoint, "127.0.0.2", 500, c.kind);
        for (int wait = 0; wait < 100 && held.connectedNow() < 500; ++wait)
            std::this_thread::sleep_for(Milliseconds(50));
        EXPECT_EQ(held.connectedNow(), 500);
        const LatencySummary base = unloaded[c.tls ? 1 : 0];
        const LatencySummary attacked = runHonestLoad(endpoint, load);
        EXPECT_EQ(attacked.errors, 0u);
        EXPECT_GT(attacked.requests, base.requests / 4);
        EXPECT_LE(attacked.p99, 3 * base.p99 + 20) << "unloaded p99 " << base.p99 << " ms";
    }
}

TEST(ServerConnections, RefusesAPortAnotherServerListensOn) {
    TempFolder dir;
    RunningServer first(dir, "first", {});
    ServerProcess second(kServer, {"--listen", "127.0.0.1:" + std::to_string(first.endpoint.port), "--db",
                                   "sqlite:" + dir.file("second.db")});
    EXPECT_EQ(second.wait(), 1);
    const std::string text = second.readStderr();
    EXPECT_NE(text.find("address in use"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    HttpConnection stillFirst(first.endpoint, "127.0.0.1", kGuard);
    EXPECT_EQ(stillFirst.send("GET", "/healthz").status, 200);
}

} // namespace
} // namespace kd::backend::test
