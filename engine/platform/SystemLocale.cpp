#include "engine/platform/SystemLocale.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace kd {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 42> kLanguages{{
    {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},    {"be", "Belarusian"},
    {"bg", "Bulgarian"},     {"ca", "Catalan"},       {"zh", "Chinese"},   {"cs", "Czech"},
    {"da", "Danish"},        {"nl", "Dutch"},         {"en", "English"},   {"et", "Estonian"},
    {"fo", "Faroese"},       {"fi", "Finnish"},       {"fr", "French"},    {"de", "German"},
    {"el", "Greek"},         {"he", "Hebrew"},        {"hu", "Hungarian"}, {"is", "Icelandic"},
    {"id", "Indonesian"},    {"it", "Italian"},       {"ja", "Japanese"},  {"ko", "Korean"},
    {"lv", "Latvian"},       {"lt", "Lithuanian"},    {"nb", "Norwegian"}, {"no", "Norwegian"},
    {"pl", "Polish"},        {"pt", "Portuguese"},    {"ro", "Romanian"},  {"ru", "Russian"},
    {"sh", "SerboCroatian"}, {"sk", "Slovak"},        {"sl", "Slovenian"}, {"es", "Spanish"},
    {"sv", "Swedish"},       {"th", "Thai"},          {"tr", "Turkish"},   {"uk", "Ukrainian"},
    {"vi", "Vietnamese"},    {"hr", "SerboCroatian"},
}};
} // namespace

std::optional<std::string> languageNameFromCode(std::string_view code) {
    for (const auto& [c, name] : kLanguages) {
        if (c == code) return std::string(name);
    }
    return std::nullopt;
}

SystemLocale localeFromText(std::string_view locale) {
    SystemLocale out;
    const auto cut = locale.find_first_of(".@");
    const std::string_view base = locale.substr(0, cut);
    if (base.empty() || base == "C" || base == "POSIX") return out;
    const auto sep = base.find_first_of("_-");
    std::string code(base.substr(0, sep));
    for (char& c : code)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto name = languageNameFromCode(code)) out.language = *name;
    if (sep != std::string_view::npos) {
        // The region is the last two-letter part: "zh_Hant_TW" -> TW.
        std::string_view rest = base.substr(sep + 1);
        const auto last = rest.find_last_of("_-");
        std::string_view region = last == std::string_view::npos ? rest : rest.substr(last + 1);
        if (region.size() == 2 && std::isalpha(static_cast<unsigned char>(region[0])) &&
            std::isalpha(static_cast<unsigned char>(region[1]))) {
            for (char c : region)
                out.region.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

#ifdef __EMSCRIPTEN__
namespace {
// clang-format off
EM_JS(char*, kdBrowserLanguage, (), {
    return stringToNewUTF8(navigator.language || "");
});
// clang-format on
} // namespace

SystemLocale systemLocale() {
    // The browser's language ("de-DE"), the same form as a locale's name.
    char* language = kdBrowserLanguage();
    const std::string text = language ? language : "";
    std::free(language);
    return localeFromText(text);
}
#else
SystemLocale systemLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return localeFromText(value);
    }
    return {};
}

#endif

} // namespace kd
