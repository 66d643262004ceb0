// Fuzz target: the road-groups file. Any text either yields valid groups or a RoadGroupsError naming the
// file; the one-pass reader accepts only what the JSON document's check accepts, with the same values.
#include "fuzz/targets/FuzzCheck.h"
#include "game/world/RoadGroups.h"
#include "game/world/RoadGroupsReader.h"

#include <bit>
#include <optional>
#include <vector>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Same groups, objects, types, directions and coordinates to the bit (a -0 against a +0 counts).
bool sameGroups(const std::vector<kd::RoadGroup>& a, const std::vector<kd::RoadGroup>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t g = 0; g < a.size(); ++g) {
        if (a[g].name != b[g].name || a[g].objects.size() != b[g].objects.size()) return false;
        for (std::size_t o = 0; o < a[g].objects.size(); ++o) {
            const auto& x = a[g].objects[o];
            const auto& y = b[g].objects[o];
            if (x.type != y.type || x.up != y.up ||
                std::bit_cast<std::uint32_t>(x.x) != std::bit_cast<std::uint32_t>(y.x) ||
                std::bit_cast<std::uint32_t>(x.y) != std::bit_cast<std::uint32_t>(y.y))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The one-pass reader against the document's check.
    const std::optional<std::vector<kd::RoadGroup>> plain = kd::ReadPlainRoadGroups(text);
    if (plain) {
        try {
            check(sameGroups(*plain, kd::ParseRoadGroupsDocument(text, "fuzz.json")),
                  "the one-pass reader reads what the document check reads");
        } catch (const kd::RoadGroupsError& error) {
            check(false, "the one-pass reader accepted a refused file", error.what());
        }
    }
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
