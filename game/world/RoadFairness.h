// Fairness of road object groups: whether the player's car can always find a way past the traffic.
#pragma once

#include "game/world/RoadGroups.h"

#include <string>
#include <vector>

namespace kd {

/// The car, traffic and player model the check works with. Lengths in world units, times in seconds.
struct FairnessParams {
    /// Forward speed outside a turbo; during one the car smashes traffic, so only this speed must be fair.
    float carSpeed = 5.0f;
    /// Time a lane change takes per lane (1.2 units of x).
    float laneChangeTimePerLane = 0.06f;
    /// Time grid: steps per one-lane change (dt = 0.02 s by default).
    int stepsPerLane = 3;
    /// Footprints, width along x and length along y.
    float carWidth = 0.9f;
    float carLength = 1.6f;
    float trafficWidth = 0.9f;
    float trafficLength = 1.7f;
    /// Traffic drifts along its lane at a speed drawn from min..max; every speed in the range is allowed for.
    float trafficSpeedMin = 0.1f;
    float trafficSpeedMax = 1.0f;
    /// Traffic may also have drifted less than min speed x time, because a turbo brought the car early: its
    /// band then reaches back to where it appeared.
    bool trafficMayLag = true;
    /// Extra gap the car keeps from traffic on every side.
    float clearance = 0.1f;
    /// A player gives at most one lane command per this time.
    float minCommandInterval = 0.25f;
    /// How far below a group's base the car is when the group appears.
    float placementDistance = 14.0f;
    /// Length of a segment; consecutive groups lie this far apart.
    float segmentLength = RoadSegmentLength;
};

/// Outcome of one check.
struct FairnessVerdict {
    bool open = false;  ///< a way through exists from every lane the car may come from
    std::string detail; ///< for a blocked case: where and from which lane, in words
};

/// Whether the car, starting in any lane `placementDistance` below the first group as it appears, gets past
/// all traffic of `groups` laid on consecutive segments, each appearing when the car is that far below it.
FairnessVerdict CheckRoadSequence(const std::vector<const RoadGroup*>& groups,
                                  const FairnessParams& params = {});

/// CheckRoadSequence for one group.
FairnessVerdict CheckRoadGroup(const RoadGroup& group, const FairnessParams& params = {});

/// CheckRoadSequence for `first` followed on the next segment by `second`.
FairnessVerdict CheckRoadGroupPair(const RoadGroup& first, const RoadGroup& second,
                                   const FairnessParams& params = {});

/// Checks every group alone and every ordered pair (a group after itself too); one line per blocked case.
std::vector<std::string> FindUnfairRoadGroups(const std::vector<RoadGroup>& groups,
                                              const FairnessParams& params = {});

/// Whether every endless sequence of randomly picked groups (after the empty segments a run starts with)
/// leaves a way through: follows the set of car states reachable at each segment boundary over all
/// successions of groups. On failure the detail names a blocking succession.
FairnessVerdict CheckEndlessRoad(const std::vector<RoadGroup>& groups, const FairnessParams& params = {});

} // namespace kd
