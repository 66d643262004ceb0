// The system language and region read from locale texts.
#include "engine/platform/SystemLocale.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemLocaleTest, LanguageAndRegionFromLocaleTexts) {
    const struct {
        const char* text;
        const char* language;
        const char* region;
    } cases[] = {
        {"de_DE.UTF-8", "German", "DE"}, {"ko_KR", "Korean", "KR"},
        {"pt-BR", "Portuguese", "BR"},   {"zh_Hant_TW", "Chinese", "TW"},
        {"en", "English", ""},           {"C", "English", ""},
        {"POSIX", "English", ""},        {"xx_YY", "English", "YY"},
        {"fr_FR@euro", "French", "FR"},  {"", "English", ""},
        {"es-419", "Spanish", ""},
    };
    for (const auto& c : cases) {
        const auto locale = kd::localeFromText(c.text);
        EXPECT_EQ(locale.language, c.language) << c.text;
        EXPECT_EQ(locale.region, c.region) << c.text;
    }
    EXPECT_EQ(kd::languageNameFromCode("ja"), "Japanese");
    EXPECT_FALSE(kd::languageNameFromCode("zz"));
}

} // namespace
