// The backend as each fuzz input finds it: an Api over a store that holds one known account with an open
// session, and to which nothing of an earlier input has stuck.
#pragma once

#include "backend/Api.h"

#include <functional>
#include <map>
#include <string>

namespace kd::fuzz {

/// The known account and its session token.
inline constexpr const char* FuzzUserName = "Boband";
inline constexpr const char* FuzzPassword = "correct horse";
inline constexpr const char* FuzzDisplayName = "Bob";
inline constexpr const char* FuzzToken = "fuzz-session-token";

/// Requests to the Api of one input.
class BackendFixture {
public:
    /// Answers a POST to `path` with `body`, sent with `token` as bearer token (none when empty).
    backend::Response post(const std::string& path, const std::string& body,
                           const std::string& token = FuzzToken);
    /// Answers a GET to `path` with the query parameters `query`.
    backend::Response get(const std::string& path, const std::map<std::string, std::string>& query);
    /// The id of the known account.
    backend::UserId userId() const { return userId_; }

private:
    friend void runOnFreshBackend(const std::function<void(BackendFixture&)>& work);
    BackendFixture(backend::Api& api, backend::UserId userId) : api_(api), userId_(userId) {}

    backend::Api& api_;
    backend::UserId userId_;
};

/// Runs `work` on the process's Api (fixed clock, cheapest Argon2id cost) over its in-memory store, inside
/// a transaction that is rolled back afterwards.
void runOnFreshBackend(const std::function<void(BackendFixture&)>& work);

/// Aborts unless `response` is well formed: not a 500, and a JSON object body (an empty one for 204).
void checkResponse(const backend::Response& response, const char* what);

} // namespace kd::fuzz
