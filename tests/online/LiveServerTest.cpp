// The game program itself, headless with a script, against a real kestrin-dash-server process: it signs in,
// submits and shows the server's rows, the same trace on every run; a session longer than the server
// re-simulates still gets its score recorded.
#include "ServerProcess.h"

#include "support/ScriptedSession.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

using kd::online_test::ServerProcess;
using kd::test::TempFolder;
using nlohmann::json;

// One run of the police catching the car after a few lane changes; the player gives up at the first catch.
// The script quits a fixed number of frames after the game-over window opens, whatever the server does.
constexpr const char* kOneRunScript = R"(on Show_MenuWindow +60 click menu.start
on Show_GameTutorial +30 click tutorial.left
+30 click tutorial.right
+90 key left
+45 key left
+60 key right
on Show_GameConitnueWindow +40 click continue.giveup
on Show_GameOverWindow +30 quit
)";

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
// output.
GameResult RunGame(const TempFolder& work, const std::string& backendUrl, const std::string& script) {
    const std::string scriptFile = work.file("game.script");
    std::ofstream(scriptFile) << script;
    const std::string traceFile = work.file("trace.jsonl");
    const std::string errorFile = work.file("stderr.txt");
    std::vector<std::string> args{KD_GAME_PATH, "--headless", "--frames",   "20000",          "--backend",
                                  backendUrl,   "--script",   scriptFile,   "--trace",        "-",
                                  "--player",   "Kim",        "--data-dir", work.file("data")};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(traceFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(KD_GAME_PATH, argv.data());
        _exit(127);
    }
    GameResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    std::stringstream trace, errors;
    trace << std::ifstream(traceFile).rdbuf();
    errors << std::ifstream(errorFile).rdbuf();
    result.trace = kd::test::parseTraceLines(trace.str());
    result.errors = errors.str();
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
void SeedPlayer(const ServerProcess& server, const std::string& name, int score) {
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
json VerifiedEntry(const ServerProcess& server, const std::string& playerId) {
    httplib::Client http(server.url());
    const httplib::Params query{{"leaderboards", "HIGH_SCORE"}, {"player", playerId}, {"verified", "true"}};
    const auto reply = http.Get("/v1/leaderboards/entries", query, httplib::Headers{});
    if (!reply || reply->status != 200) return nullptr;
    return json::parse(reply->body)["HIGH_SCORE"];
}

// The run against a fresh server holding two other players' scores.
GameResult OneRunAgainstAFreshServer() {
    TempFolder serverDir, work;
    ServerProcess server(serverDir.path());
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
        ServerProcess server(serverDir.path(), c.serverOptions);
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

} // namespace
