// Building the JSON responses of the backend: successes and the {"error": {FIELD: VALUE}} records.
#pragma once

#include "backend/Api.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kd::backend {

/// A response with `status` and `body` serialised.
inline Response jsonReply(int status, const nlohmann::json& body) {
    return Response{status, body.dump(), {}, {}};
}

/// The error record {"error": {field: value}} with `status`.
inline Response errorReply(int status, const std::string& field, const std::string& value) {
    return jsonReply(status, nlohmann::json{{"error", {{field, value}}}});
}

/// `response` with a Retry-After header of `seconds`.
inline Response retryAfter(Response response, UnixSeconds seconds) {
    response.headers.emplace_back("Retry-After", std::to_string(seconds));
    return response;
}

/// 429 {"error": {field: "THROTTLED"}}, to be tried again in `wait` seconds.
inline Response throttled(const std::string& field, UnixSeconds wait) {
    return retryAfter(errorReply(429, field, "THROTTLED"), wait);
}

/// 400 naming the invalid field.
inline Response invalidField(const std::string& field) {
    return errorReply(400, field, "INVALID");
}

} // namespace kd::backend
