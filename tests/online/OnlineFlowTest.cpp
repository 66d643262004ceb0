// The online part of the game run headless through the runner, against the embedded backend in a
// temporary data folder and against a real kestrin-dash-server on a loopback port.
#include "Loopback.h"
#include "OnlineRun.h"
#include "support/ServerProcess.h"

#include "engine/services/AccountSecret.h"
#include "game/run/PlayerPrefsName.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kd::online_test::OnlineRun;
using kd::online_test::RunConfig;
using kd::test::TempFolder;
using nlohmann::json;

enum class Transport { Embedded, Http };

void PrintTo(Transport transport, std::ostream* os) {
    *os << (transport == Transport::Embedded ? "Embedded" : "Http");
}

json Row(const json& id, const json& rank, const json& contry, const json& name, const json& score) {
    return {{"ID", id}, {"Rank", rank}, {"Contry", contry}, {"Name", name}, {"Score", score}};
}

// The rows without the backend's user ids, which differ between the two backends' runs.
json WithoutIds(json rows) {
    rows["my"].erase("ID");
    for (auto& row : rows["others"])
        row.erase("ID");
    return rows;
}

// The region the game sends at sign-in comes from the locale; the tests fix it to Germany.
class LocaleGuard {
public:
    LocaleGuard() {
        if (const char* old = std::getenv("LC_ALL")) _old = old;
        setenv("LC_ALL", "de_DE.UTF-8", 1);
    }
    ~LocaleGuard() {
        if (_old) {
            setenv("LC_ALL", _old->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }

private:
    std::optional<std::string> _old;
};

class OnlineFlow : public testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        if (GetParam() == Transport::Http)
            server = std::make_unique<kd::test::LoopbackServer>(KD_SERVER_PATH, serverDir.path());
    }
    // One player's run; with the embedded backend every run shares the data folder that holds its database.
    RunConfig config(const std::string& player) const {
        RunConfig c;
        c.player = player;
        c.dataDir = dataDir.path();
        if (server) c.backend = server->url();
        return c;
    }
    // A whole visit: sign in with the login button, submit `score`, and check it was answered exactly once.
    json play(const std::string& player, int score) {
        OnlineRun run(config(player));
        EXPECT_EQ(run.signInForRanks(), std::optional<bool>(true)) << player;
        json rows = run.submit(score);
        run.step(30);
        EXPECT_EQ(run.messages("Response_Net_SubmitScore").size(), 1u) << player;
        return rows;
    }

    LocaleGuard locale;
    TempFolder dataDir;
    TempFolder serverDir;
    std::unique_ptr<kd::test::LoopbackServer> server;
};

TEST_P(OnlineFlow, AFirstTimePlayerIsRegisteredAfterUnrecognisedAndTheRowsFill) {
    {
        OnlineRun run(config("Kim"));
        ASSERT_EQ(run.signInForRanks(), std::optional<bool>(true));
        EXPECT_EQ(run.messages("Response_Login_For_Rank").at(0)["v"], true);
        EXPECT_EQ(run.logLines("info", "LoginBackend"), 1);
        EXPECT_EQ(run.logLines("info", "Regist"), 1);
        // The account secret was made and stored, and it shows nowhere in the trace or the log.
        auto store = GameInfoManager::Instance->Store();
        ASSERT_TRUE(store->HasKey(std::string(kd::AccountSecret::kKeyPrefix) + "0"));
        const std::string secret = kd::AccountSecret::LoadOrCreate(*store);
        for (const json& line : run.trace()) {
            const std::string text = line.dump();
            EXPECT_EQ(text.find(kd::AccountSecret::kKeyPrefix), std::string::npos) << text;
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
        const json rows = run.submit(130);
        ASSERT_FALSE(rows.is_null());
        EXPECT_TRUE(rows["my"]["ID"].is_string());
        EXPECT_EQ(
            WithoutIds(rows),
            (json{{"my", {{"Rank", "1"}, {"Contry", "DEU"}, {"Name", "Kim"}, {"Score", "130"}}},
                  {"others", {{{"Rank", "1"}, {"Contry", "DEU"}, {"Name", "Kim"}, {"Score", "130"}}}}}));
        ASSERT_EQ(rows["others"].size(), 1u);
        EXPECT_EQ(rows["others"][0]["ID"], rows["my"]["ID"]);
    }
    // The next program start signs the same account in without registering again.
    OnlineRun again(config("Kim"));
    ASSERT_EQ(again.signInForRanks(), std::optional<bool>(true));
    EXPECT_EQ(again.logLines("info", "Regist"), 0);
}

TEST_P(OnlineFlow, ThreePlayersGiveThreeTopRowsInScoreOrder) {
    play("Ann", 100);
    play("Bo", 300);
    const json rows = play("Cy", 200);
    ASSERT_FALSE(rows.is_null());
    const json expected = {{"my", {{"Rank", "2"}, {"Contry", "DEU"}, {"Name", "Cy"}, {"Score", "200"}}},
                           {"others",
                            {{{"Rank", "1"}, {"Contry", "DEU"}, {"Name", "Bo"}, {"Score", "300"}},
                             {{"Rank", "2"}, {"Contry", "DEU"}, {"Name", "Cy"}, {"Score", "200"}},
                             {{"Rank", "3"}, {"Contry", "DEU"}, {"Name", "Ann"}, {"Score", "100"}}}}};
    EXPECT_EQ(WithoutIds(rows), expected);
}

TEST_P(OnlineFlow, ThePlayersOwnEntryComesEvenWhenNotInTheTopFive) {
    const std::vector<std::pair<std::string, int>> others = {{"P1", 600}, {"P2", 500}, {"P3", 400},
                                                             {"P4", 300}, {"P5", 200}, {"P6", 100}};
    for (const auto& [name, score] : others)
        play(name, score);
    const json rows = play("Low", 50);
    ASSERT_FALSE(rows.is_null());
    EXPECT_EQ(WithoutIds(rows)["my"],
              (json{{"Rank", "7"}, {"Contry", "DEU"}, {"Name", "Low"}, {"Score", "50"}}));
    ASSERT_EQ(rows["others"].size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rows["others"][i]["Name"], others[i].first);
        EXPECT_EQ(rows["others"][i]["Rank"], std::to_string(i + 1));
    }
}

TEST_P(OnlineFlow, TheBackendsHigherBestRaisesTheLocalBest) {
    play("Kim", 900);
    // The local best is lost (the install and its account secret stay); the account keeps 900.
    kd::PreferenceStore(dataDir.path()).SetInt(PlayerPrefsName::HighScore, 0);
    OnlineRun run(config("Kim"));
    ASSERT_EQ(run.signInForRanks(), std::optional<bool>(true));
    const json rows = run.submit(50);
    ASSERT_FALSE(rows.is_null());
    EXPECT_EQ(rows["my"]["Score"], "900");
    EXPECT_EQ(GameInfoManager::Instance->GetHightScore(), 900);
}

// Another install with the same player name cannot sign in to the first one's account: it gets an
// account of its own under a name variant, and both appear on the board.
TEST_P(OnlineFlow, AnotherInstallWithTheSameNameGetsItsOwnAccount) {
    play("Kim", 900);
    std::filesystem::remove(dataDir.path() / kd::PreferenceStore::FileName);
    std::filesystem::remove(dataDir.path() / kd::PreferenceStore::KeyFileName);
    const json rows = play("Kim", 50);
    ASSERT_FALSE(rows.is_null());
    EXPECT_EQ(rows["my"]["Score"], "50");
    EXPECT_EQ(rows["my"]["Rank"], "2");
    ASSERT_EQ(rows["others"].size(), 2u);
    EXPECT_EQ(rows["others"][0]["Score"], "900");
    EXPECT_EQ(rows["others"][1]["Name"], "Kim");
    EXPECT_NE(rows["others"][0]["ID"], rows["others"][1]["ID"]);
}

INSTANTIATE_TEST_SUITE_P(Backends, OnlineFlow, testing::Values(Transport::Embedded, Transport::Http),
                         [](const auto& testInfo) {
                             return testInfo.param == Transport::Http ? "Http" : "Embedded";
                         });

// Without a usable backend: the login button answers false and every score gets the local row.
TEST(OnlineWithoutBackend, ServerDownOrOfflineGivesTheLocalRow) {
    struct Case {
        const char* name;
        bool offline;
        int loginAttempts;
    };
    // A refused connection is a failure to reach the server, so it is retried like a timeout.
    const std::vector<Case> cases = {{"server down", false, 3}, {"offline", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleGuard locale;
        TempFolder dataDir;
        RunConfig config;
        config.dataDir = dataDir.path();
        config.language = "German";
        config.offline = c.offline;
        if (!c.offline)
            config.backend = "http://127.0.0.1:" + std::to_string(kd::online_test::ClosedLoopbackPort());
        OnlineRun run(config);
        EXPECT_EQ(run.signInForRanks(), std::optional<bool>(false));
        EXPECT_EQ(run.logLines("info", "LoginBackend"), c.loginAttempts);
        GameInfoManager::Instance->SetHightScore(300);
        EXPECT_EQ(run.submit(70),
                  (json{{"my", Row(nullptr, "-", "DEU", "MyScore", "300")}, {"others", json::array()}}));
        EXPECT_EQ(run.submit(450),
                  (json{{"my", Row(nullptr, "-", "DEU", "MyScore", "450")}, {"others", json::array()}}));
        run.step(30);
        EXPECT_EQ(run.messages("Response_Net_SubmitScore").size(), 2u);
    }
}

TEST(OnlineWithoutBackend, ATimedOutLoginRepeatsAtMostThreeTimes) {
    LocaleGuard locale;
    TempFolder dataDir;
    kd::online_test::SilentListener hangingServer;
    RunConfig config;
    config.dataDir = dataDir.path();
    config.backend = hangingServer.url();
    config.online.httpTimeoutSeconds = 0.2;
    OnlineRun run(config);
    EXPECT_EQ(run.signInForRanks(), std::optional<bool>(false));
    EXPECT_EQ(run.logLines("info", "LoginBackend"), 3);
    EXPECT_EQ(run.logLines("warning", "backend request failed: time-out"), 3);
    EXPECT_EQ(run.logLines("warning", "no sign-in after 3 attempts"), 1);
    // The score asked for meanwhile still gets its one answer.
    EXPECT_EQ(run.submit(20)["my"]["Name"], "MyScore");
    run.step(200);
    EXPECT_EQ(run.messages("Response_Net_SubmitScore").size(), 1u);
    EXPECT_EQ(run.messages("Response_Login_For_Rank").size(), 1u);
}

TEST(OnlineAnalytics, HitsAreUploadedToTheServer) {
    LocaleGuard locale;
    TempFolder dataDir;
    TempFolder serverDir;
    kd::test::LoopbackServer server(KD_SERVER_PATH, serverDir.path());
    RunConfig config;
    config.dataDir = dataDir.path();
    config.backend = server.url();
    OnlineRun run(config);
    for (int i = 0; i < 20; ++i)
        GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Menu);
    run.step(1); // a full batch is handed over at the end of the frame
    EXPECT_TRUE(server.waitForLine("POST /v1/collect 204"));
}

} // namespace
