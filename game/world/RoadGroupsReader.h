// The two readers behind ParseRoadGroups: a single pass over the text for a file in the plain form the game
// ships and writes, and the JSON document's full check, which reads anything and refuses with the place.
#pragma once

#include "game/world/RoadGroups.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kd {

/// Reads a road-groups file in one pass without building a JSON document. It takes a valid file whose
/// strings are plain ASCII (no escapes) and whose numbers are short, and gives the groups exactly as
/// ParseRoadGroupsDocument would. Anything else (a fault, or a form it leaves to the full check: escapes,
/// non-ASCII text, long integers, a byte order mark) gives nullopt.
std::optional<std::vector<RoadGroup>> ReadPlainRoadGroups(std::string_view text);

/// Parses the text as a JSON document and checks it against the file format, refusing any fault with
/// RoadGroupsError naming the file and where known the group, object and key.
std::vector<RoadGroup> ParseRoadGroupsDocument(std::string_view text, const std::string& fileName);

} // namespace kd
