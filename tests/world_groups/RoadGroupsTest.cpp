// The road-groups file format: what it accepts, and that every refusal names the file, group, object and key.
#include "game/world/RoadGroups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kd {
namespace {

TEST(RoadGroupsParse, ReadsLanesCoordinatesTypesAndDirection) {
    const auto groups = ParseRoadGroups(R"({"groups": [
        {"name": "a", "objects": [
            {"type": "traffic", "lane": 0, "y": 0},
            {"type": "traffic", "lane": 1, "y": 14, "up": false},
            {"type": "jewel", "lane": 2, "y": 3.5},
            {"type": "fuel", "lane": 3, "y": 7},
            {"type": "invincibility", "x": -0.25, "y": 2},
            {"type": "traffic", "x": 1, "y": 1, "up": true}]},
        {"name": "empty", "objects": []}]})",
                                        "g.json");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "a");
    EXPECT_EQ(groups[1].name, "empty");
    EXPECT_TRUE(groups[1].objects.empty());
    const auto& o = groups[0].objects;
    ASSERT_EQ(o.size(), 6u);
    const RoadObjectType types[] = {RoadObjectType::Traffic,       RoadObjectType::Traffic,
                                    RoadObjectType::Jewel,         RoadObjectType::Fuel,
                                    RoadObjectType::Invincibility, RoadObjectType::Traffic};
    const float xs[] = {-1.8f, -0.6f, 0.6f, 1.8f, -0.25f, 1.0f};
    const float ys[] = {0.0f, 14.0f, 3.5f, 7.0f, 2.0f, 1.0f};
    const bool ups[] = {true, false, true, true, true, true};
    for (std::size_t i = 0; i < o.size(); ++i) {
        EXPECT_EQ(o[i].type, types[i]) << i;
        EXPECT_FLOAT_EQ(o[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(o[i].y, ys[i]) << i;
        EXPECT_EQ(o[i].up, ups[i]) << i;
    }
}

struct Refusal {
    const char* text;
    std::optional<std::size_t> group;
    std::optional<std::size_t> object;
    const char* key;
    const char* says; // a piece of the message
};

// One group around a faulty object, so that each case reads as the one thing it gets wrong.
std::string withObject(const std::string& object) {
    return R"({"groups": [{"name": "ok", "objects": [{"type": "jewel", "lane": 0, "y": 1}]},
                          {"name": "bad", "objects": [{"type": "jewel", "lane": 1, "y": 2}, )" +
           object + "]}]}";
}

TEST(RoadGroupsParse, RefusesEachBreachOfTheFormatWithItsPlace) {
    const std::string lane4 = withObject(R"({"type": "traffic", "lane": 4, "y": 2})");
    const std::string laneMinus = withObject(R"({"type": "traffic", "lane": -1, "y": 2})");
    const std::string laneFloat = withObject(R"({"type": "traffic", "lane": 1.5, "y": 2})");
    const std::string laneText = withObject(R"({"type": "traffic", "lane": "1", "y": 2})");
    const std::string both = withObject(R"({"type": "traffic", "lane": 1, "x": 0.6, "y": 2})");
    const std::string neither = withObject(R"({"type": "traffic", "y": 2})");
    const std::string yLow = withObject(R"({"type": "fuel", "lane": 1, "y": -0.1})");
    const std::string yHigh = withObject(R"({"type": "fuel", "lane": 1, "y": 14.01})");
    const std::string yText = withObject(R"({"type": "fuel", "lane": 1, "y": "3"})");
    const std::string yMissing = withObject(R"({"type": "fuel", "lane": 1})");
    const std::string xText = withObject(R"({"type": "fuel", "x": "left", "y": 3})");
    const std::string upOnJewel = withObject(R"({"type": "jewel", "lane": 1, "y": 3, "up": false})");
    const std::string upText = withObject(R"({"type": "traffic", "lane": 1, "y": 3, "up": "no"})");
    const std::string unknownKey = withObject(R"({"type": "traffic", "lane": 1, "y": 3, "speed": 2})");
    const std::string typeMissing = withObject(R"({"lane": 1, "y": 3})");
    const std::string typeUnknown = withObject(R"({"type": "police", "lane": 1, "y": 3})");
    const std::string typeNumber = withObject(R"({"type": 1, "lane": 1, "y": 3})");
    const std::string notObject = withObject("[1, 2]");
    const std::string twice = withObject(R"({"type": "traffic", "lane": 1, "lane": 2, "y": 3})");

    const Refusal cases[] = {
        {lane4.c_str(), 1, 1, "lane", "4 is outside 0..3"},
        {laneMinus.c_str(), 1, 1, "lane", "-1 is outside 0..3"},
        {laneFloat.c_str(), 1, 1, "lane", "expected an integer lane index, got a number"},
        {laneText.c_str(), 1, 1, "lane", "got a text"},
        {both.c_str(), 1, 1, "x", "not both"},
        {neither.c_str(), 1, 1, "lane", "missing"},
        {yLow.c_str(), 1, 1, "y", "outside 0..14"},
        {yHigh.c_str(), 1, 1, "y", "outside 0..14"},
        {yText.c_str(), 1, 1, "y", "expected a number, got a text"},
        {yMissing.c_str(), 1, 1, "y", "missing"},
        {xText.c_str(), 1, 1, "x", "expected a number"},
        {upOnJewel.c_str(), 1, 1, "up", "only traffic"},
        {upText.c_str(), 1, 1, "up", "expected a boolean"},
        {unknownKey.c_str(), 1, 1, "speed", "unknown key"},
        {typeMissing.c_str(), 1, 1, "type", "missing"},
        {typeUnknown.c_str(), 1, 1, "type", "\"police\" is not one of"},
        {typeNumber.c_str(), 1, 1, "type", "expected a text"},
        {notObject.c_str(), 1, 1, "", "expected an object, got an array"},
        {twice.c_str(), 1, 1, "lane", "given twice"},
        {R"({"groups": [{"name": "g", "objects": [], "weight": 2}]})", 0, std::nullopt, "weight",
         "unknown key"},
        {R"({"groups": [{"objects": []}]})", 0, std::nullopt, "name", "missing"},
        {R"({"groups": [{"name": 3, "objects": []}]})", 0, std::nullopt, "name", "expected a text"},
        {R"({"groups": [{"name": "g"}]})", 0, std::nullopt, "objects", "missing"},
        {R"({"groups": [{"name": "g", "objects": {}}]})", 0, std::nullopt, "objects", "expected an array"},
        {R"({"groups": [{"name": "g", "objects": []}, 5]})", 1, std::nullopt, "", "expected an object"},
        {R"({"groups": [{"name": "g", "name": "h", "objects": []}]})", 0, std::nullopt, "name",
         "given twice"},
        {R"({"groups": []})", std::nullopt, std::nullopt, "groups", "at least one group"},
        {R"({"groups": {}})", std::nullopt, std::nullopt, "groups", "expected an array"},
        {R"({})", std::nullopt, std::nullopt, "groups", "missing"},
        {R"({"groups": [{"name": "g", "objects": []}], "version": 1})", std::nullopt, std::nullopt, "version",
         "unknown key"},
        {R"([])", std::nullopt, std::nullopt, "", "expected an object"},
    };
    for (const auto& c : cases) {
        try {
            ParseRoadGroups(c.text, "road.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RoadGroupsError& e) {
            const std::string message = e.what();
            EXPECT_EQ(e.file(), "road.json") << message;
            EXPECT_EQ(e.group(), c.group) << message;
            EXPECT_EQ(e.object(), c.object) << message;
            EXPECT_EQ(e.key(), c.key) << message;
            EXPECT_EQ(message.rfind("road.json:", 0), 0u) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            if (c.group) {
                EXPECT_NE(message.find("groups[" + std::to_string(*c.group) + "]"), std::string::npos);
            }
            if (c.object) {
                EXPECT_NE(message.find("objects[" + std::to_string(*c.object) + "]"), std::string::npos);
            }
            if (*c.key) {
                EXPECT_NE(message.find(std::string("key \"") + c.key + "\""), std::string::npos);
            }
        }
    }
}

TEST(RoadGroupsParse, NamesTheGroupInTheMessageWhenItHasOne) {
    try {
        ParseRoadGroups(withObject(R"({"type": "traffic", "lane": 9, "y": 2})"), "road.json");
        FAIL() << "accepted";
    } catch (const RoadGroupsError& e) {
        EXPECT_STREQ(e.what(), "road.json: groups[1] (\"bad\"), objects[1], key \"lane\": 9 is outside 0..3");
    }
}

TEST(RoadGroupsParse, MalformedJsonGivesLineAndColumn) {
    const char* cases[][2] = {
        {"{\"groups\": [\n  {\"name\": \"a\",, \"objects\": []}\n]}", "road.json:2:16: malformed JSON"},
        {"", "road.json:1:1: malformed JSON"},
        {"{\"groups\": [\n", "road.json:2:1: malformed JSON"},
        {"1e999", "road.json: malformed JSON"},
    };
    for (const auto& [text, start] : cases) {
        try {
            ParseRoadGroups(text, "road.json");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const RoadGroupsError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
            EXPECT_FALSE(e.group().has_value());
        }
    }
    // A coordinate beyond the float range would narrow to infinity: refused at its place.
    try {
        ParseRoadGroups(R"({"groups":[{"name":"","objects":[{"type":"jewel","x":1e39,"y":0}]}]})",
                        "road.json");
        ADD_FAILURE() << "accepted an x beyond the float range";
    } catch (const RoadGroupsError& e) {
        EXPECT_EQ(e.group(), 0u);
        EXPECT_NE(std::string(e.what()).find("not a finite number"), std::string::npos) << e.what();
    }
}

TEST(RoadGroupsLoad, ReadsAFileAndRefusesOneThatCannotBeRead) {
    const auto folder = std::filesystem::path(KD_BINARY_DIR) / "world_groups_files";
    std::filesystem::create_directories(folder);
    const auto file = folder / "two.json";
    std::ofstream(file) << R"({"groups": [{"name": "x", "objects": [{"type": "fuel", "lane": 2, "y": 5}]}]})";
    const auto groups = LoadRoadGroups(file);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FLOAT_EQ(groups[0].objects.at(0).x, 0.6f);

    for (const auto& bad : {folder / "missing.json", folder}) {
        try {
            LoadRoadGroups(bad);
            ADD_FAILURE() << "read " << bad;
        } catch (const RoadGroupsError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(bad.string() + ":", 0), 0u) << e.what();
        }
    }
}

} // namespace
} // namespace kd
