// Start-up preparation of the device and the analytics.
#pragma once

#include "engine/scene/Component.h"

/// At start keeps the screen awake and starts analytics tracking.
class GameInit : public kd::Component {
public:
    /// The screen never sleeps (-1), then GameAnalytics is initialised.
    void start() override;
};
