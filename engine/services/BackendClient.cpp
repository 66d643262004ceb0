/*
 * Turns the game's calls into HTTP-shaped requests and brings the results back to the main thread.
 * A request method builds a body or query and ends in transport(), which counts the request and
 * files its result in a mutex-guarded inbox; a board query meant for the kept copy alone is filed
 * there directly. At the Input phase onPhase() empties the inbox, makes an answer of each result,
 * lets the board copy keep or replace leaderboard answers, stores what a sign-in brought, and
 * calls the callback last. A callback therefore already sees the client's new state.
 */
#include "engine/services/BackendClient.h"

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/services/BoardCopy.h"
#include "engine/services/ScoreQueue.h"

#include <algorithm>
#include <stdexcept>

namespace kd {

namespace {

// A short code goes into a URL path, so only the characters the backend uses for codes are accepted.
bool isShortCode(const std::string& code) {
    // The empty test is needed because all_of is true for an empty range. "TOP_10" passes; "top",
    // "A/B" and "A B" do not.
    return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// A string is taken without its JSON quotes; another type becomes its JSON text, so 12 gives "12"
// and null gives "null".
std::string fieldText(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The key of a leaderboard query in the board copy: its path and its decoded query parameters.
std::string boardQueryKey(const BackendRequest& request) {
    // The query is a std::map, so its parameters come out sorted and equal queries give equal
    // keys, such as `/v1/leaderboards/TOP {"count":"10"}`. Another count is another key. The
    // result is never empty, which onPhase() relies on to recognise leaderboard queries.
    return request.path + " " + nlohmann::json(request.query).dump();
}

} // namespace

// Completes before start() returns. The client's completion only files the result, so the game's
// callback still waits for an Input phase.
void OfflineTransport::start(BackendRequest, Completion done) {
    done(TransportFailure{"offline", "playing offline"});
}

std::optional<std::string> BackendAnswer::error(const std::string& name) const {
    auto it = errors.find(name);
    if (it == errors.end()) return std::nullopt;
    return it->second;
}

BackendAnswer BackendClient::MakeAnswer(const TransportResult& result) {
    BackendAnswer answer;
    if (const auto* failure = std::get_if<TransportFailure>(&result)) {
        // The status stays 0 here, which is how useBoardCopy() tells that no reply came.
        answer.hasErrors = true;
        answer.errors["error"] = failure->error;
        return answer;
    }
    const auto& reply = std::get<BackendReply>(result);
    answer.status = reply.status;
    const bool success = reply.status >= 200 && reply.status < 300;
    // Parsing without exceptions yields a discarded value for broken text, which fails the
    // is_object() tests below. An empty body counts as an empty object, so a 204 without content
    // is a success.
    nlohmann::json body =
        reply.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(reply.body, nullptr, false);
    if (success) {
        if (!body.is_object()) {
            answer.hasErrors = true;
            answer.errors["error"] = "INVALID_REPLY";
            return answer;
        }
        answer.data = std::move(body);
        return answer;
    }
    answer.hasErrors = true;
    if (body.is_object() && body.contains("error")) {
        // With {"error": {"password": "WRONG"}} the field "password" gets "WRONG"; with {"error":
        // "BUSY"} the field "error" gets "BUSY". The record is a reference into the body, so the
        // body may be moved only after the fields are read.
        const auto& record = body["error"];
        if (record.is_object()) {
            for (const auto& [field, value] : record.items())
                answer.errors[field] = fieldText(value);
        } else {
            answer.errors["error"] = fieldText(record);
        }
        answer.data = std::move(body);
    }
    // Covers a body that is not JSON, one without a record and one with an empty record: a 502
    // with an HTML page gives "HTTP_502". An answer with hasErrors thus has at least one error
    // field.
    if (answer.errors.empty()) answer.errors["error"] = "HTTP_" + std::to_string(reply.status);
    return answer;
}

BackendClient::BackendClient(std::unique_ptr<BackendTransport> transport) : _transport(std::move(transport)) {
    if (!_transport) throw std::invalid_argument("BackendClient needs a transport");
}

BackendClient::~BackendClient() = default;

void BackendClient::transport(BackendRequest request, Ready waiting) {
    // Counted before the start because the transport may complete at once. The count goes down
    // only in onPhase(), so a result lying in the inbox is still pending.
    ++_pending;
    // The completion holds the inbox weakly and does not capture the client, so one that runs late
    // neither touches a destroyed client nor keeps its inbox alive.
    std::weak_ptr<Inbox> inbox = _inbox;
    // The completion may run on the transport's thread: it only files the result with what goes with it.
    _transport->start(std::move(request), [inbox, waiting = std::move(waiting)](TransportResult r) mutable {
        auto box = inbox.lock();
        if (!box) return; // the client is gone; nobody waits for this answer any more
        std::lock_guard lock(box->mutex);
        waiting.result = std::move(r);
        box->ready.push_back(std::move(waiting));
    });
}

void BackendClient::send(BackendRequest request, Callback callback, bool keepsToken, std::string account) {
    // The empty board query marks the item as no leaderboard query, so the board copy is not
    // consulted for it.
    transport(std::move(request), Ready{{}, std::move(callback), keepsToken, std::move(account), {}, false});
}

void BackendClient::sendBoardQuery(BackendRequest request, Callback callback, BoardSource source) {
    // Taken before the request is moved away below.
    std::string query = boardQueryKey(request);
    if (source == BoardSource::Server) {
        transport(std::move(request), Ready{{}, std::move(callback), false, {}, std::move(query), false});
        return;
    }
    // Handed over at the next frame's Input, as a transported answer would be.
    ++_pending;
    std::lock_guard lock(_inbox->mutex);
    // Filed as an "offline" failure, which useBoardCopy() replaces when an answer is kept;
    // otherwise the game gets the failure. The last field, keptOnly, spares the log a warning
    // about a request that was never sent.
    _inbox->ready.push_back(Ready{TransportFailure{"offline", "no kept answer to " + query},
                                  std::move(callback),
                                  false,
                                  {},
                                  std::move(query),
                                  true});
}

void BackendClient::authenticate(const std::string& userName, const std::string& password,
                                 const std::optional<std::string>& country, Callback callback) {
    nlohmann::json body = {{"userName", userName}, {"password", password}};
    if (country) body["country"] = *country;
    // No token goes along, even when one is kept; the old one stays until a successful answer
    // brings another. The user name travels as the account under which the player id is filed.
    send({"POST", "/v1/auth/authenticate", {}, std::nullopt, body.dump()}, std::move(callback), true,
         userName);
}

void BackendClient::registration(const std::string& userName, const std::string& password,
                                 const std::string& displayName, const std::optional<std::string>& country,
                                 Callback callback) {
    nlohmann::json body = {{"userName", userName}, {"password", password}, {"displayName", displayName}};
    if (country) body["country"] = *country;
    send({"POST", "/v1/auth/register", {}, std::nullopt, body.dump()}, std::move(callback), true, userName);
}

void BackendClient::changePassword(const std::string& newPassword, Callback callback) {
    const nlohmann::json body = {{"password", newPassword}};
    send({"POST", "/v1/auth/password", {}, _authToken, body.dump()}, std::move(callback), false);
}

void BackendClient::signOut(Callback callback) {
    std::optional<std::string> token = std::move(_authToken);
    // A moved-from optional still holds a value, so without the reset signedIn() would stay true.
    _authToken.reset();
    send({"POST", "/v1/auth/signout", {}, std::move(token), "{}"}, std::move(callback), false);
}

void BackendClient::logEvent(const std::string& eventKey, const std::string& attributeName,
                             const std::string& attributeValue, Callback callback) {
    nlohmann::json body = {{"eventKey", eventKey}, {"attributes", {{attributeName, attributeValue}}}};
    if (_attributes) {
        // The provider is asked now, not when the request is answered. Skipping the caller's own
        // attribute name keeps the provider from overwriting it.
        for (const auto& [name, value] : _attributes(eventKey))
            if (name != attributeName) body["attributes"][name] = value;
    }
    send({"POST", "/v1/events", {}, _authToken, body.dump()}, std::move(callback), false);
}

void BackendClient::logEventWith(const std::string& eventKey,
                                 const std::map<std::string, std::string>& attributes, Callback callback) {
    const nlohmann::json body = {{"eventKey", eventKey}, {"attributes", attributes}};
    send({"POST", "/v1/events", {}, _authToken, body.dump()}, std::move(callback), false);
}

std::map<std::string, std::string> BackendClient::eventAttributes(const std::string& eventKey) const {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!_attributes) return {};
    return _attributes(eventKey);
}

void BackendClient::setScoreQueue(std::unique_ptr<ScoreQueue> queue) {
    _scoreQueue = std::move(queue);
}

void BackendClient::setBoardCopy(std::unique_ptr<BoardCopy> copy) {
    _boardCopy = std::move(copy);
}

std::optional<std::string> BackendClient::keptPlayerId(const std::string& account) const {
    if (!_boardCopy) return std::nullopt;
    return _boardCopy->player(account);
}

void BackendClient::leaderboardEntries(const std::vector<std::string>& shortCodes,
                                       const std::string& playerId, Callback callback, BoardSource source) {
    // {"A", "B"} becomes "A,B". The order is part of the board copy's key, so "B,A" is kept as a
    // separate answer.
    std::string codes;
    for (const auto& code : shortCodes) {
        if (!codes.empty()) codes += ',';
        codes += code;
    }
    sendBoardQuery({"GET",
                    "/v1/leaderboards/entries",
                    {{"leaderboards", codes}, {"player", playerId}},
                    std::nullopt,
                    {}},
                   std::move(callback), source);
}

void BackendClient::leaderboardData(const std::string& shortCode, int count, Callback callback,
                                    BoardSource source) {
    // Thrown before anything is sent, so the callback is not called for a bad code.
    if (!isShortCode(shortCode))
        throw std::invalid_argument("leaderboard short code '" + shortCode + "' is not valid");
    sendBoardQuery(
        {"GET", "/v1/leaderboards/" + shortCode, {{"count", std::to_string(count)}}, std::nullopt, {}},
        std::move(callback), source);
}

void BackendClient::useBoardCopy(const Ready& item, BackendAnswer& answer, Log& log) {
    if (!_boardCopy) return;
    if (!answer.hasErrors) {
        // A successful answer's data is an object by the rules of MakeAnswer(), as keep() demands.
        _boardCopy->keep(item.boardQuery, answer.data);
        return;
    }
    // A refusal (4xx) is the server's word and stands; only an answer that never came is replaced.
    if (answer.status != 0 && answer.status < 500) return;
    std::optional<nlohmann::json> kept = _boardCopy->answer(item.boardQuery);
    if (!kept) return;
    // Clears the errors and the status, so the game sees a success with status 0 that only `kept`
    // tells from a fresh one.
    answer = BackendAnswer{};
    answer.data = std::move(*kept);
    answer.kept = true;
    log.info("leaderboard: " + _boardCopy->server() + " cannot be reached; its last answer is shown (" +
             item.boardQuery + ")");
}

void BackendClient::collect(const nlohmann::json& batch, Callback callback) {
    send({"POST", "/v1/collect", {}, std::nullopt, batch.dump()}, std::move(callback), false);
}

void BackendClient::onPhase(FramePhase phase, Scene& scene) {
    if (phase == FramePhase::EndFrame) _transport->settle();
    if (phase != FramePhase::Input) return;
    // Pumped before the inbox is read, so results that the transport completes here are handed
    // over in this same frame.
    _transport->pump();
    // Swapped out first: what a callback requests is answered on a later frame, never in this loop.
    std::vector<Ready> ready;
    {
        // The lock ends with this block. Callbacks may send requests, which lock the same
        // non-recursive mutex.
        std::lock_guard lock(_inbox->mutex);
        ready.swap(_inbox->ready);
    }
    for (auto& item : ready) {
        // Lowered before the callback, which therefore does not find its own request in pending().
        --_pending;
        BackendAnswer answer = MakeAnswer(item.result);
        if (const auto* failure = std::get_if<TransportFailure>(&item.result); failure && !item.keptOnly)
            scene.log().warning("backend request failed: " + failure->detail);
        if (!item.boardQuery.empty()) useBoardCopy(item, answer, scene.log());
        if (item.keepsToken && !answer.hasErrors) {
            if (answer.data.contains("authToken") && answer.data["authToken"].is_string())
                _authToken = answer.data["authToken"].get<std::string>();
            // Removed once stored, so the token does not reach callbacks. A reply without a token
            // leaves the earlier one in place.
            answer.data.erase("authToken");
            const auto limit = answer.data.find("maxReplayFrames");
            // Cleared first, so a sign-in that names no limit does not inherit the previous one.
            // Zero, negative and non-integer values count as none.
            _maxReplayFrames.reset();
            if (limit != answer.data.end() && limit->is_number_integer() && limit->get<std::int64_t>() > 0)
                _maxReplayFrames = limit->get<std::int64_t>();
            const auto player = answer.data.find("userId");
            if (_boardCopy && !item.account.empty() && player != answer.data.end() && player->is_string())
                _boardCopy->keepPlayer(item.account, player->get<std::string>());
        }
        // A request without a callback has still had its effects on the token and the board copy
        // above.
        if (!item.callback) continue;
        try {
            item.callback(answer);
        } catch (const std::exception& e) {
            // One faulty handler must not take the other answers of this frame with it.
            scene.log().error(std::string("backend answer handler: ") + e.what());
        }
    }
}

} // namespace kd
