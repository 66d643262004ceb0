/*
 * Loads the road groups, then lays two segments end to end and gives them to the scroller that
 * moves the road along with the car. A RoadCover adds one plain tile beyond each end. Both
 * components work on the same segment transforms: the scroller moves them and the cover derives
 * its tiles' places from theirs. The file is read first, so a refused one throws before any road
 * object exists.
 */
#include "game/scene/RoadBuilder.h"

#include "engine/render/Assets.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/RoadCover.h"
#include "game/scene/SceneNames.h"
#include "game/world/NewMapContorller.h"
#include "game/world/RoadGroupTemplates.h"
#include "game/world/RoadGroups.h"

namespace {

constexpr const char* RoadSprite = "sprites/world/road_segment.svg";
constexpr kd::Vec2 RoadSpriteSize{7.2f, 14.0f};
// Under everything else in the world.
constexpr int RoadSortingOrder = -100;

kd::GameObject& makeTile(kd::Scene& scene, const char* name, kd::GameObject& parent, float y) {
    kd::GameObject& tile = scene.createObject(name, &parent);
    tile.transform().setLocalPosition({0.0f, y, 0.0f});
    tile.addComponent<kd::SpriteRenderer>(RoadSprite, RoadSpriteSize).sortingOrder = RoadSortingOrder;
    return tile;
}

} // namespace

void BuildRoad(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    const auto& file = context.settings().roadGroupsFile;
    const std::vector<kd::RoadGroup> groups = kd::LoadRoadGroups(
        file.empty() ? std::filesystem::path(kd::resolveAssetPath("road_groups.json")) : file);

    // The scroller compares the car's world y with the segments' local y: the parent stays at world y 0.
    kd::GameObject& road = scene.createObject(scene_names::Road, &context.object(scene_names::GamePlace));
    context.publish(scene_names::Road, road);

    // A segment draws its art itself: its children are the road objects, the group first.
    kd::GameObject& lower = makeTile(scene, scene_names::RoadSegment0, road, 0.0f);
    kd::GameObject& upper = makeTile(scene, scene_names::RoadSegment1, road, NewMapContorller::CheckPos);
    context.publish(scene_names::RoadSegment0, lower);
    context.publish(scene_names::RoadSegment1, upper);

    auto& scroller = road.addComponent<NewMapContorller>();
    scroller.RoadList = {&lower.transform(), &upper.transform()};
    scroller.RoadObjectList = kd::RegisterRoadGroupTemplates(scene.templates(), groups);
    scroller.KestrinCar = &context.object(scene_names::KestrinCar).transform();

    auto& cover = road.addComponent<RoadCover>();
    // Takes a copy of the list; its order does not matter, because the cover looks for the lowest
    // and highest segment.
    cover.Segments = scroller.RoadList;
    cover.TileLength = NewMapContorller::CheckPos;
    cover.Above = &makeTile(scene, "RoadCoverAbove", road, 2.0f * NewMapContorller::CheckPos).transform();
    cover.Below = &makeTile(scene, "RoadCoverBelow", road, -NewMapContorller::CheckPos).transform();
    // Gives the tiles their depth of 0.2 before the first frame; makeTile left them at z 0, level
    // with the segments. Their heights stay the same: CheckPos + CheckPos above, 0 - CheckPos
    // below.
    cover.update();

    context.probe().Road = &scroller;
}
