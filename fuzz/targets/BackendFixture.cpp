#include "fuzz/targets/BackendFixture.h"

#include "backend/service/PasswordHasher.h"
#include "backend/service/SessionTokens.h"
#include "backend/sqlite/SqliteStorage.h"
#include "fuzz/targets/FuzzCheck.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <memory>

namespace kd::fuzz {

namespace {

using backend::UnixSeconds;
using backend::UserId;

constexpr UnixSeconds Now = 1'700'000'000;

backend::PasswordCost cheapCost() {
    return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

// Opening a SQLite store and preparing its statements costs far more than one request, so every input
// shares one store and one Api over it. The Api keeps all its state in the store (failure counts too), so
// rolling the store back after each input leaves nothing of it behind.
struct SharedBackend {
    backend::sqlite::SqliteStorage* store = nullptr; // owned by `api`
    std::unique_ptr<backend::Api> api;
    UserId userId = 0;

    SharedBackend() {
        auto storage = std::make_unique<backend::sqlite::SqliteStorage>(":memory:");
        store = storage.get();
        const std::string hash = backend::PasswordHasher(cheapCost(), 1).hash(FuzzPassword);
        const auto id = storage->createAccount({FuzzUserName, FuzzDisplayName, std::string("DE"), hash, Now});
        check(id.has_value(), "the known account is created");
        userId = *id;
        storage->createSession(backend::sessionTokenHash(FuzzToken), userId, Now + 3600);

        backend::ApiOptions options;
        options.passwordCost = cheapCost();
        options.maxConcurrentHashes = 1;
        options.clock = [] { return Now; };
        api = std::make_unique<backend::Api>(std::move(storage), std::move(options));
    }
};

// Thrown at the end of each input to roll its transaction back.
struct UndoInput {};

} // namespace

backend::Response BackendFixture::post(const std::string& path, const std::string& body,
                                       const std::string& token) {
    backend::Request request{"POST", path, {}, std::nullopt, body, "198.51.100.7"};
    if (!token.empty()) request.bearerToken = token;
    return api_.handle(request);
}

backend::Response BackendFixture::get(const std::string& path,
                                      const std::map<std::string, std::string>& query) {
    return api_.handle(backend::Request{"GET", path, query, std::nullopt, {}, "198.51.100.7"});
}

void runOnFreshBackend(const std::function<void(BackendFixture&)>& work) {
    static SharedBackend shared;
    BackendFixture fixture(*shared.api, shared.userId);
    try {
        shared.store->transaction([&] {
            work(fixture);
            throw UndoInput{};
        });
    } catch (const UndoInput&) {
    }
}

void checkResponse(const backend::Response& response, const char* what) {
    const std::string context = std::string(what) + " answered " + std::to_string(response.status);
    check(response.status != 500, "a healthy store never fails a request", context + ": " + response.logNote);
    check(response.status >= 200 && response.status < 500, "the status is a success or a client error",
          context);
    if (response.status == 204) {
        check(response.body.empty(), "a 204 has no body", context);
        return;
    }
    const auto body = nlohmann::json::parse(response.body, nullptr, false);
    check(!body.is_discarded() && body.is_object(), "the body is a JSON object",
          context + ": " + response.body);
    if (response.status >= 400) {
        const auto error = body.find("error");
        check(error != body.end() && error->is_object() && error->size() == 1, "an error names one field",
              context + ": " + response.body);
    }
}

} // namespace kd::fuzz
