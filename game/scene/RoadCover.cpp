#include "game/scene/RoadCover.h"

#include <algorithm>

void RoadCover::update() {
    if (Segments.empty() || !Above || !Below) return;
    float low = Segments.front()->localPosition().y;
    float high = low;
    for (const kd::Transform* segment : Segments) {
        low = std::min(low, segment->localPosition().y);
        high = std::max(high, segment->localPosition().y);
    }
    // Farther than the segments (larger z), so where art overlaps the segments draw on top.
    Above->setLocalPosition({0.0f, high + TileLength, 0.2f});
    Below->setLocalPosition({0.0f, low - TileLength, 0.2f});
}
