// Re-simulation of recorded runs of the real game: a run's replay verifies to the score it submitted;
// an edited input, another score or a replay past the frame limit does not.
#include "TestSupport.h"
#include "replay/ReplaySupport.h"

#include "app/verify/ReplayVerifier.h"
#include "backend/verify/Base64.h"

#include <gtest/gtest.h>

#include <thread>

namespace kd::test {
namespace {

using backend::ReplayRefused;

// One recorded run and the score it submitted last (from its trace).
struct Recorded {
    app::Replay replay;
    std::int64_t score = -1;
};

std::int64_t lastSubmittedScore(const std::vector<std::string>& trace) {
    std::int64_t score = -1;
    for (const auto& text : trace) {
        const auto line = nlohmann::json::parse(text);
        if (line.value("k", "") == "msg" && line.value("id", "") == "Request_Net_SumitScore")
            score = line["v"].get<std::int64_t>();
    }
    return score;
}

// The taps-and-restart run: two runs to their game over, so the second one's score is the one reached.
const Recorded& recordedRun() {
    static const Recorded recorded = [] {
        TempFolder folder;
        const RunResult run = runGame(scriptedOptions(scriptedRuns()[3], folder));
        return Recorded{run.recording, lastSubmittedScore(run.trace)};
    }();
    return recorded;
}

app::Replay withTimeStep(const app::Replay& original, double step) {
    app::Replay changed = original;
    changed.timeStep = step;
    return changed;
}

TEST(ReplayVerifier, ARecordedRunVerifiesToItsScore) {
    const Recorded& run = recordedRun();
    ASSERT_GT(run.score, 0) << "the scripted run must submit a score";
    app::ReplayVerifier verifier;
    EXPECT_EQ(verifier.scoreOf(app::formatReplay(run.replay)), run.score);
    // And again: nothing of one re-simulation leaks into the next.
    EXPECT_EQ(verifier.scoreOf(app::formatReplay(run.replay)), run.score);
}

TEST(ReplayVerifier, RefusesWhatItCannotJudge) {
    const Recorded& run = recordedRun();
    app::Replay longer = run.replay;
    app::ReplayVerifierSettings tight;
    tight.maxFrames = run.replay.frames - 1;
    app::Replay otherGroups = run.replay;
    otherGroups.roadGroupsFile = "/etc/passwd"; // never opened: the shipped groups are used
    otherGroups.roadGroupsSha256 = std::string(64, '0');
    app::ReplayVerifierSettings tiny;
    tiny.maxReplayBytes = 100;
    app::ReplayVerifierSettings shortTime;
    shortTime.maxSimulatedSeconds = static_cast<double>(run.replay.frames) * run.replay.timeStep / 2;
    app::Replay silent = run.replay;
    silent.frames = 30; // ends long before any game over
    silent.events.clear();
    const std::string text = app::formatReplay(run.replay);
    struct Case {
        const char* name;
        app::ReplayVerifierSettings settings;
        std::string replay;
    };
    const std::vector<Case> cases = {
        {"over the frame limit", tight, text},
        {"edited without a new checksum",
         {},
         text.substr(0, text.size() / 2) + "x" + text.substr(text.size() / 2 + 1)},
        {"not a replay", {}, "hello"},
        {"other road groups", {}, app::formatReplay(otherGroups)},
        {"no score reached", {}, app::formatReplay(silent)},
        {"larger than allowed", tiny, text},
        {"a time step no game records", {}, app::formatReplay(withTimeStep(run.replay, 1.0))},
        {"a time step far too small", {}, app::formatReplay(withTimeStep(run.replay, 1e-6))},
        {"more simulated time than allowed", shortTime, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::ReplayVerifier verifier(c.settings);
        EXPECT_THROW(verifier.scoreOf(c.replay), ReplayRefused);
        if (std::string(c.name) != "no score reached") { // found only by playing it
            EXPECT_THROW(verifier.inspect(c.replay), ReplayRefused);
        }
    }
}

// Re-simulations in child processes, several at once: each gives the score the in-process one gives, and
// a child that refuses, runs out of memory or of time is a refusal.
TEST(ReplayVerifier, ChildProcessesVerifySeveralReplaysAtOnce) {
    const Recorded& run = recordedRun();
    app::ReplayVerifierSettings settings;
    settings.childProgram = KD_VERIFY_PROGRAM;
    settings.workers = 3;
    app::ReplayVerifier verifier(settings);
    const std::string text = app::formatReplay(run.replay);
    std::vector<std::int64_t> scores(4, -1);
    std::vector<std::thread> threads;
    for (auto& score : scores)
        threads.emplace_back([&] { score = verifier.scoreOf(text); });
    for (auto& thread : threads)
        thread.join();
    for (const std::int64_t score : scores)
        EXPECT_EQ(score, run.score);

    app::Replay silent = run.replay;
    silent.frames = 30;
    silent.events.clear();
    EXPECT_THROW(verifier.scoreOf(app::formatReplay(silent)), ReplayRefused);

    app::ReplayVerifierSettings starved = settings;
    starved.maxMemoryBytes = 16 << 20;
    EXPECT_THROW(app::ReplayVerifier(starved).scoreOf(text), ReplayRefused);
    app::ReplayVerifierSettings hurried = settings;
    hurried.maxSeconds = 1e-6;
    EXPECT_THROW(app::ReplayVerifier(hurried).scoreOf(text), ReplayRefused);
}

TEST(ReplayVerifier, InspectionReadsThePlayerWithoutPlaying) {
    const Recorded& run = recordedRun();
    app::ReplayVerifier verifier;
    const backend::ReplaySummary summary = verifier.inspect(app::formatReplay(run.replay));
    EXPECT_EQ(summary.player, run.replay.player);
    EXPECT_EQ(summary.frames, run.replay.frames);
}

// The first press (the menu's start button) moved off the button: the run that follows never starts.
app::Replay withOneInputChanged(const app::Replay& original) {
    app::Replay edited = original;
    for (auto& e : edited.events) {
        if (e.event.kind != InputEvent::Kind::PointerDown && e.event.kind != InputEvent::Kind::PointerUp)
            continue;
        e.event.at.y = 40;
        if (e.event.kind == InputEvent::Kind::PointerUp) break;
    }
    return edited;
}

class VerifiedServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend::ApiOptions options = backend::test::cheapOptions(clock_);
        options.verifier = std::make_shared<app::ReplayVerifier>();
        options.requireReplay = true;
        api_ = std::make_unique<backend::Api>(backend::openStorage("sqlite:" + dir_.file("b.db")),
                                              std::move(options));
        // The account's display name is the player the run was recorded under.
        token_ = signUp("kim", recordedRun().replay.player);
    }
    std::string signUp(const std::string& userName, const std::string& displayName) {
        const auto r = api_->handle(backend::test::post(
            "/v1/auth/register",
            {{"userName", userName}, {"password", userName + "pw"}, {"displayName", displayName}}));
        EXPECT_EQ(r.status, 200) << r.body;
        return r.status == 200 ? backend::test::bodyOf(r)["authToken"].get<std::string>() : std::string();
    }
    backend::Response submit(std::int64_t score, const app::Replay& replay) {
        return submitAs(token_, score, replay);
    }
    backend::Response submitAs(const std::string& token, std::int64_t score, const app::Replay& replay) {
        return api_->handle(
            backend::test::post("/v1/events",
                                {{"eventKey", "SUBMIT_SCORE"},
                                 {"attributes",
                                  {{"SCORE", std::to_string(score)},
                                   {"REPLAY", backend::base64Encode(app::formatReplay(replay))}}}},
                                token));
    }
    nlohmann::json verifiedTop() {
        return backend::test::bodyOf(api_->handle(backend::test::get(
            "/v1/leaderboards/HIGH_SCORE", {{"count", "5"}, {"verified", "true"}})))["data"];
    }

    backend::test::TempFolder dir_;
    std::shared_ptr<backend::UnixSeconds> clock_ = std::make_shared<backend::UnixSeconds>(1'700'000'000);
    std::unique_ptr<backend::Api> api_;
    std::string token_;
};

TEST_F(VerifiedServiceTest, TamperedReplaysAreRefusedAndTheTrueOneListed) {
    const Recorded& run = recordedRun();
    const nlohmann::json unverified = backend::test::errorRecord("SCORE", "UNVERIFIED");
    EXPECT_EQ(backend::test::bodyOf(submit(run.score + 1, run.replay)), unverified);
    const app::Replay edited = withOneInputChanged(run.replay);
    ASSERT_NE(app::formatReplay(edited), app::formatReplay(run.replay));
    EXPECT_EQ(backend::test::bodyOf(submit(run.score, edited)), unverified);
    EXPECT_EQ(verifiedTop(), nlohmann::json::array());

    const auto accepted = submit(run.score, run.replay);
    EXPECT_EQ(accepted.status, 200) << accepted.body;
    const auto top = verifiedTop();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]["SCORE"], run.score);
}

// A replay proves a score for the player who recorded it only: another account handing in the same run
// gets nothing on the verified board.
TEST_F(VerifiedServiceTest, AReplayVerifiesOnlyForItsOwnPlayer) {
    const Recorded& run = recordedRun();
    const std::string other = signUp("lee", run.replay.player + " 2");
    EXPECT_EQ(backend::test::bodyOf(submitAs(other, run.score, run.replay)),
              backend::test::errorRecord("SCORE", "UNVERIFIED"));
    EXPECT_EQ(verifiedTop(), nlohmann::json::array());
    EXPECT_EQ(submit(run.score, run.replay).status, 200);
    EXPECT_EQ(verifiedTop().size(), 1u);
}

} // namespace
} // namespace kd::test
