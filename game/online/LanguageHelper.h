// Two-letter codes for the device's system language and locale region, used for the local leaderboard row and
// the country sent at sign-in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kd {

/// Stateless utility for the system language's two-letter code.
class LanguageHelper {
public:
    /// Two capital letters for a system language as the engine names it ("German" -> "DE", "Hebrew" -> "IW");
    /// any language the table does not list, Chinese Simplified / Traditional and unknown ones give "EN".
    static std::string Get2LetterISOCodeFromSystemLanguage(std::string_view systemLanguage);
};

/// The region of a locale name ("de_DE.UTF-8" -> "DE", "pt-BR" -> "BR", "zh_Hant_TW" -> "TW"), upper-case;
/// none when the locale names no two-letter region ("C", "POSIX", "en", "es-419", "").
std::optional<std::string> RegionFromLocale(std::string_view locale);

} // namespace kd
