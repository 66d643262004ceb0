// The country-code table: its ISO 3166-1 content with the game's own differences, and the lookup.
#include "game/online/CountryTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace kd {
namespace {

// The length is compared first, so a two-letter check refuses "DEU" as well as an empty text. The
// cast to unsigned char is needed because std::isupper is undefined for negative char values.
bool allUpper(std::string_view text, std::size_t size) {
    if (text.size() != size) return false;
    for (const char c : text)
        if (!std::isupper(static_cast<unsigned char>(c))) return false;
    return true;
}

TEST(CountryTable, HoldsTwoHundredFortyFiveDistinctWellFormedEntries) {
    const auto table = MakeContry2To3Table();
    EXPECT_EQ(table.size(), 245u);
    std::set<std::string_view> threes;
    for (const auto& [two, three] : Contry2To3Entries) {
        EXPECT_TRUE(allUpper(two, 2)) << two;
        EXPECT_TRUE(allUpper(three, 3)) << three;
        // insert().second is false when the set already holds the code, so two countries that
        // share a three-letter code fail here with that code named.
        EXPECT_TRUE(threes.insert(three).second) << "duplicate " << three;
    }
}

TEST(CountryTable, MapsKnownCodes) {
    const auto table = MakeContry2To3Table();
    const std::pair<const char*, const char*> cases[] = {
        {"DE", "DEU"}, {"US", "USA"}, {"GB", "GBR"}, {"KR", "KOR"}, {"KP", "PRK"}, {"JP", "JPN"},
        {"AX", "ALA"}, {"SS", "SSD"}, {"PS", "PSE"}, {"TL", "TLS"}, {"AN", "ANT"}, {"ZW", "ZWE"},
        {"AD", "AND"}, {"UM", "UMI"}, {"CI", "CIV"}, {"RS", "SRB"}, {"ME", "MNE"}, {"VA", "VAT"},
    };
    for (const auto& [two, three] : cases) {
        // ASSERT ends the test at a missing code, so at() is not asked for a key the table lacks.
        ASSERT_TRUE(table.contains(two)) << two;
        EXPECT_EQ(table.at(two), three) << two;
    }
}

TEST(CountryTable, LeavesOutTheCodesTheLeaderboardNeverShowed) {
    const auto table = MakeContry2To3Table();
    // "EU" and "UK" are also the language codes for Basque and Ukrainian. With no entry here,
    // those two pass through the lookup unchanged.
    for (const char* two : {"BL", "MF", "BQ", "CW", "SX", "XK", "EU", "UK"})
        EXPECT_FALSE(table.contains(two)) << two;
}

TEST(ConvertContry, ReturnsTheThreeLetterCodeOrTheTextUnchanged) {
    const auto table = MakeContry2To3Table();
    // The match is exact, with no case folding or trimming: "de" and " DE" come back as they went
    // in. "DEU" is a value and not a key, so it stays too.
    const std::pair<const char*, const char*> cases[] = {
        {"DE", "DEU"}, {"FR", "FRA"}, {"AN", "ANT"}, {"de", "de"},   {"EN", "EN"},   {"KO", "KO"},
        {"BL", "BL"},  {"CW", "CW"},  {"", ""},      {"DEU", "DEU"}, {" DE", " DE"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ConvertContry(table, in), out) << in;
}

TEST(ConvertContry, MissingCodeStaysMissing) {
    const auto table = MakeContry2To3Table();
    // A missing code and an unknown one differ: nullopt stays nullopt, while "SX" comes back as
    // "SX".
    EXPECT_EQ(ConvertContry(table, std::optional<std::string>{}), std::nullopt);
    EXPECT_EQ(ConvertContry(table, std::optional<std::string>{"SE"}), std::optional<std::string>{"SWE"});
    EXPECT_EQ(ConvertContry(table, std::optional<std::string>{"SX"}), std::optional<std::string>{"SX"});
}

} // namespace
} // namespace kd
