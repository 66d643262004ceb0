// Shows the application's version on a text label.
#pragma once

#include "engine/scene/Component.h"

/// Sits on a label; at start its text becomes the version the platform reports.
class UIVersion : public kd::Component {
public:
    void start() override;
};
