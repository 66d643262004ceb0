// The system-language codes of the local leaderboard row and the locale region sent at sign-in.
#include "game/online/LanguageHelper.h"
#include "game/online/CountryTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kd {
namespace {

// What code holds depends on the test: the two-letter language code in the first one, the text
// after the country lookup in the local-row one.
struct LanguageCase {
    const char* language;
    const char* code;
};

TEST(LanguageHelper, EveryListedLanguageGivesItsCode) {
    // Some codes are not today's ISO 639-1 ones: Hebrew is IW, Indonesian IN, and Belarusian has
    // BY, which is the country's code. Serbo-Croatian is accepted with and without the hyphen.
    const LanguageCase cases[] = {
        {"Afrikaans", "AF"},     {"Arabic", "AR"},     {"Basque", "EU"},    {"Belarusian", "BY"},
        {"Bulgarian", "BG"},     {"Catalan", "CA"},    {"Chinese", "ZH"},   {"Czech", "CS"},
        {"Danish", "DA"},        {"Dutch", "NL"},      {"English", "EN"},   {"Estonian", "ET"},
        {"Faroese", "FO"},       {"Finnish", "FI"},    {"French", "FR"},    {"German", "DE"},
        {"Greek", "EL"},         {"Hebrew", "IW"},     {"Hungarian", "HU"}, {"Icelandic", "IS"},
        {"Indonesian", "IN"},    {"Italian", "IT"},    {"Japanese", "JA"},  {"Korean", "KO"},
        {"Latvian", "LV"},       {"Lithuanian", "LT"}, {"Norwegian", "NO"}, {"Polish", "PL"},
        {"Portuguese", "PT"},    {"Romanian", "RO"},   {"Russian", "RU"},   {"Serbo-Croatian", "SH"},
        {"Slovak", "SK"},        {"Slovenian", "SL"},  {"Spanish", "ES"},   {"Swedish", "SV"},
        {"Thai", "TH"},          {"Turkish", "TR"},    {"Ukrainian", "UK"}, {"Vietnamese", "VI"},
        {"SerboCroatian", "SH"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageHelper::Get2LetterISOCodeFromSystemLanguage(c.language), c.code) << c.language;
}

TEST(LanguageHelper, OtherLanguagesFallBackToEnglish) {
    // Names must match exactly, so "german" in lower case gets EN, as does an empty name. Plain
    // "Chinese" gives ZH, but its simplified and traditional variants do not.
    for (const char* language : {"ChineseSimplified", "Chinese Simplified", "ChineseTraditional", "Unknown",
                                 "", "german", "Klingon"})
        EXPECT_EQ(LanguageHelper::Get2LetterISOCodeFromSystemLanguage(language), "EN") << language;
}

TEST(LanguageHelper, LocalRowCountryIsTheLanguageCodeThroughTheTable) {
    const auto table = MakeContry2To3Table();
    // A language code is looked up as if it were a country code. German gives DE and then DEU, and
    // Belarusian gives BY and then BLR. Korean gives KO, which is no key because the country is
    // KR, so the row keeps KO.
    const LanguageCase cases[] = {
        {"German", "DEU"}, {"English", "EN"}, {"Korean", "KO"},   {"Japanese", "JA"}, {"French", "FRA"},
        {"Hebrew", "IW"},  {"Unknown", "EN"}, {"Spanish", "ESP"}, {"Basque", "EU"},   {"Belarusian", "BLR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertContry(table, LanguageHelper::Get2LetterISOCodeFromSystemLanguage(c.language)),
                  c.code)
            << c.language;
}

// A region of nullopt means that the locale names no usable two-letter region.
struct LocaleCase {
    const char* locale;
    std::optional<std::string> region;
};

TEST(RegionFromLocale, TakesTheTwoLetterRegionOrNone) {
    // Both '_' and '-' separate parts, and the region comes out in upper case. A four-letter
    // script is passed over, so "zh_Hant_TW" gives TW. Whatever follows '.' or '@' is no region,
    // hence none for ".UTF-8_DE". Digits are refused, as in "419" and "D1".
    const LocaleCase cases[] = {
        {"de_DE.UTF-8", "DE"},     {"de_DE", "DE"},           {"en_US.utf8@euro", "US"},
        {"pt-BR", "BR"},           {"pt_br", "BR"},           {"zh_Hant_TW", "TW"},
        {"zh-Hans-CN", "CN"},      {"sr_RS@latin", "RS"},     {"en", std::nullopt},
        {"C", std::nullopt},       {"C.UTF-8", std::nullopt}, {"POSIX", std::nullopt},
        {"", std::nullopt},        {"es-419", std::nullopt},  {"en_", std::nullopt},
        {"zh-Hant", std::nullopt}, {"de_D1", std::nullopt},   {".UTF-8_DE", std::nullopt},
    };
    // The quotes keep the empty locale visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(RegionFromLocale(c.locale), c.region) << '"' << c.locale << '"';
}

} // namespace
} // namespace kd
