// The system's language and region from the locale, named as the engine names languages ("German", "Korean").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kd {

/// The user's language and region as the operating system reports them.
struct SystemLocale {
    std::string language = "English"; ///< engine name; "English" when the locale names none or an unknown one
    std::string region;               ///< two capital letters, empty when the locale has none
};

/// Reads LC_ALL, LC_MESSAGES and LANG in that order ("de_DE.UTF-8" -> German, DE); "C"/"POSIX" give English.
SystemLocale systemLocale();
/// The same for one locale text.
SystemLocale localeFromText(std::string_view locale);
/// The engine's name of an ISO 639-1 language code ("de" -> "German"), or none.
std::optional<std::string> languageNameFromCode(std::string_view code);

} // namespace kd
