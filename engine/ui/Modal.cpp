#include "engine/ui/Modal.h"

#include "engine/core/Clock.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiLayout.h"

#include <algorithm>

namespace kd {

namespace {

// The enabled Modal on `object`, or nullptr.
const Modal* modalOn(const GameObject& object) {
    const Modal* modal = object.getComponent<Modal>();
    return modal && modal->enabled() ? modal : nullptr;
}

} // namespace

void Modal::close() {
    if (_closing) return;
    _closing = true;
    _closedAt = scene().clock().frame();
}

ModalLayers::ModalLayers(const Scene& scene) : _order(uiDrawOrder(scene)), _dead(_order.size(), false) {
    const std::int64_t frame = scene.clock().frame();
    std::size_t topOpen = npos;
    std::size_t topClosing = npos;
    // Closing windows still on the stack of the object being visited (a parent is drawn before its
    // children, so a window's subtree follows it until an object that is not its descendant).
    std::vector<const GameObject*> closing;
    for (std::size_t i = 0; i < _order.size(); ++i) {
        const GameObject& object = *_order[i];
        while (!closing.empty()) {
            const GameObject* o = object.parent();
            while (o && o != closing.back())
                o = o->parent();
            if (o) break;
            closing.pop_back();
        }
        if (const Modal* modal = modalOn(object)) {
            if (modal->closing()) {
                if (modal->coversAt(frame)) topClosing = i;
                closing.push_back(&object);
            } else {
                topOpen = i;
            }
        }
        _dead[i] = !closing.empty();
    }
    _barrier = topOpen != npos ? topOpen : topClosing;
}

bool ModalLayers::reaches(const GameObject& object) const {
    if (!Canvas::of(object)) return true;
    const auto it = std::find(_order.begin(), _order.end(), &object);
    if (it == _order.end()) return false;
    return reachable(static_cast<std::size_t>(it - _order.begin()));
}

bool inputReaches(const Scene& scene, const GameObject& object) {
    return ModalLayers(scene).reaches(object);
}

} // namespace kd
