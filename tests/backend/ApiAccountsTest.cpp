// Registration, sign-in, field validation and request framing, through Api::handle.
#include "ApiFixture.h"

#include <gtest/gtest.h>

namespace kd::backend::test {
namespace {

using nlohmann::json;

// Sends hand-built requests to an Api and compares the status, the JSON body and, where they
// matter, the headers or table rows, so the expectations fix what a client may rely on. Tests on
// the fixture start from their own database file and clock, so accounts made in one are not seen
// in another. Most players come from registerPlayer, whose password is the user name plus "pw";
// that is why sign-in bodies spell out "Bobandpw". The two plain tests at the end build their own
// Api: one on a store that throws on every call, one with the default options.
TEST_F(ApiFixture, RegisterThenAuthenticateGivesTheSameUserAndAFreshToken) {
    const Response registered = api().handle(post("/v1/auth/register", registration("Boband", "Bob")));
    ASSERT_EQ(registered.status, 200) << registered.body;
    const json first = bodyOf(registered);
    EXPECT_EQ(first["displayName"], "Bob");
    ASSERT_TRUE(first["userId"].is_string());
    ASSERT_TRUE(first["authToken"].is_string());
    // Base64 carries 6 bits a character, so 128 bits need 21.3 characters, rounded up to 22
    // without padding.
    EXPECT_GE(first["authToken"].get<std::string>().size(), 22u); // at least 128 bits in base64

    const Response signedIn =
        api().handle(post("/v1/auth/authenticate", {{"userName", "Boband"}, {"password", "Bobandpw"}}));
    ASSERT_EQ(signedIn.status, 200) << signedIn.body;
    const json second = bodyOf(signedIn);
    EXPECT_EQ(second["userId"], first["userId"]);
    EXPECT_EQ(second["displayName"], "Bob");
    // Signing in must issue a new token, not hand back the one from registration.
    EXPECT_NE(second["authToken"], first["authToken"]);
}

// Status and body must be identical in both cases, since any difference would tell the caller
// which user names exist.
TEST_F(ApiFixture, UnknownAccountAndWrongPasswordBothAnswerUnrecognised) {
    registerPlayer("Boband", "Bob");
    for (const json& body : {json{{"userName", "Nobody"}, {"password", "whatever"}},
                             json{{"userName", "Boband"}, {"password", "wrong"}}}) {
        const Response response = api().handle(post("/v1/auth/authenticate", body));
        EXPECT_EQ(response.status, 401);
        EXPECT_EQ(bodyOf(response), errorRecord("DETAILS", "UNRECOGNISED"));
    }
}

// The display names differ, so the clash comes from the user name alone. The record says
// "USERNAME" in capitals here, while a malformed name is reported as "userName"; clients have to
// match both spellings.
TEST_F(ApiFixture, RegisteringATakenNameAnswersTaken) {
    registerPlayer("Boband", "Bob");
    const Response response = api().handle(post("/v1/auth/register", registration("Boband", "Other")));
    EXPECT_EQ(response.status, 409);
    EXPECT_EQ(bodyOf(response), errorRecord("USERNAME", "TAKEN"));
}

// One bad request body: label identifies the row in failure messages, field is the name the error
// record must carry.
struct InvalidRegistration {
    const char* label;
    json body;
    const char* field;
};

// Each row spoils one field and keeps the required others valid, so the field named in the answer
// can only be the spoiled one. A new row should do the same, or the result would depend on the
// order in which fields are checked.
TEST_F(ApiFixture, InvalidRegistrationFieldsAnswer400NamingTheField) {
    // One byte over the limit of 64. Parentheses are needed: with braces this would be a string of
    // two characters, not 65 repeats.
    const std::string longName(65, 'a');
    // The bytes C2 85 are well-formed UTF-8 for U+0085, so that row tests the control-character
    // rule and not the encoding rule. Country may be left out, but if present it must be text of
    // two capital letters: "de", "DEU" and the number 49 all fail.
    const InvalidRegistration cases[] = {
        {"missing user name", {{"password", "p"}, {"displayName", "D"}}, "userName"},
        {"empty user name", {{"userName", ""}, {"password", "p"}, {"displayName", "D"}}, "userName"},
        {"65-byte user name", {{"userName", longName}, {"password", "p"}, {"displayName", "D"}}, "userName"},
        {"number as user name", {{"userName", 5}, {"password", "p"}, {"displayName", "D"}}, "userName"},
        {"control char", {{"userName", "a\tb"}, {"password", "p"}, {"displayName", "D"}}, "userName"},
        {"C1 control char", {{"userName", "a\xC2\x85"}, {"password", "p"}, {"displayName", "D"}}, "userName"},
        {"missing password", {{"userName", "u"}, {"displayName", "D"}}, "password"},
        {"empty password", {{"userName", "u"}, {"password", ""}, {"displayName", "D"}}, "password"},
        {"missing display name", {{"userName", "u"}, {"password", "p"}}, "displayName"},
        {"33-char display name",
         {{"userName", "u"}, {"password", "p"}, {"displayName", std::string(33, 'x')}},
         "displayName"},
        {"newline in display name",
         {{"userName", "u"}, {"password", "p"}, {"displayName", "a\nb"}},
         "displayName"},
        {"lower-case country",
         {{"userName", "u"}, {"password", "p"}, {"displayName", "D"}, {"country", "de"}},
         "country"},
        {"three-letter country",
         {{"userName", "u"}, {"password", "p"}, {"displayName", "D"}, {"country", "DEU"}},
         "country"},
        {"numeric country",
         {{"userName", "u"}, {"password", "p"}, {"displayName", "D"}, {"country", 49}},
         "country"},
    };
    for (const auto& c : cases) {
        const Response response = api().handle(post("/v1/auth/register", c.body));
        EXPECT_EQ(response.status, 400) << c.label;
        EXPECT_EQ(bodyOf(response), errorRecord(c.field, "INVALID")) << c.label;
    }
}

// The names are, in order: an overlong form of "/", the surrogate U+D800, a continuation byte with
// no lead byte, a code point just above U+10FFFF, and a three-byte sequence cut off after two
// bytes. Only the status is checked, so the test does not fix which field the answer names.
TEST_F(ApiFixture, InvalidUtf8UserNamesAnswer400) {
    // nlohmann refuses to build such JSON, so the bodies are written by hand.
    const char* names[] = {"\xC0\xAF", "\xED\xA0\x80", "a\x80", "\xF4\x90\x80\x80", "\xE2\x82"};
    for (const char* name : names) {
        Request request = post("/v1/auth/register", json::object());
        // The raw bytes go between the quotes unescaped. Everything else is a valid registration,
        // so the encoding alone can cause the 400.
        request.body = std::string(R"({"userName":")") + name + R"(","password":"p","displayName":"D"})";
        const Response response = api().handle(request);
        EXPECT_EQ(response.status, 400) << name;
    }
}

TEST_F(ApiFixture, NameLimitsCountBytesAndCharacters) {
    // 32 two-byte characters: 64 bytes, 32 characters, the largest display name allowed.
    std::string display;
    for (int i = 0; i < 32; ++i)
        display += "\xC3\xA9";
    // One request sits on both upper limits: 64 bytes of user name and 32 characters of display
    // name. A display limit of 32 counted in bytes would refuse it.
    const Response ok = api().handle(post("/v1/auth/register", registration(std::string(64, 'u'), display)));
    EXPECT_EQ(ok.status, 200) << ok.body;
    // A different user name is needed, or the answer could be that the name is taken. The display
    // name now has 33 characters, one too many.
    const Response tooLong = api().handle(post("/v1/auth/register", registration("v", display + "x")));
    EXPECT_EQ(bodyOf(tooLong), errorRecord("displayName", "INVALID"));
}

// The second player registers and scores after the quote-laden names were used, so a dropped table
// or an always-true condition would show up: the sign-in must still find its account, and the list
// must hold exactly two rows, 42 ahead of 7.
TEST_F(ApiFixture, SqlLookingNamesAreStoredAndReturnedAsPlainText) {
    const std::string userName = "Robert'); DROP TABLE accounts;--";
    const std::string displayName = "x' OR '1'='1";
    const Player player = registerPlayer(userName, displayName);
    submitScore(player.token, "42");
    const Player other = registerPlayer("plain", "Plain");
    submitScore(other.token, "7");

    const Response signedIn =
        api().handle(post("/v1/auth/authenticate", {{"userName", userName}, {"password", userName + "pw"}}));
    ASSERT_EQ(signedIn.status, 200) << signedIn.body;
    EXPECT_EQ(bodyOf(signedIn)["displayName"], displayName);
    const json top = bodyOf(api().handle(get("/v1/leaderboards/HIGH_SCORE", {{"count", "5"}})));
    // Must be an ASSERT: indexing a const json array past its end is undefined, so the test has to
    // stop here if rows are lacking.
    ASSERT_EQ(top["data"].size(), 2u);
    // In leaderboard rows "userName" carries the display name, not the name used to sign in.
    EXPECT_EQ(top["data"][0]["userName"], displayName);
    EXPECT_EQ(top["data"][1]["userName"], "Plain");
}

TEST_F(ApiFixture, CountryIsKeptFromRegistrationAndReplacedBySignIn) {
    const Player player = registerPlayer("Boband", "Bob", "DE");
    // A player has no leaderboard entry before the first score, so one is needed for the country
    // to be readable.
    submitScore(player.token, "1");
    EXPECT_EQ(ownEntry(player.userId)["country"], "DE");

    ASSERT_EQ(api()
                  .handle(post("/v1/auth/authenticate",
                               {{"userName", "Boband"}, {"password", "Bobandpw"}, {"country", "FR"}}))
                  .status,
              200);
    EXPECT_EQ(ownEntry(player.userId)["country"], "FR");
    // A sign-in without a country leaves the stored one alone, so FR must remain and not turn into
    // null.
    ASSERT_EQ(api()
                  .handle(post("/v1/auth/authenticate", {{"userName", "Boband"}, {"password", "Bobandpw"}}))
                  .status,
              200);
    EXPECT_EQ(ownEntry(player.userId)["country"], "FR");

    const Player noCountry = registerPlayer("Evaand", "Eva");
    submitScore(noCountry.token, "1");
    EXPECT_TRUE(ownEntry(noCountry.userId)["country"].is_null());
}

// "[1,2]" and "\"text\"" are valid JSON but not objects; the other texts do not parse at all. Both
// kinds must name "body", not the first missing field, on each of the three routes.
TEST_F(ApiFixture, BodiesThatAreNotJsonObjectsAnswer400) {
    const char* bodies[] = {"", "{", "not json", "[1,2]", "\"text\"", "{\"userName\":}"};
    for (const char* path : {"/v1/auth/authenticate", "/v1/auth/register", "/v1/collect"}) {
        for (const char* text : bodies) {
            Request request = post(path, json::object());
            request.body = text;
            const Response response = api().handle(request);
            EXPECT_EQ(response.status, 400) << path << " " << text;
            EXPECT_EQ(bodyOf(response), errorRecord("body", "INVALID")) << path << " " << text;
        }
    }
}

TEST_F(ApiFixture, BodiesOver64KiBAnswer413OnEveryRoute) {
    const Player player = registerPlayer("Boband", "Bob");
    for (const char* path : {"/v1/auth/authenticate", "/v1/auth/register", "/v1/events", "/v1/collect"}) {
        // The valid token matters for /v1/events, where a request without one is answered 401.
        Request request = post(path, json::object(), player.token);
        // Spaces alone are not JSON, so TOO_LARGE instead of INVALID shows that the size is
        // checked before the body is parsed.
        request.body = std::string(kMaxBodyBytes + 1, ' ');
        const Response response = api().handle(request);
        EXPECT_EQ(response.status, 413) << path;
        EXPECT_EQ(bodyOf(response), errorRecord("body", "TOO_LARGE")) << path;
    }
    // Exactly 64 KiB is within the limit: a valid object padded with spaces.
    Request padded = post("/v1/collect", json::object());
    padded.body = R"({"hits":[]})";
    // Growing the 11-character text fills it up with spaces, which JSON allows after the value, so
    // the body stays valid at its largest size.
    padded.body.resize(kMaxBodyBytes, ' ');
    EXPECT_EQ(api().handle(padded).status, 204);
}

// A path that matches no route gives 404, even with one segment too many after a valid board. A
// known path with the wrong method gives 405 and names the permitted one in Allow.
TEST_F(ApiFixture, UnknownPathsAndMethods) {
    EXPECT_EQ(bodyOf(api().handle(get("/v1/nothing"))), errorRecord("path", "UNKNOWN"));
    EXPECT_EQ(api().handle(get("/v1/leaderboards/HIGH_SCORE/extra", {{"count", "5"}})).status, 404);
    const Response wrongMethod = api().handle(get("/v1/auth/register"));
    EXPECT_EQ(wrongMethod.status, 405);
    ASSERT_EQ(wrongMethod.headers.size(), 1u);
    // The outer parentheses keep the commas inside the braces from being read as separators
    // between macro arguments. The other comparisons with a braced json need them for the same
    // reason.
    EXPECT_EQ(wrongMethod.headers[0], (std::pair<std::string, std::string>{"Allow", "POST"}));
    EXPECT_EQ(api().handle(post("/healthz", json::object())).status, 405);
    EXPECT_EQ(bodyOf(api().handle(get("/healthz"))), (json{{"ok", true}}));
}

TEST_F(ApiFixture, CollectStoresEachHit) {
    const json hits = {
        {"hits", {{{"type", "screen"}, {"screen", "Menu"}}, {{"type", "event"}, {"action", "Play"}}}}};
    const Response response = api().handle(post("/v1/collect", hits));
    EXPECT_EQ(response.status, 204);
    EXPECT_TRUE(response.body.empty());
    // countRows reads through its own connection, so it sees the hits only once they are
    // committed.
    EXPECT_EQ(countRows("analytics_hits"), 2);

    // The rows are: no hits, hits that are not an array, an array of numbers, and an array holding
    // an array. json::array is spelled out because nlohmann may turn nested braces into an object.
    const json invalid[] = {
        json::object(), {{"hits", "x"}}, {{"hits", {1, 2}}}, {{"hits", json::array({json::array()})}}};
    for (const json& body : invalid)
        EXPECT_EQ(bodyOf(api().handle(post("/v1/collect", body))), errorRecord("hits", "INVALID")) << body;
    // Still the two rows from the valid request: a refused body must store nothing.
    EXPECT_EQ(countRows("analytics_hits"), 2);
}

// A store that fails every call, as a broken disk would.
class BrokenStorage final : public Storage {
public:
    std::optional<UserId> createAccount(const NewAccount&) override { fail(); }
    std::optional<Account> findAccount(std::string_view) override { fail(); }
    std::optional<Account> findAccountById(UserId) override { fail(); }
    void deleteSession(std::string_view) override { fail(); }
    void keepNewestSessions(UserId, int, std::string_view) override { fail(); }
    void deleteOtherSessions(UserId, std::string_view) override { fail(); }
    void trimHits(std::int64_t, UnixSeconds) override { fail(); }
    std::int64_t hitCount() override { fail(); }
    std::int64_t addToRate(std::string_view, std::string_view, UnixSeconds, std::int64_t,
                           UnixSeconds) override {
        fail();
    }
    std::int64_t rateOf(std::string_view, std::string_view, UnixSeconds) override { fail(); }
    void setCountry(UserId, const std::optional<std::string>&) override { fail(); }
    void setPasswordHash(UserId, std::string_view) override { fail(); }
    void createSession(std::string_view, UserId, UnixSeconds) override { fail(); }
    std::optional<UserId> useSession(std::string_view, UnixSeconds, UnixSeconds) override { fail(); }
    std::int64_t deleteExpiredSessions(UnixSeconds) override { fail(); }
    bool submitScore(Board, UserId, std::int32_t, UnixSeconds) override { fail(); }
    std::optional<LeaderboardEntry> entryOf(Board, UserId) override { fail(); }
    std::vector<LeaderboardEntry> topEntries(Board, int) override { fail(); }
    void addHits(const std::vector<std::string>&, UnixSeconds) override { fail(); }
    std::optional<FailureRecord> failuresOf(std::string_view, std::string_view) override { fail(); }
    void recordFailure(std::string_view, std::string_view, UnixSeconds, UnixSeconds) override { fail(); }
    void forgetFailures(std::string_view, std::string_view) override { fail(); }
    // Throws without running the function it is given, so work inside a transaction never starts.
    void transaction(const std::function<void()>&) override { fail(); }

private:
    // [[noreturn]] lets the overrides with a result type leave out a return statement without a
    // compiler warning.
    [[noreturn]] static void fail() { throw StorageError("disk I/O error"); }
};

TEST(ApiStorageFailure, AnswersInternalErrorAndKeepsTheReasonForTheLogOnly) {
    auto clock = std::make_shared<UnixSeconds>(1000);
    Api api(std::make_unique<BrokenStorage>(), cheapOptions(clock));
    // The body is a valid registration, so it passes the field checks and reaches the store, where
    // the first call throws.
    const Response response =
        api.handle(post("/v1/auth/register", {{"userName", "u"}, {"password", "p"}, {"displayName", "D"}}));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(bodyOf(response), errorRecord("server", "INTERNAL"));
    EXPECT_EQ(response.logNote, "disk I/O error");
    // The exception text belongs in logNote; finding it in the body would mean that internals
    // reach the client.
    EXPECT_EQ(response.body.find("disk"), std::string::npos);
}

TEST(ApiRealCost, SignsInWithTheProductionArgon2idCost) {
    // Declared before the Api so that it is destroyed after it, and the database is closed before
    // its folder goes.
    TempFolder dir;
    // Leaving out the options gives the default hash cost instead of the one in cheapOptions, so
    // each request here is far slower; keep their number low.
    Api api(openStorage("sqlite:" + dir.file("real.db")));
    const json body = {{"userName", "Realand"}, {"password", "Realandpw"}, {"displayName", "Real"}};
    ASSERT_EQ(api.handle(post("/v1/auth/register", body)).status, 200);
    EXPECT_EQ(api.handle(post("/v1/auth/authenticate", {{"userName", "Realand"}, {"password", "Realandpw"}}))
                  .status,
              200);
    // The wrong password must fail at this cost too, or a check that accepts everything would pass
    // the test.
    EXPECT_EQ(
        api.handle(post("/v1/auth/authenticate", {{"userName", "Realand"}, {"password", "nope"}})).status,
        401);
}

} // namespace
} // namespace kd::backend::test
