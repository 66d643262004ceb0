// Extra road art above and below the two leapfrogging segments, so tall screens never see past the road's
// ends.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

#include <vector>

/// Keeps one tile of road art a segment length above the top segment and one below the bottom segment.
/// Art only: the tiles carry no road objects and the scroller never sees them.
class RoadCover : public kd::Component {
public:
    /// The road segments (any order).
    std::vector<kd::Transform*> Segments;
    /// The two art tiles, siblings of the segments.
    kd::Transform* Above = nullptr;
    kd::Transform* Below = nullptr;
    /// Distance between tiles.
    float TileLength = 14.0f;

    /// Places the tiles; runs after the scroller moved its segments this frame.
    void update() override;
};
