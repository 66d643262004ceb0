// Building blocks for laying out windows and the HUD from the artist's 720x1280 mock-ups: boxes placed by
// their centre in mock-up pixels (y down from the top), images, labels in the art's label looks, and named
// buttons.
#pragma once

#include "engine/render/Label.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include <functional>
#include <string>

namespace WindowPattern {

/// The ink of every outline and of dark text.
inline constexpr unsigned Ink = 0x1E1B3A;

/// An interface object and where its centre is on the mock-up (pixels, y down from the top).
struct Node {
    kd::GameObject* object = nullptr;
    kd::Vec2 centre{360.0f, 640.0f};
    kd::GameObject& operator*() const { return *object; }
};

/// A box stretched over its parent (window roots, full-screen dimming).
Node Stretch(kd::Scene& scene, const std::string& name, const Node& parent);
/// A box of `size` centred on mock-up point `centre`, placed relative to the parent's centre.
Node Place(kd::Scene& scene, const std::string& name, const Node& parent, kd::Vec2 centre, kd::Vec2 size);
/// A box of `size` centred on mock-up point `centre`, held to the canvas edge `anchor` (anchor::Top ...), so
/// that it stays at that edge on screens taller or wider than the mock-up.
Node Anchored(kd::Scene& scene, const std::string& name, const Node& canvas, kd::Vec2 anchor, kd::Vec2 centre,
              kd::Vec2 size);
/// Adds an image of `sprite` (white tint, `alpha`); it takes pointer hits only when `blocks`.
kd::Image& AddImage(const Node& node, const std::string& sprite, float alpha = 1.0f, bool blocks = false);
/// The label look of the art: `fill` with an ink outline of `outlinePixels` at font size `size` (0: none).
kd::FontMaterial Look(const std::string& name, unsigned fill, float outlinePixels, float size);
/// A label box of `size` centred on `centre` with `text` at font `fontSize` in `look`.
kd::Label& AddLabel(kd::Scene& scene, const std::string& name, const Node& parent, kd::Vec2 centre,
                    kd::Vec2 size, const std::string& text, float fontSize, const kd::FontMaterial& look,
                    kd::TextAlign align = kd::TextAlign::Center);
/// Makes `node` a button named `controlName` that calls `onClick`.
kd::Button& AddButton(const Node& node, const std::string& controlName, std::function<void()> onClick);

} // namespace WindowPattern
