#include "engine/render/RichText.h"

#include <charconv>
#include <optional>

namespace kd {

namespace {

// The size a `<size=...>` tag body asks for, or none when it is not a valid size.
std::optional<float> tagSize(std::string_view value, float baseSize) {
    bool percent = false;
    if (!value.empty() && value.back() == '%') {
        percent = true;
        value.remove_suffix(1);
    }
    float number = 0.0f;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc() || end != value.data() + value.size() || !(number > 0.0f)) return std::nullopt;
    return percent ? baseSize * number / 100.0f : number;
}

} // namespace

std::vector<TextLine> parseRichText(std::string_view text, float baseSize) {
    std::vector<TextLine> lines(1);
    std::vector<float> sizes{baseSize};
    std::string current;
    auto flush = [&] {
        if (current.empty()) return;
        TextLine& line = lines.back();
        if (!line.empty() && line.back().fontSize == sizes.back()) {
            line.back().text += current;
        } else {
            line.push_back({current, sizes.back()});
        }
        current.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\n') {
            flush();
            lines.emplace_back();
            continue;
        }
        if (ch == '<') {
            const std::size_t close = text.find('>', i);
            if (close != std::string_view::npos) {
                const std::string_view tag = text.substr(i + 1, close - i - 1);
                if (tag.starts_with("size=")) {
                    if (auto size = tagSize(tag.substr(5), baseSize)) {
                        flush();
                        sizes.push_back(*size);
                        i = close;
                        continue;
                    }
                } else if (tag == "/size") {
                    flush();
                    if (sizes.size() > 1) sizes.pop_back();
                    i = close;
                    continue;
                }
            }
        }
        current += ch;
    }
    flush();
    return lines;
}

} // namespace kd
