// Fuzz target: the JSON body of POST /v1/auth/register. Every answer is well formed, only the known name is
// taken, and an account that registers can sign in with the same name and password.
#include "fuzz/targets/BackendFixture.h"
#include "fuzz/targets/FuzzCheck.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const std::string input(reinterpret_cast<const char*>(data), size);
    kd::fuzz::runOnFreshBackend([&](kd::fuzz::BackendFixture& backend) {
        const auto response = backend.post("/v1/auth/register", input, "");
        kd::fuzz::checkResponse(response, "register");
        if (response.status != 200 && response.status != 409) return;

        // Both answers come only after the body was read as an object with text fields.
        const auto request = nlohmann::json::parse(input);
        const std::string userName = request.at("userName").get<std::string>();
        if (response.status == 409) {
            check(userName == kd::fuzz::FuzzUserName, "only the known name is taken", userName);
            return;
        }
        const auto body = nlohmann::json::parse(response.body);
        check(body.value("userId", "") != std::to_string(backend.userId()), "a new account gets a new id");
        check(body.value("displayName", "") == request.at("displayName").get<std::string>(),
              "the display name is returned as sent");
        const nlohmann::json signIn{{"userName", userName}, {"password", request.at("password")}};
        const auto again = backend.post("/v1/auth/authenticate", signIn.dump(), "");
        check(again.status == 200, "a registered account signs in", again.body);
        check(nlohmann::json::parse(again.body).value("userId", "") == body.value("userId", ""),
              "sign-in finds the registered account");
    });
    return 0;
}
