#include "engine/ui/Modal.h"

#include "engine/core/Clock.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>

namespace kd {

namespace {

// The shown modal windows: those the UiSystem knows, or (in a scene without one) every enabled Modal on an
// interface object.
std::vector<const Modal*> shownModals(const Scene& scene, const std::vector<const GameObject*>& order) {
    if (const auto* ui = scene.system<UiSystem>()) return ui->shownModals();
    std::vector<const Modal*> out;
    for (const GameObject* object : order)
        if (const Modal* modal = object->getComponent<Modal>(); modal && modal->enabled())
            out.push_back(modal);
    return out;
}

bool isWithin(const GameObject& object, const GameObject& root) {
    for (const GameObject* o = &object; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

} // namespace

void Modal::awake() {
    if (auto* ui = scene().system<UiSystem>()) ui->enlist(*this);
}

void Modal::close() {
    if (_closing) return;
    _closing = true;
    _closedAt = scene().clock().frame();
}

ModalLayers::ModalLayers(const Scene& scene) : _order(uiDrawOrder(scene)), _dead(_order.size(), false) {
    const std::vector<const Modal*> modals = shownModals(scene, _order);
    if (modals.empty()) return;
    const std::int64_t frame = scene.clock().frame();
    std::size_t topOpen = npos;
    std::size_t topClosing = npos;
    for (const Modal* modal : modals) {
        const GameObject& root = modal->gameObject();
        const auto it = std::find(_order.begin(), _order.end(), &root);
        if (it == _order.end()) continue; // not on an enabled canvas: nothing to cover
        const auto i = static_cast<std::size_t>(it - _order.begin());
        if (!modal->closing()) {
            topOpen = topOpen == npos ? i : std::max(topOpen, i);
            continue;
        }
        if (modal->coversAt(frame)) topClosing = topClosing == npos ? i : std::max(topClosing, i);
        // A parent is drawn before its children: the window's subtree is the run of descendants after it.
        for (std::size_t j = i; j < _order.size() && isWithin(*_order[j], root); ++j)
            _dead[j] = true;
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
    // With no modal window shown nothing is covered: no need to lay out the drawing order.
    if (const auto* ui = scene.system<UiSystem>(); ui && !ui->anyModalShown())
        return !Canvas::of(object) || object.activeInHierarchy();
    return ModalLayers(scene).reaches(object);
}

} // namespace kd
