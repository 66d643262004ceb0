// The real server killed with SIGKILL while several clients submit: every score it answered 200 for is
// stored when it starts again on the same database.
#include "TestSupport.h"
#include "support/ServerProcess.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace kd::backend::test {
namespace {

using kd::test::ServerProcess;

using nlohmann::json;

constexpr const char* kServer = KD_SERVER_PATH;

struct Player {
    std::string userId;
    std::string token;
    int lastSent = 0;
    int lastAnswered = 0; // the highest score answered 200
};

TEST(ServerKill, EveryAnsweredScoreSurvivesAKillDuringSubmissions) {
    TempFolder dir;
    const std::string db = "sqlite:" + dir.file("kill.db");
    constexpr int kPlayers = 6;
    std::vector<Player> players(kPlayers);
    {
        ServerProcess server(kServer, {"--listen", "127.0.0.1:0", "--db", db});
        const int port = server.waitForPort();
        ASSERT_GT(port, 0);
        // The server logs a line per request; read them, or it would block once the pipe is full.
        std::thread drain([&] {
            while (!server.readLine().empty()) {
            }
        });
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < kPlayers; ++i) {
            const json registration = {{"userName", "killed" + std::to_string(i)},
                                       {"password", "Kill-Test-Password-" + std::to_string(i)},
                                       {"displayName", "K" + std::to_string(i)}};
            const auto registered = client.Post("/v1/auth/register", registration.dump(), "application/json");
            ASSERT_TRUE(registered && registered->status == 200);
            const json answer = json::parse(registered->body);
            players[static_cast<std::size_t>(i)].userId = answer["userId"];
            players[static_cast<std::size_t>(i)].token = answer["authToken"];
        }
        std::atomic<int> answered{0};
        std::vector<std::thread> submitters;
        for (Player& player : players) {
            submitters.emplace_back([&, port] {
                httplib::Client own("127.0.0.1", port);
                own.set_keep_alive(true);
                // Rising scores: each answered one is a new best, so the stored best must reach it.
                for (int round = 0; round < 100000; ++round) {
                    player.lastSent += 1 + round % 7;
                    const std::string event =
                        json{{"eventKey", "SUBMIT_SCORE"},
                             {"attributes", {{"SCORE", std::to_string(player.lastSent)}}}}
                            .dump();
                    const auto result = own.Post("/v1/events", {{"Authorization", "Bearer " + player.token}},
                                                 event, "application/json");
                    if (!result || result->status != 200) return; // killed
                    player.lastAnswered = player.lastSent;
                    ++answered;
                }
            });
        }
        // Kill once a fair number of submissions are through, wherever the server is then.
        while (answered < 600)
            std::this_thread::yield();
        server.signal(SIGKILL);
        for (auto& thread : submitters)
            thread.join();
        drain.join();
        EXPECT_EQ(server.wait(), 128 + SIGKILL);
    }
    ServerProcess again(kServer, {"--listen", "127.0.0.1:0", "--db", db});
    const int port = again.waitForPort();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    for (const Player& player : players) {
        const auto own =
            client.Get("/v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=" + player.userId);
        ASSERT_TRUE(own && own->status == 200);
        const json rows = json::parse(own->body)["HIGH_SCORE"];
        ASSERT_EQ(rows.size(), 1u) << own->body;
        const int stored = rows[0]["SCORE"];
        EXPECT_GE(stored, player.lastAnswered) << player.userId;
        EXPECT_LE(stored, player.lastSent) << player.userId;
    }
}

} // namespace
} // namespace kd::backend::test
