// Road object groups: the data file of traffic and pickups that the road scroller puts on each new segment.
#pragma once

#include "game/world/RoadLanes.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kd {

/// What a road object is.
enum class RoadObjectType { Traffic, Jewel, Fuel, Invincibility };

/// One object of a group, in the local coordinates of its road segment.
struct RoadObject {
    RoadObjectType type = RoadObjectType::Jewel;
    float x = 0.0f; ///< local x; a lane index gives the lane centre (-1.8, -0.6, 0.6, 1.8)
    float y = 0.0f; ///< local y along the segment, 0 to 14
    bool up = true; ///< traffic only: drives up the road (true) or down towards the player (false)
};

/// A named group of road objects, placed on one segment as a whole.
struct RoadGroup {
    std::string name;
    std::vector<RoadObject> objects;
};

/// Length of a road segment; object y lies in 0..RoadSegmentLength.
inline constexpr float RoadSegmentLength = 14.0f;

/// A refused road-groups file. what() is one line naming the file, and where known the group, object and key.
class RoadGroupsError : public std::runtime_error {
public:
    RoadGroupsError(std::string file, std::optional<std::size_t> group, std::optional<std::size_t> object,
                    std::string key, const std::string& problem);

    const std::string& file() const { return _file; }
    /// Index of the offending group in "groups", when the fault lies inside one.
    std::optional<std::size_t> group() const { return _group; }
    /// Index of the offending object in that group's "objects", when the fault lies inside one.
    std::optional<std::size_t> object() const { return _object; }
    /// The offending key, empty when the fault is not about one key.
    const std::string& key() const { return _key; }

private:
    std::string _file;
    std::optional<std::size_t> _group;
    std::optional<std::size_t> _object;
    std::string _key;
};

/// Parses and validates the JSON text of a road-groups file; `fileName` only names it in errors.
/// Throws RoadGroupsError on any fault.
std::vector<RoadGroup> ParseRoadGroups(std::string_view text, const std::string& fileName);

/// The largest road-groups file read; the shipped one is a few KiB.
inline constexpr std::size_t MaxRoadGroupsBytes = 16u << 20;

/// Reads, parses and validates a road-groups file. Throws RoadGroupsError, also when it cannot be read.
std::vector<RoadGroup> LoadRoadGroups(const std::filesystem::path& file);

/// The file's name for a type ("traffic", "jewel", "fuel", "invincibility").
std::string_view RoadObjectTypeName(RoadObjectType type);

} // namespace kd
