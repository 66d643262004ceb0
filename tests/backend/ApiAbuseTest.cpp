// Limits on what one client may cost everyone else: analytics per address and in all, registrations per
// address, sessions per account, new bests per player; and signing out and changing the password.
#include "ApiFixture.h"

#include <gtest/gtest.h>

namespace kd::backend::test {
namespace {

using nlohmann::json;

// Requests go straight into api().handle, and the tests check the status, the reply and the rows
// left in the database. Time moves by advance(), so waiting times can be compared exactly. Limits
// count within fixed windows, which is why the tests on them first move to the start of a window.
// Where a test needs other bounds, it calls reopen() with changed options before its first
// request.
class AbuseTest : public ApiFixture {
protected:
    // Gives "(none)" when the header is absent, so a comparison fails with a readable value.
    static std::string retryAfter(const Response& response) {
        for (const auto& [name, value] : response.headers)
            if (name == "Retry-After") return value;
        return "(none)";
    }
    // Sends one request holding `hits` events, without a token. The limit counts events rather
    // than requests: 60 and 40 together use up an allowance of 100.
    Response collect(int hits, const std::string& address) {
        json list = json::array();
        for (int i = 0; i < hits; ++i)
            list.push_back({{"event", "tap"}, {"n", i}});
        return api().handle(post("/v1/collect", {{"hits", list}}, std::nullopt, address));
    }
    // The address matters only to tests that tell clients apart; the others share the default.
    Response signIn(const std::string& userName, const std::string& password,
                    const std::string& address = "10.0.0.1") {
        return api().handle(post("/v1/auth/authenticate", {{"userName", userName}, {"password", password}},
                                 std::nullopt, address));
    }
    static std::string tokenOf(const Response& response) { return bodyOf(response)["authToken"]; }
};

TEST_F(AbuseTest, AnalyticsAreLimitedPerAddress) {
    ApiOptions options = cheapOptions(clock());
    options.hitsPerAddress = RateLimit{100, 60};
    reopen(options);
    // With the clock at 130, 130 % 60 is 10, so it moves on 50 to 180. If it already stands on a
    // boundary, it moves a whole window.
    advance(60 - *clock() % 60); // at the start of a window
    EXPECT_EQ(collect(60, "192.0.2.1").status, 204);
    EXPECT_EQ(collect(40, "192.0.2.1").status, 204);
    // 20 seconds into a window of 60, so the refusal below has to name the remaining 40.
    advance(20);
    const Response refused = collect(1, "192.0.2.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(bodyOf(refused), errorRecord("hits", "THROTTLED"));
    EXPECT_EQ(retryAfter(refused), "40");
    EXPECT_EQ(collect(100, "198.51.100.2").status, 204); // another address has its own allowance
    // 60 + 40 + 100: the refused event was not stored.
    EXPECT_EQ(countRows("analytics_hits"), 200);
    advance(40);
    EXPECT_EQ(collect(100, "192.0.2.1").status, 204);
}

// Each batch comes from an address of its own, so the limit per address stays out of the way and
// only the bounds on the table act.
TEST_F(AbuseTest, StoredAnalyticsStayWithinTheirRowAndAgeBounds) {
    ApiOptions options = cheapOptions(clock());
    options.maxStoredHits = 250;
    options.hitRetention = 3600;
    reopen(options);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(collect(100, "10.1.0." + std::to_string(i)).status, 204);
    EXPECT_EQ(countRows("analytics_hits"), 250);
    // The newest are kept.
    sqlite::Connection db(dbPath());
    // Ten batches of 100 give ids 1 to 1000, and keeping the newest 250 leaves 751 to 1000.
    EXPECT_EQ(db.queryText("SELECT MIN(id) FROM analytics_hits"), "751");
    // One second beyond the retention, so every earlier row is too old and only the three new ones
    // remain after the next request.
    advance(3601);
    ASSERT_EQ(collect(3, "10.2.0.1").status, 204);
    EXPECT_EQ(countRows("analytics_hits"), 3);
    // Accounts and scores work as ever beside a full table.
    const Player player = registerPlayer("Boband", "Bob");
    EXPECT_EQ(submitScore(player.token, 50).status, 200);
    EXPECT_EQ(signIn("Boband", "Bobandpw").status, 200);
}

TEST_F(AbuseTest, RegistrationsAreLimitedPerAddress) {
    const auto registerFrom = [&](const std::string& name, const std::string& address) {
        return api().handle(post("/v1/auth/register", registration(name, name), std::nullopt, address));
    };
    // The clock then stands still at the start of the hour, which is why the refusal below names
    // the full 3600 seconds.
    advance(3600 - *clock() % 3600);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(registerFrom("p" + std::to_string(i), "192.0.2.9").status, 200) << i;
    // A taken name is answered before anything is counted or hashed.
    EXPECT_EQ(registerFrom("p0", "192.0.2.9").status, 409);
    // The eleventh new name from this address. The taken name before it was answered with 409
    // although ten registrations had already gone through.
    const Response refused = registerFrom("p10", "192.0.2.9");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(bodyOf(refused), errorRecord("DETAILS", "THROTTLED"));
    EXPECT_EQ(retryAfter(refused), "3600");
    EXPECT_EQ(registerFrom("q0", "198.51.100.3").status, 200);
    advance(3600);
    EXPECT_EQ(registerFrom("p10", "192.0.2.9").status, 200);
    // p0 to p9, q0 from the other address, and p10 once the next hour had begun.
    EXPECT_EQ(countRows("accounts"), 12);
}

// Fourteen sign-ins compete for ten places, so the first four tokens have ended and the last ten
// still work.
TEST_F(AbuseTest, EachAccountKeepsItsLatestSessionsOnly) {
    registerPlayer("Boband", "Bob");
    std::vector<std::string> tokens;
    for (int i = 0; i < 14; ++i) {
        advance(120); // each session slides to a later expiry than the ones before
        const Response r = signIn("Boband", "Bobandpw");
        ASSERT_EQ(r.status, 200) << r.body;
        tokens.push_back(tokenOf(r));
    }
    EXPECT_EQ(countRows("sessions"), 10);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(submitScore(tokens[static_cast<std::size_t>(i)], i).status, i < 4 ? 401 : 200) << i;
    // Sign-ins within one second tie on their expiry: the session just made is never the one dropped.
    for (int i = 0; i < 12; ++i) {
        // Twelve sign-ins are more than the ten places, so sessions are dropped while expiries are
        // equal. Using the new token at once shows that it survived its own sign-in.
        const Response r = signIn("Boband", "Bobandpw");
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(submitScore(tokenOf(r), 100 + i).status, 200) << i;
    }
    EXPECT_EQ(countRows("sessions"), 10);
}

TEST_F(AbuseTest, SigningOutEndsThatSessionOnly) {
    const Player player = registerPlayer("Boband", "Bob");
    // A second session of the same account, which must outlive the sign-out of the first.
    const std::string other = tokenOf(signIn("Boband", "Bobandpw"));
    const Response out = api().handle(post("/v1/auth/signout", json::object(), player.token));
    EXPECT_EQ(out.status, 200) << out.body;
    // The token has ended, so a repeated sign-out is refused like any unknown token instead of
    // succeeding twice.
    EXPECT_EQ(bodyOf(api().handle(post("/v1/auth/signout", json::object(), player.token))),
              errorRecord("authToken", "INVALID"));
    EXPECT_EQ(submitScore(player.token, 5).status, 401);
    EXPECT_EQ(submitScore(other, 5).status, 200);
    EXPECT_EQ(api().handle(post("/v1/auth/signout", json::object())).status, 401);
    EXPECT_EQ(api().handle(get("/v1/auth/signout")).status, 405);
}

// Changing the password: the old one stops working at once, and whoever signed in with it is out.
TEST_F(AbuseTest, ChangingThePasswordEndsTheOldPasswordAndTheOtherSessions) {
    // The two tokens belong to separate sessions opened with the same password: this one from
    // registering, the next from signing in at another address.
    const Player owner = registerPlayer("Boband", "Bob");
    const std::string intruder = tokenOf(signIn("Boband", "Bobandpw", "203.0.113.9"));
    const Response changed =
        api().handle(post("/v1/auth/password", {{"password", "a fresh secret"}}, owner.token));
    EXPECT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(signIn("Boband", "Bobandpw").status, 401);
    EXPECT_EQ(signIn("Boband", "a fresh secret").status, 200);
    // Only the session that made the change goes on; the other has ended even though its token was
    // valid a moment before.
    EXPECT_EQ(submitScore(intruder, 7).status, 401);
    EXPECT_EQ(submitScore(owner.token, 7).status, 200);

    struct Case {
        const char* name;
        std::optional<std::string> token;
        json body;
        int status;
        json reply;
    };
    // The first two rows send an acceptable password and fail on the token; the other three send a
    // good token and fail on the password.
    const std::vector<Case> cases = {
        {"no token", std::nullopt, {{"password", "x"}}, 401, errorRecord("authToken", "INVALID")},
        {"ended session", intruder, {{"password", "x"}}, 401, errorRecord("authToken", "INVALID")},
        {"no password", owner.token, json::object(), 400, errorRecord("password", "INVALID")},
        {"empty password", owner.token, {{"password", ""}}, 400, errorRecord("password", "INVALID")},
        {"not a text", owner.token, {{"password", 12}}, 400, errorRecord("password", "INVALID")},
    };
    for (const Case& c : cases) {
        const Response r = api().handle(post("/v1/auth/password", c.body, c.token));
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(bodyOf(r), c.reply) << c.name;
    }
    // None of the refused requests changed the password.
    EXPECT_EQ(signIn("Boband", "a fresh secret").status, 200);
}

TEST_F(AbuseTest, NewBestsAreLimitedPerPlayer) {
    ApiOptions options = cheapOptions(clock());
    options.newBestsPerPlayer = RateLimit{30, 3600};
    reopen(options);
    advance(3600 - *clock() % 3600);
    const Player riser = registerPlayer("riser", "Riser");
    const Player other = registerPlayer("other", "Other");
    // Each score beats the one before by 1, so all 30 count as new bests and use up the allowance
    // exactly.
    for (int score = 1; score <= 30; ++score)
        ASSERT_EQ(submitScore(riser.token, score).status, 200) << score;
    EXPECT_EQ(submitScore(riser.token, 5).status, 200); // not a new best: not counted
    advance(600);
    EXPECT_EQ(submitScore(riser.token, 30).status, 200); // nor is an equal one, also past the limit
    // The first score above the stored best after the limit is reached. 600 seconds of the hour
    // have passed, so 3000 remain.
    const Response refused = submitScore(riser.token, 31);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(bodyOf(refused), errorRecord("SCORE", "THROTTLED"));
    EXPECT_EQ(retryAfter(refused), "3000");
    // The refused 31 left the stored best alone.
    EXPECT_EQ(ownEntry(riser.userId)["SCORE"], 30);
    // Allowances are kept per player, so the other player's first best goes through in the same
    // hour.
    EXPECT_EQ(submitScore(other.token, 1000).status, 200);
    // Reaches the next hour, where the score refused before is accepted and stored.
    advance(3000);
    EXPECT_EQ(submitScore(riser.token, 31).status, 200);
    EXPECT_EQ(ownEntry(riser.userId)["SCORE"], 31);
}

} // namespace
} // namespace kd::backend::test
