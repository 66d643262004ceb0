// Fuzz target: the JSON body of POST /v1/auth/authenticate. Every answer is well formed, and a sign-in that
// succeeds hands out a token that the events route accepts.
#include "fuzz/targets/BackendFixture.h"
#include "fuzz/targets/FuzzCheck.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    kd::fuzz::runOnFreshBackend([&](kd::fuzz::BackendFixture& backend) {
        const auto response =
            backend.post("/v1/auth/authenticate", std::string(reinterpret_cast<const char*>(data), size), "");
        kd::fuzz::checkResponse(response, "authenticate");
        if (response.status != 200) return;

        const auto body = nlohmann::json::parse(response.body);
        check(body.value("userId", "") == std::to_string(backend.userId()), "the known account signed in",
              response.body);
        check(body.value("displayName", "") == kd::fuzz::FuzzDisplayName, "the display name is returned");
        const std::string token = body.value("authToken", "");
        check(!token.empty(), "a sign-in hands out a token");
        const auto submit =
            backend.post("/v1/events", R"({"eventKey":"SUBMIT_SCORE","attributes":{"SCORE":"7"}})", token);
        check(submit.status == 200, "the new token is accepted", submit.body);
    });
    return 0;
}
