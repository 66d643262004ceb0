// The analytics facade and client: tracking starts once, exact hit texts, a queue that survives restarts.
#include "engine/services/AnalyticsClient.h"
#include "game/online/GameAnalytics.h"
#include "support/TestWorld.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using kd::test::TestWorld;

struct Fixture {
    TestWorld world;
    std::vector<nlohmann::json> lines;
    kd::AnalyticsClient& client;
    explicit Fixture(std::filesystem::path queue = {})
        : client(world.scene->addSystem(
              std::make_unique<kd::AnalyticsClient>(world.scene->trace(), world.scene->log(), queue))) {
        SharedServices::BeginApplication();
        kd::Trace& trace = world.scene->trace();
        world.scene->log().addSink([&trace](kd::LogLevel level, const std::string& text) {
            trace.emit("log", {{"level", kd::logLevelName(level)}, {"text", text}});
        });
        world.scene->trace().observe([this](const nlohmann::json& l) { lines.push_back(l); });
    }
    ~Fixture() { SharedServices::EndApplication(); }
};

TEST(GameAnalyticsTest, FirstReportStartsTrackingFirstAndInitRunsOnce) {
    Fixture f;
    EXPECT_FALSE(f.client.tracking());
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Logo);
    GameAnalytics::Instance()->Init();
    EXPECT_TRUE(f.client.tracking());
    EXPECT_EQ(f.world.countLogs(kd::LogLevel::Info, "StartTracking"), 1);
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[0]["text"], "StartTracking");
    EXPECT_EQ(f.lines[1], (nlohmann::json{{"f", 0}, {"k", "screen"}, {"name", "Logo"}}));
}

TEST(GameAnalyticsTest, EventsCarryTheExactNames) {
    Fixture f;
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                         GameAnalytics::Parameter::Play_CrashKestrin_Police, "");
    const auto& hit = f.lines.back();
    EXPECT_EQ(hit["k"], "event");
    EXPECT_EQ(hit["cat"], "Play");
    EXPECT_EQ(hit["act"], "Play_CrashKestrin_Police");
    EXPECT_EQ(hit["label"], "");
    EXPECT_EQ(f.client.queued().back()["value"], -1);
    EXPECT_EQ(static_cast<int>(GameAnalytics::Parameter::Play_CrashKestrin_Police), 15);
}

TEST(GameAnalyticsTest, EmptyUserIdChangesNothing) {
    Fixture f;
    GameAnalytics::Instance()->SetUserID(std::string());
    GameAnalytics::Instance()->SetUserID(std::nullopt);
    EXPECT_FALSE(f.client.userId());
    GameAnalytics::Instance()->SetUserID(std::string("u1"));
    EXPECT_EQ(f.client.userId(), "u1");
}

TEST(AnalyticsClientTest, QueueSurvivesARestartAndEmptiesOnUpload) {
    const auto dir = std::filesystem::temp_directory_path() / ("kd-analytics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "analytics.jsonl";
    std::filesystem::remove(file);
    {
        Fixture f(file);
        f.client.sendScreen("Menu");
        f.client.sendEvent("Menu", "Menu_GameStart", "", -1, false);
    }
    Fixture f(file);
    ASSERT_EQ(f.client.queued().size(), 2u);
    std::vector<nlohmann::json> posted;
    bool accept = false;
    f.client.setUploader(
        [&](const nlohmann::json& batch) {
            posted.push_back(batch);
            return accept;
        },
        1);
    f.world.step();
    EXPECT_EQ(f.client.queued().size(), 2u) << "a refused batch stays queued";
    accept = true;
    f.world.step();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted.back()["hits"].size(), 2u);
    EXPECT_TRUE(f.client.queued().empty());
    Fixture again(file);
    EXPECT_TRUE(again.client.queued().empty());
    std::filesystem::remove_all(dir);
}

} // namespace
