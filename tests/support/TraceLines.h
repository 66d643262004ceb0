// A trace's JSON lines read back, and the lines of one kind.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace kd::test {

/// The lines of kind `kind` ("msg", "screen", ...) of a trace, in order.
inline std::vector<nlohmann::json> linesOf(const std::vector<nlohmann::json>& lines,
                                           const std::string& kind) {
    std::vector<nlohmann::json> out;
    for (const auto& line : lines)
        if (line["k"] == kind) out.push_back(line);
    return out;
}

/// The JSON lines of a trace text, blank lines skipped.
inline std::vector<nlohmann::json> parseTraceLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

} // namespace kd::test
