// The one-pass reader of plain road-groups files: it reads the shipped file and plain files to exactly what
// the JSON document's check reads, and gives up on every fault and on every form it leaves to that check,
// so that refusals keep their full text.
#include "game/world/RoadGroupsReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace kd {
namespace {

std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Same values to the bit: a reader that turned "-0" into -0.0f or rounded differently shows here.
void expectSame(const std::vector<RoadGroup>& a, const std::vector<RoadGroup>& b, const std::string& text) {
    ASSERT_EQ(a.size(), b.size()) << text;
    for (std::size_t g = 0; g < a.size(); ++g) {
        EXPECT_EQ(a[g].name, b[g].name) << text;
        ASSERT_EQ(a[g].objects.size(), b[g].objects.size()) << text;
        for (std::size_t o = 0; o < a[g].objects.size(); ++o) {
            const RoadObject& x = a[g].objects[o];
            const RoadObject& y = b[g].objects[o];
            EXPECT_EQ(x.type, y.type) << text;
            EXPECT_EQ(x.up, y.up) << text;
            EXPECT_EQ(bits(x.x), bits(y.x)) << text << " x " << x.x << " vs " << y.x;
            EXPECT_EQ(bits(x.y), bits(y.y)) << text << " y " << x.y << " vs " << y.y;
        }
    }
}

std::string shippedText() {
    std::ifstream in(KD_SOURCE_DIR "/assets/road_groups.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string oneObject(const std::string& object) {
    return R"({"groups": [{"name": "g", "objects": [)" + object + "]}]}";
}

TEST(PlainRoadGroups, ReadsTheShippedFileAsTheDocumentCheckDoes) {
    const std::string text = shippedText();
    const auto plain = ReadPlainRoadGroups(text);
    ASSERT_TRUE(plain.has_value()) << "the shipped file is left to the slow check";
    expectSame(*plain, ParseRoadGroupsDocument(text, "road.json"), "shipped");
    expectSame(ParseRoadGroups(text, "road.json"), *plain, "shipped");
}

TEST(PlainRoadGroups, ReadsPlainFilesToTheSameValues) {
    const std::string cases[] = {
        oneObject(R"({"type": "jewel", "x": -0, "y": -0.0})"),
        oneObject(R"({"type": "jewel", "x": 0.1, "y": 1e-400})"),
        oneObject(R"({"type": "fuel", "x": -123456789012345, "y": 14})"),
        oneObject(R"({"type": "fuel", "x": 3.4028234e38, "y": 1.4E1})"),
        oneObject(R"({"type": "invincibility", "x": 0.30000000000000004, "y": 7.000000000000001e0})"),
        oneObject(R"({"y": 2.5, "up": false, "lane": 3, "type": "traffic"})"),
        oneObject(R"({"type":"traffic","lane":0,"y":0,"up":true})"),
        "\r\n\t {\"groups\":[{\"objects\":[],\"name\":\"\"},{\"name\":\"a b-c!\",\"objects\":[]}]} \n",
    };
    for (const auto& text : cases) {
        const auto plain = ReadPlainRoadGroups(text);
        ASSERT_TRUE(plain.has_value()) << text;
        expectSame(*plain, ParseRoadGroupsDocument(text, "road.json"), text);
    }
}

TEST(PlainRoadGroups, LeavesFaultsAndUnusualFormsToTheDocumentCheck) {
    const std::string refused[] = {
        // Faults: each must come back with the document check's own message.
        oneObject(R"({"type": "jewel", "lane": 1, "lane": 2, "y": 1})"),
        oneObject(R"({"type": "jewel", "lane": 1, "x": 0.6, "y": 1})"),
        oneObject(R"({"type": "jewel", "y": 1})"),
        oneObject(R"({"type": "jewel", "lane": 4, "y": 1})"),
        oneObject(R"({"type": "jewel", "lane": 1.0, "y": 1})"),
        oneObject(R"({"type": "jewel", "lane": 1, "y": 14.001})"),
        oneObject(R"({"type": "jewel", "lane": 1, "y": -1e-9})"),
        oneObject(R"({"type": "jewel", "lane": 1})"),
        oneObject(R"({"type": "jewel", "x": 1e39, "y": 1})"),
        oneObject(R"({"type": "jewel", "x": 1e999, "y": 1})"),
        oneObject(R"({"type": "jewel", "lane": 1, "y": 1, "up": true})"),
        oneObject(R"({"type": "traffic", "lane": 1, "y": 1, "up": 1})"),
        oneObject(R"({"type": "police", "lane": 1, "y": 1})"),
        oneObject(R"({"lane": 1, "y": 1})"),
        oneObject(R"({"type": "jewel", "lane": 1, "y": 1, "speed": 2})"),
        oneObject(R"({"type": "jewel", "lane": 1, "y": 01})"),
        oneObject(R"({"type": "jewel", "lane": 1, "y": 1.})"),
        oneObject(R"({"type": "jewel", "lane": 1, "y": 1,})"),
        oneObject("[]"),
        R"({"groups": []})",
        R"({"groups": [{"name": "g", "objects": []}], "groups": [{"name": "h", "objects": []}]})",
        R"({"groups": [{"name": "g", "name": "h", "objects": []}]})",
        R"({"groups": [{"name": "g"}]})",
        R"({"groups": [{"name": "g", "objects": []}]} x)",
        R"({"groups": [{"name": "g", "objects": []}]})" + std::string(1, '\0'),
        "",
        // Valid, but for the document check to read: escapes, non-ASCII text, long integers, a byte order
        // mark, the sign of a lane.
        R"({"groups": [{"name": "a\"b", "objects": []}]})",
        R"({"groups": [{"name": "caf\u00e9", "objects": []}]})",
        "{\"groups\": [{\"name\": \"caf\xc3\xa9\", \"objects\": []}]}",
        "\xef\xbb\xbf{\"groups\": [{\"name\": \"g\", \"objects\": []}]}",
        oneObject(R"({"type": "jewel", "x": 1234567890123456, "y": 1})"),
        oneObject(R"({"type": "jewel", "lane": -0, "y": 1})"),
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(ReadPlainRoadGroups(text).has_value()) << text;
        // What ParseRoadGroups says is what the document check says, a refusal or the groups.
        std::string viaParse;
        std::string viaDocument;
        try {
            ParseRoadGroups(text, "road.json");
            viaParse = "accepted";
        } catch (const RoadGroupsError& e) {
            viaParse = e.what();
        }
        try {
            ParseRoadGroupsDocument(text, "road.json");
            viaDocument = "accepted";
        } catch (const RoadGroupsError& e) {
            viaDocument = e.what();
        }
        EXPECT_EQ(viaParse, viaDocument) << text;
    }
}

} // namespace
} // namespace kd
