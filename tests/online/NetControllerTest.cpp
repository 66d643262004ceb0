// NetController through the bus, over a scripted stand-in for the backend: sign-in paths and their bounds,
// score submission and the rows it answers with.
#include "OnlineFixture.h"

#include "engine/scene/Scene.h"
#include "engine/services/AccountSecret.h"
#include "engine/services/BoardCopy.h"
#include "engine/services/ScoreQueue.h"
#include "engine/storage/PreferenceStore.h"
#include "game/run/GameInfoManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using kd::BackendReply;
using kd::BackendRequest;
using kd::TransportFailure;
using kd::TransportResult;
using kd::online_test::NetWorld;
using kd::test::TempFolder;

// The password of the builds before each install had its own secret.
const std::string LegacyPassword = std::string("Kimand") + KD_PASSWORD_SUFFIX;

// This install's account secret (made at the first call).
std::string InstallSecret() {
    // This goes through the global GameInfoManager, so callers build their Fixture first. Called
    // before a sign-in, it fixes the secret the controller will then use, which is how a test
    // makes the account "Kimand" one that this install already owns.
    return kd::AccountSecret::LoadOrCreate(*GameInfoManager::Instance->Store());
}

TransportResult Reply(int status, const nlohmann::json& body) {
    // A refusal such as 401 or 429 is still a BackendReply, because the server did answer.
    // TransportFailure stands for no answer at all, and the controller treats the two differently.
    return BackendReply{status, body.dump()};
}
TransportResult ErrorReply(int status, const std::string& field, const std::string& value) {
    // ErrorReply(409, "USERNAME", "TAKEN") gives the body {"error":{"USERNAME":"TAKEN"}}; the
    // field name tells the controller what was refused, the value why.
    return Reply(status, {{"error", {{field, value}}}});
}

// Answers like the server from a small account table, unless a test's rule for a path answers first.
// Every answer is ready at once and reaches the game on the next frame.
class FakeServer : public kd::BackendTransport {
public:
    struct Seen {
        BackendRequest request;
        double realTime; // unscaled seconds of the scene when it was sent
    };
    std::vector<Seen> seen;
    // Keyed by the exact request path. A rule that returns nullopt passes the request on to the
    // account table, so one rule can fail the first calls and let a later one through.
    std::map<std::string, std::function<std::optional<TransportResult>(const BackendRequest&)>> rules;
    std::map<std::string, std::string> passwords; // user name -> password
    nlohmann::json ownEntries = nlohmann::json::array();
    nlohmann::json top = nlohmann::json::array();
    // Null until the Fixture has built its world; a request sent before that is recorded with time
    // 0.
    const kd::Clock* clock = nullptr;

    void start(BackendRequest request, Completion done) override {
        // Recorded before it is answered, so requests that a rule fails are counted too. Tests
        // rely on this to wait for a sign-in attempt that only times out.
        seen.push_back({request, clock ? clock->unscaledTime() : 0.0});
        if (auto rule = rules.find(request.path); rule != rules.end()) {
            if (auto result = rule->second(request)) {
                done(*result);
                return;
            }
        }
        done(handle(request));
    }

    int count(const std::string& path) const {
        int n = 0;
        for (const auto& s : seen)
            n += s.request.path == path ? 1 : 0;
        return n;
    }
    // The pointers lead into `seen`, which may move its elements when another request is added.
    // Use them before stepping the world further, or fetch them again.
    std::vector<const Seen*> of(const std::string& path) const {
        std::vector<const Seen*> out;
        for (const auto& s : seen)
            if (s.request.path == path) out.push_back(&s);
        return out;
    }

private:
    TransportResult handle(const BackendRequest& r) {
        // Parsing an empty text would throw, so a request without a body counts as an empty
        // object.
        const nlohmann::json body = r.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(r.body);
        if (r.path == "/v1/auth/authenticate") {
            auto it = passwords.find(body["userName"]);
            // An unknown name and a wrong password get the same answer. The controller therefore
            // learns only from the 409 of a registration that the name is already held by someone.
            if (it == passwords.end() || it->second != body["password"])
                return ErrorReply(401, "DETAILS", "UNRECOGNISED");
            // Ids and tokens are derived from the user name: "Kimand" gets "u-Kimand" and
            // "t-Kimand". The password change relies on that form to find the account again.
            return Reply(
                200, {{"userId", "u-" + it->first}, {"authToken", "t-" + it->first}, {"displayName", "x"}});
        }
        if (r.path == "/v1/auth/register") {
            const std::string name = body["userName"];
            if (passwords.count(name)) return ErrorReply(409, "USERNAME", "TAKEN");
            passwords[name] = body["password"];
            return Reply(
                200,
                {{"userId", "u-" + name}, {"authToken", "t-" + name}, {"displayName", body["displayName"]}});
        }
        if (r.path == "/v1/auth/password") {
            const std::string token = r.bearerToken.value_or("");
            // Cutting the two characters of "t-" gives back the user name. The minimum keeps
            // substr in range for a missing token, whose empty text would otherwise throw at
            // position 2; the prefix check below then refuses it.
            auto it = passwords.find(token.substr(std::min<std::size_t>(2, token.size())));
            if (!token.starts_with("t-") || it == passwords.end())
                return ErrorReply(401, "authToken", "INVALID");
            it->second = body["password"];
            return Reply(200, nlohmann::json::object());
        }
        if (r.path == "/v1/events") return Reply(200, nlohmann::json::object());
        // The lists are returned as the test set them, whoever asks and whatever was submitted. A
        // test that wants a submitted score on the board has to put it there itself.
        if (r.path == "/v1/leaderboards/entries") return Reply(200, {{"HIGH_SCORE", ownEntries}});
        if (r.path == "/v1/leaderboards/HIGH_SCORE") return Reply(200, {{"data", top}});
        return ErrorReply(404, "path", "UNKNOWN");
    }
};

// These serve as keys for rules, count and of, so they must equal the paths compared in handle()
// character for character; a rule under a path that differs would simply not apply.
constexpr const char* Auth = "/v1/auth/authenticate";
constexpr const char* Register = "/v1/auth/register";
constexpr const char* Events = "/v1/events";
constexpr const char* Entries = "/v1/leaderboards/entries";
constexpr const char* Top = "/v1/leaderboards/HIGH_SCORE";

struct Fixture {
    // Not owned: the transport is moved into the world, and this pointer is kept to script and
    // inspect it. It is valid for as long as `world` lives.
    FakeServer* server;
    std::unique_ptr<NetWorld> world;

    explicit Fixture(kd::online_test::DeviceSettings device = {}) {
        auto fake = std::make_unique<FakeServer>();
        server = fake.get();
        world = std::make_unique<NetWorld>(std::move(fake), device);
        // The scene and its clock exist only once the world is built, so the clock cannot be
        // handed over any earlier.
        server->clock = &world->scene().clock();
    }
    NetWorld& w() { return *world; }
    // True means that a result arrived, not that the sign-in succeeded; tests read loginResults or
    // LoginSucceeded for that. Results are not cleared, so a second call on the same Fixture would
    // return on the old one without waiting.
    bool signInForRanks() {
        w().send(MessageID::Request_Login_For_Rank);
        return w().stepUntil([&] { return !w().probe->loginResults.empty(); }).has_value();
    }
    std::shared_ptr<const Msg_RankInfo> submit(int score) {
        // The answer is recognised by the list growing past its earlier length, so rows from a
        // previous submission are not taken for this one. Null is returned when stepUntil gives up
        // without an answer.
        const std::size_t before = w().probe->ranks.size();
        w().send(MessageID::Request_Net_SumitScore, score);
        if (!w().stepUntil([&] { return w().probe->ranks.size() > before; })) return nullptr;
        return w().probe->ranks.back();
    }
    int logLines(const std::string& text) { return w().world.countLogs(kd::LogLevel::Info, text); }
};

// A nullopt field is one that was missing, which is not the same as an empty text or "0";
// comparisons with RankInfo depend on that difference.
RankInfo Row(std::optional<std::string> id, std::optional<std::string> rank,
             std::optional<std::string> contry, std::optional<std::string> name,
             std::optional<std::string> score) {
    return RankInfo{std::move(id), std::move(rank), std::move(contry), std::move(name), std::move(score)};
}

TEST(NetControllerSignIn, RegistersAFirstTimePlayerAfterUnrecognised) {
    Fixture f;
    ASSERT_TRUE(f.signInForRanks());
    EXPECT_EQ(f.w().probe->loginResults, std::vector<bool>{true});
    EXPECT_TRUE(f.w().net->LoginSucceeded());
    EXPECT_EQ(f.w().net->MyBackendID(), "u-Kimand");

    // The install's secret, then once the password of older builds, both unknown; then the registration.
    ASSERT_EQ(f.server->count(Auth), 2);
    ASSERT_EQ(f.server->count(Register), 1);
    const std::string secret = InstallSecret();
    EXPECT_EQ(secret.size(), 32u); // 128 bits
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(secret, LegacyPassword);
    // The secret goes out in the first login, ahead of the older password, so an install that
    // already owns its account needs one request. The same secret must then appear in the
    // registration, or the next sign-in would not match.
    EXPECT_EQ(nlohmann::json::parse(f.server->of(Auth)[0]->request.body),
              (nlohmann::json{{"userName", "Kimand"}, {"password", secret}, {"country", "DE"}}));
    EXPECT_EQ(nlohmann::json::parse(f.server->of(Auth)[1]->request.body)["password"], LegacyPassword);
    EXPECT_EQ(nlohmann::json::parse(f.server->of(Register)[0]->request.body),
              (nlohmann::json{
                  {"userName", "Kimand"}, {"password", secret}, {"displayName", "Kim"}, {"country", "DE"}}));
    EXPECT_EQ(f.logLines("OnUserLoginSucceeded"), 1);
    EXPECT_EQ(f.logLines("LoginBackend"), 1);
    EXPECT_EQ(f.logLines("Regist"), 1);
    EXPECT_EQ(f.w().world.countLogs(kd::LogLevel::Info, secret), 0); // the secret is never logged
}

// An account of an older build is taken over by the first install that signs in to it: the password
// becomes that install's secret at once, so the old password no longer works.
TEST(NetControllerSignIn, TakesAnOlderBuildsAccountOverWithTheInstallsSecret) {
    Fixture f;
    // The login with the secret gets 401, the one with the older password succeeds, and the
    // password change is then sent with the token of that login. No registration follows, since
    // the account was found.
    f.server->passwords["Kimand"] = LegacyPassword;
    ASSERT_TRUE(f.signInForRanks());
    EXPECT_EQ(f.w().probe->loginResults, std::vector<bool>{true});
    const std::string secret = InstallSecret();
    EXPECT_EQ(f.server->passwords["Kimand"], secret);
    const auto changes = f.server->of("/v1/auth/password");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->request.bearerToken, std::optional<std::string>("t-Kimand"));
    EXPECT_EQ(f.server->count(Register), 0);

    // The next sign-in needs the secret only.
    const int before = f.server->count(Auth);
    // Calling the handler directly starts another sign-in even though the player is already signed
    // in; a menu request would stop at that point.
    f.w().net->OnUserLoginSucceeded();
    ASSERT_TRUE(f.w().stepUntil([&] { return f.server->count(Auth) > before; }));
    // A few more frames let a second login show up, should the secret not have been enough.
    f.w().step(5);
    EXPECT_EQ(f.server->count(Auth), before + 1);
    EXPECT_TRUE(f.w().net->LoginSucceeded());
}

// A name another install holds: this install registers the next variant and keeps using it.
TEST(NetControllerSignIn, RegistersANameVariantWhenTheNameBelongsToAnotherInstall) {
    Fixture f;
    // Secret and older password both get 401, the registration gets 409, and one more login with
    // the secret is refused as well. Only then does the controller move on to "Kimand2", which is
    // free and registers at the second attempt.
    f.server->passwords["Kimand"] = "another install's secret";
    ASSERT_TRUE(f.signInForRanks());
    EXPECT_EQ(f.w().probe->loginResults, std::vector<bool>{true});
    EXPECT_EQ(f.w().net->MyBackendID(), "u-Kimand2");
    EXPECT_EQ(f.server->passwords["Kimand"], "another install's secret");
    EXPECT_EQ(f.server->passwords["Kimand2"], InstallSecret());
    // The variant is counted from 0 for the plain name, so the stored 1 belongs to the name ending
    // in 2. It has to be stored for the next sign-in to skip the name that is held.
    EXPECT_EQ(GameInfoManager::Instance->Store()->GetInt(NetController::AccountVariantKey, 0), 1);
    const auto registrations = f.server->of(Register);
    ASSERT_EQ(registrations.size(), 2u);
    // Only the user name carries the suffix; other players still see the plain name.
    EXPECT_EQ(nlohmann::json::parse(registrations[1]->request.body)["displayName"], "Kim");

    // Signing in again goes straight to the variant.
    const int before = f.server->count(Auth);
    f.w().net->OnUserLoginSucceeded();
    ASSERT_TRUE(f.w().stepUntil([&] { return f.server->count(Auth) > before; }));
    f.w().step(5);
    EXPECT_EQ(f.server->count(Auth), before + 1);
    EXPECT_EQ(nlohmann::json::parse(f.server->of(Auth).back()->request.body)["userName"], "Kimand2");
    EXPECT_EQ(f.server->count(Register), 2);
}

TEST(NetControllerSignIn, SendsNoCountryWhenTheLocaleHasNoRegion) {
    Fixture f({"Kim", "English", ""});
    ASSERT_TRUE(f.signInForRanks());
    EXPECT_FALSE(nlohmann::json::parse(f.server->of(Auth)[0]->request.body).contains("country"));
}

TEST(NetControllerSignIn, MenuStartsTheGameServicesTwiceThenOnlyRetriesTheBackend) {
    Fixture f({"", "English", ""}); // the sign-in finds no user
    for (int i = 0; i < 3; ++i) {
        f.w().send(MessageID::Request_Net_Login);
        // The frames in between let each request be handled before the next, so the three count as
        // separate attempts.
        f.w().step(3);
    }
    // The first two start the platform sign-in (which fails); the third calls the handler directly.
    EXPECT_EQ(f.logLines("OnUserLoginSucceeded"), 1);
    // Without a user there is no name to sign in with, so even the direct call of the handler
    // sends nothing to the backend.
    EXPECT_TRUE(f.server->seen.empty());
    EXPECT_TRUE(f.w().probe->loginResults.empty());
}

TEST(NetControllerSignIn, MenuSignInAnnouncesNothingAndStopsOnceSignedIn) {
    Fixture f;
    f.server->passwords["Kimand"] = InstallSecret();
    f.w().send(MessageID::Request_Net_Login);
    ASSERT_TRUE(f.w().stepUntil([&] { return f.w().net->LoginSucceeded(); }));
    f.w().send(MessageID::Request_Net_Login);
    f.w().step(10);
    EXPECT_EQ(f.server->count(Auth), 1);
    // Request_Net_Login gets no login result, unlike Request_Login_For_Rank. This is why the test
    // waits on LoginSucceeded and cannot use signInForRanks.
    EXPECT_TRUE(f.w().probe->loginResults.empty());
}

// What one sign-in for ranks does when the backend keeps answering the same way.
struct BoundCase {
    const char* name;
    std::function<std::optional<TransportResult>(int call)> auth; // null result: the server decides
    std::function<std::optional<TransportResult>(int call)> regist;
    // True gives "Kimand" this install's secret as password, so a login that the rule leaves to
    // the server succeeds at once.
    bool knownAccount;
    // Counts are totals for the whole sign-in, over all name variants and both passwords, not the
    // attempts at one name.
    int auths;
    int registrations;
    bool result;
};

TEST(NetControllerSignIn, RepetitionsAreBoundedAtThreeAttempts) {
    const auto timeout = [](int) -> std::optional<TransportResult> {
        return TransportFailure{"timeout", "t"};
    };
    const auto serverDecides = [](int) -> std::optional<TransportResult> { return std::nullopt; };
    // The sum 1 + 1 + 1 + 2 + 2 traces the names tried. The plain name costs three logins: the
    // secret, the older password, and the secret again after its 409. The two variants cost two
    // each, the secret before and after their registration, as the older password belongs to the
    // plain name only. That makes 7 logins and 3 registrations, where the bound ends it.
    const std::vector<BoundCase> cases = {
        {"every login times out", timeout, serverDecides, true, 3, 0, false},
        {"two timeouts, then in",
         [](int call) -> std::optional<TransportResult> {
             if (call < 2) return TransportFailure{"timeout", "t"};
             return std::nullopt;
         },
         serverDecides, true, 3, 0, true},
        // Every login unrecognised and the name taken: the name belongs to another install, so after the
        // secret, the older builds' password and one more check, the next name variant is registered.
        {"name held by another secret",
         [](int) -> std::optional<TransportResult> { return ErrorReply(401, "DETAILS", "UNRECOGNISED"); },
         serverDecides, true, 4, 2, true},
        {"every registration finds the name taken", serverDecides,
         [](int) -> std::optional<TransportResult> { return ErrorReply(409, "USERNAME", "TAKEN"); }, false,
         1 + 1 + 1 + 2 + 2, 3, false},
        {"throttled",
         [](int) -> std::optional<TransportResult> { return ErrorReply(429, "DETAILS", "THROTTLED"); },
         serverDecides, false, 1, 0, false},
        // A new account: the secret and the older builds' password are tried before registering.
        {"registration refused", serverDecides,
         [](int) -> std::optional<TransportResult> { return ErrorReply(400, "displayName", "INVALID"); },
         false, 2, 1, false},
        {"registration times out", serverDecides, timeout, false, 2, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // This must follow the Fixture, because the secret is made in the store of that Fixture's
        // world; an earlier world's secret need not match.
        if (c.knownAccount) f.server->passwords["Kimand"] = InstallSecret();
        int authCalls = 0;
        int registCalls = 0;
        // The counter starts at 0, so in the case with two timeouts calls 0 and 1 fail and call 2
        // reaches the account table: three logins and a success.
        f.server->rules[Auth] = [&](const BackendRequest&) { return c.auth(authCalls++); };
        f.server->rules[Register] = [&](const BackendRequest&) { return c.regist(registCalls++); };
        ASSERT_TRUE(f.signInForRanks());
        f.w().step(400); // long enough for any further attempt to show
        EXPECT_EQ(f.server->count(Auth), c.auths);
        EXPECT_EQ(f.server->count(Register), c.registrations);
        EXPECT_EQ(f.w().probe->loginResults, std::vector<bool>{c.result});
        EXPECT_EQ(f.w().net->LoginSucceeded(), c.result);
    }
}

TEST(NetControllerSignIn, RetriesWaitAGrowingPauseOfRealTimeAlsoWhileTheRunIsFrozen) {
    Fixture f;
    f.server->rules[Auth] = [](const BackendRequest&) -> std::optional<TransportResult> {
        return TransportFailure{"timeout", "t"};
    };
    // With a scale of 0 the scaled clock stands still, and a pause measured on it would not end.
    // The sign-in would then bring no result and the next assertion would fail.
    f.w().scene().clock().setTimeScale(0.0f); // as on the game-over window
    ASSERT_TRUE(f.signInForRanks());
    const auto auths = f.server->of(Auth);
    ASSERT_EQ(auths.size(), 3u);
    const double firstPause = auths[1]->realTime - auths[0]->realTime;
    const double secondPause = auths[2]->realTime - auths[1]->realTime;
    EXPECT_GE(firstPause, NetController::LoginRetryPause);
    // The pause grows with the attempts made: at least one LoginRetryPause after the first failure
    // and at least two after the second. Lower bounds are checked because an attempt can start
    // only on a frame, which may fall a little later.
    EXPECT_GE(secondPause, 2 * NetController::LoginRetryPause);
    EXPECT_GT(secondPause, firstPause);
    EXPECT_EQ(f.w().world.countLogs(kd::LogLevel::Warning, "no sign-in after 3 attempts"), 1);
}

TEST(NetControllerSignIn, AScoreRequestDuringAFailingSignInGetsTheLocalRow) {
    Fixture f;
    f.server->rules[Auth] = [](const BackendRequest&) -> std::optional<TransportResult> {
        return TransportFailure{"timeout", "t"};
    };
    f.w().send(MessageID::Request_Login_For_Rank);
    f.w().step(5);
    // The score is answered without waiting for the sign-in to end, so the window can show a row
    // while the backend is still being retried.
    auto rows = f.submit(70);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->MyRankInfo, Row(std::nullopt, "-", "DEU", "MyScore", "70"));
    ASSERT_TRUE(f.w().stepUntil([&] { return !f.w().probe->loginResults.empty(); }));
    // When the sign-in finally gives up, it must not answer the score a second time.
    EXPECT_EQ(f.w().probe->ranks.size(), 1u);
    EXPECT_EQ(f.server->count(Events), 0);
}

TEST(NetControllerScore, NeverSignedInAnswersTheLocalRowWithTheStoredBest) {
    struct Case {
        const char* language;
        int stored;
        int score;
        RankInfo row;
    };
    const std::vector<Case> cases = {
        {"German", 300, 120, Row(std::nullopt, "-", "DEU", "MyScore", "300")},
        {"German", 300, 500, Row(std::nullopt, "-", "DEU", "MyScore", "500")},
        {"English", 0, 0, Row(std::nullopt, "-", "EN", "MyScore", "0")},
        {"Korean", 10, 20, Row(std::nullopt, "-", "KO", "MyScore", "20")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Fixture f({"Kim", c.language, ""});
        // The row shows the greater of the stored best and the submitted score: 300 stored and 120
        // played gives "300", while 500 played gives "500".
        GameInfoManager::Instance->SetHightScore(c.stored);
        auto rows = f.submit(c.score);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->MyRankInfo, c.row);
        EXPECT_TRUE(rows->OtherRankList.empty());
        // Submitting does not start a sign-in by itself, so nothing is sent although this server
        // would accept a registration.
        EXPECT_TRUE(f.server->seen.empty());
    }
}

TEST(NetControllerScore, SignedInFillsTheOwnRowAndTheTopRowsInTheBackendsOrder) {
    Fixture f;
    f.server->passwords["Kimand"] = InstallSecret();
    ASSERT_TRUE(f.signInForRanks());
    // Numbers in the reply become texts in the row, so rank 7 and SCORE 130 are expected as "7"
    // and "130".
    f.server->ownEntries = {
        {{"userId", "u-Kimand"}, {"rank", 7}, {"country", "DE"}, {"userName", "Kim"}, {"SCORE", 130}}};
    f.server->top = {
        {{"userId", "1"}, {"rank", 1}, {"country", "KR"}, {"userName", "Ann"}, {"SCORE", 900}},
        {{"userId", "2"}, {"rank", 2}, {"country", "BL"}, {"userName", "Bo"}, {"SCORE", 800}},
        {{"userId", "3"}, {"rank", 3}, {"country", nullptr}, {"userName", "Cy"}, {"SCORE", 700}},
        {{"userId", "4"}, {"userName", "Di"}}, // fields the backend left out stay missing
    };
    auto rows = f.submit(130);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->MyRankInfo, Row("u-Kimand", "7", "DEU", "Kim", "130"));
    // Countries are turned into three letters where the code is known, as KR into KOR; "BL" is
    // passed through unchanged, and a null country counts as missing. The order is that of the
    // reply.
    EXPECT_THAT(rows->OtherRankList,
                testing::ElementsAre(Row("1", "1", "KOR", "Ann", "900"), Row("2", "2", "BL", "Bo", "800"),
                                     Row("3", "3", std::nullopt, "Cy", "700"),
                                     Row("4", std::nullopt, std::nullopt, "Di", std::nullopt)));
    const auto events = f.server->of(Events);
    ASSERT_EQ(events.size(), 1u);
    // The score travels as a text, "130", while the leaderboard replies carry it as a number.
    EXPECT_EQ(nlohmann::json::parse(events[0]->request.body),
              (nlohmann::json{{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", "130"}}}}));
    EXPECT_EQ(f.server->of(Entries)[0]->request.query.at("player"), "u-Kimand");
    EXPECT_EQ(f.server->of(Top)[0]->request.query.at("count"), "5");
    EXPECT_EQ(f.logLines("RequestMyInfo"), 1);
    EXPECT_EQ(f.logLines("RequestLeaderboardInfos"), 1);
}

TEST(NetControllerScore, TheBackendsBestRaisesTheLocalBestOnlyWhenItIsAWholeInt32) {
    struct Case {
        const char* name;
        nlohmann::json score;
        int expectedBest;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"higher", 900, 900, "900"},
        {"lower", 50, 100, "50"},
        {"beyond 32 bits", 5000000000LL, 100, "5000000000"},
        {"a text", "900", 100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.server->passwords["Kimand"] = InstallSecret();
        ASSERT_TRUE(f.signInForRanks());
        f.server->ownEntries = {
            {{"userId", "u-Kimand"}, {"rank", 1}, {"userName", "Kim"}, {"SCORE", c.score}}};
        // Submitting 100 makes 100 the local best before the server's entry is read. A SCORE of
        // 900 then raises it and 50 leaves it. 5000000000 is above 2147483647, so it is shown but
        // not stored, and the text "900" is neither shown nor stored.
        auto rows = f.submit(100);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->MyRankInfo.Score, c.shown);
        EXPECT_EQ(GameInfoManager::Instance->GetHightScore(), c.expectedBest);
    }
}

TEST(NetControllerScore, EachFailingStepStillAnswersOnce) {
    struct Case {
        const char* failing;
        bool localRow;
    };
    // The steps run in this order: the event, the own entry, the top rows. A failure in the first
    // two leaves nothing known about the player, so the local row is shown; by the third the own
    // row is already filled and is kept, with no other rows.
    const std::vector<Case> cases = {{Events, true}, {Entries, true}, {Top, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        Fixture f;
        f.server->passwords["Kimand"] = InstallSecret();
        ASSERT_TRUE(f.signInForRanks());
        f.server->ownEntries = {{{"userId", "u-Kimand"}, {"rank", 2}, {"userName", "Kim"}, {"SCORE", 40}}};
        f.server->top = {{{"userId", "9"}, {"rank", 1}, {"userName", "Ann"}, {"SCORE", 90}}};
        f.server->rules[c.failing] = [](const BackendRequest&) -> std::optional<TransportResult> {
            return ErrorReply(401, "authToken", "INVALID");
        };
        auto rows = f.submit(40);
        ASSERT_TRUE(rows);
        // The extra frames would reveal a second answer, for instance if the remaining steps went
        // on after the failure.
        f.w().step(30);
        EXPECT_EQ(f.w().probe->ranks.size(), 1u);
        if (c.localRow) {
            EXPECT_EQ(rows->MyRankInfo, Row(std::nullopt, "-", "DEU", "MyScore", "40"));
        } else {
            EXPECT_EQ(rows->MyRankInfo, Row("u-Kimand", "2", std::nullopt, "Kim", "40"));
        }
        EXPECT_TRUE(rows->OtherRankList.empty());
    }
}

TEST(NetControllerScore, SignedInWithoutAnEntryLeavesTheOwnRowEmpty) {
    Fixture f;
    f.server->passwords["Kimand"] = InstallSecret();
    ASSERT_TRUE(f.signInForRanks());
    f.server->top = {{{"userId", "9"}, {"rank", 1}, {"userName", "Ann"}, {"SCORE", 90}}};
    auto rows = f.submit(0);
    ASSERT_TRUE(rows);
    // The server answered and has no entry for the player, so the row stays empty. The local row
    // with rank "-" is for when the entry could not be asked for.
    EXPECT_EQ(rows->MyRankInfo, RankInfo{});
    EXPECT_EQ(rows->OtherRankList.size(), 1u);
}

TEST(NetControllerScore, RequestsInFlightTogetherAreEachAnsweredOnce) {
    Fixture f;
    f.server->passwords["Kimand"] = InstallSecret();
    ASSERT_TRUE(f.signInForRanks());
    f.w().send(MessageID::Request_Net_SumitScore, 10);
    // No frame is stepped between the two sends, so the first cannot have been answered yet when
    // the second is sent.
    f.w().send(MessageID::Request_Net_SumitScore, 20);
    f.w().step(40);
    ASSERT_EQ(f.w().probe->ranks.size(), 2u);
    EXPECT_NE(f.w().probe->ranks[0], f.w().probe->ranks[1]); // each answer has its own rows
    EXPECT_EQ(f.server->count(Events), 2);
}

} // namespace

namespace {

// The install's secret: made once, kept across restarts, different for every install, and made anew
// when the stored one is incomplete.
// The server's board as it last answered, kept in the data folder, and the score queue, both in `data`.
void KeepBoardsIn(Fixture& f, const TempFolder& data) {
    const auto ignore = [](const std::string&) {};
    // Set this up before the first sign-in, so that the board is kept and a failed score has
    // somewhere to wait. Two Fixtures given the same folder behave like two starts of one install,
    // so the folder must outlive both.
    f.w().client->setScoreQueue(
        std::make_unique<kd::ScoreQueue>(data.file(kd::ScoreQueue::FileName), ignore));
    // The copy is tied to a server address and answers only for that one. A fixed address lets a
    // later Fixture read what an earlier one saved.
    f.w().client->setBoardCopy(
        std::make_unique<kd::BoardCopy>(data.file(kd::BoardCopy::FileName), "http://board", ignore));
}

// Every request times out, as with no network.
void CutOff(FakeServer& server) {
    // Rules already set for these paths are replaced; save them first if the server is to come
    // back. The requests are still recorded, so counts go on rising.
    for (const char* path : {Auth, Register, Events, Entries, Top})
        server.rules[path] = [](const BackendRequest&) -> std::optional<TransportResult> {
            return TransportFailure{"timeout", "t"};
        };
}

nlohmann::json Entry(const std::string& id, int rank, const std::string& name, int score) {
    return {{"userId", id}, {"rank", rank}, {"country", "KR"}, {"userName", name}, {"SCORE", score}};
}

std::vector<std::string> Shown(const std::vector<RankInfo>& rows) {
    std::vector<std::string> out;
    for (const RankInfo& row : rows)
        out.push_back(row.Rank.value_or("?") + " " + row.Name.value_or("?") + " " + row.Score.value_or("?"));
    return out;
}

// Five rows are as many as the game asks for, so this board is full: a score that enters it pushes
// the last row out, and one below 60 has no known rank.
const nlohmann::json FiveOthers = {Entry("1", 1, "Ann", 420), Entry("2", 2, "Bo", 300),
                                   Entry("3", 3, "Cy", 250), Entry("4", 4, "Di", 90),
                                   Entry("5", 5, "Ed", 60)};

// A start that reaches the server shows its board and keeps it; the next start cannot reach it, plays
// `played`, and shows the kept board with that score in it as the server will rank it.
TEST(NetControllerKeptBoard, AScorePlayedOutOfReachShowsInTheKeptBoardAsTheServerWillRankIt) {
    struct Case {
        const char* name;
        nlohmann::json own; // the player's entry as the server gave it (null: none)
        nlohmann::json top;
        int played;
        std::vector<std::string> shown; // the top rows: "rank name score"
        RankInfo my;
    };
    // Here the player already stands in the top rows, so a better score has to move that row and
    // not add a second one for the same id.
    const nlohmann::json fourWithKim = {Entry("1", 1, "Ann", 420), Entry("2", 2, "Bo", 300),
                                        Entry("3", 3, "Cy", 250), Entry("u-Kimand", 4, "Kim", 90),
                                        Entry("5", 5, "Ed", 60)};
    // The played score goes behind the rows that are equal or higher, the player's old row goes,
    // and the rest is numbered anew. With 260 on the second board, Ann 420 and Bo 300 stay ahead,
    // Kim becomes 3 and Cy moves to 4, while Ed keeps 5. On the short board, 40 below two rows
    // must be rank 3, since nobody else is listed; its country comes from the device, as there is
    // no entry to take it from.
    const std::vector<Case> cases = {
        {"the best of all",
         Entry("u-Kimand", 7, "Kim", 10),
         FiveOthers,
         500,
         {"1 Kim 500", "2 Ann 420", "3 Bo 300", "4 Cy 250", "5 Di 90"},
         Row("u-Kimand", "1", "KOR", "Kim", "500")},
        {"equal to a row: placed after it",
         Entry("u-Kimand", 7, "Kim", 10),
         FiveOthers,
         300,
         {"1 Ann 420", "2 Bo 300", "3 Kim 300", "4 Cy 250", "5 Di 90"},
         Row("u-Kimand", "3", "KOR", "Kim", "300")},
        {"below the top rows: the place is not known yet",
         Entry("u-Kimand", 7, "Kim", 10),
         FiveOthers,
         50,
         {"1 Ann 420", "2 Bo 300", "3 Cy 250", "4 Di 90", "5 Ed 60"},
         Row("u-Kimand", "-", "KOR", "Kim", "50")},
        {"up from inside the top rows",
         Entry("u-Kimand", 4, "Kim", 90),
         fourWithKim,
         260,
         {"1 Ann 420", "2 Bo 300", "3 Kim 260", "4 Cy 250", "5 Ed 60"},
         Row("u-Kimand", "3", "KOR", "Kim", "260")},
        {"not above the kept best: the board as it was",
         Entry("u-Kimand", 4, "Kim", 90),
         fourWithKim,
         80,
         {"1 Ann 420", "2 Bo 300", "3 Cy 250", "4 Kim 90", "5 Ed 60"},
         Row("u-Kimand", "4", "KOR", "Kim", "90")},
        {"a first score on a short board",
         nullptr,
         nlohmann::json{Entry("1", 1, "Ann", 420), Entry("2", 2, "Bo", 300)},
         40,
         {"1 Ann 420", "2 Bo 300", "3 Kim 40"},
         Row("u-Kimand", "3", "DEU", "Kim", "40")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        {
            // The inner block ends this world before the next one starts, so the second can know
            // the board only from the data folder.
            Fixture online;
            KeepBoardsIn(online, data);
            online.server->passwords["Kimand"] = InstallSecret();
            // The reply holds a list: a player without an entry is an empty list, not a list with
            // a null in it.
            online.server->ownEntries = c.own.is_null() ? nlohmann::json::array() : nlohmann::json{c.own};
            online.server->top = c.top;
            ASSERT_TRUE(online.signInForRanks());
            // Submitting 0 is enough to have the board fetched and kept, and it beats none of the
            // scores in the cases.
            const auto live = online.submit(0);
            ASSERT_TRUE(live);
            EXPECT_FALSE(live->KeptCopy);
        }
        Fixture out;
        KeepBoardsIn(out, data);
        CutOff(*out.server);
        // The kept board is used because this sign-in timed out. It has to be tried, and its
        // failure seen, before the score is submitted; otherwise the controller would not yet know
        // that the server is out of reach.
        out.w().send(MessageID::Request_Net_Login);
        ASSERT_TRUE(out.w().stepUntil([&] { return out.server->count(Auth) > 0; }));
        out.w().step(2); // the sign-in's time-out has come back
        const auto rows = out.submit(c.played);
        ASSERT_TRUE(rows);
        EXPECT_TRUE(rows->KeptCopy);
        EXPECT_EQ(Shown(rows->OtherRankList), c.shown);
        EXPECT_EQ(rows->MyRankInfo, c.my);
        // Nothing was asked of the unreachable server for the board; the score waits in the queue.
        EXPECT_EQ(out.server->count(Entries) + out.server->count(Top), 0);
        // The score waits in the queue in all the cases, also when it changes nothing on screen,
        // as 80 against a kept best of 90.
        ASSERT_EQ(out.w().client->scoreQueue()->scores().size(), 1u);
        EXPECT_EQ(out.w().client->scoreQueue()->scores()[0].score, c.played);
    }
}

TEST(NetControllerKeptBoard, ANetworkLostWhileSignedInShowsTheKeptBoardAndTheFreshOneReplacesIt) {
    TempFolder data;
    Fixture f;
    KeepBoardsIn(f, data);
    f.server->passwords["Kimand"] = InstallSecret();
    f.server->ownEntries = {Entry("u-Kimand", 7, "Kim", 10)};
    f.server->top = FiveOthers;
    ASSERT_TRUE(f.signInForRanks());
    ASSERT_TRUE(f.submit(0));

    // A copy, since CutOff overwrites the rules in place. There are none at this point, so putting
    // it back removes the time-outs and the account table answers again.
    const auto answering = f.server->rules; // to bring the server back
    CutOff(*f.server);
    // Here the player is signed in and it is the submission itself that times out. 270 lies
    // between Bo's 300 and Cy's 250, so it takes rank 3 and Ed drops off the five rows.
    const auto kept = f.submit(270);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->KeptCopy);
    EXPECT_EQ(Shown(kept->OtherRankList),
              (std::vector<std::string>{"1 Ann 420", "2 Bo 300", "3 Kim 270", "4 Cy 250", "5 Di 90"}));
    EXPECT_EQ(f.w().client->scoreQueue()->scores().size(), 1u);

    // The network is back: the server's answer is shown, and kept in place of the old one.
    f.server->rules = answering;
    // The fake server does not rank submissions, so the board is set as it would look once the 270
    // had been taken.
    f.server->top = {Entry("1", 1, "Ann", 420), Entry("u-Kimand", 2, "Kim", 270)};
    f.server->ownEntries = {Entry("u-Kimand", 2, "Kim", 270)};
    const auto fresh = f.submit(0);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->KeptCopy);
    EXPECT_EQ(Shown(fresh->OtherRankList), (std::vector<std::string>{"1 Ann 420", "2 Kim 270"}));
    CutOff(*f.server);
    const auto again = f.submit(0);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->KeptCopy);
    // The two rows of the fresh board come back, not the five of the first, which shows that the
    // copy was replaced and not merged.
    EXPECT_EQ(Shown(again->OtherRankList), Shown(fresh->OtherRankList));
}

TEST(NetControllerKeptBoard, WithoutAKeptBoardOrWhenRefusedTheLocalRowStays) {
    struct Case {
        const char* name;
        bool keptBefore;
        bool cutOff; // false: the server answers, and refuses the sign-in
    };
    const std::vector<Case> cases = {
        {"never reached this server", false, true},
        {"reached, and refuses the sign-in", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        if (c.keptBefore) {
            Fixture online;
            KeepBoardsIn(online, data);
            online.server->passwords["Kimand"] = InstallSecret();
            // This start leaves a full board in the folder, so the refused case below really has a
            // copy that it could show by mistake.
            online.server->top = FiveOthers;
            ASSERT_TRUE(online.signInForRanks());
            ASSERT_TRUE(online.submit(0));
        }
        Fixture f;
        KeepBoardsIn(f, data);
        if (c.cutOff) {
            CutOff(*f.server);
        } else {
            f.server->rules[Auth] = [](const BackendRequest&) -> std::optional<TransportResult> {
                // A 429 is an answer, so the server counts as reached and the kept board must stay
                // hidden. The throttled sign-in is also not repeated, so the two frames stepped
                // below are enough for it to end.
                return ErrorReply(429, "DETAILS", "THROTTLED");
            };
        }
        f.w().send(MessageID::Request_Net_Login);
        ASSERT_TRUE(f.w().stepUntil([&] { return f.server->count(Auth) > 0; }));
        f.w().step(2);
        const auto rows = f.submit(70);
        ASSERT_TRUE(rows);
        EXPECT_FALSE(rows->KeptCopy);
        // Both cases come to the same row for different reasons: in one there is no copy to show,
        // in the other there is one that does not apply.
        EXPECT_EQ(rows->MyRankInfo, Row(std::nullopt, "-", "DEU", "MyScore", "70"));
        EXPECT_TRUE(rows->OtherRankList.empty());
    }
}

TEST(AccountSecret, IsMadeOnceKeptAndOwnToEachInstall) {
    kd::test::TempFolder one, two;
    // The store is a temporary that is gone at the end of this statement, so the reopened one
    // below can find the secret only in the folder.
    const std::string first =
        kd::AccountSecret::LoadOrCreate(*std::make_shared<kd::PreferenceStore>(one.path()));
    kd::PreferenceStore reopened(one.path());
    EXPECT_EQ(kd::AccountSecret::LoadOrCreate(reopened), first);
    kd::PreferenceStore other(two.path());
    EXPECT_NE(kd::AccountSecret::LoadOrCreate(other), first);

    kd::test::TempFolder partial;
    kd::PreferenceStore store(partial.path());
    // One part of the secret is present and the others are missing, as after a write that was cut
    // short. Such a remainder must not be used; a complete secret is made in its place.
    store.SetInt(std::string(kd::AccountSecret::kKeyPrefix) + "0", 7);
    const std::string made = kd::AccountSecret::LoadOrCreate(store);
    EXPECT_EQ(made.size(), 32u);
    // Getting the same secret again shows that the new one was stored over the partial one, and
    // not made afresh at each call.
    EXPECT_EQ(kd::AccountSecret::LoadOrCreate(store), made);
}

} // namespace
