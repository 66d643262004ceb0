// An empty scene component kept where the scene expects one; it does nothing.
#pragma once

#include "engine/scene/Component.h"

/// Does nothing at start or per frame.
class EffectController : public kd::Component {
public:
    void start() override {}
    void update() override {}
};
