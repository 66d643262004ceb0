#include "game/scene/AlphaFollower.h"

#include "engine/scene/GameObject.h"

void AlphaFollower::follow() {
    kd::Graphic* source = Source.get();
    kd::Graphic* own = gameObject().getComponent<kd::Graphic>();
    if (source && own && own != source) own->setAlpha(source->color().a);
}
