// The system-language table and the locale-region parser.
#include "game/online/LanguageHelper.h"

#include <cctype>
#include <utility>

namespace kd {
namespace {

// Language names as the engine reports them, with the code each one gives. The codes stay as the leaderboard
// has always shown them, legacy forms included (Hebrew "IW", Indonesian "IN", Belarusian "BY").
constexpr std::pair<std::string_view, std::string_view> LanguageCodes[] = {
    {"Afrikaans", "AF"},     {"Arabic", "AR"},     {"Basque", "EU"},    {"Belarusian", "BY"},
    {"Bulgarian", "BG"},     {"Catalan", "CA"},    {"Chinese", "ZH"},   {"Czech", "CS"},
    {"Danish", "DA"},        {"Dutch", "NL"},      {"English", "EN"},   {"Estonian", "ET"},
    {"Faroese", "FO"},       {"Finnish", "FI"},    {"French", "FR"},    {"German", "DE"},
    {"Greek", "EL"},         {"Hebrew", "IW"},     {"Hungarian", "HU"}, {"Icelandic", "IS"},
    {"Indonesian", "IN"},    {"Italian", "IT"},    {"Japanese", "JA"},  {"Korean", "KO"},
    {"Latvian", "LV"},       {"Lithuanian", "LT"}, {"Norwegian", "NO"}, {"Polish", "PL"},
    {"Portuguese", "PT"},    {"Romanian", "RO"},   {"Russian", "RU"},   {"Serbo-Croatian", "SH"},
    {"SerboCroatian", "SH"}, // the engine's identifier spelling of the same language
    {"Slovak", "SK"},        {"Slovenian", "SL"},  {"Spanish", "ES"},   {"Swedish", "SV"},
    {"Thai", "TH"},          {"Turkish", "TR"},    {"Ukrainian", "UK"}, {"Vietnamese", "VI"},
};

constexpr std::string_view FallbackCode = "EN";

bool isLetters(std::string_view text) {
    for (const char c : text)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return !text.empty();
}

} // namespace

std::string LanguageHelper::Get2LetterISOCodeFromSystemLanguage(std::string_view systemLanguage) {
    for (const auto& [name, code] : LanguageCodes)
        if (name == systemLanguage) return std::string(code);
    return std::string(FallbackCode);
}

std::optional<std::string> RegionFromLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier] (POSIX) or language[-script][-region] (BCP 47).
    const std::size_t end = locale.find_first_of(".@");
    const std::string_view name = locale.substr(0, end);
    const std::size_t first = name.find_first_of("_-");
    if (first == std::string_view::npos) return std::nullopt;

    std::string_view rest = name.substr(first + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find_first_of("_-");
        const std::string_view subtag = rest.substr(0, next);
        if (subtag.size() == 2 && isLetters(subtag)) {
            std::string region(subtag);
            for (char& c : region)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return region;
        }
        if (!(subtag.size() == 4 && isLetters(subtag))) return std::nullopt; // only a script may come first
        if (next == std::string_view::npos) break;
        rest = rest.substr(next + 1);
    }
    return std::nullopt;
}

} // namespace kd
