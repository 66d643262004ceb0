// The game backend client: sign-in, registration, logged events and leaderboard queries over a pluggable
// transport, each request answered exactly once on the main thread at the Input phase of a later frame.
#pragma once

#include "engine/scene/FrameSystem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kd {

class BoardCopy;
class Log;
class ScoreQueue;

/// One request as a transport carries it (HTTP-shaped, without host).
struct BackendRequest {
    std::string method;                       ///< "GET" or "POST"
    std::string path;                         ///< e.g. "/v1/auth/authenticate", without the query
    std::map<std::string, std::string> query; ///< decoded query parameters; the transport encodes them
    std::optional<std::string> bearerToken;   ///< sent as "Authorization: Bearer TOKEN" when set
    std::string body;                         ///< JSON text, empty for GET
};

/// What the server replied.
struct BackendReply {
    int status = 0;
    std::string body;
};

/// A request that got no reply. `error` is what the game sees in the error record's "error" field
/// ("timeout" when the server was not reached in time, "offline" when there is no backend); `detail` is for
/// the log.
struct TransportFailure {
    std::string error;
    std::string detail;
};

/// The outcome of one transported request.
using TransportResult = std::variant<BackendReply, TransportFailure>;

/// Carries requests to a backend. Implementations live above the engine (embedded service, HTTP).
class BackendTransport {
public:
    using Completion = std::function<void(TransportResult)>;
    virtual ~BackendTransport() = default;
    /// Starts one request; `done` is called exactly once, from any thread, unless the transport is
    /// destroyed first.
    virtual void start(BackendRequest request, Completion done) = 0;
    /// Runs on the main thread at the client's frame point, just before answers are handed to the game.
    virtual void pump() {}
    /// Runs on the main thread at the end of every frame. A transport whose answers come in real time may
    /// block here until the requests started so far are answered (headless runs, so that they do not
    /// depend on the machine's speed); one that answers on fixed frames has nothing to do.
    virtual void settle() {}
};

/// A transport for playing without a backend: every request fails at once with the error "offline".
class OfflineTransport : public BackendTransport {
public:
    void start(BackendRequest request, Completion done) override;
};

/// Where a leaderboard query is answered from.
enum class BoardSource {
    /// The server; when it cannot be reached (no reply, or a 5xx), the last good answer it gave to the same
    /// query, kept in the data folder, if there is one.
    Server,
    /// Only the kept answer, without asking the server (it is known to be out of reach); "offline" when
    /// none is kept.
    KeptCopy,
};

/// The answer to one request.
struct BackendAnswer {
    bool hasErrors = false;
    /// The error record's named text fields: the server's {"error": {FIELD: VALUE}}, {"error": "timeout"}
    /// for a transport failure, {"error": "HTTP_<status>"} or {"error": "INVALID_REPLY"} for replies without
    /// a record. Empty when there are no errors.
    std::map<std::string, std::string> errors;
    /// The reply's JSON (an empty object for an empty body or a failure); "authToken" is removed.
    nlohmann::json data = nlohmann::json::object();
    /// The HTTP status, 0 when no reply came.
    int status = 0;
    /// The server could not be reached: `data` is its last good answer to this query, kept in the data
    /// folder (no errors, status 0).
    bool kept = false;

    /// The error field `name`, or none.
    std::optional<std::string> error(const std::string& name) const;
};

/// The one game backend client of a scene. Requests may be made at any time on the main thread; their
/// callbacks run on the main thread during FramePhase::Input of a later frame, in the order the answers
/// became ready. The auth token of the last successful sign-in or registration is kept here and sent with
/// logged events; it is never logged. The transport settles at FramePhase::EndFrame.
class BackendClient : public FrameSystem {
public:
    using Callback = std::function<void(const BackendAnswer&)>;
    /// Extra text attributes for a logged event with key `eventKey` (e.g. the run's replay with a score).
    using AttributeProvider = std::function<std::map<std::string, std::string>(const std::string& eventKey)>;

    /// A client over `transport` (which it owns); throws std::invalid_argument when it is null.
    explicit BackendClient(std::unique_ptr<BackendTransport> transport);
    ~BackendClient() override;
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    /// Signs in with a user name and password; `country` (two letters) replaces the stored one when given.
    void authenticate(const std::string& userName, const std::string& password,
                      const std::optional<std::string>& country, Callback callback);
    /// Creates an account and signs it in.
    void registration(const std::string& userName, const std::string& password,
                      const std::string& displayName, const std::optional<std::string>& country,
                      Callback callback);
    /// Replaces the signed-in account's password (the server ends the account's other sessions).
    void changePassword(const std::string& newPassword, Callback callback);
    /// Ends the signed-in session on the server; the kept token is dropped at once.
    void signOut(Callback callback);
    /// Logs an event with one text attribute, as the signed-in player (no token: the server refuses it).
    /// The attribute provider's attributes for the key go along; they never replace `attributeName`.
    void logEvent(const std::string& eventKey, const std::string& attributeName,
                  const std::string& attributeValue, Callback callback);
    /// Logs an event with exactly these text attributes (the attribute provider is not asked).
    void logEventWith(const std::string& eventKey, const std::map<std::string, std::string>& attributes,
                      Callback callback);
    /// The attribute provider's attributes for `eventKey` (none without a provider).
    std::map<std::string, std::string> eventAttributes(const std::string& eventKey) const;
    /// The queue of scores that wait for the server (none: scores are not kept when it cannot be reached).
    void setScoreQueue(std::unique_ptr<ScoreQueue> queue);
    ScoreQueue* scoreQueue() const { return _scoreQueue.get(); }
    /// The copy of the server's last leaderboard answers (none: leaderboard queries are not kept). With one,
    /// every good answer to a leaderboard query replaces the kept one, and each successful sign-in keeps the
    /// account's player id.
    void setBoardCopy(std::unique_ptr<BoardCopy> copy);
    BoardCopy* boardCopy() const { return _boardCopy.get(); }
    /// The player id the server gave `account` at its last successful sign-in, as kept in the board copy.
    std::optional<std::string> keptPlayerId(const std::string& account) const;
    /// The player's entries on the given leaderboards; the answer's data holds one list per short code.
    void leaderboardEntries(const std::vector<std::string>& shortCodes, const std::string& playerId,
                            Callback callback, BoardSource source = BoardSource::Server);
    /// The first `count` entries of a leaderboard, best first, under "data". Throws std::invalid_argument
    /// for a short code that is not upper-case letters, digits and underscores.
    void leaderboardData(const std::string& shortCode, int count, Callback callback,
                         BoardSource source = BoardSource::Server);
    /// Installs the provider of extra event attributes (empty: none).
    void setAttributeProvider(AttributeProvider provider) { _attributes = std::move(provider); }
    /// Posts analytics hits {"hits": [...]}.
    void collect(const nlohmann::json& batch, Callback callback);

    /// Whether a sign-in or registration has succeeded (a token is kept).
    bool signedIn() const { return _authToken.has_value(); }
    /// Requests sent and not yet answered.
    std::size_t pending() const { return _pending; }
    /// The longest replay, in frames, that the server said at the last successful sign-in it re-simulates
    /// ("maxReplayFrames"); none when it said nothing (a server without a verifier, or not signed in).
    std::optional<std::int64_t> maxReplayFrames() const { return _maxReplayFrames; }

    /// Hands ready answers to their callbacks at FramePhase::Input; lets the transport settle at EndFrame.
    void onPhase(FramePhase phase, Scene& scene) override;

    /// Turns a transport result into an answer (also used by tests of the record rules).
    static BackendAnswer MakeAnswer(const TransportResult& result);

private:
    struct Ready {
        TransportResult result;
        Callback callback;
        bool keepsToken = false;
        std::string account;    // a sign-in's account name, for its player id in the board copy
        std::string boardQuery; // a leaderboard query's key in the board copy
        bool keptOnly = false;  // answered from the board copy without asking the server
    };
    struct Inbox {
        std::mutex mutex;
        std::vector<Ready> ready;
    };

    /// Starts `request`; its result is handed over with `waiting` (whose result it fills).
    void transport(BackendRequest request, Ready waiting);
    void send(BackendRequest request, Callback callback, bool keepsToken, std::string account = {});
    /// Sends a leaderboard query, or with BoardSource::KeptCopy hands it to the board copy alone.
    void sendBoardQuery(BackendRequest request, Callback callback, BoardSource source);
    /// Keeps a good leaderboard answer in the board copy, or gives the kept one when the server could not
    /// be reached.
    void useBoardCopy(const Ready& item, BackendAnswer& answer, Log& log);

    std::shared_ptr<Inbox> _inbox = std::make_shared<Inbox>();
    std::unique_ptr<BackendTransport> _transport; // after the inbox: destroyed first, so no late completions
    std::optional<std::string> _authToken;
    std::optional<std::int64_t> _maxReplayFrames;
    AttributeProvider _attributes;
    std::unique_ptr<ScoreQueue> _scoreQueue;
    std::unique_ptr<BoardCopy> _boardCopy;
    std::size_t _pending = 0;
};

} // namespace kd
