// A text label in the world or on the interface: text (rich size tag), colour, font size, alignment and a
// font material (a named fill and outline look).
#pragma once

#include "engine/core/Math.h"
#include "engine/render/Assets.h"
#include "engine/render/Graphic.h"

#include <string>

namespace kd {

/// A named look of text: the fill colour (multiplied with the label's colour) and an outline.
struct FontMaterial {
    std::string name = "Default";
    Color fill{};
    Color outline = Color::hex(0x000000);
    /// Outline thickness as a fraction of the font size; 0 draws no outline.
    float outlineWidth = 0.0f;
    bool operator==(const FontMaterial&) const = default;
};

/// Horizontal and vertical placement of text in its box.
enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Middle, Bottom };

/// Text drawn with the shipped font. Under a Canvas it is an interface label laid out in its RectTransform
/// box, font size in reference pixels. Elsewhere it is a world label placed at its object's position (the
/// alignment says which side of the text sits there), font size in tenths of a world unit (10 = 1 unit).
/// Raycast target is off by default, so text does not swallow pointer hits.
class Label : public Graphic {
public:
    Label() { raycastTarget = false; }
    explicit Label(std::string text, float fontSize = 36.0f) : Label() {
        _text = std::move(text);
        _fontSize = fontSize;
    }

    const std::string& text() const { return _text; }
    /// Sets the text; `<size=N>` tags are applied when drawn.
    void setText(std::string text) { _text = std::move(text); }
    float fontSize() const { return _fontSize; }
    /// Sets the base font size; must be positive (throws otherwise).
    void setFontSize(float size);
    const FontMaterial& fontMaterial() const { return _material; }
    void setFontMaterial(FontMaterial material) { _material = std::move(material); }
    /// The font file, relative to the assets folder; throws when it does not exist.
    const std::string& font() const { return _font; }
    void setFont(std::string path);

    TextAlign alignment = TextAlign::Center;
    TextVAlign verticalAlignment = TextVAlign::Middle;
    /// Draw order among world labels (higher on top); interface labels follow the hierarchy instead.
    int sortingOrder = 0;

private:
    std::string _text;
    float _fontSize = 36.0f;
    FontMaterial _material;
    std::string _font = kDefaultFontPath;
};

} // namespace kd
