// Road-groups file: JSON parsing, validation against the file format, and precise refusals; reading the
// file and choosing between the plain reader and the document's full check.
#include "game/world/RoadGroups.h"

#include "game/world/RoadGroupsReader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

namespace kd {
namespace {

using nlohmann::json;

std::string describe(const std::string& file, std::optional<std::size_t> group, const std::string& groupName,
                     std::optional<std::size_t> object, const std::string& key, const std::string& problem) {
    std::string text = file + ":";
    if (group) {
        text += " groups[" + std::to_string(*group) + "]";
        if (!groupName.empty()) text += " (\"" + groupName + "\")";
        text += ",";
    }
    if (object) text += " objects[" + std::to_string(*object) + "],";
    if (!key.empty()) text += " key \"" + key + "\":";
    return text + " " + problem;
}

// Where in the file a check is: the file, the group and object indexes, the group's name once known.
struct Place {
    const std::string& file;
    std::optional<std::size_t> group;
    std::string groupName;
    std::optional<std::size_t> object;

    [[noreturn]] void fail(const std::string& key, const std::string& problem) const {
        throw RoadGroupsError(file, group, object, key,
                              describe(file, group, groupName, object, key, problem));
    }
};

const char* jsonKind(const json& value) {
    if (value.is_number_integer()) return "an integer";
    if (value.is_number()) return "a number";
    if (value.is_string()) return "a text";
    if (value.is_boolean()) return "a boolean";
    if (value.is_array()) return "an array";
    if (value.is_object()) return "an object";
    return "null";
}

void refuseUnknownKeys(const json& object, std::initializer_list<const char*> allowed, const Place& place) {
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* name : allowed)
            known = known || key == name;
        if (!known) place.fail(key, "unknown key");
    }
}

const json& required(const json& object, const char* key, const Place& place) {
    const auto found = object.find(key);
    if (found == object.end()) place.fail(key, "missing");
    return *found;
}

[[noreturn]] void wrongType(const json& value, const char* key, const char* expected, const Place& place) {
    place.fail(key, std::string("expected ") + expected + ", got " + jsonKind(value));
}

float finiteNumber(const json& value, const char* key, const Place& place) {
    if (!value.is_number()) wrongType(value, key, "a number", place);
    const double number = value.get<double>();
    // Checked against the float range too: a double beyond it would narrow to infinity.
    if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max())
        place.fail(key, "not a finite number");
    return static_cast<float>(number);
}

RoadObjectType parseType(const json& value, const Place& place) {
    if (!value.is_string()) wrongType(value, "type", "a text", place);
    const auto& name = value.get_ref<const std::string&>();
    for (const auto type : {RoadObjectType::Traffic, RoadObjectType::Jewel, RoadObjectType::Fuel,
                            RoadObjectType::Invincibility})
        if (name == RoadObjectTypeName(type)) return type;
    place.fail("type", "\"" + name + "\" is not one of traffic, jewel, fuel, invincibility");
}

RoadObject parseObject(const json& value, const Place& place) {
    if (!value.is_object()) place.fail("", std::string("expected an object, got ") + jsonKind(value));
    refuseUnknownKeys(value, {"type", "lane", "x", "y", "up"}, place);

    RoadObject object;
    object.type = parseType(required(value, "type", place), place);

    const bool hasLane = value.contains("lane");
    const bool hasX = value.contains("x");
    if (hasLane && hasX) place.fail("x", "give either \"lane\" or \"x\", not both");
    if (!hasLane && !hasX) place.fail("lane", "missing (give \"lane\" or \"x\")");
    if (hasLane) {
        const json& lane = value.at("lane");
        if (!lane.is_number_integer()) wrongType(lane, "lane", "an integer lane index", place);
        const auto index = lane.get<long long>();
        if (index < 0 || index > 3) place.fail("lane", std::to_string(index) + " is outside 0..3");
        object.x = RoadLaneX[static_cast<std::size_t>(index)];
    } else {
        object.x = finiteNumber(value.at("x"), "x", place);
    }

    const json& y = required(value, "y", place);
    object.y = finiteNumber(y, "y", place);
    if (object.y < 0.0f || object.y > RoadSegmentLength) place.fail("y", y.dump() + " is outside 0..14");

    if (value.contains("up")) {
        if (object.type != RoadObjectType::Traffic) place.fail("up", "only traffic objects have \"up\"");
        const json& up = value.at("up");
        if (!up.is_boolean()) wrongType(up, "up", "a boolean", place);
        object.up = up.get<bool>();
    }
    return object;
}

RoadGroup parseGroup(const json& value, Place place) {
    if (!value.is_object()) place.fail("", std::string("expected an object, got ") + jsonKind(value));
    if (const auto name = value.find("name"); name != value.end() && name->is_string())
        place.groupName = name->get<std::string>();
    refuseUnknownKeys(value, {"name", "objects"}, place);

    RoadGroup group;
    const json& name = required(value, "name", place);
    if (!name.is_string()) wrongType(name, "name", "a text", place);
    group.name = name.get<std::string>();

    const json& objects = required(value, "objects", place);
    if (!objects.is_array()) wrongType(objects, "objects", "an array", place);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        place.object = i;
        group.objects.push_back(parseObject(objects[i], place));
    }
    return group;
}

// Tracks the parser's path so that a key given twice in one object, which JSON readers silently
// collapse to its last value, is refused with the group and object it sits in.
class DuplicateKeyFinder {
public:
    // The parser reports a container's start and end at its own depth, and its keys and elements one deeper.
    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        const auto level = static_cast<std::size_t>(depth);
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            countElement(level);
            _frames.resize(level + 1);
            _frames[level] = Frame{event == json::parse_event_t::array_start, 0, {}};
            break;
        case json::parse_event_t::key:
            if (level > 0 && level - 1 < _frames.size() &&
                !_frames[level - 1].keys.insert(parsed.get<std::string>()).second && !_duplicate) {
                _duplicate = parsed.get<std::string>();
                _group = index(1);
                _object = index(3);
            }
            break;
        case json::parse_event_t::value:
            countElement(level);
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            _frames.resize(level);
            break;
        }
        return true;
    }

    void check(const std::string& file) const {
        if (!_duplicate) return;
        throw RoadGroupsError(file, _group, _object, *_duplicate,
                              describe(file, _group, "", _object, *_duplicate, "given twice"));
    }

private:
    struct Frame {
        bool array = false;
        std::size_t count = 0;
        std::set<std::string> keys;
    };

    // A value or container at `level` is an element of the container one level up, if that is an array.
    void countElement(std::size_t level) {
        if (level > 0 && level - 1 < _frames.size() && _frames[level - 1].array) ++_frames[level - 1].count;
    }
    // The index within the array at `level` ("groups" is level 1, a group's "objects" level 3).
    std::optional<std::size_t> index(std::size_t level) const {
        if (level < _frames.size() && _frames[level].array && _frames[level].count > 0)
            return _frames[level].count - 1;
        return std::nullopt;
    }

    std::vector<Frame> _frames;
    std::optional<std::string> _duplicate;
    std::optional<std::size_t> _group;
    std::optional<std::size_t> _object;
};

std::string lineAndColumn(std::string_view text, std::size_t byte) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

} // namespace

RoadGroupsError::RoadGroupsError(std::string file, std::optional<std::size_t> group,
                                 std::optional<std::size_t> object, std::string key,
                                 const std::string& problem)
    : std::runtime_error(problem), _file(std::move(file)), _group(group), _object(object),
      _key(std::move(key)) {}

std::string_view RoadObjectTypeName(RoadObjectType type) {
    switch (type) {
    case RoadObjectType::Traffic:
        return "traffic";
    case RoadObjectType::Jewel:
        return "jewel";
    case RoadObjectType::Fuel:
        return "fuel";
    case RoadObjectType::Invincibility:
        return "invincibility";
    }
    return "unknown";
}

std::vector<RoadGroup> ParseRoadGroups(std::string_view text, const std::string& fileName) {
    // A plain file (the shipped one) is read in one pass; anything else, faults included, goes through the
    // JSON document's check, which gives every refusal its place.
    if (auto groups = ReadPlainRoadGroups(text)) return std::move(*groups);
    return ParseRoadGroupsDocument(text, fileName);
}

std::vector<RoadGroup> ParseRoadGroupsDocument(std::string_view text, const std::string& fileName) {
    DuplicateKeyFinder duplicates;
    json document;
    try {
        document = json::parse(text.begin(), text.end(), std::ref(duplicates));
    } catch (const json::parse_error& error) {
        // The library's own text starts with its exception id; keep only the part after "parse error".
        std::string reason = error.what();
        if (const auto colon = reason.find(": "); colon != std::string::npos)
            reason = reason.substr(colon + 2);
        const std::size_t at = error.byte > 0 ? error.byte - 1 : 0;
        throw RoadGroupsError(fileName, std::nullopt, std::nullopt, "",
                              fileName + ":" + lineAndColumn(text, at) + ": malformed JSON: " + reason);
    } catch (const json::exception& error) {
        // Numbers beyond what JSON numbers can hold ("1e999") are refused like malformed text.
        std::string reason = error.what();
        if (const auto colon = reason.find("] "); colon != std::string::npos)
            reason = reason.substr(colon + 2);
        throw RoadGroupsError(fileName, std::nullopt, std::nullopt, "",
                              fileName + ": malformed JSON: " + reason);
    }
    duplicates.check(fileName);

    const Place top{fileName, std::nullopt, "", std::nullopt};
    if (!document.is_object()) top.fail("", std::string("expected an object, got ") + jsonKind(document));
    refuseUnknownKeys(document, {"groups"}, top);
    const json& groups = required(document, "groups", top);
    if (!groups.is_array()) wrongType(groups, "groups", "an array", top);
    if (groups.empty()) top.fail("groups", "needs at least one group");

    std::vector<RoadGroup> result;
    for (std::size_t i = 0; i < groups.size(); ++i)
        result.push_back(parseGroup(groups[i], {fileName, i, "", {}}));
    return result;
}

std::vector<RoadGroup> LoadRoadGroups(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        throw RoadGroupsError(name, std::nullopt, std::nullopt, "", name + ": is a folder, not a file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw RoadGroupsError(name, std::nullopt, std::nullopt, "", name + ": cannot be read");
    // Read no further than the bound: a device that never ends is refused like a file that is too large.
    std::string text;
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (text.size() + static_cast<std::size_t>(in.gcount()) > MaxRoadGroupsBytes)
            throw RoadGroupsError(name, std::nullopt, std::nullopt, "",
                                  name + ": is larger than " + std::to_string(MaxRoadGroupsBytes) + " bytes");
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw RoadGroupsError(name, std::nullopt, std::nullopt, "", name + ": cannot be read");
    return ParseRoadGroups(text, name);
}

} // namespace kd
