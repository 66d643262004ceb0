// The game backend's one entry point: a request in, a response out. kestrin-dash-server adapts HTTP to it,
// and the game's embedded backend calls it directly with the same requests.
//
// Usage (embedded):
//     kd::backend::Api api(kd::backend::openStorage("sqlite:" + dataDir + "/backend.db"));
//     kd::backend::Request request{"POST", "/v1/auth/authenticate", {}, std::nullopt,
//                                  R"({"userName":"Boband","password":"..."})", "embedded"};
//     kd::backend::Response response = api.handle(request);   // response.status, response.body (JSON)
//
// Routes (JSON bodies, UTF-8; errors are {"error": {FIELD: VALUE}}):
//   POST /v1/auth/authenticate with {"userName", "password", "country"?}
//     200 {"userId", "authToken", "displayName", "maxReplayFrames"?}; "maxReplayFrames" (with a verifier
//     that has one) is the longest replay, in frames, that is re-simulated: the game sends none longer
//     401 {"DETAILS": "UNRECOGNISED"} for an unknown name or a wrong password
//     429 {"DETAILS": "THROTTLED"} with Retry-After (seconds) after repeated failures of the name from the
//     same address, or of the address
//     A given "country" replaces the stored one; an absent or null one keeps it.
//   POST /v1/auth/register with {"userName", "password", "displayName", "country"?}
//     200 as above; 409 {"USERNAME": "TAKEN"}
//     400 {"userName" | "password" | "displayName" | "country": "INVALID"}
//     429 {"DETAILS": "THROTTLED"} with Retry-After when the address registered too many accounts lately
//     Each account keeps its most recently used sessions (maxSessionsPerAccount); older ones end.
//   POST /v1/auth/password with bearer token and {"password"}
//     200 {}: the account's password is the new one, and every other session of the account ends
//     401 {"authToken": "INVALID"}; 400 {"password": "INVALID"}
//   POST /v1/auth/signout with bearer token (any body)
//     200 {}: the session ends; 401 {"authToken": "INVALID"}
//   POST /v1/events with bearer token and {"eventKey": "SUBMIT_SCORE", "attributes": {"SCORE": "130"}}
//     200 {}; 401 {"authToken": "INVALID"} (missing, unknown or expired token)
//     400 {"SCORE": "INVALID"} unless a whole number 0..2147483647 (digits in a string, or a JSON integer)
//     400 {"eventKey": "INVALID"}. The leaderboard keeps each player's best.
//     An optional "REPLAY" attribute (the run's replay file, Base64) is re-simulated by the verifier; the
//     score goes on the verified board too when the replay reaches exactly that score; 503
//     {"server": "BUSY"} when every verifier worker is taken. With requireReplay a submission without a
//     replay that proves it is refused with 400 {"SCORE": "UNVERIFIED"}; without it, it is kept on the
//     board of every score only (whatever the replay). An Api without a verifier keeps every score
//     unverified. A replay recorded under another player name than the account's display name proves
//     nothing. Each account has one replay in verification at a time; a second answers 503 BUSY at once.
//     429 {"SCORE": "THROTTLED"} with Retry-After once the player made newBestsPerPlayer new bests in the
//     current window.
//     An optional "SUBMISSION" attribute (8 to 64 letters, digits, '-', '_'; else 400 {"SUBMISSION":
//     "INVALID"}) names the submission: a repeated id of the same account within a week or more is
//     answered 200 {"repeated": true} and changes nothing, so a client may resend a score whose answer
//     it lost.
//   GET /v1/leaderboards/entries?leaderboards=HIGH_SCORE&player=ID[&verified=true]
//     200 {"HIGH_SCORE": [ENTRY]}, an empty list when the player has no entry
//     404 {"leaderboard": "UNKNOWN"}; 400 {"leaderboards" | "player": "INVALID"}
//   GET /v1/leaderboards/HIGH_SCORE?count=N (1..100)[&verified=true]
//     (both: verified=true reads the board of verified scores; "false" or absent every score;
//     anything else 400 {"verified": "INVALID"})
//     200 {"data": [ENTRY, ...]} best first; 400 {"count": "INVALID"}; 404 {"leaderboard": "UNKNOWN"}
//   POST /v1/collect with {"hits": [OBJECT, ...]} (at most 1000)
//     204 with an empty body; 400 {"hits": "INVALID"}
//     429 {"hits": "THROTTLED"} with Retry-After once the address sent hitsPerAddress hits in the window.
//     The store keeps at most maxStoredHits hits, none older than hitRetention; the oldest go first.
//   GET /healthz
//     200 {"ok": true}
//   ENTRY is {"userId": TEXT, "rank": INT, "country": TEXT or null, "userName": display name, "SCORE": INT};
//   rank 1 is the best, equal scores rank by who reached them first.
// Every route: a body over 64 KiB -> 413 {"body":"TOO_LARGE"}; a body that is not a JSON object where one
// is read -> 400 {"body":"INVALID"}; an unknown path -> 404 {"path":"UNKNOWN"}; a known path with another
// method -> 405 {"method":"UNSUPPORTED"} with an Allow header; a storage failure -> 500
// {"server":"INTERNAL"} with the reason in Response::logNote only.
//
// Threads: handle() may be called from any number of threads at once; storage calls are serialised
// inside unless the store is concurrent (PostgreSQL pools connections), password hashes run in parallel
// up to the cap. Sessions, throttling and the leaderboard live in the store, so several processes on one
// database answer alike. Sign-in and registration take about 50 ms of
// CPU (Argon2id) with the default cost, so a game should not call them on its frame thread.
#pragma once

#include "backend/Storage.h"
#include "backend/service/FailureBackoff.h"
#include "backend/service/PasswordHasher.h"
#include "backend/service/RateWindow.h"
#include "backend/verify/ScoreVerifier.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kd::backend {

/// Largest request body accepted, in bytes.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

/// One request, as HTTP would carry it.
struct Request {
    std::string method;                       ///< "GET", "POST", ...
    std::string path;                         ///< path without the query, e.g. "/v1/events"
    std::map<std::string, std::string> query; ///< decoded query parameters
    std::optional<std::string> bearerToken;   ///< TOKEN of "Authorization: Bearer TOKEN", if sent
    std::string body;                         ///< request body (JSON text), empty when none
    std::string clientAddress;                ///< peer address, the key of per-address throttling
};

/// One response. `body` is JSON text (empty for 204).
struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; ///< extra headers, e.g. Retry-After
    std::string logNote; ///< reason of a 500 for the operator's log; never sent to clients
};

/// Settings of an Api; the defaults are the production ones.
struct ApiOptions {
    PasswordCost passwordCost{};                    ///< Argon2id cost of new hashes (secure default)
    unsigned maxConcurrentHashes = 0;               ///< 0: the number of processor cores
    BackoffPolicy userNameBackoff{5, 1, 300, 3600}; ///< failed sign-ins per user name and client address
    BackoffPolicy addressBackoff{20, 1, 300, 3600}; ///< failed sign-ins per client address
    UnixSeconds sessionLifetime = 30 * 24 * 3600;   ///< sliding: each use restarts it
    std::function<UnixSeconds()> clock;             ///< empty: the system clock
    std::shared_ptr<ScoreVerifier> verifier;        ///< re-simulates REPLAY attributes; none: not checked
    bool requireReplay = false;                     ///< refuse scores without a replay (needs a verifier)
    RateLimit registrationsPerAddress{10, 3600};    ///< new accounts per client address
    RateLimit hitsPerAddress{5000, 60};             ///< analytics hits per client address
    RateLimit newBestsPerPlayer{120, 3600};         ///< "new best" scores per player
    int maxSessionsPerAccount = 10;                 ///< sessions kept per account; the least recently used go
    std::int64_t maxStoredHits = 1'000'000;         ///< analytics hits kept; the oldest go first
    UnixSeconds hitRetention = 90 * 24 * 3600;      ///< analytics hits older than this are dropped
};

/// Options for a backend that serves one device only (the game's embedded backend): every request comes
/// from the one player, so the limits per address and per player, which keep one client of a shared
/// server from costing the others, are lifted. The bounds on stored hits and sessions stay.
ApiOptions singlePlayerOptions();

/// The backend service over one store. Thread-safe.
class Api {
public:
    /// A service over `storage` (which it owns); throws if `storage` is null or the options are unusable.
    explicit Api(std::unique_ptr<Storage> storage, ApiOptions options = {});
    ~Api();
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    /// Answers one request; never throws (storage failures become 500).
    Response handle(const Request& request);

private:
    Response route(const Request& request);
    Response authenticate(const Request& request);
    Response registerAccount(const Request& request);
    Response changePassword(const Request& request);
    Response signOut(const Request& request);
    /// The user of the request's bearer token (its session slides on), or nothing.
    std::optional<UserId> sessionUser(const Request& request, UnixSeconds at);
    Response logEvent(const Request& request);
    Response leaderboardEntries(const Request& request);
    Response leaderboardData(const Request& request, std::string_view code);
    Response collect(const Request& request);
    /// The error response for a submission whose replay does not verify `score`, or nothing when the
    /// submission may be recorded; `verified` says whether the replay proved it.
    std::optional<Response> checkReplay(UserId user, const nlohmann::json& attributes, std::int64_t score,
                                        bool& verified);
    enum class ReplayCheck { proved, notProved, busy };
    /// Re-simulates `text` for `user`, one replay per account at a time.
    ReplayCheck verifyFor(UserId user, const std::string& text, std::int64_t score);
    Response startSession(UserId user, const std::string& displayName, UnixSeconds now);
    UnixSeconds now() const;
    std::unique_lock<std::mutex> lockStorage();

    std::unique_ptr<Storage> storage_;
    std::mutex storageMutex_;
    ApiOptions options_;
    PasswordHasher hasher_;
    FailureBackoff userNameFailures_;
    FailureBackoff addressFailures_;
    RateWindow registrations_;
    RateWindow hits_;
    RateWindow newBests_;
    std::mutex verifyingMutex_;
    std::set<UserId> verifying_; ///< accounts with a replay in verification
};

} // namespace kd::backend
