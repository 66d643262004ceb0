// Fuzz target: the JSON body of POST /v1/collect. Every answer is well formed: 204 for stored hits, or a
// refusal naming the body or the hits.
#include "fuzz/targets/BackendFixture.h"
#include "fuzz/targets/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kd::fuzz::runOnFreshBackend([&](kd::fuzz::BackendFixture& backend) {
        const auto response =
            backend.post("/v1/collect", std::string(reinterpret_cast<const char*>(data), size), "");
        kd::fuzz::checkResponse(response, "collect");
        kd::fuzz::check(response.status == 204 || response.status == 400 || response.status == 413,
                        "collect stores hits or refuses them", std::to_string(response.status));
    });
    return 0;
}
