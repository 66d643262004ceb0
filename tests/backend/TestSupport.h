// Shared helpers of the backend tests: a temporary folder, a settable clock and short request builders.
#pragma once

#include "backend/Api.h"
#include "backend/sqlite/SqliteStorage.h"
#include "support/TempFolder.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace kd::backend::test {

using kd::test::TempFolder;

/// Options with a cheap Argon2id cost and a clock the test moves by hand.
inline ApiOptions cheapOptions(const std::shared_ptr<UnixSeconds>& clock) {
    ApiOptions options;
    options.passwordCost = PasswordCost{1, 8 * 1024};
    options.clock = [clock] { return *clock; };
    return options;
}

/// A request with a JSON body.
inline Request post(const std::string& path, const nlohmann::json& body,
                    std::optional<std::string> token = std::nullopt,
                    const std::string& address = "10.0.0.1") {
    return Request{"POST", path, {}, std::move(token), body.dump(), address};
}

/// A GET request with query parameters.
inline Request get(const std::string& path, std::map<std::string, std::string> query = {}) {
    return Request{"GET", path, std::move(query), std::nullopt, {}, "10.0.0.1"};
}

/// The response body parsed (null for an empty body).
inline nlohmann::json bodyOf(const Response& response) {
    if (response.body.empty()) return nullptr;
    return nlohmann::json::parse(response.body);
}

/// The error record {"error": {field: value}}.
inline nlohmann::json errorRecord(const std::string& field, const std::string& value) {
    return nlohmann::json{{"error", {{field, value}}}};
}

} // namespace kd::backend::test
