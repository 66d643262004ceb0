// Two services on one database, as two server processes: sessions, throttling and the leaderboard
// are shared, on SQLite and on PostgreSQL.
#include "StoreKinds.h"

#include <gtest/gtest.h>

namespace kd::backend::test {
namespace {

using nlohmann::json;

// Runs each test once per database kind, with two Api objects that each open the same test
// database and share one hand-moved clock. What one of them does is checked through the other, so
// state kept only in the memory of one object would fail the tests. SetUp has to make the database
// before opening it twice, and the members are declared in that order so that both services are
// destroyed before the database.
class SharedStore : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and keeps the test body from running, so first_
        // and second_ are never used while empty.
        if (GetParam() == StoreKind::postgresql && !testPostgresUrl()) GTEST_SKIP() << kNoPostgres;
        database_ = makeTestDatabase(GetParam());
        first_ = std::make_unique<Api>(database_->open(), cheapOptions(clock_));
        second_ = std::make_unique<Api>(database_->open(), cheapOptions(clock_));
    }
    Api& first() { return *first_; }
    Api& second() { return *second_; }
    void advance(UnixSeconds seconds) { *clock_ += seconds; }

    static Response signIn(Api& api, const std::string& userName, const std::string& password) {
        return api.handle(post("/v1/auth/authenticate", {{"userName", userName}, {"password", password}}));
    }
    static Response submit(Api& api, const std::string& token, int score) {
        return api.handle(
            post("/v1/events",
                 {{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", std::to_string(score)}}}}, token));
    }

private:
    std::shared_ptr<UnixSeconds> clock_ = std::make_shared<UnixSeconds>(1'700'000'000);
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<Api> first_;
    std::unique_ptr<Api> second_;
};

TEST_P(SharedStore, ASessionFromOneServerWorksOnTheOther) {
    const auto registered = bodyOf(first().handle(
        post("/v1/auth/register",
             {{"userName", "Boband"}, {"password", "pw"}, {"displayName", "Bob"}, {"country", "DE"}})));
    const std::string token = registered["authToken"];
    const std::string userId = registered["userId"];
    // The token was issued by the first service; the second can accept it only by finding the
    // session in the database.
    EXPECT_EQ(submit(second(), token, 130).status, 200);
    EXPECT_EQ(submit(first(), token, 90).status, 200); // not a best: kept at 130

    const auto other = bodyOf(second().handle(
        post("/v1/auth/register", {{"userName", "Alice"}, {"password", "pw"}, {"displayName", "Al"}})));
    EXPECT_EQ(submit(first(), other["authToken"], 130).status, 200); // a tie: reached later, ranked lower

    const auto own = bodyOf(first().handle(
        get("/v1/leaderboards/entries", {{"leaderboards", "HIGH_SCORE"}, {"player", other["userId"]}})));
    EXPECT_EQ(own["HIGH_SCORE"][0]["rank"], 2);
    const auto top = bodyOf(second().handle(get("/v1/leaderboards/HIGH_SCORE", {{"count", "5"}})));
    // Both have 130, but Bob reached it first and ranks first; his later 90 changed nothing. A
    // player without a country has the key with a null value.
    EXPECT_EQ(
        top,
        (json{{"data",
               {{{"userId", userId}, {"rank", 1}, {"country", "DE"}, {"userName", "Bob"}, {"SCORE", 130}},
                {{"userId", other["userId"]},
                 {"rank", 2},
                 {"country", nullptr},
                 {"userName", "Al"},
                 {"SCORE", 130}}}}}));
    const std::string signedIn = bodyOf(signIn(second(), "Boband", "pw"))["authToken"];
    EXPECT_EQ(submit(first(), signedIn, 140).status, 200);
}

// The five failures are split: i = 0, 2, 4 go to the second service and 1, 3 to the first. Neither
// sees five itself, so the 429 from both shows that they add up in the database.
TEST_P(SharedStore, FailedSignInsOnEitherServerThrottleBoth) {
    first().handle(
        post("/v1/auth/register", {{"userName", "Boband"}, {"password", "pw"}, {"displayName", "Bob"}}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(signIn(i % 2 ? first() : second(), "Boband", "wrong").status, 401) << i;
    // Even the right password is refused during the wait, which one second on the clock ends.
    EXPECT_EQ(signIn(first(), "Boband", "pw").status, 429);
    EXPECT_EQ(signIn(second(), "Boband", "pw").status, 429);
    advance(1);
    EXPECT_EQ(signIn(second(), "Boband", "pw").status, 200);
    // The success on one server cleared the count for both.
    EXPECT_EQ(signIn(first(), "Boband", "wrong").status, 401);
    // The clock has not moved since the failure just above, so a single failure after the reset
    // brings no wait.
    EXPECT_EQ(signIn(first(), "Boband", "pw").status, 200);
}

// The function turns the database kind into the suffix of the test name, which GoogleTest allows
// to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, SharedStore, ::testing::Values(StoreKind::sqlite, StoreKind::postgresql),
                         [](const auto& testInfo) { return storeKindName(testInfo.param); });

} // namespace
} // namespace kd::backend::test
