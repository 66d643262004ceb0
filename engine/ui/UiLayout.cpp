#include "engine/ui/UiLayout.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kd {

const Canvas* rootCanvas(const GameObject& object) {
    const Canvas* root = nullptr;
    for (const GameObject* o = &object; o; o = o->parent()) {
        if (const auto* canvas = o->getComponent<Canvas>()) root = canvas;
    }
    return root;
}

namespace {

// The outermost canvas's object: nested canvases are laid out like ordinary children.
const GameObject* rootCanvasObject(const GameObject& object) {
    const Canvas* canvas = rootCanvas(object);
    return canvas ? &canvas->gameObject() : nullptr;
}

// A child's placement inside its parent's rectangle (both in the parent's local space).
// Which scales a placement reads as they are: all (now), or those of a control shown (at rest: a scale of
// nothing counts as 1), or also those of a control popping in or out (an even scale below 1 counts as 1).
enum class Scales { Now, AtRest, Grown };

UiPlacement place(const GameObject& child, const UiPlacement& parent, Scales scales) {
    RectTransform fill;
    fill.stretch();
    const RectTransform* rt = child.getComponent<RectTransform>();
    const Vec2 anchorMin = rt ? rt->anchorMin : fill.anchorMin;
    const Vec2 anchorMax = rt ? rt->anchorMax : fill.anchorMax;
    const Vec2 pivot = rt ? rt->pivot : fill.pivot;
    const Vec2 sizeDelta = rt ? rt->sizeDelta : fill.sizeDelta;

    const Rect& p = parent.local;
    const Vec2 aMin{p.x + anchorMin.x * p.w, p.y + anchorMin.y * p.h};
    const Vec2 aMax{p.x + anchorMax.x * p.w, p.y + anchorMax.y * p.h};
    const Vec2 size{aMax.x - aMin.x + sizeDelta.x, aMax.y - aMin.y + sizeDelta.y};
    const Transform& t = child.transform();
    const Vec3 local = t.localPosition();
    const Vec2 pivotPos{aMin.x + (aMax.x - aMin.x) * pivot.x + local.x,
                        aMin.y + (aMax.y - aMin.y) * pivot.y + local.y};
    Vec3 scale = t.localScale();
    if (scales != Scales::Now) {
        if (scale.x == 0.0f) scale.x = 1.0f;
        if (scale.y == 0.0f) scale.y = 1.0f;
    }
    if (scales == Scales::Grown && scale.x == scale.y && scale.x > 0.0f && scale.x < 1.0f)
        scale.x = scale.y = 1.0f;

    UiPlacement out;
    out.local = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    out.toScreen = parent.toScreen * Affine::trs(pivotPos, t.localEulerZ(), {scale.x, scale.y});
    return out;
}

void collectTree(const GameObject& object, std::vector<const GameObject*>& out) {
    if (!object.activeSelf() || object.destroyRequested()) return;
    out.push_back(&object);
    for (const GameObject* child : object.children())
        collectTree(*child, out);
}

} // namespace

std::vector<const GameObject*> uiDrawOrder(const Scene& scene) {
    std::vector<const Canvas*> roots;
    for (const Canvas* canvas : scene.findComponents<Canvas>(false)) {
        if (!canvas->isActiveAndEnabled()) continue;
        if (canvas->gameObject().parent() && Canvas::of(*canvas->gameObject().parent())) continue;
        roots.push_back(canvas);
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    std::vector<const GameObject*> out;
    for (const Canvas* canvas : roots)
        collectTree(canvas->gameObject(), out);
    return out;
}

void UiPlacement::corners(Vec2 out[4]) const {
    out[0] = toScreen.apply({local.x, local.y});
    out[1] = toScreen.apply({local.x + local.w, local.y});
    out[2] = toScreen.apply({local.x + local.w, local.y + local.h});
    out[3] = toScreen.apply({local.x, local.y + local.h});
}

Rect UiPlacement::screenBounds() const {
    Vec2 c[4];
    corners(c);
    float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (const Vec2& p : c) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

bool UiPlacement::containsScreenPoint(Vec2 screen) const {
    if (std::fabs(toScreen.determinant()) < 1e-9f || local.w <= 0.0f || local.h <= 0.0f) return false;
    return local.contains(toScreen.inverse().apply(screen));
}

namespace {

std::optional<UiPlacement> placementOf(const GameObject& object, Vec2 screenSize, Scales scales) {
    const GameObject* root = rootCanvasObject(object);
    if (!root) return std::nullopt;
    std::vector<const GameObject*> chain;
    for (const GameObject* o = &object; o != root; o = o->parent())
        chain.push_back(o);

    const Canvas& canvas = *root->getComponent<Canvas>();
    const Rect area = canvasArea(canvas, screenSize);
    const float scale = canvasScale(canvas, {area.w, area.h});
    const Vec2 size{area.w / scale, area.h / scale};
    // The canvas covers its area (the screen, or its safe part); its space has the origin at the area's
    // centre, y up, in reference pixels.
    UiPlacement placement;
    placement.local = {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    placement.toScreen = Affine::translation({area.x + area.w * 0.5f, area.y + area.h * 0.5f}) *
                         Affine::scaling({scale, -scale});
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const RectTransform* rt = (*it)->getComponent<RectTransform>();
        const bool inset = area.w != screenSize.x || area.h != screenSize.y;
        if (rt && rt->bleedToScreenEdge && inset) {
            // A backdrop reaching under the insets: its parent's rectangle grown by them.
            UiPlacement grown = placement;
            const float left = area.x / scale, bottom = (screenSize.y - area.y - area.h) / scale;
            grown.local = {grown.local.x - left, grown.local.y - bottom,
                           grown.local.w + (screenSize.x - area.w) / scale,
                           grown.local.h + (screenSize.y - area.h) / scale};
            placement = place(**it, grown, scales);
        } else {
            placement = place(**it, placement, scales);
        }
    }
    return placement;
}

} // namespace

std::optional<UiPlacement> uiPlacement(const GameObject& object, Vec2 screenSize) {
    return placementOf(object, screenSize, Scales::Now);
}

std::optional<UiPlacement> uiPlacementAtRest(const GameObject& object, Vec2 screenSize) {
    return placementOf(object, screenSize, Scales::AtRest);
}

std::optional<UiPlacement> uiPlacementGrown(const GameObject& object, Vec2 screenSize) {
    return placementOf(object, screenSize, Scales::Grown);
}

} // namespace kd
