// kestrin-dash-server with --rank-cache: ranks from the Redis index, and the same answers from the
// database once Redis is stopped.
#include "RedisProcess.h"
#include "TestSupport.h"
#include "support/ServerProcess.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <csignal>

namespace kd::backend::test {
namespace {

using kd::test::ServerProcess;

using nlohmann::json;

constexpr const char* kServer = KD_SERVER_PATH;

// Reads the server's stdout until a line contains `text`; the bound is a hang guard.
bool sawLine(ServerProcess& server, const std::string& text) {
    for (int i = 0; i < 200; ++i) {
        const std::string line = server.readLine();
        if (line.empty()) return false;
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(ServerRankCache, RanksComeFromRedisAndFromTheDatabaseWhenRedisStops) {
    const auto program = findRedisServer();
    if (!program) GTEST_SKIP() << kNoRedis;
    RedisProcess redis(*program);
    TempFolder dir;
    ServerProcess server(kServer, {"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.file("s.db"),
                                   "--rank-cache", redis.url()});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);

    std::vector<std::string> ids;
    std::vector<std::string> tokens;
    for (const char* name : {"first", "second", "third"}) {
        const json registration = {
            {"userName", name}, {"password", "pw-" + std::string(name)}, {"displayName", name}};
        const auto registered = client.Post("/v1/auth/register", registration.dump(), "application/json");
        ASSERT_TRUE(registered);
        ASSERT_EQ(registered->status, 200) << registered->body;
        ids.push_back(json::parse(registered->body)["userId"]);
        tokens.push_back(json::parse(registered->body)["authToken"]);
    }
    const auto submit = [&](std::size_t player, int score) {
        httplib::Headers headers{{"Authorization", "Bearer " + tokens[player]}};
        const std::string event =
            json{{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", score}}}}.dump();
        const auto answer = client.Post("/v1/events", headers, event, "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << answer->body;
    };
    const auto rankOf = [&](std::size_t player) -> int {
        const auto own = client.Get("/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=" + ids[player]);
        if (!own || own->status != 200) return -1;
        return json::parse(own->body)["HIGH_SCORE"][0]["rank"];
    };
    submit(0, 40);
    submit(1, 70);
    submit(2, 40); // a tie, reached after the first player's
    EXPECT_EQ(rankOf(1), 1);
    EXPECT_EQ(rankOf(0), 2);
    EXPECT_EQ(rankOf(2), 3);

    redis.stop();
    submit(2, 90);
    EXPECT_EQ(rankOf(2), 1);
    EXPECT_EQ(rankOf(1), 2);
    EXPECT_EQ(rankOf(0), 3);
    const auto top = client.Get("/v1/leaderboards/HIGH_SCORE?count=2");
    ASSERT_TRUE(top);
    ASSERT_EQ(top->status, 200);
    EXPECT_EQ(json::parse(top->body)["data"][0]["userId"], ids[2]);
    EXPECT_TRUE(sawLine(server, "ranks come from the database"));

    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0);
}

} // namespace
} // namespace kd::backend::test
