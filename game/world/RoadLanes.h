// The four lanes of the road: where their centres are. Lane index 0 is the leftmost; -1 means no lane.
#pragma once

#include <array>

/// Lane centres in local x, lane 0 the leftmost.
inline constexpr std::array<float, 4> RoadLaneX = {-1.8f, -0.6f, 0.6f, 1.8f};
