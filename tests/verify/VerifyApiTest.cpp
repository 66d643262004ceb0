// The service's rules for scores with and without replays, with a stand-in verifier.
#include "TestSupport.h"

#include "backend/verify/Base64.h"
#include "backend/verify/BoundedWorkers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kd::backend::test {
namespace {

using nlohmann::json;

// Knows the score of each replay text it was told about; refuses the rest, or is busy.
class StandInVerifier final : public ScoreVerifier {
public:
    std::map<std::string, std::int64_t> scores;
    bool busy = false;
    int calls = 0;
    std::string player = "Kim"; // the player every replay here was recorded under
    ReplaySummary inspect(const std::string&) override { return ReplaySummary{player, 1}; }
    std::optional<std::int64_t> frameLimit;
    std::optional<std::int64_t> maxReplayFrames() const override { return frameLimit; }
    std::int64_t scoreOf(const std::string& text) override {
        ++calls;
        if (busy) throw VerifierBusy("busy");
        const auto found = scores.find(text);
        if (found == scores.end()) throw ReplayRefused("unknown replay");
        return found->second;
    }
};

class VerifyApiTest : public ::testing::Test {
protected:
    void open(bool requireReplay, const std::string& dbName = "backend.db") {
        ApiOptions options = cheapOptions(clock_);
        options.verifier = verifier_;
        options.requireReplay = requireReplay;
        api_ = std::make_unique<Api>(openStorage("sqlite:" + dir_.file(dbName)), std::move(options));
        const Response r = api_->handle(
            post("/v1/auth/register", {{"userName", "kim"}, {"password", "kimpw"}, {"displayName", "Kim"}}));
        ASSERT_EQ(r.status, 200) << r.body;
        token_ = bodyOf(r)["authToken"];
        userId_ = bodyOf(r)["userId"];
    }
    Response submit(const json& attributes) {
        return api_->handle(
            post("/v1/events", {{"eventKey", "SUBMIT_SCORE"}, {"attributes", attributes}}, token_));
    }
    // The scores listed on a board (top list) and the player's own entry there.
    std::vector<int> top(bool verified) {
        std::map<std::string, std::string> query{{"count", "10"}};
        if (verified) query["verified"] = "true";
        std::vector<int> scores;
        const Response r = api_->handle(get("/v1/leaderboards/HIGH_SCORE", query));
        EXPECT_EQ(r.status, 200) << r.body;
        const json body = bodyOf(r);
        for (const auto& row : body["data"])
            scores.push_back(row["SCORE"].get<int>());
        return scores;
    }
    json own(bool verified) {
        std::map<std::string, std::string> query{{"leaderboards", "HIGH_SCORE"}, {"player", userId_}};
        if (verified) query["verified"] = "true";
        return bodyOf(api_->handle(get("/v1/leaderboards/entries", query)))["HIGH_SCORE"];
    }

    TempFolder dir_;
    std::shared_ptr<UnixSeconds> clock_ = std::make_shared<UnixSeconds>(1'700'000'000);
    std::shared_ptr<StandInVerifier> verifier_ = std::make_shared<StandInVerifier>();
    std::unique_ptr<Api> api_;
    std::string token_, userId_;
};

TEST_F(VerifyApiTest, SubmissionsByReplay) {
    struct Case {
        const char* name;
        bool requireReplay;
        json attributes;
        int status;
        json reply;
        std::vector<int> all, verified;
    };
    verifier_->scores["run-130"] = 130;
    const json unverified = errorRecord("SCORE", "UNVERIFIED");
    const std::vector<Case> cases = {
        {"replay reaches the score",
         false,
         {{"SCORE", "130"}, {"REPLAY", base64Encode("run-130")}},
         200,
         json::object(),
         {130},
         {130}},
        // Without the requirement a replay only decides the verified board: a score it does not prove
        // (another score, a replay over the limits, not one at all) is kept as an unverified one.
        {"replay reaches another score",
         false,
         {{"SCORE", "131"}, {"REPLAY", base64Encode("run-130")}},
         200,
         json::object(),
         {131},
         {}},
        {"replay refused",
         false,
         {{"SCORE", "130"}, {"REPLAY", base64Encode("too long")}},
         200,
         json::object(),
         {130},
         {}},
        {"replay not Base64",
         false,
         {{"SCORE", "130"}, {"REPLAY", "run-130!"}},
         200,
         json::object(),
         {130},
         {}},
        {"replay not text", false, {{"SCORE", "130"}, {"REPLAY", 7}}, 200, json::object(), {130}, {}},
        // With it, such a score is refused.
        {"required, reaches another score",
         true,
         {{"SCORE", "131"}, {"REPLAY", base64Encode("run-130")}},
         400,
         unverified,
         {},
         {}},
        {"required, refused",
         true,
         {{"SCORE", "130"}, {"REPLAY", base64Encode("too long")}},
         400,
         unverified,
         {},
         {}},
        {"required, not Base64", true, {{"SCORE", "130"}, {"REPLAY", "run-130!"}}, 400, unverified, {}, {}},
        {"required, not text", true, {{"SCORE", "130"}, {"REPLAY", 7}}, 400, unverified, {}, {}},
        {"no replay, none required", false, {{"SCORE", "90"}}, 200, json::object(), {90}, {}},
        {"no replay, one required", true, {{"SCORE", "90"}}, 400, unverified, {}, {}},
        {"replay required and given",
         true,
         {{"SCORE", "130"}, {"REPLAY", base64Encode("run-130")}},
         200,
         json::object(),
         {130},
         {130}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.requireReplay, std::string(c.name) + ".db"); // a fresh database per case
        const Response r = submit(c.attributes);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_EQ(bodyOf(r), c.reply);
        EXPECT_EQ(top(false), c.all);
        EXPECT_EQ(top(true), c.verified);
        EXPECT_EQ(own(true).size(), c.verified.size());
        EXPECT_EQ(own(false).size(), c.all.size());
    }
}

// The game learns at sign-in how long a session the server re-simulates, so that it never sends a replay
// the server would refuse for its length.
TEST_F(VerifyApiTest, SignInTellsTheLongestReplayTheVerifierTakes) {
    verifier_->frameLimit = 5000;
    open(false);
    const json signUp = bodyOf(api_->handle(
        post("/v1/auth/register", {{"userName", "bo"}, {"password", "bopw"}, {"displayName", "Bo"}})));
    const json signIn =
        bodyOf(api_->handle(post("/v1/auth/authenticate", {{"userName", "kim"}, {"password", "kimpw"}})));
    EXPECT_EQ(signUp.value("maxReplayFrames", json()), 5000);
    EXPECT_EQ(signIn.value("maxReplayFrames", json()), 5000);
    EXPECT_TRUE(signIn.value("authToken", json()).is_string());
    // A verifier that names no limit, and a service without one, say nothing.
    verifier_->frameLimit.reset();
    EXPECT_FALSE(
        bodyOf(api_->handle(post("/v1/auth/authenticate", {{"userName", "kim"}, {"password", "kimpw"}})))
            .contains("maxReplayFrames"));
    Api plain(openStorage("sqlite:" + dir_.file("plain.db")), cheapOptions(clock_));
    EXPECT_FALSE(
        bodyOf(plain.handle(post("/v1/auth/register",
                                 {{"userName", "kim"}, {"password", "kimpw"}, {"displayName", "Kim"}})))
            .contains("maxReplayFrames"));
}

TEST_F(VerifyApiTest, AnUnverifiedBestDoesNotHideTheVerifiedOne) {
    verifier_->scores["run-130"] = 130;
    open(false);
    ASSERT_EQ(submit({{"SCORE", "130"}, {"REPLAY", base64Encode("run-130")}}).status, 200);
    ASSERT_EQ(submit({{"SCORE", "999"}}).status, 200);
    EXPECT_EQ(top(false), std::vector<int>{999});
    EXPECT_EQ(top(true), std::vector<int>{130});
    EXPECT_EQ(own(true)[0]["SCORE"], 130);
    EXPECT_EQ(own(true)[0]["rank"], 1);
}

TEST_F(VerifyApiTest, BusyVerifierAndBadQueries) {
    open(false);
    verifier_->busy = true;
    const Response busy = submit({{"SCORE", "5"}, {"REPLAY", base64Encode("x")}});
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(bodyOf(busy), errorRecord("server", "BUSY"));
    EXPECT_EQ(top(false), std::vector<int>{}); // nothing recorded while unjudged
    for (const char* value : {"yes", "1", ""}) {
        EXPECT_EQ(
            bodyOf(api_->handle(get("/v1/leaderboards/HIGH_SCORE", {{"count", "5"}, {"verified", value}}))),
            errorRecord("verified", "INVALID"));
        EXPECT_EQ(
            api_->handle(get("/v1/leaderboards/entries",
                             {{"leaderboards", "HIGH_SCORE"}, {"player", userId_}, {"verified", value}}))
                .status,
            400);
    }
    // A requirement that nothing could check is refused when the service is made.
    ApiOptions options = cheapOptions(clock_);
    options.requireReplay = true;
    EXPECT_THROW(Api(openStorage("sqlite::memory:"), std::move(options)), std::invalid_argument);
}

// Verification as the server runs it: one worker with a short queue. The replay "slow" holds the worker
// until the test lets it go; every other replay scores 100 at once.
class OneWorkerVerifier final : public ScoreVerifier {
public:
    ReplaySummary inspect(const std::string&) override { return ReplaySummary{"Kim", 1}; }
    std::int64_t scoreOf(const std::string& text) override {
        return workers_
            .submit([this, text] {
                if (text == "slow") {
                    std::unique_lock lock(mutex_);
                    started_ = true;
                    changed_.notify_all();
                    changed_.wait(lock, [this] { return released_; });
                }
                return std::int64_t{100};
            })
            .get();
    }
    void waitUntilSlowRuns() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false, released_ = false;
    BoundedWorkers workers_{1, 4};
};

// One account submitting replays as fast as it can holds one place at the verifier, not all of them:
// its further replays are busy at once, and another player's replay still verifies.
TEST(VerifierFairness, OneAccountCannotHoldTheVerifier) {
    TempFolder dir;
    auto clock = std::make_shared<UnixSeconds>(1'700'000'000);
    auto verifier = std::make_shared<OneWorkerVerifier>();
    ApiOptions options = cheapOptions(clock);
    options.verifier = verifier;
    options.requireReplay = true;
    Api api(openStorage("sqlite:" + dir.file("fair.db")), std::move(options));
    const auto signUp = [&](const std::string& name) {
        const Response r = api.handle(post(
            "/v1/auth/register", {{"userName", name}, {"password", name + "pw"}, {"displayName", "Kim"}}));
        EXPECT_EQ(r.status, 200) << r.body;
        return bodyOf(r)["authToken"].get<std::string>();
    };
    const std::string attacker = signUp("attacker"), player = signUp("player");
    const auto submit = [&](const std::string& token, const std::string& replay) {
        return api.handle(post("/v1/events",
                               {{"eventKey", "SUBMIT_SCORE"},
                                {"attributes", {{"SCORE", 100}, {"REPLAY", base64Encode(replay)}}}},
                               token));
    };

    Response first;
    std::thread holding([&] { first = submit(attacker, "slow"); });
    verifier->waitUntilSlowRuns();
    std::vector<Response> flood(8);
    std::vector<std::thread> flooding;
    for (auto& answer : flood)
        flooding.emplace_back([&] { answer = submit(attacker, "slow"); });
    Response honest;
    std::thread honestThread([&] { honest = submit(player, "run"); });
    for (auto& thread : flooding)
        thread.join(); // each answered at once: none of them waits for the worker
    verifier->release();
    honestThread.join();
    holding.join();

    EXPECT_EQ(honest.status, 200) << honest.body;
    EXPECT_EQ(first.status, 200) << first.body;
    for (const Response& answer : flood)
        EXPECT_EQ(bodyOf(answer), errorRecord("server", "BUSY"));
}

TEST(Base64, RoundTripsAndRefusesOtherText) {
    const std::string bytes("kestrin\0dash\xff\n", 14);
    for (std::size_t n = 0; n <= bytes.size(); ++n)
        EXPECT_EQ(base64Decode(base64Encode(bytes.substr(0, n))), bytes.substr(0, n));
    EXPECT_EQ(base64Encode("Ma"), "TWE=");
    for (const char* bad : {"TWE", "TW=E", "TWE=\n", "T WE=", "TWE=TWE="})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(BoundedWorkers, RefusesWorkBeyondItsQueue) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    BoundedWorkers workers(1, 1);
    std::promise<void> started;
    auto first = workers.submit([&] {
        started.set_value();
        gate.wait();
        return std::int64_t{1};
    });
    started.get_future().wait(); // the thread holds the first job; the queue is empty
    auto second = workers.submit([] { return std::int64_t{2}; });
    EXPECT_THROW(workers.submit([] { return std::int64_t{3}; }), VerifierBusy);
    release.set_value();
    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(second.get(), 2);
    auto failing = workers.submit([]() -> std::int64_t { throw ReplayRefused("bad"); });
    EXPECT_THROW(failing.get(), ReplayRefused);
}

} // namespace
} // namespace kd::backend::test
