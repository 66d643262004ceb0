// The backend client: answer records, one answer per request on a later frame, request shapes and the token.
#include "engine/services/BackendClient.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/services/BoardCopy.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using kd::BackendAnswer;
using kd::BackendClient;
using kd::BackendReply;
using kd::BackendRequest;
using kd::TransportFailure;
using kd::TransportResult;

// Keeps every request with its completion, so a test decides when and from where each one finishes.
class HeldTransport : public kd::BackendTransport {
public:
    // Filled in step with completions: the same index in both belongs to one request.
    std::vector<BackendRequest> requests;
    std::vector<Completion> completions;
    // Counts pump calls, which shows how often the client serves its transport in a frame.
    int pumps = 0;
    // Answers nothing by itself. A request stays pending until the test calls its stored
    // completion.
    void start(BackendRequest request, Completion done) override {
        requests.push_back(std::move(request));
        completions.push_back(std::move(done));
    }
    void pump() override { ++pumps; }
};

struct ClientWorld {
    // The scene owns the client and the client owns the transport, so the two raw pointers below
    // are valid for as long as the scene lives.
    kd::Scene scene{1};
    HeldTransport* transport = nullptr;
    BackendClient* client = nullptr;
    std::vector<std::string> errors;

    ClientWorld() {
        auto held = std::make_unique<HeldTransport>();
        // Taken before the move, after which held is empty.
        transport = held.get();
        client = &scene.addSystem(std::make_unique<BackendClient>(std::move(held)));
        // The sink captures this, so a ClientWorld has to stay where it was built; a copy or a
        // move would leave the sink writing to the old object.
        scene.log().addSink([this](kd::LogLevel level, const std::string& text) {
            if (level == kd::LogLevel::Error) errors.push_back(text);
        });
    }
    // Runs one frame at 60 per second. Callbacks run in here, not when a completion is called.
    void step() { scene.step(1.0 / 60.0); }
};

struct RecordCase {
    const char* name;
    // Either a reply with status and body or a transport failure with an error name and a detail.
    TransportResult result;
    bool hasErrors;
    // The errors flattened to text by field name; a record that is plain text goes under the key
    // "error".
    std::map<std::string, std::string> errors;
    // The parsed body where it is a JSON object, otherwise an empty object, so a caller can look
    // up fields without checking for null first.
    nlohmann::json data;
};

TEST(BackendAnswerRecord, FollowsTheServerRecordAndNamesOtherFailures) {
    // The order of choice shows in the failures. A body with its own error record decides the
    // errors whatever the status, so 504 with "timeout" gives timeout and not HTTP_504. Without a
    // record the status supplies the name, as in HTTP_500. A 200 still fails if its body is not a
    // JSON object, but an empty 204 is a success. Values that are not text are written out, so the
    // number 5 becomes "5".
    const std::vector<RecordCase> cases = {
        {"success", BackendReply{200, R"({"userId":"7"})"}, false, {}, {{"userId", "7"}}},
        {"empty success", BackendReply{204, ""}, false, {}, nlohmann::json::object()},
        {"field record",
         BackendReply{401, R"({"error":{"DETAILS":"UNRECOGNISED"}})"},
         true,
         {{"DETAILS", "UNRECOGNISED"}},
         {{"error", {{"DETAILS", "UNRECOGNISED"}}}}},
        {"two fields, one not text",
         BackendReply{400, R"({"error":{"SCORE":"INVALID","n":5}})"},
         true,
         {{"SCORE", "INVALID"}, {"n", "5"}},
         {{"error", {{"SCORE", "INVALID"}, {"n", 5}}}}},
        {"text record",
         BackendReply{504, R"({"error":"timeout"})"},
         true,
         {{"error", "timeout"}},
         {{"error", "timeout"}}},
        {"transport timeout",
         TransportFailure{"timeout", "connect"},
         true,
         {{"error", "timeout"}},
         nlohmann::json::object()},
        {"offline", TransportFailure{"offline", ""}, true, {{"error", "offline"}}, nlohmann::json::object()},
        {"status without record",
         BackendReply{500, "oops"},
         true,
         {{"error", "HTTP_500"}},
         nlohmann::json::object()},
        {"success that is not JSON",
         BackendReply{200, "<html>"},
         true,
         {{"error", "INVALID_REPLY"}},
         nlohmann::json::object()},
        {"success that is not an object",
         BackendReply{200, "[1,2]"},
         true,
         {{"error", "INVALID_REPLY"}},
         nlohmann::json::object()},
    };
    for (const auto& c : cases) {
        // Adds the case name to failure messages, which would otherwise point at the same lines
        // for each case.
        SCOPED_TRACE(c.name);
        // MakeAnswer is called on the class, so the conversion is tested without a scene, a
        // transport or a frame.
        const BackendAnswer answer = BackendClient::MakeAnswer(c.result);
        EXPECT_EQ(answer.hasErrors, c.hasErrors);
        EXPECT_EQ(answer.errors, c.errors);
        EXPECT_EQ(answer.data, c.data);
    }
}

TEST(BackendClient, AnswersEachRequestOnceOnTheMainThreadDuringALaterFrame) {
    ClientWorld w;
    int calls = 0;
    std::thread::id callbackThread;
    // The callback captures locals by reference, which works because the request is answered
    // before the test returns.
    w.client->leaderboardData("HIGH_SCORE", 5, [&](const BackendAnswer& answer) {
        ++calls;
        callbackThread = std::this_thread::get_id();
        EXPECT_FALSE(answer.hasErrors);
    });
    // The request counts as pending from the moment it is made, before a frame has run.
    EXPECT_EQ(w.client->pending(), 1u);
    // Finished on another thread, as the HTTP transport does; nothing reaches the game until a frame runs.
    std::thread worker([&] { w.transport->completions.at(0)(BackendReply{200, R"({"data":[]})"}); });
    // Joining first means the completion has finished before calls is read, so the zero below is a
    // real result and not a matter of timing.
    worker.join();
    EXPECT_EQ(calls, 0);
    w.step();
    EXPECT_EQ(calls, 1);
    // The completion ran on the worker but the callback ran here, on the thread that steps the
    // scene. Game code in a callback therefore needs no locking against the frame.
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(w.transport->pumps, 1);
    // Two more frames would reveal an answer that was left in the queue and delivered again.
    w.step();
    w.step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(w.client->pending(), 0u);
}

TEST(BackendClient, ARequestMadeByACallbackIsAnsweredOnTheNextFrame) {
    ClientWorld w;
    std::vector<std::int64_t> answeredAt;
    w.client->leaderboardData("HIGH_SCORE", 5, [&](const BackendAnswer&) {
        // The frame number is noted inside the callback, so the two deliveries can be compared
        // exactly.
        answeredAt.push_back(w.scene.clock().frame());
        w.client->leaderboardData(
            "HIGH_SCORE", 1, [&](const BackendAnswer&) { answeredAt.push_back(w.scene.clock().frame()); });
        // The newest completion belongs to the request made just above. It finishes while the
        // client is still handing out this frame's answers, the moment at which a queue read until
        // empty would deliver it too early.
        w.transport->completions.back()(BackendReply{200, "{}"}); // ready at once, still not in this frame
    });
    w.transport->completions.at(0)(BackendReply{200, "{}"});
    w.step();
    // One entry proves that the inner answer waited; the second step then delivers it.
    ASSERT_EQ(answeredAt.size(), 1u);
    w.step();
    ASSERT_EQ(answeredAt.size(), 2u);
    EXPECT_EQ(answeredAt[1], answeredAt[0] + 1);
}

TEST(BackendClient, AFaultyHandlerDoesNotCostTheOtherAnswersOfItsFrame) {
    ClientWorld w;
    bool secondAnswered = false;
    w.client->leaderboardData("HIGH_SCORE", 5,
                              [](const BackendAnswer&) { throw std::runtime_error("boom"); });
    w.client->leaderboardData("HIGH_SCORE", 5, [&](const BackendAnswer&) { secondAnswered = true; });
    // Both requests finish before the single step below, so the throwing handler and the good one
    // share a frame.
    for (auto& done : w.transport->completions)
        done(BackendReply{200, "{}"});
    w.step();
    EXPECT_TRUE(secondAnswered);
    // The exception does not leave step. It ends as one error line that carries the exception's
    // text, so a faulty handler can still be found in the log.
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_NE(w.errors[0].find("boom"), std::string::npos);
}

TEST(BackendClient, SendsEachRequestInTheServersShape) {
    ClientWorld w;
    // With a country here and without one in the next call: an absent value leaves the field out
    // of the body instead of sending null. The empty callbacks are acceptable because no request
    // is completed in this test.
    w.client->authenticate("Kimand", "pw", std::string("DE"), {});
    w.client->authenticate("Kimand", "pw", std::nullopt, {});
    w.client->registration("Kimand", "pw", "Kim", std::nullopt, {});
    w.client->logEvent("SUBMIT_SCORE", "SCORE", "130", {});
    // Several boards travel as one comma-separated query value, HIGH_SCORE,OTHER, next to the
    // player id.
    w.client->leaderboardEntries({"HIGH_SCORE", "OTHER"}, "42", {});
    w.client->leaderboardData("HIGH_SCORE", 5, {});
    w.client->collect({{"hits", {{{"t", "screen"}}}}}, {});

    struct Expected {
        std::string method;
        std::string path;
        std::map<std::string, std::string> query;
        nlohmann::json body; // null: no body
    };
    // In the order of the calls above, since requests are matched by index. Numbers in a query are
    // text, so the count 5 is expected as "5".
    const std::vector<Expected> expected = {
        {"POST",
         "/v1/auth/authenticate",
         {},
         {{"userName", "Kimand"}, {"password", "pw"}, {"country", "DE"}}},
        {"POST", "/v1/auth/authenticate", {}, {{"userName", "Kimand"}, {"password", "pw"}}},
        {"POST",
         "/v1/auth/register",
         {},
         {{"userName", "Kimand"}, {"password", "pw"}, {"displayName", "Kim"}}},
        {"POST", "/v1/events", {}, {{"eventKey", "SUBMIT_SCORE"}, {"attributes", {{"SCORE", "130"}}}}},
        {"GET",
         "/v1/leaderboards/entries",
         {{"leaderboards", "HIGH_SCORE,OTHER"}, {"player", "42"}},
         nullptr},
        {"GET", "/v1/leaderboards/HIGH_SCORE", {{"count", "5"}}, nullptr},
        {"POST", "/v1/collect", {}, {{"hits", {{{"t", "screen"}}}}}},
    };
    // Has to hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(w.transport->requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const BackendRequest& r = w.transport->requests[i];
        EXPECT_EQ(r.method, expected[i].method);
        EXPECT_EQ(r.path, expected[i].path);
        EXPECT_EQ(r.query, expected[i].query);
        // The reads carry their arguments in the path and query, so their body must be truly empty
        // and not the text "null".
        if (expected[i].body.is_null()) {
            EXPECT_TRUE(r.body.empty());
        } else {
            // Parsed before comparing, so the order of keys and the spacing in the body do not
            // matter.
            EXPECT_EQ(nlohmann::json::parse(r.body), expected[i].body);
        }
    }
    // The board key becomes part of the path, so one containing slashes is refused. The refusal is
    // an exception from the call itself and not an answer in a later frame.
    EXPECT_THROW(w.client->leaderboardData("HIGH/../SCORE", 5, {}), std::invalid_argument);
}

TEST(BackendClient, KeepsTheTokenOfASuccessfulSignInAndSendsItWithEvents) {
    ClientWorld w;
    // A refused sign-in keeps nothing: the event then goes without a token.
    w.client->authenticate("Kimand", "pw", std::nullopt, {});
    // Completes the newest request, here the sign-in. The step after it is needed before the
    // client's state is checked.
    w.transport->completions.back()(BackendReply{401, R"({"error":{"DETAILS":"UNRECOGNISED"}})"});
    w.step();
    EXPECT_FALSE(w.client->signedIn());
    w.client->logEvent("SUBMIT_SCORE", "SCORE", "1", {});
    // Looks at the request as handed to the transport; it need not be completed for that.
    EXPECT_FALSE(w.transport->requests.back().bearerToken.has_value());

    nlohmann::json seen;
    // Registration signs in just as authenticate does, so its reply may bring a token too.
    w.client->registration("Kimand", "pw", "Kim", std::nullopt,
                           [&](const BackendAnswer& a) { seen = a.data; });
    w.transport->completions.back()(
        BackendReply{200, R"({"userId":"3","authToken":"s3cret","displayName":"Kim"})"});
    w.step();
    EXPECT_TRUE(w.client->signedIn());
    // The reply held three fields and the callback sees two: authToken is taken out before the
    // answer is passed on.
    EXPECT_EQ(seen,
              (nlohmann::json{{"userId", "3"}, {"displayName", "Kim"}})); // the token stays in the client
    w.client->logEvent("SUBMIT_SCORE", "SCORE", "1", {});
    EXPECT_EQ(w.transport->requests.back().bearerToken, std::optional<std::string>("s3cret"));
    // Reads never carry it.
    w.client->leaderboardData("HIGH_SCORE", 5, {});
    EXPECT_FALSE(w.transport->requests.back().bearerToken.has_value());

    // A password change goes as the signed-in session; signing out sends the token one last time.
    w.client->changePassword("new secret", {});
    EXPECT_EQ(w.transport->requests.back().path, "/v1/auth/password");
    EXPECT_EQ(w.transport->requests.back().bearerToken, std::optional<std::string>("s3cret"));
    EXPECT_EQ(nlohmann::json::parse(w.transport->requests.back().body),
              (nlohmann::json{{"password", "new secret"}}));
    // The order matters inside signOut: the request takes the token first, then the client forgets
    // it. The session ends at once, without waiting for a reply or a frame, as the checks below
    // run with no step between.
    w.client->signOut({});
    EXPECT_EQ(w.transport->requests.back().path, "/v1/auth/signout");
    EXPECT_EQ(w.transport->requests.back().bearerToken, std::optional<std::string>("s3cret"));
    EXPECT_FALSE(w.client->signedIn());
    w.client->logEvent("SUBMIT_SCORE", "SCORE", "1", {});
    EXPECT_FALSE(w.transport->requests.back().bearerToken.has_value());
}

TEST(BackendClient, OfflineAnswersEveryRequestWithTheOfflineError) {
    kd::Scene scene(1);
    // This transport needs no completion from the test; it supplies the failures itself.
    auto& client = scene.addSystem(std::make_unique<BackendClient>(std::make_unique<kd::OfflineTransport>()));
    std::vector<BackendAnswer> answers;
    client.authenticate("a", "b", std::nullopt, [&](const BackendAnswer& a) { answers.push_back(a); });
    client.leaderboardData("HIGH_SCORE", 5, [&](const BackendAnswer& a) { answers.push_back(a); });
    // Even an offline answer waits for a frame, so callers can rely on their callback not running
    // inside the request call.
    EXPECT_TRUE(answers.empty());
    scene.step(1.0 / 60.0);
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& a : answers)
        EXPECT_EQ(a.error("error"), std::optional<std::string>("offline"));
    // A client cannot exist without a transport; playing offline takes an OfflineTransport, not a
    // null pointer.
    EXPECT_THROW(BackendClient(nullptr), std::invalid_argument);
}

// A client with a board copy in a temporary folder; `infos` are its info log lines.
struct CopyWorld : ClientWorld {
    kd::test::TempFolder dir;
    std::vector<std::string> infos;
    CopyWorld() {
        // The second argument is the server name that appears in the log line about an unreachable
        // server. The copy's own message callback is ignored here.
        client->setBoardCopy(std::make_unique<kd::BoardCopy>(dir.file(kd::BoardCopy::FileName),
                                                             "http://board", [](const std::string&) {}));
        // Added beside the base class's sink, so error lines still collect in errors.
        scene.log().addSink([this](kd::LogLevel level, const std::string& text) {
            if (level == kd::LogLevel::Info) infos.push_back(text);
        });
    }
    // Asks for the top rows and finishes the request with `result`; the answer the game got.
    BackendAnswer top(const TransportResult& result) {
        // Empty until the callback runs, which tells a missing answer from one with default
        // values.
        std::optional<BackendAnswer> got;
        client->leaderboardData("HIGH_SCORE", 5, [&](const BackendAnswer& a) { got = a; });
        // The request just made is the newest, so its completion is at the back, however many came
        // earlier.
        transport->completions.back()(result);
        step();
        EXPECT_TRUE(got.has_value());
        // Falls back to an empty answer, so a missing callback is reported by the check above and
        // does not end the test with an exception.
        return got.value_or(BackendAnswer{});
    }
};

// One row in the shape of a leaderboard reply. Tests send its dump as the body and compare the
// parsed answer with it.
const nlohmann::json KeptTop = {
    {"data", {{{"userId", "1"}, {"rank", 1}, {"userName", "Ann"}, {"SCORE", 420}}}}};

TEST(BackendClientBoardCopy, AnUnreachableServersBoardIsItsLastGoodAnswerMarkedAsKept) {
    struct Case {
        const char* name;
        TransportResult result;
        bool kept; // false: the answer is the failure as it came
    };
    // The kept board stands in when the server could not be reached or could not serve: a timeout,
    // a 503 with an error record, a 502 with an empty body. A 404 is a decision by the server and
    // passes through, and so does a 200 whose body cannot be read, which remains an error.
    const std::vector<Case> cases = {
        {"no reply in time", TransportFailure{"timeout", "connect"}, true},
        {"server trouble", BackendReply{503, R"({"error":{"server":"BUSY"}})"}, true},
        {"a proxy without its server", BackendReply{502, ""}, true},
        {"refused: the server's word stands", BackendReply{404, R"({"error":{"leaderboard":"UNKNOWN"}})"},
         false},
        {"a reply that is not an answer", BackendReply{200, "<html>"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case gives it an empty folder and an empty log, so one case's copy
        // or log line cannot help the next.
        CopyWorld w;
        // Stores the good answer first. Coming straight from the server, it is not marked as kept.
        EXPECT_FALSE(w.top(BackendReply{200, KeptTop.dump()}).kept);
        const BackendAnswer answer = w.top(c.result);
        EXPECT_EQ(answer.kept, c.kept);
        // A kept answer counts as a success, so game code that looks only at hasErrors shows the
        // board; code that must tell old rows from new ones has to read kept.
        EXPECT_EQ(answer.hasErrors, !c.kept);
        if (c.kept) {
            EXPECT_EQ(answer.data, KeptTop);
            // The failed request's status, such as 503, is not passed on with the kept rows.
            EXPECT_EQ(answer.status, 0);
            // One failed request leaves one info line, so the switch to the copy can be seen in
            // the log without being reported as an error.
            EXPECT_EQ(std::count_if(w.infos.begin(), w.infos.end(),
                                    [](const std::string& t) {
                                        return t.starts_with("leaderboard: http://board cannot be reached");
                                    }),
                      1);
        }
        // A failure is never kept over the good answer.
        EXPECT_EQ(w.client->boardCopy()->answer(R"(/v1/leaderboards/HIGH_SCORE {"count":"5"})"), KeptTop);
    }
}

TEST(BackendClientBoardCopy, AFreshAnswerReplacesTheKeptOneAndOnlyTheSameQueryIsAnswered) {
    CopyWorld w;
    w.top(BackendReply{200, KeptTop.dump()});
    // An empty board is still a good answer. It has to replace the kept row, or players would go
    // on seeing a score that the server no longer lists.
    const nlohmann::json fresh = {{"data", nlohmann::json::array()}};
    w.top(BackendReply{200, fresh.dump()});
    EXPECT_EQ(w.top(TransportFailure{"timeout", "t"}).data, fresh);
    // Another count, another player, or no copy at all: nothing kept answers.
    std::vector<BackendAnswer> answers;
    // The copy holds the query with count 5. Asking for 10 is a different query, and the shorter
    // list is not used to fill it.
    w.client->leaderboardData("HIGH_SCORE", 10, [&](const BackendAnswer& a) { answers.push_back(a); });
    w.client->leaderboardEntries({"HIGH_SCORE"}, "7", [&](const BackendAnswer& a) { answers.push_back(a); });
    for (auto& done : w.transport->completions)
        done(TransportFailure{"timeout", "t"});
    w.step();
    ASSERT_EQ(answers.size(), 2u);
    // With nothing kept for the query, the transport's own error reaches the caller unchanged.
    for (const auto& a : answers) {
        EXPECT_FALSE(a.kept);
        EXPECT_EQ(a.error("error"), std::optional<std::string>("timeout"));
    }
    // A client on which setBoardCopy was not called: the same timeout arrives as a plain failure.
    ClientWorld plain;
    std::optional<BackendAnswer> without;
    plain.client->leaderboardData("HIGH_SCORE", 5, [&](const BackendAnswer& a) { without = a; });
    plain.transport->completions.back()(TransportFailure{"timeout", "t"});
    plain.step();
    // Guards the dereferences that follow.
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->kept);
    EXPECT_TRUE(without->hasErrors);
}

TEST(BackendClientBoardCopy, AKeptOnlyQueryAsksTheServerNothingAndIsAnsweredOnTheNextFrame) {
    CopyWorld w;
    w.top(BackendReply{200, KeptTop.dump()});
    // Noted after the seeding request, so the later checks compare against what was already sent.
    const std::size_t sent = w.transport->requests.size();
    std::vector<BackendAnswer> answers;
    // KeptCopy reads from the copy alone. This query matches the one stored above; the next asks
    // for a player who was not stored.
    w.client->leaderboardData(
        "HIGH_SCORE", 5, [&](const BackendAnswer& a) { answers.push_back(a); }, kd::BoardSource::KeptCopy);
    w.client->leaderboardEntries(
        {"HIGH_SCORE"}, "7", [&](const BackendAnswer& a) { answers.push_back(a); },
        kd::BoardSource::KeptCopy);
    EXPECT_EQ(w.transport->requests.size(), sent);
    EXPECT_TRUE(answers.empty());
    // Requests that skip the transport still count as pending until their frame, so code waiting
    // for pending to reach zero works for both sources.
    EXPECT_EQ(w.client->pending(), 2u);
    w.step();
    // Answers come in the order of asking, which the indexes below rely on.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].kept);
    EXPECT_EQ(answers[0].data, KeptTop);
    EXPECT_FALSE(answers[1].kept); // nothing kept for that player
    // A missing copy is reported as "offline", the same error the offline transport gives, so
    // callers need no extra case for it.
    EXPECT_EQ(answers[1].error("error"), std::optional<std::string>("offline"));
    EXPECT_EQ(w.client->pending(), 0u);
    EXPECT_EQ(w.transport->requests.size(), sent);
}

TEST(BackendClientBoardCopy, ASuccessfulSignInKeepsTheAccountsPlayerId) {
    CopyWorld w;
    // Three sign-ins share one frame here: a refusal, a success and a timeout. The success for one
    // account must not be mixed up with the failures of the other.
    w.client->authenticate("Kimand", "pw", std::nullopt, {});
    w.transport->completions.back()(BackendReply{401, R"({"error":{"DETAILS":"UNRECOGNISED"}})"});
    w.client->registration("Boand", "pw", "Bo", std::nullopt, {});
    w.transport->completions.back()(
        BackendReply{200, R"({"userId":"12","authToken":"t","displayName":"Bo"})"});
    w.client->authenticate("Kimand", "pw", std::nullopt, {});
    w.transport->completions.back()(TransportFailure{"timeout", "t"});
    w.step();
    // Looked up by the user name used to sign in, "Boand", not by the display name "Bo". A failed
    // sign-in stores nothing, so "Kimand" has no id yet.
    EXPECT_EQ(w.client->keptPlayerId("Boand"), std::optional<std::string>("12"));
    EXPECT_EQ(w.client->keptPlayerId("Kimand"), std::nullopt);
    // The same account again, now accepted: the earlier failures do not stand in the way of
    // keeping its id.
    w.client->authenticate("Kimand", "pw", std::nullopt, {});
    w.transport->completions.back()(
        BackendReply{200, R"({"userId":"7","authToken":"t2","displayName":"Kim"})"});
    w.step();
    EXPECT_EQ(w.client->keptPlayerId("Kimand"), std::optional<std::string>("7"));
    // The token is not kept in the copy.
    EXPECT_EQ(kd::test::readAll(w.dir.file(kd::BoardCopy::FileName)).find("t2"), std::string::npos);
}

} // namespace
