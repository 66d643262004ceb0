/*
 * Turns positions measured on the mock-up, in y-down pixels, into y-up local offsets. The box
 * builders return a Node carrying the mock-up centre along with the object, and children subtract
 * that centre, so a parent is built before its contents. The component helpers need a node whose
 * object is set.
 */
#include "game/windows/WindowPatternLayout.h"

namespace WindowPattern {

namespace {
constexpr float LayoutWidth = 720.0f;
constexpr float LayoutHeight = 1280.0f;
} // namespace

Node Stretch(kd::Scene& scene, const std::string& name, const Node& parent) {
    kd::GameObject& object = scene.createObject(name, parent.object);
    object.addComponent<kd::RectTransform>().stretch();
    // A stretched box shares its parent's centre, so children placed in it measure from the same
    // point.
    return {&object, parent.centre};
}

Node Place(kd::Scene& scene, const std::string& name, const Node& parent, kd::Vec2 centre, kd::Vec2 size) {
    kd::GameObject& object = scene.createObject(name, parent.object);
    object.addComponent<kd::RectTransform>(kd::anchor::Center, size);
    // Y is subtracted the other way round: under a parent at (360, 640), centre (400, 500) gives
    // (40, 140).
    object.transform().setLocalPosition({centre.x - parent.centre.x, parent.centre.y - centre.y, 0.0f});
    return {&object, centre};
}

Node Anchored(kd::Scene& scene, const std::string& name, const Node& canvas, kd::Vec2 anchor, kd::Vec2 centre,
              kd::Vec2 size) {
    kd::GameObject& object = scene.createObject(name, canvas.object);
    object.addComponent<kd::RectTransform>(anchor, size);
    // Anchor y counts up from the bottom: anchor (0.5, 1) is mock-up point (360, 0), so centre
    // (360, 100) gets local (0, -100).
    const kd::Vec2 anchorPoint{anchor.x * LayoutWidth, (1.0f - anchor.y) * LayoutHeight};
    object.transform().setLocalPosition({centre.x - anchorPoint.x, anchorPoint.y - centre.y, 0.0f});
    return {&object, centre};
}

kd::Image& AddImage(const Node& node, const std::string& sprite, float alpha, bool blocks) {
    auto& image = node.object->addComponent<kd::Image>(sprite, kd::Color::hex(0xFFFFFF, alpha));
    image.raycastTarget = blocks;
    return image;
}

kd::FontMaterial Look(const std::string& name, unsigned fill, float outlinePixels, float size) {
    // The outline is a share of the font size: 4 pixels at size 40 give 0.1. The size test also
    // avoids dividing by zero.
    return {name, kd::Color::hex(fill), kd::Color::hex(Ink), size > 0.0f ? outlinePixels / size : 0.0f};
}

kd::Label& AddLabel(kd::Scene& scene, const std::string& name, const Node& parent, kd::Vec2 centre,
                    kd::Vec2 size, const std::string& text, float fontSize, const kd::FontMaterial& look,
                    kd::TextAlign align) {
    Node node = Place(scene, name, parent, centre, size);
    auto& label = node.object->addComponent<kd::Label>(text, fontSize);
    label.setFontMaterial(look);
    label.alignment = align;
    return label;
}

kd::Button& AddButton(const Node& node, const std::string& controlName, std::function<void()> onClick) {
    auto& button = node.object->addComponent<kd::Button>(controlName);
    button.onClick = std::move(onClick);
    return button;
}

} // namespace WindowPattern
