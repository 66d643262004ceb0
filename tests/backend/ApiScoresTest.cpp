// Sessions, score submission, best-score keeping, ties and leaderboard queries, through Api::handle.
#include "ApiFixture.h"

#include <gtest/gtest.h>

namespace kd::backend::test {
namespace {

using nlohmann::json;

// Submits scores as registered players and reads them back in two ways: ownEntry for one player's
// row and rank, and the count query for the head of the list. The rules under test build on one
// another: the token must be live, the score must parse, only a better score replaces the stored
// one, and of two equal scores the earlier ranks higher. Submission ids add state of their own,
// kept per account for a limited time. The fixture's clock moves only through advance, so tests of
// expiry cost no real waiting; kDay is one day in its seconds.
constexpr UnixSeconds kDay = 24 * 3600;

// The event itself is valid, so the token alone causes the refusal. A missing, empty, unknown,
// overlong or quote-bearing token must all get the same answer.
TEST_F(ApiFixture, EventsRefuseMissingWrongAndMalformedTokens) {
    registerPlayer("Boband", "Bob");
    const json body = {{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", "1"}}}};
    const std::optional<std::string> tokens[] = {std::nullopt, "", "not-a-token", std::string(200, 'A'),
                                                 "x' OR '1'='1"};
    for (const auto& token : tokens) {
        const Response response = api().handle(post("/v1/events", body, token));
        EXPECT_EQ(response.status, 401) << token.value_or("(none)");
        EXPECT_EQ(bodyOf(response), errorRecord("authToken", "INVALID"));
    }
}

// Each use restarts the 30 days. If they ran from the sign-in, the second submission, on day 40,
// would already be refused.
TEST_F(ApiFixture, SessionsExpireAfterThirtyIdleDaysAndSlideWithUse) {
    const Player player = registerPlayer("Boband", "Bob");
    advance(20 * kDay);
    EXPECT_EQ(submitScore(player.token, "1").status, 200);
    advance(20 * kDay); // 40 days after sign-in, 20 after the last use
    EXPECT_EQ(submitScore(player.token, "2").status, 200);
    // Counted from the last use on day 40, this is one second past the limit.
    advance(30 * kDay + 1);
    EXPECT_EQ(bodyOf(submitScore(player.token, "3")), errorRecord("authToken", "INVALID"));
    // A new sign-in works again and the stored best survived.
    ASSERT_EQ(api()
                  .handle(post("/v1/auth/authenticate", {{"userName", "Boband"}, {"password", "Bobandpw"}}))
                  .status,
              200);
    // The best is 2, not 3, so the submission with the expired token left no trace.
    EXPECT_EQ(ownEntry(player.userId)["SCORE"], 2);
}

TEST_F(ApiFixture, OnlyTokenHashesAreStored) {
    const Player player = registerPlayer("Boband", "Bob");
    sqlite::Connection connection(dbPath());
    // Registering already opens a session, so there is one row without any sign-in.
    EXPECT_EQ(connection.queryText("SELECT COUNT(*) FROM sessions"), "1");
    const std::string stored = connection.queryText("SELECT hex(token_hash) FROM sessions");
    // hex() writes two digits a byte, so 64 digits mean a 32-byte hash.
    EXPECT_EQ(stored.size(), 64u);
    // Looks for the token as plain text inside the stored value; no row may contain it.
    EXPECT_EQ(connection.queryText("SELECT COUNT(*) FROM sessions WHERE instr(token_hash, '" + player.token +
                                   "') > 0"),
              "0");
}

// The value is a json so that a row can hold a string, number, boolean, null or array just as a
// client might send it.
struct ScoreCase {
    json value;
    bool valid;
};

// A score may be a JSON integer or a string of decimal digits, from 0 to 2147483647, which is 2^31
// - 1. Leading zeros pass, but signs, spaces and exponents do not. 130.0 is refused although it is
// whole, because nlohmann keeps it as a floating-point value.
TEST_F(ApiFixture, ScoreMustBeAWholeNonNegative32BitNumber) {
    const Player player = registerPlayer("Boband", "Bob");
    const ScoreCase cases[] = {
        {"130", true},
        {130, true},
        {"0", true},
        {"2147483647", true},
        {2147483647, true},
        {"0007", true},
        {"2147483648", false},
        {2147483648LL, false},
        {"-1", false},
        {-1, false},
        {1.5, false},
        {130.0, false},
        {"1.5", false},
        {"", false},
        {"abc", false},
        {" 12", false},
        {"12 ", false},
        {"+5", false},
        {"1e3", false},
        {true, false},
        {nullptr, false},
        {json::array(), false},
        {"99999999999999999999", false},
    };
    for (const auto& c : cases) {
        const Response response = submitScore(player.token, c.value);
        // A valid score gets 200 even when it is no new best, as "0" after 130 shows. The empty
        // object sets a newly taken submission apart from a repeated one.
        if (c.valid) {
            EXPECT_EQ(response.status, 200) << c.value;
            EXPECT_EQ(bodyOf(response), json::object());
        } else {
            EXPECT_EQ(response.status, 400) << c.value;
            EXPECT_EQ(bodyOf(response), errorRecord("SCORE", "INVALID")) << c.value;
        }
    }
    // "0007" came after the largest value and was accepted, yet it must not have lowered the best.
    EXPECT_EQ(ownEntry(player.userId)["SCORE"], 2147483647);
}

// Missing attributes, attributes without SCORE and attributes that are not an object are all
// reported as a bad SCORE. An unknown or absent eventKey is reported under its own name even
// though the score beside it is valid.
TEST_F(ApiFixture, EventsWithoutScoreOrWithAnotherKeyAreRefused) {
    const Player player = registerPlayer("Boband", "Bob");
    const struct {
        json body;
        const char* field;
    } cases[] = {
        {{{"eventKey", "SUBMIT_SCORE"}}, "SCORE"},
        {{{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"OTHER", "1"}}}}, "SCORE"},
        {{{"eventKey", "SUBMIT_SCORE"}, {"attributes", "SCORE"}}, "SCORE"},
        {{{"eventKey", "OTHER"}, {"attributes", {{"SCORE", "1"}}}}, "eventKey"},
        {{{"attributes", {{"SCORE", "1"}}}}, "eventKey"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bodyOf(api().handle(post("/v1/events", c.body, player.token))),
                  errorRecord(c.field, "INVALID"))
            << c.body;
    // No entry may exist: two of the refused bodies carried a usable score, and neither may have
    // been stored.
    EXPECT_TRUE(ownEntry(player.userId).is_null());
}

TEST_F(ApiFixture, LeaderboardKeepsEachPlayersBest) {
    const Player player = registerPlayer("Boband", "Bob", "DE");
    EXPECT_TRUE(ownEntry(player.userId).is_null()); // no entry before the first score
    // The best goes 100, 100, 150, 150: a lower score is answered with 200 but changes nothing.
    for (const char* score : {"100", "50", "150", "149"})
        ASSERT_EQ(submitScore(player.token, score).status, 200);
    // Comparing the whole object also catches added or missing fields. SCORE comes back as a
    // number although it was sent as text.
    EXPECT_EQ(
        ownEntry(player.userId),
        (json{
            {"userId", player.userId}, {"rank", 1}, {"country", "DE"}, {"userName", "Bob"}, {"SCORE", 150}}));
}

TEST_F(ApiFixture, EqualScoresRankByWhoReachedThemFirst) {
    const Player a = registerPlayer("a", "A");
    const Player b = registerPlayer("b", "B");
    const Player c = registerPlayer("c", "C");
    // B scores before A although A registered first, so ranking ties by user id would give the
    // wrong order. The clock stands still throughout, so its seconds cannot separate the three
    // either.
    submitScore(b.token, "100");
    submitScore(a.token, "100");
    submitScore(c.token, "100");
    submitScore(b.token, "100"); // resubmitting the same score keeps B's earlier moment
    EXPECT_EQ(ownEntry(b.userId)["rank"], 1);
    EXPECT_EQ(ownEntry(a.userId)["rank"], 2);
    EXPECT_EQ(ownEntry(c.userId)["rank"], 3);

    // A better score moves C from last to first, while B and A keep their order among themselves.
    submitScore(c.token, "101");
    const json top = bodyOf(api().handle(get("/v1/leaderboards/HIGH_SCORE", {{"count", "5"}})))["data"];
    ASSERT_EQ(top.size(), 3u);
    const std::string order[] = {c.userId, b.userId, a.userId};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(top[i]["userId"], order[i]);
        EXPECT_EQ(top[i]["rank"], i + 1);
    }
}

TEST_F(ApiFixture, OwnEntryIsExactBelowTheTopFive) {
    std::vector<Player> players;
    for (int i = 0; i < 8; ++i) {
        players.push_back(registerPlayer("p" + std::to_string(i), "P" + std::to_string(i)));
        submitScore(players.back().token, std::to_string(10 * (i + 1)));
    }
    // The scores are 10 to 80 and players[1] has 20. Six players, with 30 to 80, are ahead, which
    // makes the rank 7, outside the five rows that the list query returns below.
    const json own = ownEntry(players[1].userId);
    EXPECT_EQ(own["rank"], 7);
    EXPECT_EQ(own["SCORE"], 20);
    const json top = bodyOf(api().handle(get("/v1/leaderboards/HIGH_SCORE", {{"count", "5"}})))["data"];
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top[0]["SCORE"], 80);
    EXPECT_EQ(top[4]["SCORE"], 40);
}

// No player is registered, so a valid query answers 200 with an empty list, even for the unknown
// player 99. An unknown board is 404, and one such name in a list fails the whole query. Bad
// parameters are 400; count runs from 1 to 100. No request carries a token, so reading needs no
// sign-in.
TEST_F(ApiFixture, LeaderboardQueriesValidateTheirParameters) {
    const struct {
        Request request;
        int status;
        json body;
    } cases[] = {
        {get("/v1/leaderboards/entries", {{"leaderboards", "OTHER"}, {"player", "1"}}), 404,
         errorRecord("leaderboard", "UNKNOWN")},
        {get("/v1/leaderboards/entries", {{"leaderboards", "HIGH_SCORE,OTHER"}, {"player", "1"}}), 404,
         errorRecord("leaderboard", "UNKNOWN")},
        {get("/v1/leaderboards/entries", {{"player", "1"}}), 400, errorRecord("leaderboards", "INVALID")},
        {get("/v1/leaderboards/entries", {{"leaderboards", "HIGH_SCORE"}}), 400,
         errorRecord("player", "INVALID")},
        {get("/v1/leaderboards/entries", {{"leaderboards", "HIGH_SCORE"}, {"player", "1; DROP"}}), 400,
         errorRecord("player", "INVALID")},
        {get("/v1/leaderboards/entries", {{"leaderboards", "HIGH_SCORE"}, {"player", "99"}}), 200,
         json{{"HIGH_SCORE", json::array()}}},
        {get("/v1/leaderboards/OTHER", {{"count", "5"}}), 404, errorRecord("leaderboard", "UNKNOWN")},
        {get("/v1/leaderboards/HIGH_SCORE"), 400, errorRecord("count", "INVALID")},
        {get("/v1/leaderboards/HIGH_SCORE", {{"count", "0"}}), 400, errorRecord("count", "INVALID")},
        {get("/v1/leaderboards/HIGH_SCORE", {{"count", "101"}}), 400, errorRecord("count", "INVALID")},
        {get("/v1/leaderboards/HIGH_SCORE", {{"count", "-1"}}), 400, errorRecord("count", "INVALID")},
        {get("/v1/leaderboards/HIGH_SCORE", {{"count", "five"}}), 400, errorRecord("count", "INVALID")},
        {get("/v1/leaderboards/HIGH_SCORE", {{"count", "100"}}), 200, json{{"data", json::array()}}},
    };
    for (const auto& c : cases) {
        const Response response = api().handle(c.request);
        EXPECT_EQ(response.status, c.status) << c.request.path << " " << response.body;
        EXPECT_EQ(bodyOf(response), c.body) << c.request.path;
    }
}

TEST_F(ApiFixture, DataSurvivesReopeningTheDatabase) {
    const Player player = registerPlayer("Boband", "Bob");
    submitScore(player.token, "77");
    // Passing the same clock keeps time continuous for the new Api, so the session is as old as
    // before and still valid.
    reopen(cheapOptions(clock()));
    EXPECT_EQ(ownEntry(player.userId)["SCORE"], 77);
    EXPECT_EQ(submitScore(player.token, "78").status, 200); // sessions survive too
}

// A score resent with the id of a submission already taken (its answer was lost on the way) is taken once:
// the repeat answers {"repeated": true} and changes nothing, even with another score.
TEST_F(ApiFixture, ARepeatedSubmissionIdIsTakenOnce) {
    const Player bob = registerPlayer("Boband", "Bob");
    const Player ann = registerPlayer("Annand", "Ann");
    const auto send = [&](const Player& player, const json& score, const json& id) {
        return api().handle(
            post("/v1/events",
                 {{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", score}, {"SUBMISSION", id}}}},
                 player.token));
    };
    const json repeated = {{"repeated", true}};
    EXPECT_EQ(bodyOf(send(bob, "100", "id-00000001")), json::object());
    // 500 would beat 100 if it were taken, so the unchanged best below proves that the score was
    // ignored and not merely lower.
    const Response again = send(bob, "500", "id-00000001");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(bodyOf(again), repeated);
    EXPECT_EQ(ownEntry(bob.userId)["SCORE"], 100);
    // Another id of the same account, and the same id of another account, are new submissions.
    EXPECT_EQ(bodyOf(send(bob, "200", "id-00000002")), json::object());
    EXPECT_EQ(bodyOf(send(ann, "300", "id-00000001")), json::object());
    EXPECT_EQ(ownEntry(bob.userId)["SCORE"], 200);
    EXPECT_EQ(ownEntry(ann.userId)["SCORE"], 300);
    // A refused submission is not remembered: the corrected one with its id is taken.
    EXPECT_EQ(send(bob, "-5", "id-00000003").status, 400);
    // The id was first sent with "-5", which was refused; had it been recorded then, this would
    // answer as repeated and the best would stay at 200.
    EXPECT_EQ(bodyOf(send(bob, "250", "id-00000003")), json::object());
    EXPECT_EQ(ownEntry(bob.userId)["SCORE"], 250);
    // Ids stay known for a week at least, and are forgotten after two.
    advance(6 * kDay);
    // Day 6 after the id was first taken, so it is still known.
    EXPECT_EQ(bodyOf(send(bob, "900", "id-00000002")), repeated);
    // Now day 15, past the two weeks, though only nine days after the repeat. Bob's session is
    // idle for those nine days, well under 30, so the token still works.
    advance(9 * kDay);
    EXPECT_EQ(bodyOf(send(bob, "900", "id-00000002")), json::object());
    EXPECT_EQ(ownEntry(bob.userId)["SCORE"], 900);
    // Old clients send no id and are taken every time.
    EXPECT_EQ(submitScore(bob.token, "901").status, 200);
    // 902 follows 901 without an id, and both must count; submissions lacking an id must not be
    // taken for repeats of each other.
    EXPECT_EQ(submitScore(bob.token, "902").status, 200);
    EXPECT_EQ(ownEntry(bob.userId)["SCORE"], 902);
}

// An id is a string of 8 to 64 characters; the accepted ones use letters, digits, "-" and "_". The
// lengths 7 and 65 lie just outside. The number 12345678 is refused despite its eight digits, and
// null is refused too, not treated as an absent id.
TEST_F(ApiFixture, SubmissionIdsMustBeShortPlainTexts) {
    const Player bob = registerPlayer("Boband", "Bob");
    const std::pair<json, bool> cases[] = {
        {"abcdefgh", true},
        {"A-b_9xyzQ", true},
        {std::string(64, 'x'), true},
        {"abcdefg", false},
        {std::string(65, 'x'), false},
        {"abc defgh", false},
        {"abcdefgh'; --", false},
        {12345678, false},
        {nullptr, false},
    };
    for (const auto& [id, valid] : cases) {
        const Response response = api().handle(post(
            "/v1/events",
            {{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", "1"}, {"SUBMISSION", id}}}}, bob.token));
        // The score is valid in every row, so a 400 can only come from the id.
        EXPECT_EQ(response.status, valid ? 200 : 400) << id.dump();
        if (!valid) {
            EXPECT_EQ(bodyOf(response), errorRecord("SUBMISSION", "INVALID")) << id.dump();
        }
    }
}

} // namespace
} // namespace kd::backend::test
