// End-to-end: the real kestrin-dash-server binary on a free loopback port, spoken to over HTTP(S).
#include "TestSupport.h"
#include "loopback/LoopbackLoad.h"
#include "support/ServerProcess.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <csignal>

namespace kd::backend::test {
namespace {

using kd::test::ServerProcess;

using nlohmann::json;

constexpr const char* kServer = KD_SERVER_PATH;

json parsed(const httplib::Result& result) {
    return json::parse(result->body);
}

TEST(ServerEndToEnd, ServesTheApiLogsWithoutSecretsAndStopsCleanly) {
    TempFolder dir;
    const std::string db = "sqlite:" + dir.file("server.db");
    std::string userId;
    std::string token;
    std::string log;
    {
        ServerProcess server(kServer, {"--listen", "127.0.0.1:0", "--db", db});
        const int port = server.waitForPort();
        ASSERT_GT(port, 0);
        httplib::Client client("127.0.0.1", port);

        const auto health = client.Get("/healthz");
        ASSERT_TRUE(health);
        EXPECT_EQ(parsed(health), (json{{"ok", true}}));

        const std::string password = "Secret-Bobandkestrin";
        const json credentials = {{"userName", "Boband"}, {"password", password}};
        const auto unknown = client.Post("/v1/auth/authenticate", credentials.dump(), "application/json");
        ASSERT_TRUE(unknown);
        EXPECT_EQ(unknown->status, 401);
        EXPECT_EQ(parsed(unknown), errorRecord("DETAILS", "UNRECOGNISED"));

        json registration = credentials;
        registration["displayName"] = "Bob";
        registration["country"] = "DE";
        const auto registered = client.Post("/v1/auth/register", registration.dump(), "application/json");
        ASSERT_TRUE(registered);
        ASSERT_EQ(registered->status, 200) << registered->body;
        EXPECT_EQ(registered->get_header_value("Content-Type"), "application/json");
        userId = parsed(registered)["userId"];
        token = parsed(registered)["authToken"];

        const std::string event =
            json{{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", "130"}}}}.dump();
        const auto anonymous = client.Post("/v1/events", event, "application/json");
        EXPECT_EQ(anonymous->status, 401);
        EXPECT_EQ(parsed(anonymous), errorRecord("authToken", "INVALID"));
        const auto submitted = client.Post(
            "/v1/events", httplib::Headers{{"Authorization", "Bearer " + token}}, event, "application/json");
        ASSERT_TRUE(submitted);
        EXPECT_EQ(submitted->status, 200);

        const auto own = client.Get("/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=" + userId);
        ASSERT_TRUE(own);
        EXPECT_EQ(parsed(own), (json{{"HIGH_SCORE",
                                      {{{"userId", userId},
                                        {"rank", 1},
                                        {"country", "DE"},
                                        {"userName", "Bob"},
                                        {"SCORE", 130}}}}}));
        const auto top = client.Get("/v1/leaderboards/HIGH_SCORE?count=5");
        ASSERT_TRUE(top);
        EXPECT_EQ(parsed(top)["data"].size(), 1u);

        const auto badJson = client.Post("/v1/auth/register", "{nope", "application/json");
        EXPECT_EQ(badJson->status, 400);
        EXPECT_EQ(parsed(badJson), errorRecord("body", "INVALID"));
        const auto huge = client.Post("/v1/collect", std::string(200 * 1024, 'x'), "application/json");
        ASSERT_TRUE(huge);
        EXPECT_EQ(huge->status, 413);
        EXPECT_EQ(parsed(huge), errorRecord("body", "TOO_LARGE"));

        server.signal(SIGTERM);
        for (std::string line = server.readLine(); !line.empty(); line = server.readLine())
            log += line + "\n";
        EXPECT_EQ(server.wait(), 0);
        EXPECT_NE(log.find("POST /v1/auth/register 200"), std::string::npos) << log;
        EXPECT_NE(log.find("stopped"), std::string::npos) << log;
        EXPECT_EQ(log.find(password), std::string::npos);
        EXPECT_EQ(log.find(token), std::string::npos);
    }

    // A second server on the same database sees the data; SIGINT stops it cleanly too.
    ServerProcess server(kServer, {"--db", db, "--listen", "127.0.0.1:0"});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const auto own = client.Get("/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=" + userId);
    ASSERT_TRUE(own);
    EXPECT_EQ(parsed(own)["HIGH_SCORE"][0]["SCORE"], 130);
    server.signal(SIGINT);
    EXPECT_EQ(server.wait(), 0);
}

struct BadCommandLine {
    std::vector<std::string> arguments;
    int exitCode;
    const char* mentions;
};

TEST(ServerEndToEnd, RefusesBadCommandLinesWithOneClearLine) {
    TempFolder dir;
    const BadCommandLine cases[] = {
        {{"--port", "80"}, 2, "--port"},
        {{"--listen"}, 2, "--listen"},
        {{"--listen", "localhost"}, 2, "HOST:PORT"},
        {{"--listen", "127.0.0.1:70000"}, 2, "HOST:PORT"},
        {{"--tls-cert", dir.file("c.pem")}, 2, "--tls-key"},
        {{"--max-connections-per-address", "-1"}, 2, "--max-connections-per-address"},
        {{"--request-timeout", "0"}, 2, "--request-timeout"},
        {{"--idle-timeout=soon"}, 2, "--idle-timeout"},
        {{"--rank-cache", "cache:6379"}, 2, "--rank-cache"},
        {{"--listen", "127.0.0.1:0", "--db", "postgresql://127.0.0.1:1/kd"}, 1, "PostgreSQL"},
        {{"--listen", "127.0.0.1:0", "--db", "mysql://u:secret@127.0.0.1/kd"}, 1, "mysql"},
        {{"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.file("x.db"), "--tls-cert",
          dir.file("missing.pem"), "--tls-key", dir.file("missing.key")},
         1,
         "TLS"},
    };
    for (const auto& c : cases) {
        ServerProcess server(kServer, c.arguments);
        EXPECT_EQ(server.wait(), c.exitCode) << c.mentions;
        const std::string text = server.readStderr();
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

TEST(ServerEndToEnd, ServesHttpsWhenGivenACertificate) {
    TempFolder dir;
    const std::string cert = dir.file("cert.pem");
    const std::string key = dir.file("key.pem");
    ASSERT_NO_THROW(kd::loopback::writeSelfSignedCertificate(cert, key));
    ServerProcess server(kServer, {"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.file("tls.db"),
                                   "--tls-cert", cert, "--tls-key", key});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0);

    httplib::SSLClient secure("127.0.0.1", port);
    secure.set_ca_cert_path(cert.c_str());
    secure.enable_server_certificate_verification(true);
    const auto health = secure.Get("/healthz");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(parsed(health), (json{{"ok", true}}));

    httplib::Client plain("127.0.0.1", port);
    const auto refused = plain.Get("/healthz");
    EXPECT_FALSE(refused && refused->status == 200);

    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0);
}

} // namespace
} // namespace kd::backend::test
