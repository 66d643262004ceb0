// The country-code table of the leaderboard rows: two-letter codes to the three-letter codes shown.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kd {

/// Number of entries in the country table.
inline constexpr std::size_t ContryTableSize = 245;

/// The table's entries, sorted by two-letter code: ISO 3166-1 alpha-2 to alpha-3, without BL, MF, BQ, CW and
/// SX, with the withdrawn AN -> ANT that older backends still report.
extern const std::array<std::pair<std::string_view, std::string_view>, ContryTableSize> Contry2To3Entries;

/// A fresh map of the whole table, as the backend client keeps it.
std::map<std::string, std::string> MakeContry2To3Table();

/// The three-letter code for `contry` when the table holds it (exact, upper-case two letters); otherwise
/// `contry`.
std::string ConvertContry(const std::map<std::string, std::string>& table, const std::string& contry);
/// As above, for a literal.
std::string ConvertContry(const std::map<std::string, std::string>& table, const char* contry);

/// As above for a field that may be missing: a missing code stays missing.
std::optional<std::string> ConvertContry(const std::map<std::string, std::string>& table,
                                         const std::optional<std::string>& contry);

} // namespace kd
