// Rich text of labels: the `<size=N>` tag (absolute, or N% of the label's size) closed by `</size>`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kd {

/// One stretch of text at one font size; a run never contains a line break.
struct TextRun {
    std::string text;
    float fontSize = 0.0f;
    bool operator==(const TextRun&) const = default;
};

/// The runs of one line, left to right.
using TextLine = std::vector<TextRun>;

/// Splits `text` into lines ('\n') and runs at `baseSize`. `<size=N>` sets N, `<size=N%>` N% of the base,
/// `</size>` returns to the size before the tag. Anything else that looks like a tag is plain text.
std::vector<TextLine> parseRichText(std::string_view text, float baseSize);

} // namespace kd
