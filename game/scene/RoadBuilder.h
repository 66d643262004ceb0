// Builds the road: its parent at world y 0, the two segments with their art, the scroller and its groups.
#pragma once

class GameSceneContext;

/// Publishes Road, RoadSegment0 and RoadSegment1 and registers the group templates under "RoadGroups/";
/// needs GamePlace and KestrinCar. Throws kd::RoadGroupsError for a refused road-groups file.
void BuildRoad(GameSceneContext& context);
