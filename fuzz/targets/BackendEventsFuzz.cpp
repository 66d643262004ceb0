// Fuzz target: the JSON body of POST /v1/events with a valid session. Every answer is well formed, and an
// accepted score puts the player on the leaderboard.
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
            backend.post("/v1/events", std::string(reinterpret_cast<const char*>(data), size));
        kd::fuzz::checkResponse(response, "events");
        check(response.status != 401, "the fixture's session is valid");
        if (response.status != 200) return;

        const auto entries =
            backend.get("/v1/leaderboards/entries",
                        {{"leaderboards", "HIGH_SCORE"}, {"player", std::to_string(backend.userId())}});
        kd::fuzz::checkResponse(entries, "entries");
        check(entries.status == 200, "the player's entry can be read", entries.body);
        const auto rows = nlohmann::json::parse(entries.body).at("HIGH_SCORE");
        check(rows.size() == 1 && rows[0].at("rank") == 1, "an accepted score ranks the only player first",
              entries.body);
    });
    return 0;
}
