// The backend service: routing, validation, sign-in with throttling, sessions, scores and analytics.
#include "backend/Api.h"

#include "backend/service/Replies.h"
#include "backend/service/SessionTokens.h"
#include "backend/service/Validation.h"
#include "backend/verify/Base64.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace kd::backend {
namespace {

using nlohmann::json;

constexpr std::string_view kLeaderboard = "HIGH_SCORE";
constexpr std::string_view kLeaderboardsPrefix = "/v1/leaderboards/";
constexpr std::size_t kMaxHits = 1000;
constexpr int kMaxCount = 100;

// The request body as a JSON object, or nothing when it is not one.
std::optional<json> parseObject(const std::string& body) {
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// A string member, or nothing when absent or not a string.
const std::string* stringField(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

// An optional country: absent or null is fine (nothing), otherwise it must be valid.
// Returns false when present and invalid.
bool readCountry(const json& object, std::optional<std::string>& country) {
    const auto found = object.find("country");
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string() || !isValidCountry(found->get_ref<const std::string&>())) return false;
    country = found->get<std::string>();
    return true;
}

// The fields an auth route takes from its body.
struct CredentialFields {
    bool userName = false;
    bool password = false;
    bool displayName = false;
    bool country = false;
};

// The credentials of an auth route's body; the fields the route does not take stay empty.
struct Credentials {
    std::string userName;
    std::string password;
    std::string displayName;
    std::optional<std::string> country;
};

// Reads the `wanted` fields of `body` in the order they are checked (userName, password, displayName,
// country) into `credentials`. Returns the reply for the first one missing or invalid ("body" when the body
// is no JSON object), or nothing when all are valid.
std::optional<Response> readCredentials(const std::string& body, CredentialFields wanted,
                                        Credentials& credentials) {
    const auto object = parseObject(body);
    if (!object) return invalidField("body");
    const auto read = [&](bool want, const char* name, bool (*valid)(std::string_view), std::string& into) {
        if (!want) return true;
        const std::string* text = stringField(*object, name);
        if (!text || !valid(*text)) return false;
        into = *text;
        return true;
    };
    if (!read(wanted.userName, "userName", isValidUserName, credentials.userName))
        return invalidField("userName");
    if (!read(wanted.password, "password", isValidPassword, credentials.password))
        return invalidField("password");
    if (!read(wanted.displayName, "displayName", isValidDisplayName, credentials.displayName))
        return invalidField("displayName");
    if (wanted.country && !readCountry(*object, credentials.country)) return invalidField("country");
    return std::nullopt;
}

json entryJson(const LeaderboardEntry& entry) {
    return json{{"userId", std::to_string(entry.userId)},
                {"rank", entry.rank},
                {"country", entry.country ? json(*entry.country) : json(nullptr)},
                {"userName", entry.displayName},
                {"SCORE", entry.score}};
}

// 401 for a request whose session token is missing, unknown or expired.
Response invalidSession() {
    return errorReply(401, "authToken", "INVALID");
}

Response methodNotAllowed(const char* allowed) {
    Response response = errorReply(405, "method", "UNSUPPORTED");
    response.headers.emplace_back("Allow", allowed);
    return response;
}

// The board a leaderboard query reads: the verified one for ?verified=true; nothing for a value other than
// true/false.
std::optional<Board> queriedBoard(const Request& request) {
    const auto found = request.query.find("verified");
    if (found == request.query.end() || found->second == "false") return Board::All;
    if (found->second == "true") return Board::Verified;
    return std::nullopt;
}

std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// Submission ids: a client that resends a score whose answer it lost names it with the same id, and the
// score is taken once. Ids are kept per account in the store's rate counts (scope "submission"), in
// windows of a week: an id is known for one to two weeks after it was first taken.
constexpr const char* kSubmissionScope = "submission";
constexpr UnixSeconds kSubmissionWindow = 7 * 24 * 3600;

// 8 to 64 letters, digits, '-' or '_'.
bool isValidSubmissionId(const json& value) {
    if (!value.is_string()) return false;
    const auto& id = value.get_ref<const std::string&>();
    if (id.size() < 8 || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

std::string submissionKey(UserId user, const std::string& id) {
    return std::to_string(user) + "/" + id;
}

UnixSeconds submissionWindow(UnixSeconds at) {
    return at - at % kSubmissionWindow;
}

bool submissionTaken(Storage& storage, const std::string& key, UnixSeconds at) {
    const UnixSeconds current = submissionWindow(at);
    return storage.rateOf(kSubmissionScope, key, current) > 0 ||
           storage.rateOf(kSubmissionScope, key, current - kSubmissionWindow) > 0;
}

} // namespace

ApiOptions singlePlayerOptions() {
    ApiOptions options;
    constexpr RateLimit unlimited{std::numeric_limits<std::int64_t>::max(), 3600};
    options.registrationsPerAddress = unlimited;
    options.hitsPerAddress = unlimited;
    options.newBestsPerPlayer = unlimited;
    return options;
}

Api::Api(std::unique_ptr<Storage> storage, ApiOptions options)
    : storage_(std::move(storage)), options_(std::move(options)),
      hasher_(options_.passwordCost, options_.maxConcurrentHashes),
      userNameFailures_("userName", options_.userNameBackoff),
      addressFailures_("address", options_.addressBackoff),
      registrations_("registration", options_.registrationsPerAddress),
      hits_("hits", options_.hitsPerAddress), newBests_("newBest", options_.newBestsPerPlayer) {
    if (!storage_) throw std::invalid_argument("Api needs a storage");
    if (options_.sessionLifetime <= 0) throw std::invalid_argument("session lifetime must be positive");
    if (options_.maxSessionsPerAccount < 1 || options_.maxStoredHits < 1 || options_.hitRetention < 1)
        throw std::invalid_argument("session and analytics bounds must be positive");
    if (options_.requireReplay && !options_.verifier)
        throw std::invalid_argument("requiring replays needs a score verifier");
}

Api::~Api() = default;

UnixSeconds Api::now() const {
    if (options_.clock) return options_.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_lock<std::mutex> Api::lockStorage() {
    if (storage_->concurrent()) return std::unique_lock<std::mutex>(storageMutex_, std::defer_lock);
    return std::unique_lock<std::mutex>(storageMutex_);
}

Response Api::handle(const Request& request) {
    try {
        if (request.body.size() > kMaxBodyBytes) return errorReply(413, "body", "TOO_LARGE");
        return route(request);
    } catch (const std::exception& error) {
        Response response = errorReply(500, "server", "INTERNAL");
        response.logNote = error.what();
        return response;
    }
}

Response Api::route(const Request& request) {
    const std::string& path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (path == "/v1/auth/authenticate") return post ? authenticate(request) : methodNotAllowed("POST");
    if (path == "/v1/auth/register") return post ? registerAccount(request) : methodNotAllowed("POST");
    if (path == "/v1/auth/password") return post ? changePassword(request) : methodNotAllowed("POST");
    if (path == "/v1/auth/signout") return post ? signOut(request) : methodNotAllowed("POST");
    if (path == "/v1/events") return post ? logEvent(request) : methodNotAllowed("POST");
    if (path == "/v1/collect") return post ? collect(request) : methodNotAllowed("POST");
    if (path == "/healthz") return get ? jsonReply(200, json{{"ok", true}}) : methodNotAllowed("GET");
    if (path == "/v1/leaderboards/entries")
        return get ? leaderboardEntries(request) : methodNotAllowed("GET");
    if (path.starts_with(kLeaderboardsPrefix) && path.size() > kLeaderboardsPrefix.size() &&
        path.find('/', kLeaderboardsPrefix.size()) == std::string::npos)
        return get ? leaderboardData(request, std::string_view(path).substr(kLeaderboardsPrefix.size()))
                   : methodNotAllowed("GET");
    return errorReply(404, "path", "UNKNOWN");
}

Response Api::startSession(UserId user, const std::string& displayName, UnixSeconds at) {
    const std::string token = newSessionToken();
    {
        const auto lock = lockStorage();
        storage_->deleteExpiredSessions(at);
        const std::string hash = sessionTokenHash(token);
        storage_->createSession(hash, user, at + options_.sessionLifetime);
        storage_->keepNewestSessions(user, options_.maxSessionsPerAccount, hash);
    }
    json reply{{"userId", std::to_string(user)}, {"authToken", token}, {"displayName", displayName}};
    // The game sends no replay longer than the verifier judges, so that its score is never refused for it.
    if (options_.verifier)
        if (const auto frames = options_.verifier->maxReplayFrames()) reply["maxReplayFrames"] = *frames;
    return jsonReply(200, reply);
}

Response Api::authenticate(const Request& request) {
    Credentials credentials;
    if (auto invalid =
            readCredentials(request.body, {.userName = true, .password = true, .country = true}, credentials))
        return std::move(*invalid);
    const auto& [userName, password, displayName, country] = credentials;

    // Throttle before any hashing, so that guessing costs the guesser time and not the server CPU.
    const UnixSeconds at = now();
    // A name's failures count per address, so that a guesser elsewhere never keeps the owner out.
    const std::string nameKey = userName + '\n' + request.clientAddress;
    std::optional<Account> account;
    {
        const auto lock = lockStorage();
        const auto userWait = userNameFailures_.waitFor(*storage_, nameKey, at);
        const auto addressWait = addressFailures_.waitFor(*storage_, request.clientAddress, at);
        if (userWait || addressWait)
            return throttled("DETAILS", std::max(userWait.value_or(0), addressWait.value_or(0)));
        account = storage_->findAccount(userName);
    }
    if (!account || !hasher_.verify(account->passwordHash, password)) {
        const auto lock = lockStorage();
        userNameFailures_.recordFailure(*storage_, nameKey, at);
        addressFailures_.recordFailure(*storage_, request.clientAddress, at);
        return errorReply(401, "DETAILS", "UNRECOGNISED");
    }

    const bool rehash = hasher_.needsRehash(account->passwordHash);
    const std::string newHash = rehash ? hasher_.hash(password) : std::string();
    {
        const auto lock = lockStorage();
        userNameFailures_.forget(*storage_, nameKey);
        if (rehash) storage_->setPasswordHash(account->id, newHash);
        if (country && country != account->country) storage_->setCountry(account->id, country);
    }
    return startSession(account->id, account->displayName, at);
}

Response Api::registerAccount(const Request& request) {
    Credentials credentials;
    if (auto invalid = readCredentials(
            request.body, {.userName = true, .password = true, .displayName = true, .country = true},
            credentials))
        return std::move(*invalid);
    const auto& [userName, password, displayName, country] = credentials;

    const auto taken = [] { return errorReply(409, "USERNAME", "TAKEN"); };
    {
        // Cheap answer for a taken name, before spending a hash on it.
        const auto lock = lockStorage();
        if (storage_->findAccount(userName)) return taken();
    }
    const UnixSeconds at = now();
    {
        // Counted before the hash: a flood of registrations costs the flooder time, not the server CPU.
        const auto lock = lockStorage();
        if (const auto wait = registrations_.take(*storage_, request.clientAddress, at))
            return throttled("DETAILS", *wait);
    }
    NewAccount account{userName, displayName, country, hasher_.hash(password), at};
    std::optional<UserId> id;
    {
        const auto lock = lockStorage();
        id = storage_->createAccount(account);
    }
    if (!id) return taken(); // registered by a concurrent request meanwhile
    return startSession(*id, displayName, at);
}

std::optional<UserId> Api::sessionUser(const Request& request, UnixSeconds at) {
    if (!request.bearerToken || request.bearerToken->empty() || request.bearerToken->size() > kMaxTokenChars)
        return std::nullopt;
    const auto lock = lockStorage();
    return storage_->useSession(sessionTokenHash(*request.bearerToken), at, at + options_.sessionLifetime);
}

Response Api::changePassword(const Request& request) {
    const UnixSeconds at = now();
    const auto user = sessionUser(request, at);
    if (!user) return invalidSession();
    Credentials credentials;
    if (auto invalid = readCredentials(request.body, {.password = true}, credentials))
        return std::move(*invalid);
    const std::string hash = hasher_.hash(credentials.password);
    const auto lock = lockStorage();
    storage_->transaction([&] {
        storage_->setPasswordHash(*user, hash);
        // Whoever signed in with the old password is signed out.
        storage_->deleteOtherSessions(*user, sessionTokenHash(*request.bearerToken));
    });
    return jsonReply(200, json::object());
}

Response Api::signOut(const Request& request) {
    const UnixSeconds at = now();
    if (!sessionUser(request, at)) return invalidSession();
    const auto lock = lockStorage();
    storage_->deleteSession(sessionTokenHash(*request.bearerToken));
    return jsonReply(200, json::object());
}

Response Api::logEvent(const Request& request) {
    const UnixSeconds at = now();
    const std::optional<UserId> user = sessionUser(request, at);
    if (!user) return invalidSession();

    const auto body = parseObject(request.body);
    if (!body) return invalidField("body");
    const std::string* eventKey = stringField(*body, "eventKey");
    if (!eventKey || *eventKey != "SUBMIT_SCORE") return invalidField("eventKey");
    const auto attributes = body->find("attributes");
    if (attributes == body->end() || !attributes->is_object() || !attributes->contains("SCORE"))
        return invalidField("SCORE");
    const auto score = parseScore(attributes->at("SCORE"));
    if (!score) return invalidField("SCORE");
    std::optional<std::string> submission;
    if (const auto id = attributes->find("SUBMISSION"); id != attributes->end()) {
        if (!isValidSubmissionId(*id)) return invalidField("SUBMISSION");
        submission = submissionKey(*user, id->get<std::string>());
        const auto lock = lockStorage();
        if (submissionTaken(*storage_, *submission, at)) return jsonReply(200, json{{"repeated", true}});
    }
    {
        // The cheap check first: a player out of new bests for now spends no re-simulation. A score that
        // would not be a new best on any board goes on as ever.
        const auto lock = lockStorage();
        if (const auto wait = newBests_.full(*storage_, std::to_string(*user), at)) {
            const auto beats = [&](const std::optional<LeaderboardEntry>& best) {
                return !best || *score > best->score;
            };
            const bool verifiable = options_.verifier && attributes->contains("REPLAY");
            if (beats(storage_->entryOf(Board::All, *user)) ||
                (verifiable && beats(storage_->entryOf(Board::Verified, *user))))
                return throttled("SCORE", *wait);
        }
    }
    bool verified = false;
    // Re-simulation runs before the storage lock: it is the slow part, and other requests go on meanwhile.
    if (auto refusal = checkReplay(*user, *attributes, *score, verified)) return std::move(*refusal);

    const auto lock = lockStorage();
    storage_->transaction([&] {
        bool improved = storage_->submitScore(Board::All, *user, *score, at);
        if (verified) improved = storage_->submitScore(Board::Verified, *user, *score, at) || improved;
        if (improved) newBests_.take(*storage_, std::to_string(*user), at);
        if (submission) {
            const UnixSeconds window = submissionWindow(at);
            storage_->addToRate(kSubmissionScope, *submission, window, 1, window - kSubmissionWindow);
        }
    });
    return jsonReply(200, json::object());
}

std::optional<Response> Api::checkReplay(UserId user, const json& attributes, std::int64_t score,
                                         bool& verified) {
    // Without the requirement a replay only decides the verified board: a score it does not prove (another
    // score, over the limits, unreadable, another player's) is kept on the board of every score, never
    // lost for it.
    const auto unverified = [this]() -> std::optional<Response> {
        if (options_.requireReplay) return errorReply(400, "SCORE", "UNVERIFIED");
        return std::nullopt;
    };
    const auto replay = attributes.find("REPLAY");
    if (replay == attributes.end()) return unverified();
    if (!options_.verifier) return std::nullopt; // nothing here can check it: kept as unverified
    if (!replay->is_string()) return unverified();
    const auto text = base64Decode(replay->get_ref<const std::string&>());
    if (!text) return unverified();
    switch (verifyFor(user, *text, score)) {
    case ReplayCheck::proved:
        verified = true;
        return std::nullopt;
    case ReplayCheck::busy:
        return retryAfter(errorReply(503, "server", "BUSY"), 1);
    case ReplayCheck::notProved:
        break;
    }
    return unverified();
}

Api::ReplayCheck Api::verifyFor(UserId user, const std::string& text, std::int64_t score) {
    try {
        // Cheap checks before any queueing: the replay reads, stays within the work limits, and was
        // recorded by this account's player, so that one replay cannot prove scores of several accounts.
        const ReplaySummary summary = options_.verifier->inspect(text);
        std::optional<Account> account;
        {
            const auto lock = lockStorage();
            account = storage_->findAccountById(user);
        }
        if (!account || summary.player != account->displayName) return ReplayCheck::notProved;
    } catch (const ReplayRefused&) {
        return ReplayCheck::notProved;
    }
    {
        // One replay per account in verification: an account never holds more than one worker or
        // queue place, however fast it submits.
        std::lock_guard lock(verifyingMutex_);
        if (!verifying_.insert(user).second) return ReplayCheck::busy;
    }
    struct Release {
        Api& api;
        UserId user;
        ~Release() {
            std::lock_guard lock(api.verifyingMutex_);
            api.verifying_.erase(user);
        }
    } release{*this, user};
    try {
        return options_.verifier->scoreOf(text) == score ? ReplayCheck::proved : ReplayCheck::notProved;
    } catch (const ReplayRefused&) {
        return ReplayCheck::notProved;
    } catch (const VerifierBusy&) {
        return ReplayCheck::busy;
    }
}

Response Api::leaderboardEntries(const Request& request) {
    const auto codes = request.query.find("leaderboards");
    if (codes == request.query.end() || codes->second.empty()) return invalidField("leaderboards");
    const auto list = splitCommas(codes->second);
    for (const std::string& code : list)
        if (code != kLeaderboard) return errorReply(404, "leaderboard", "UNKNOWN");
    const auto player = request.query.find("player");
    const auto id = player == request.query.end() ? std::nullopt : parsePositiveInteger(player->second);
    if (!id) return invalidField("player");
    const auto board = queriedBoard(request);
    if (!board) return invalidField("verified");

    std::optional<LeaderboardEntry> entry;
    {
        const auto lock = lockStorage();
        entry = storage_->entryOf(*board, *id);
    }
    json rows = json::array();
    if (entry) rows.push_back(entryJson(*entry));
    return jsonReply(200, json{{std::string(kLeaderboard), rows}});
}

Response Api::leaderboardData(const Request& request, std::string_view code) {
    if (code != kLeaderboard) return errorReply(404, "leaderboard", "UNKNOWN");
    const auto countText = request.query.find("count");
    const auto count =
        countText == request.query.end() ? std::nullopt : parsePositiveInteger(countText->second);
    if (!count || *count > kMaxCount) return invalidField("count");
    const auto board = queriedBoard(request);
    if (!board) return invalidField("verified");

    std::vector<LeaderboardEntry> entries;
    {
        const auto lock = lockStorage();
        entries = storage_->topEntries(*board, static_cast<int>(*count));
    }
    json rows = json::array();
    for (const LeaderboardEntry& entry : entries)
        rows.push_back(entryJson(entry));
    return jsonReply(200, json{{"data", rows}});
}

Response Api::collect(const Request& request) {
    const auto body = parseObject(request.body);
    if (!body) return invalidField("body");
    const auto hits = body->find("hits");
    if (hits == body->end() || !hits->is_array() || hits->size() > kMaxHits) return invalidField("hits");
    std::vector<std::string> texts;
    texts.reserve(hits->size());
    for (const json& hit : *hits) {
        if (!hit.is_object()) return invalidField("hits");
        texts.push_back(hit.dump());
    }
    if (!texts.empty()) {
        const UnixSeconds at = now();
        const auto lock = lockStorage();
        if (const auto wait =
                hits_.take(*storage_, request.clientAddress, at, static_cast<std::int64_t>(texts.size())))
            return throttled("hits", *wait);
        // The table stays bounded, so analytics can never fill the disk that accounts and scores need.
        storage_->transaction([&] {
            storage_->addHits(texts, at);
            storage_->trimHits(options_.maxStoredHits, at - options_.hitRetention);
        });
    }
    return Response{204, {}, {}, {}};
}

} // namespace kd::backend
