// The game program itself, headless with a script, against a real kestrin-dash-server process: it signs in,
// submits and shows the server's rows, the same trace on every run; a session longer than the server
// re-simulates still gets its score recorded.
#include "Loopback.h"
#include "support/ServerProcess.h"

#include "support/ProgramRun.h"
#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using kd::test::LoopbackServer;
using kd::test::TempFolder;
using nlohmann::json;

// One run of the police catching the car after a few lane changes; the player gives up at the first catch.
// The script quits a fixed number of frames after the game-over window opens, whatever the server does.
const std::string kOneRunUntilGameOver = R"(on Show_MenuWindow +60 click menu.start
on Show_GameTutorial +30 click tutorial.left
+30 click tutorial.right
+90 key left
+45 key left
+60 key right
on Show_GameConitnueWindow +40 click continue.giveup
)";
const std::string kOneRunScript = kOneRunUntilGameOver + "on Show_GameOverWindow +30 quit\n";

// The leaderboard button of the menu: submits 0 about 280 frames into the session.
constexpr const char* kLeaderboardScript = R"(on Show_MenuWindow +60 click menu.leaderboard
on Show_GameOverWindow +30 quit
)";

struct GameResult {
    int exitStatus = -1;
    std::vector<json> trace;
    std::string errors;
};

// Runs kestrin-dash headless as player Kim with `script` against `backendUrl`, the trace on its standard
// output. With `killOnceExists`, the game is killed (SIGKILL) as soon as that file exists.
GameResult RunGame(const TempFolder& work, const std::string& backendUrl, const std::string& script,
                   const std::filesystem::path& killOnceExists = {}) {
    const std::string scriptFile = work.file("game.script");
    std::ofstream(scriptFile) << script;
    kd::test::ProgramRunOptions options;
    options.killOnceExists = killOnceExists; // the game ends by itself at its --frames at the latest
    const kd::test::ProgramResult ran =
        kd::test::runProgram(KD_GAME_PATH,
                             {"--headless", "--frames", "20000", "--backend", backendUrl, "--script",
                              scriptFile, "--trace", "-", "--player", "Kim", "--data-dir", work.file("data")},
                             options);
    GameResult result;
    result.exitStatus = ran.status;
    // A killed game may have left its last trace line half written.
    if (killOnceExists.empty()) result.trace = kd::test::parseTraceLines(ran.out);
    result.errors = ran.err;
    return result;
}

std::vector<json> Messages(const GameResult& run, const std::string& id) {
    std::vector<json> out;
    for (const auto& line : run.trace)
        if (line["k"] == "msg" && line["id"] == id) out.push_back(line);
    return out;
}

bool Logged(const GameResult& run, const std::string& text) {
    for (const auto& line : run.trace)
        if (line["k"] == "log" && line["text"].get<std::string>().find(text) != std::string::npos)
            return true;
    return false;
}

// Another player with a score on the server, entered over HTTP as any client would.
void SeedPlayer(const LoopbackServer& server, const std::string& name, int score) {
    httplib::Client http(server.url());
    const auto account =
        http.Post("/v1/auth/register",
                  json{{"userName", name + "and"}, {"password", name + "-pw"}, {"displayName", name}}.dump(),
                  "application/json");
    ASSERT_TRUE(account && account->status == 200) << name;
    const std::string token = json::parse(account->body)["authToken"];
    const auto submitted = http.Post(
        "/v1/events", {{"Authorization", "Bearer " + token}},
        json{{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", std::to_string(score)}}}}.dump(),
        "application/json");
    ASSERT_TRUE(submitted && submitted->status == 200) << name;
}

// The player's entry on the server's board of verified scores (an empty list when there is none).
json VerifiedEntry(const LoopbackServer& server, const std::string& playerId) {
    httplib::Client http(server.url());
    const httplib::Params query{{"leaderboards", "HIGH_SCORE"}, {"player", playerId}, {"verified", "true"}};
    const auto reply = http.Get("/v1/leaderboards/entries", query, httplib::Headers{});
    if (!reply || reply->status != 200) return nullptr;
    return json::parse(reply->body)["HIGH_SCORE"];
}

// Forwards every request to a server, but loses the answer to the first score submission after the server
// handled it: the connection closes in the middle of the answer, as a network that drops does.
class LosingProxy {
public:
    explicit LosingProxy(std::string upstream) : _upstream(std::move(upstream)) {
        const auto forward = [this](const httplib::Request& request, httplib::Response& response) {
            httplib::Client server(_upstream);
            httplib::Headers headers;
            if (request.has_header("Authorization"))
                headers.emplace("Authorization", request.get_header_value("Authorization"));
            const auto reply = request.method == "GET"
                                   ? server.Get(request.path, request.params, headers)
                                   : server.Post(request.path, headers, request.body, "application/json");
            if (!reply) {
                response.status = 502;
                return;
            }
            if (request.path == "/v1/events" && _toLose.exchange(false)) {
                response.set_chunked_content_provider("application/json",
                                                      [](std::size_t, httplib::DataSink&) { return false; });
                return;
            }
            response.status = reply->status;
            response.set_content(reply->body, "application/json");
        };
        _http.Get(".*", forward);
        _http.Post(".*", forward);
        _port = _http.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _http.listen_after_bind(); });
    }
    ~LosingProxy() {
        _http.stop();
        _thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    std::string _upstream;
    std::atomic<bool> _toLose{true};
    httplib::Server _http;
    int _port = 0;
    std::thread _thread;
};

// The run against a fresh server holding two other players' scores.
GameResult OneRunAgainstAFreshServer() {
    TempFolder serverDir, work;
    LoopbackServer server(KD_SERVER_PATH, serverDir.path());
    SeedPlayer(server, "Ann", 120);
    SeedPlayer(server, "Bo", 50);
    return RunGame(work, server.url(), kOneRunScript);
}

TEST(LiveServer, TheHeadlessGameSignsInSubmitsAndShowsTheServersRows) {
    const GameResult run = OneRunAgainstAFreshServer();
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const auto submitted = Messages(run, "Request_Net_SumitScore");
    const auto answers = Messages(run, "Response_Net_SubmitScore");
    ASSERT_EQ(submitted.size(), 1u);
    ASSERT_EQ(answers.size(), 1u);
    const int score = submitted[0]["v"];
    ASSERT_GT(score, 120); // the run beats both other players
    const json rows = answers[0]["v"];
    EXPECT_TRUE(rows["my"]["ID"].is_string());
    EXPECT_EQ(rows["my"]["Rank"], "1");
    EXPECT_EQ(rows["my"]["Name"], "Kim");
    EXPECT_EQ(rows["my"]["Score"], std::to_string(score));
    std::vector<std::string> top;
    for (const auto& row : rows["others"])
        top.push_back(row["Rank"].get<std::string>() + " " + row["Name"].get<std::string>() + " " +
                      row["Score"].get<std::string>());
    EXPECT_EQ(top, (std::vector<std::string>{"1 Kim " + std::to_string(score), "2 Ann 120", "3 Bo 50"}));
    // The bus takes one frame to the controller, and each of its three requests (the score, the own entry,
    // the top rows) is answered on the frame after it was sent.
    EXPECT_EQ(answers[0]["f"].get<int>() - submitted[0]["f"].get<int>(), 4);

    // The same script against the same kind of server gives the same trace, line for line.
    const GameResult again = OneRunAgainstAFreshServer();
    ASSERT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(again.trace, run.trace);
}

// The server re-simulates sessions up to its --max-replay-frames; the game learns that limit when it
// signs in and sends a longer session's score without its replay.
TEST(LiveServer, ASessionLongerThanTheServerReplaysKeepsItsScore) {
    struct Case {
        const char* name;
        std::vector<std::string> serverOptions;
        bool replaySent;
        bool verified;
        std::string rank; // the own row: "1" recorded, "-" the local row
    };
    const std::vector<Case> cases = {
        {"the session fits", {"--max-replay-frames", "100000"}, true, true, "1"},
        {"the session is longer", {"--max-replay-frames", "200"}, false, false, "1"},
        {"longer, and replays required",
         {"--max-replay-frames", "200", "--require-replay"},
         false,
         false,
         "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder serverDir, work;
        LoopbackServer server(KD_SERVER_PATH, serverDir.path(), c.serverOptions);
        const GameResult run = RunGame(work, server.url(), kLeaderboardScript);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        const auto answers = Messages(run, "Response_Net_SubmitScore");
        ASSERT_EQ(answers.size(), 1u);
        const json mine = answers[0]["v"]["my"];
        EXPECT_EQ(mine["Rank"], c.rank);
        EXPECT_EQ(Logged(run, "sent unverified"), !c.replaySent);
        if (mine["ID"].is_string()) {
            EXPECT_EQ(VerifiedEntry(server, mine["ID"]).size(), c.verified ? 1u : 0u);
        }
    }
}

// Scores played while the server cannot be reached wait in the data folder and reach it at the next
// sign-in, once.
std::string ClosedServerUrl() {
    return "http://127.0.0.1:" + std::to_string(kd::online_test::ClosedLoopbackPort());
}

int LogCount(const GameResult& run, const std::string& text) {
    int count = 0;
    for (const auto& line : run.trace)
        if (line["k"] == "log" && line["text"].get<std::string>().find(text) != std::string::npos) ++count;
    return count;
}

json QueueFile(const TempFolder& work) {
    std::ifstream file(work.file("data/score-queue.json"));
    if (!file) return nullptr;
    return json::parse(file, nullptr, false);
}

// The first run plays with the server down and queues its score; it shows the local row.
int PlayWithTheServerDown(const TempFolder& work) {
    const GameResult down = RunGame(work, ClosedServerUrl(), kOneRunScript);
    EXPECT_EQ(down.exitStatus, 0) << down.errors;
    const auto submitted = Messages(down, "Request_Net_SumitScore");
    const auto answers = Messages(down, "Response_Net_SubmitScore");
    EXPECT_EQ(submitted.size(), 1u);
    EXPECT_EQ(answers.size(), 1u);
    if (submitted.size() != 1 || answers.size() != 1) return -1;
    EXPECT_EQ(answers[0]["v"]["my"]["Rank"], "-");
    EXPECT_EQ(LogCount(down, "is kept to send when the server can be reached"), 1);
    const json queue = QueueFile(work);
    EXPECT_EQ(queue["scores"].size(), 1u) << queue.dump();
    return submitted[0]["v"];
}

// The own row the leaderboard button shows (its submission of 0 never beats a real score).
json OwnRowFromTheLeaderboard(const GameResult& run) {
    const auto answers = Messages(run, "Response_Net_SubmitScore");
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? json() : answers[0]["v"]["my"];
}

TEST(LiveServer, AScorePlayedWithTheServerDownReachesItOnceWhenItIsBack) {
    TempFolder serverDir, work;
    const int score = PlayWithTheServerDown(work);
    ASSERT_GT(score, 0);

    LoopbackServer server(KD_SERVER_PATH, serverDir.path());
    const GameResult up = RunGame(work, server.url(), kLeaderboardScript);
    ASSERT_EQ(up.exitStatus, 0) << up.errors;
    EXPECT_EQ(LogCount(up, "sending queued score " + std::to_string(score)), 1);
    const json mine = OwnRowFromTheLeaderboard(up);
    EXPECT_EQ(mine["Rank"], "1");
    EXPECT_EQ(mine["Score"], std::to_string(score));
    EXPECT_TRUE(QueueFile(work)["scores"].empty());

    // Delivered: a third run sends nothing again.
    const GameResult later = RunGame(work, server.url(), kLeaderboardScript);
    ASSERT_EQ(later.exitStatus, 0) << later.errors;
    EXPECT_EQ(LogCount(later, "sending queued score"), 0);
    EXPECT_EQ(OwnRowFromTheLeaderboard(later)["Score"], std::to_string(score));
}

TEST(LiveServer, AQueuedScoreSurvivesTheGameBeingKilled) {
    TempFolder serverDir, work;
    // The score goes out at the game over; the game is killed the moment its queue file is written.
    RunGame(work, ClosedServerUrl(), kOneRunUntilGameOver, work.file("data/score-queue.json"));
    const json queue = QueueFile(work);
    ASSERT_EQ(queue["scores"].size(), 1u) << queue.dump();
    const int score = queue["scores"][0]["score"];

    LoopbackServer server(KD_SERVER_PATH, serverDir.path());
    const GameResult up = RunGame(work, server.url(), kLeaderboardScript);
    ASSERT_EQ(up.exitStatus, 0) << up.errors;
    EXPECT_EQ(OwnRowFromTheLeaderboard(up)["Score"], std::to_string(score));
    EXPECT_TRUE(QueueFile(work)["scores"].empty());
}

TEST(LiveServer, AScoreWhoseAnswerWasLostIsTakenOnce) {
    TempFolder serverDir, work;
    LoopbackServer server(KD_SERVER_PATH, serverDir.path());
    {
        LosingProxy proxy(server.url());
        const GameResult lost = RunGame(work, proxy.url(), kOneRunScript);
        ASSERT_EQ(lost.exitStatus, 0) << lost.errors;
        EXPECT_EQ(LogCount(lost, "is kept to send when the server can be reached"), 1);
        EXPECT_EQ(Messages(lost, "Response_Net_SubmitScore").at(0)["v"]["my"]["Rank"], "-");
    }
    const json queued = QueueFile(work)["scores"];
    ASSERT_EQ(queued.size(), 1u);
    const int score = queued[0]["score"];
    const GameResult resent = RunGame(work, server.url(), kLeaderboardScript);
    ASSERT_EQ(resent.exitStatus, 0) << resent.errors;
    // The server had taken it: the resent score is recognised by its id and changes nothing.
    EXPECT_EQ(LogCount(resent, "queued score " + std::to_string(score) + " was taken before"), 1);
    EXPECT_EQ(OwnRowFromTheLeaderboard(resent)["Score"], std::to_string(score));
    EXPECT_TRUE(QueueFile(work)["scores"].empty());
}

TEST(LiveServer, ADamagedScoreQueueIsMovedAsideWithOneWarning) {
    TempFolder serverDir, work;
    std::filesystem::create_directories(work.file("data"));
    std::ofstream(work.file("data/score-queue.json")) << "{\"version\":1,\"scores\":[{\"sub";
    LoopbackServer server(KD_SERVER_PATH, serverDir.path());
    const GameResult run = RunGame(work, server.url(), kLeaderboardScript);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(LogCount(run, "score queue"), 1);
    EXPECT_EQ(LogCount(run, "is damaged"), 1);
    EXPECT_TRUE(std::filesystem::exists(work.file("data/score-queue.json.damaged")));
    EXPECT_EQ(OwnRowFromTheLeaderboard(run)["Rank"], "1"); // signed in and submitted as ever
}

// The rows of the one leaderboard answer of a run (null when there is not exactly one).
json RankRows(const GameResult& run) {
    const auto answers = Messages(run, "Response_Net_SubmitScore");
    EXPECT_EQ(answers.size(), 1u);
    return answers.size() == 1 ? answers[0]["v"] : json();
}

// The top rows as "rank name score".
std::vector<std::string> TopRows(const json& rows) {
    std::vector<std::string> top;
    if (!rows.is_object()) return top;
    for (const auto& row : rows["others"])
        top.push_back(row["Rank"].get<std::string>() + " " + row["Name"].get<std::string>() + " " +
                      row["Score"].get<std::string>());
    return top;
}

TEST(LiveServer, TheServersLastBoardIsShownWhileItIsDownAndTheFreshOneOnceItIsBack) {
    TempFolder serverDir, work;
    std::string url;
    int port = 0;
    json online;
    {
        LoopbackServer server(KD_SERVER_PATH, serverDir.path());
        SeedPlayer(server, "Ann", 120);
        SeedPlayer(server, "Bo", 50);
        url = server.url();
        port = server.port();
        const GameResult run = RunGame(work, url, kLeaderboardScript);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        online = RankRows(run);
        EXPECT_FALSE(online.contains("kept"));
        EXPECT_EQ(TopRows(online), (std::vector<std::string>{"1 Ann 120", "2 Bo 50", "3 Kim 0"}));
    }

    // The same address, nothing listening: the board as the server last gave it, marked as kept.
    const GameResult down = RunGame(work, url, kLeaderboardScript);
    ASSERT_EQ(down.exitStatus, 0) << down.errors;
    json kept = RankRows(down);
    EXPECT_EQ(kept["kept"], true);
    kept.erase("kept");
    EXPECT_EQ(kept, online);
    EXPECT_EQ(LogCount(down, "cannot be reached; its last answer is shown"), 2); // own entry, top rows

    // A run while it is down: the score waits in the queue and already shows at its place.
    const GameResult played = RunGame(work, url, kOneRunScript);
    ASSERT_EQ(played.exitStatus, 0) << played.errors;
    const auto submitted = Messages(played, "Request_Net_SumitScore");
    ASSERT_EQ(submitted.size(), 1u);
    const std::string score = std::to_string(submitted[0]["v"].get<int>());
    const json withRun = RankRows(played);
    EXPECT_EQ(withRun["kept"], true);
    EXPECT_EQ(TopRows(withRun), (std::vector<std::string>{"1 Kim " + score, "2 Ann 120", "3 Bo 50"}));
    EXPECT_EQ(withRun["my"]["Rank"], "1");
    EXPECT_EQ(withRun["my"]["Score"], score);

    // Back on the same address, with a new player ahead meanwhile: the queue goes out and the board is
    // the server's own.
    json fresh;
    {
        LoopbackServer server(KD_SERVER_PATH, serverDir.path(),
                              {"--listen", "127.0.0.1:" + std::to_string(port)});
        ASSERT_EQ(server.url(), url);
        SeedPlayer(server, "Cy", 999);
        const GameResult back = RunGame(work, url, kLeaderboardScript);
        ASSERT_EQ(back.exitStatus, 0) << back.errors;
        EXPECT_EQ(LogCount(back, "sending queued score " + score), 1);
        fresh = RankRows(back);
        EXPECT_FALSE(fresh.contains("kept"));
        EXPECT_EQ(TopRows(fresh),
                  (std::vector<std::string>{"1 Cy 999", "2 Kim " + score, "3 Ann 120", "4 Bo 50"}));
        EXPECT_EQ(fresh["my"]["Rank"], "2");
        EXPECT_TRUE(QueueFile(work)["scores"].empty());
    }

    // Down once more: the fresh board is the one kept now.
    const GameResult again = RunGame(work, url, kLeaderboardScript);
    ASSERT_EQ(again.exitStatus, 0) << again.errors;
    json keptAgain = RankRows(again);
    EXPECT_EQ(keptAgain["kept"], true);
    keptAgain.erase("kept");
    EXPECT_EQ(keptAgain, fresh);
}

// Another server's board is never shown: the copy answers only for the address it came from.
TEST(LiveServer, AnotherServersKeptBoardIsNotShown) {
    TempFolder serverDir, work;
    std::string seen;
    {
        LoopbackServer server(KD_SERVER_PATH, serverDir.path());
        SeedPlayer(server, "Ann", 120);
        seen = server.url();
        ASSERT_EQ(RunGame(work, seen, kLeaderboardScript).exitStatus, 0);
    }
    std::string other = ClosedServerUrl();
    if (other == seen) other = ClosedServerUrl(); // the freed port came back: take another
    ASSERT_NE(other, seen);
    const GameResult elsewhere = RunGame(work, other, kLeaderboardScript);
    ASSERT_EQ(elsewhere.exitStatus, 0) << elsewhere.errors;
    const json rows = RankRows(elsewhere);
    EXPECT_FALSE(rows.contains("kept"));
    EXPECT_EQ(rows["my"]["Rank"], "-");
    EXPECT_TRUE(rows["others"].empty());
}

} // namespace
