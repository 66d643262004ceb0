/*
 * Copies the platform's version text into the label on the same object, once at start; a missing
 * label or platform service throws std::logic_error.
 */
#include "game/windows/UIVersion.h"

#include "engine/render/Label.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"

#include <stdexcept>

void UIVersion::start() {
    auto* label = gameObject().getComponent<kd::Label>();
    if (!label) throw std::logic_error("UIVersion must sit on a label");
    kd::Platform* platform = scene().system<kd::Platform>();
    if (!platform) throw std::logic_error("UIVersion needs the platform services in the scene");
    label->setText(platform->version());
}
