// Fuzz target: the road-groups file. Any text either yields valid groups or a RoadGroupsError naming the
// file.
#include "fuzz/targets/FuzzCheck.h"
#include "game/world/RoadGroups.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto groups = kd::ParseRoadGroups(text, "fuzz.json");
        check(!groups.empty(), "an accepted file holds a group");
        for (const auto& group : groups) {
            for (const auto& object : group.objects) {
                check(std::isfinite(object.x), "object x is finite");
                check(object.y >= 0.0f && object.y <= kd::RoadSegmentLength, "object y lies on the segment");
                check(object.up || object.type == kd::RoadObjectType::Traffic, "only traffic drives down");
            }
        }
    } catch (const kd::RoadGroupsError& error) {
        const std::string what = error.what();
        check(what.starts_with("fuzz.json:"), "a refusal names the file", what);
        check(error.file() == "fuzz.json", "the error carries the file name");
    }
    return 0;
}
