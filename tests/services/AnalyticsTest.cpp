// The analytics facade and client: tracking starts once, exact hit texts, a queue that survives restarts.
#include "engine/services/AnalyticsClient.h"
#include "game/online/GameAnalytics.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using kd::test::TestWorld;

// Runs the analytics facade and the client in a test world and checks the traced lines, the queued
// hits and the queue file. The GameAnalyticsTest cases go through the shared GameAnalytics
// instance, the AnalyticsClientTest cases call the client directly. A Fixture begins the
// application's shared services and ends them in its destructor, before its members are destroyed.
// Log lines are copied into the trace, so `lines` shows logs and hits in one order. The observer
// keeps `this`, so a Fixture must stay where it was built.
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
    // Exactly two lines: the report itself caused StartTracking, and the later Init added nothing.
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[0]["text"], "StartTracking");
    // The whole object is compared, so an extra field would fail too. The frame is 0 because this
    // test never steps the world.
    EXPECT_EQ(f.lines[1], (nlohmann::json{{"f", 0}, {"k", "screen"}, {"name", "Logo"}}));
}

TEST(GameAnalyticsTest, EventsCarryTheExactNames) {
    Fixture f;
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                         GameAnalytics::Parameter::Play_CrashKestrin_Police, "");
    // The first report also logs StartTracking, so the hit is the last line and not the first.
    const auto& hit = f.lines.back();
    EXPECT_EQ(hit["k"], "event");
    EXPECT_EQ(hit["cat"], "Play");
    EXPECT_EQ(hit["act"], "Play_CrashKestrin_Police");
    EXPECT_EQ(hit["label"], "");
    // The call gave no value, and the queued hit carries -1 for that.
    EXPECT_EQ(f.client.queued().back()["value"], -1);
    // Pins the enumerator's number: an entry inserted before it would shift it to 16.
    EXPECT_EQ(static_cast<int>(GameAnalytics::Parameter::Play_CrashKestrin_Police), 15);
}

TEST(GameAnalyticsTest, EmptyUserIdChangesNothing) {
    Fixture f;
    GameAnalytics::Instance()->SetUserID(std::string());
    GameAnalytics::Instance()->SetUserID(std::nullopt);
    EXPECT_FALSE(f.client.userId());
    // A real id after the two empty ones shows that the setter does work, so the unset id above
    // comes from the empty input.
    GameAnalytics::Instance()->SetUserID(std::string("u1"));
    EXPECT_EQ(f.client.userId(), "u1");
}

TEST(AnalyticsClientTest, QueueSurvivesARestartAndEmptiesOnUpload) {
    const kd::test::TempFolder dir("kd-analytics");
    const auto file = dir.path() / "analytics.jsonl";
    {
        // The scope destroys the first client before the next one opens the same file, which
        // stands for a restart.
        Fixture f(file);
        f.client.sendScreen("Menu");
        f.client.sendEvent("Menu", "Menu_GameStart", "", -1, false);
    }
    Fixture f(file);
    ASSERT_EQ(f.client.queued().size(), 2u);
    std::vector<nlohmann::json> posted;
    // The uploader returns this flag: false refuses a batch, true accepts it.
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
    // Both tries are counted, the refused one and the accepted one. The second batch carries the
    // same two hits again, so the refusal lost nothing.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted.back()["hits"].size(), 2u);
    EXPECT_TRUE(f.client.queued().empty());
    // Another client on the same file shows that the accepted upload emptied the file as well as
    // the queue in memory.
    Fixture again(file);
    EXPECT_TRUE(again.client.queued().empty());
}

// A queue file of `hits` screen hits named "s0", "s1", ... (oldest first).
void writeQueueFile(const std::filesystem::path& file, int hits) {
    // Binary mode keeps each line end a single byte on every platform, so the file size does not
    // depend on where the test runs.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < hits; ++i)
        out << nlohmann::json{{"t", "screen"}, {"name", "s" + std::to_string(i)}}.dump() << '\n';
}

// Counts a last line without a line end as well, and gives 0 when the file cannot be opened.
int lineCount(const std::filesystem::path& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

TEST(AnalyticsClientTest, AnOversizedQueueFileKeepsOnlyItsNewestHits) {
    kd::test::TempFolder dir("kd-analytics");
    const auto file = dir.path() / "queue.jsonl";
    // Past both bounds: many more hits than kept, and more bytes than read (a few MB, not the field's 87).
    const int written = 120'000;
    // A late line such as {"name":"s119999","t":"screen"} takes 31 bytes and its line end, so the
    // 120,000 hits come to about 3.7 MB.
    writeQueueFile(file, written);
    // Without this check a raised byte bound would leave only the bound on the number of hits
    // tested, and the test would still pass.
    ASSERT_GT(std::filesystem::file_size(file), kd::AnalyticsClient::MaxQueueFileBytes);
    Fixture f(file);
    const auto& queued = f.client.queued();
    ASSERT_EQ(queued.size(), kd::AnalyticsClient::MaxQueuedHits);
    EXPECT_EQ(queued.back()["name"], "s" + std::to_string(written - 1)) << "the newest hit is kept";
    // 120000 - 1000 gives s119000, and s119000 to s119999 are exactly 1000 names, so nothing is
    // missing in between.
    EXPECT_EQ(queued.front()["name"], "s" + std::to_string(written - 1000)) << "the oldest go first";
    EXPECT_EQ(f.world.countLogs(kd::LogLevel::Warning, "the oldest were dropped"), 1);
    EXPECT_EQ(lineCount(file), 1000) << "the file shrinks to what is kept";
}

TEST(AnalyticsClientTest, AFullQueueDropsItsOldestHits) {
    kd::test::TempFolder dir("kd-analytics");
    const auto file = dir.path() / "queue.jsonl";
    Fixture f(file);
    // More than twice the 1000 hits that are kept, so the queue has to drop hits repeatedly.
    const int sent = 2500;
    for (int i = 0; i < sent; ++i)
        f.client.sendScreen("n" + std::to_string(i));
    const auto& queued = f.client.queued();
    ASSERT_LE(queued.size(), kd::AnalyticsClient::MaxQueuedHits);
    // The lower bound leaves the client free to drop several hits at once: with 1000 as the most,
    // 900 to 1000 may remain.
    ASSERT_GE(queued.size(), kd::AnalyticsClient::MaxQueuedHits * 9 / 10);
    EXPECT_EQ(queued.back()["name"], "n" + std::to_string(sent - 1));
    // The first name follows from the size: if 950 hits remain, the front has to be n1550 and the
    // back n2499.
    EXPECT_EQ(queued.front()["name"], "n" + std::to_string(sent - static_cast<int>(queued.size())))
        << "what is kept is the newest, without gaps";
    EXPECT_EQ(lineCount(file), static_cast<int>(queued.size())) << "the file holds what the queue holds";
    EXPECT_GE(f.world.countLogs(kd::LogLevel::Warning, "dropped the"), 1);
}

TEST(AnalyticsClientTest, AQueueFileThatIsAFolderKeepsHitsInMemory) {
    kd::test::TempFolder dir("kd-analytics");
    const auto file = dir.path() / "queue.jsonl";
    // A folder takes the queue file's name, so there is no file to read or append to.
    std::filesystem::create_directory(file);
    Fixture f(file);
    f.client.sendScreen("a");
    f.client.sendScreen("b");
    EXPECT_EQ(f.client.queued().size(), 2u);
    EXPECT_EQ(f.world.countLogs(kd::LogLevel::Warning, "is not a file"), 1) << "said once, not per hit";
    // The client must neither remove nor replace what it found under that name.
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

} // namespace
