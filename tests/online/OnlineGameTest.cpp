// The whole game scene run headless: the menu signs the player in, the leaderboard button opens the
// game-over window, whose rows come from the embedded backend or a real kestrin-dash-server; with the
// server down the window offers the login button, which answers with the "Login failed." alert.
#include "Loopback.h"
#include "OnlineFixture.h"
#include "support/ServerProcess.h"

#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/OnlineSetup.h"
#include "app/kestrin-dash/RunSetup.h"
#include "app/kestrin-dash/Session.h"
#include "engine/services/Platform.h"
#include "game/core/MessageManager.h"
#include "game/windows/UIGameOver.h"
#include "support/ScriptedSession.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using kd::test::TempFolder;
using nlohmann::json;

// One run of the real game scene with the backend chosen by `backend`, stepped by the test.
class GameRun {
public:
    GameRun(const std::filesystem::path& dataDir, std::optional<std::string> backend) {
        _options.headless = true;
        _options.frames = 1'000'000'000;
        _options.dataDir = dataDir.string();
        _options.player = "Kim";
        _options.language = "German";
        _options.backend = std::move(backend);
        kd::app::GameHooks game = kd::app::gameSceneHooks();
        kd::app::GameHooks hooks{[this, game](kd::Scene& scene, const kd::app::Options& o) {
                                     scene.trace().observe(
                                         [this](const json& line) { trace.push_back(line); });
                                     kd::app::installBackend(scene, o, kd::app::resolveDataDir(o));
                                     game.build(scene, o);
                                 },
                                 game.probe};
        SharedServices::BeginApplication();
        _session = std::make_unique<kd::app::Session>(_options, hooks, _out);
    }
    ~GameRun() { kd::test::endSession(_session); }

    /// Steps until `done` holds, at most `limit` frames; the frames stepped, or nothing when it never held.
    template <class F> std::optional<int> stepUntil(F done, int limit = kd::online_test::AnswerFrames) {
        return kd::test::stepUntil([&] { step(1); }, done, limit);
    }
    void step(int frames) {
        for (int i = 0; i < frames; ++i)
            _session->stepFrame(1.0 / 60.0);
    }
    /// A click as the script's `click` does it: down this frame, up the next.
    void click(const std::string& control) {
        _session->pointerDownOnControl(control);
        step(1);
        _session->pointerUpOnControl(control);
        step(1);
    }
    std::vector<json> messages(const std::string& id) const {
        std::vector<json> out;
        for (const auto& line : trace)
            if (line["k"] == "msg" && line["id"] == id) out.push_back(line);
        return out;
    }
    bool sent(const std::string& id, std::size_t count = 1) const { return messages(id).size() >= count; }
    kd::Scene& scene() { return _session->scene(); }

    std::vector<json> trace;

private:
    kd::app::Options _options;
    std::ostringstream _out;
    std::unique_ptr<kd::app::Session> _session;
};

class OnlineGame : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { setenv("LC_ALL", "de_DE.UTF-8", 1); }
    void TearDown() override { unsetenv("LC_ALL"); }
};

TEST_P(OnlineGame, TheLeaderboardWindowShowsTheBackendsRows) {
    TempFolder dir;
    TempFolder serverDir;
    std::unique_ptr<kd::test::LoopbackServer> server;
    if (GetParam()) server = std::make_unique<kd::test::LoopbackServer>(KD_SERVER_PATH, serverDir.path());
    GameRun run(dir.path(), server ? std::optional<std::string>(server->url()) : std::nullopt);

    ASSERT_TRUE(run.stepUntil([&] { return run.sent("Show_MenuWindow"); }));
    // The menu's sign-in registers the new player; the menu's buttons have popped in a second later.
    auto* net = run.scene().findComponent<NetController>();
    ASSERT_NE(net, nullptr);
    ASSERT_TRUE(run.stepUntil([&] { return net->LoginSucceeded(); }));
    run.step(60);
    run.click("menu.leaderboard");
    ASSERT_TRUE(run.stepUntil([&] { return run.sent("Response_Net_SubmitScore"); }));
    run.step(60);

    EXPECT_EQ(run.messages("Request_Net_SumitScore").size(), 1u);
    const auto answers = run.messages("Response_Net_SubmitScore");
    ASSERT_EQ(answers.size(), 1u);
    json rows = answers[0]["v"];
    ASSERT_TRUE(rows["my"]["ID"].is_string());
    rows["my"].erase("ID");
    EXPECT_EQ(rows["my"], (json{{"Rank", "1"}, {"Contry", "DEU"}, {"Name", "Kim"}, {"Score", "0"}}));
    ASSERT_EQ(rows["others"].size(), 1u);
    EXPECT_EQ(rows["others"][0]["Name"], "Kim");
    EXPECT_TRUE(run.messages("Response_Login_For_Rank").empty()); // the menu's sign-in announces nothing
}

INSTANTIATE_TEST_SUITE_P(Backends, OnlineGame, testing::Values(false, true),
                         [](const auto& testInfo) { return testInfo.param ? "Http" : "Embedded"; });

TEST(OnlineGameServerDown, TheLoginButtonAnswersWithTheFailedAlert) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    TempFolder dir;
    GameRun run(dir.path(), "http://127.0.0.1:" + std::to_string(kd::online_test::ClosedLoopbackPort()));
    ASSERT_TRUE(run.stepUntil([&] { return run.sent("Show_MenuWindow"); }));
    run.step(60);
    run.click("menu.leaderboard");
    ASSERT_TRUE(run.stepUntil([&] { return run.sent("Response_Net_SubmitScore"); }));
    EXPECT_EQ(
        run.messages("Response_Net_SubmitScore")[0]["v"],
        (json{
            {"my", {{"ID", nullptr}, {"Rank", "-"}, {"Contry", "DEU"}, {"Name", "MyScore"}, {"Score", "0"}}},
            {"others", json::array()}}));
    run.step(60); // the login button pops in for a window without top rows
    run.click("gameover.login");
    ASSERT_TRUE(run.stepUntil([&] { return run.sent("Response_Login_For_Rank"); }));
    EXPECT_EQ(run.messages("Response_Login_For_Rank")[0]["v"], false);
    ASSERT_TRUE(run.stepUntil([&] { return run.scene().system<kd::Platform>()->currentAlert() != nullptr; }));
    EXPECT_EQ(run.scene().system<kd::Platform>()->currentAlert()->message, "Login failed.");
    unsetenv("LC_ALL");
}

// With the server down, the leaderboard window shows the board the server last gave with a caption that says
// so, in place of the login button.
TEST(OnlineGameServerDown, TheKeptBoardIsShownWithItsCaption) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    TempFolder dir, serverDir;
    std::string url;
    struct Seen {
        json rows;
        bool caption = false;
        bool login = false;
        float captionScale = 0.0f;
    };
    const auto openBoard = [&](GameRun& run) {
        Seen seen;
        EXPECT_TRUE(run.stepUntil([&] { return run.sent("Show_MenuWindow"); }));
        run.step(60);
        run.click("menu.leaderboard");
        EXPECT_TRUE(run.stepUntil([&] { return run.sent("Response_Net_SubmitScore"); }));
        run.step(90); // the rows and the caption have popped in
        const auto* window = run.scene().findComponent<UIGameOver>(true);
        EXPECT_NE(window, nullptr);
        if (!window || !window->KeptCaption) return seen;
        seen.rows = run.messages("Response_Net_SubmitScore").back()["v"];
        seen.caption = window->KeptCaption->activeInHierarchy();
        seen.captionScale = window->KeptCaption->transform().localScale().x;
        seen.login = window->LoginButton->activeInHierarchy();
        return seen;
    };
    Seen online;
    {
        kd::test::LoopbackServer server(KD_SERVER_PATH, serverDir.path());
        url = server.url();
        GameRun run(dir.path(), url);
        auto* net = run.scene().findComponent<NetController>();
        ASSERT_TRUE(run.stepUntil([&] { return net && net->LoginSucceeded(); }));
        online = openBoard(run);
    }
    EXPECT_FALSE(online.caption);
    EXPECT_FALSE(online.login);
    ASSERT_EQ(online.rows["others"].size(), 1u);

    GameRun run(dir.path(), url);
    const Seen down = openBoard(run);
    EXPECT_EQ(down.rows["kept"], true);
    EXPECT_EQ(down.rows["others"], online.rows["others"]);
    EXPECT_TRUE(down.caption);
    EXPECT_FLOAT_EQ(down.captionScale, 1.0f);
    EXPECT_FALSE(down.login);
    // The server is back: the menu signs in again, and the board opened once more is the server's own,
    // without the caption.
    kd::test::LoopbackServer back(KD_SERVER_PATH, serverDir.path(),
                                  {"--listen", "127.0.0.1:" + url.substr(url.rfind(':') + 1)});
    ASSERT_EQ(back.url(), url);
    run.step(120); // the window's buttons have popped in
    run.click("gameover.menu");
    auto* net = run.scene().findComponent<NetController>();
    ASSERT_TRUE(run.stepUntil([&] { return net && net->LoginSucceeded(); }));
    const std::size_t before = run.messages("Response_Net_SubmitScore").size();
    run.step(60);
    run.click("menu.leaderboard");
    ASSERT_TRUE(run.stepUntil([&] { return run.messages("Response_Net_SubmitScore").size() > before; }));
    run.step(90);
    const auto* window = run.scene().findComponent<UIGameOver>(true);
    const json fresh = run.messages("Response_Net_SubmitScore").back()["v"];
    EXPECT_FALSE(fresh.contains("kept"));
    EXPECT_TRUE(window->Window->activeInHierarchy());
    EXPECT_FALSE(window->KeptCaption->activeSelf());
    unsetenv("LC_ALL");
}

} // namespace
