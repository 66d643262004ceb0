#include "game/world/RoadGroupTemplates.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/run/GameTag.h"

namespace kd {
namespace {

// Markers show what will stand there, so a road without the vehicles' templates still reads as a road.
const char* markerSprite(RoadObjectType type) {
    switch (type) {
    case RoadObjectType::Traffic:
        return "sprites/world/traffic_sedan.svg";
    case RoadObjectType::Jewel:
        return "sprites/world/pickup_jewel.svg";
    case RoadObjectType::Fuel:
        return "sprites/world/pickup_fuel.svg";
    case RoadObjectType::Invincibility:
        return "sprites/world/pickup_invincibility.svg";
    }
    return "";
}

// The vehicles' draw orders: pickups at 10, traffic at 20 (the road draws at -100).
constexpr int markerSortingOrder(RoadObjectType type) {
    return type == RoadObjectType::Traffic ? 20 : 10;
}

void buildObject(GameObject& root, const RoadObject& object) {
    Scene& scene = root.scene();
    if (const Template* recipe = scene.templates().find(RoadObjectTemplatePath(object))) {
        GameObject& child = scene.instantiate(*recipe, &root);
        const Vec3 own = child.transform().localPosition();
        child.transform().setLocalPosition({object.x, object.y, own.z});
        return;
    }
    GameObject& marker = scene.createObject(std::string(RoadObjectName(object.type)), &root);
    marker.setTag(std::string(RoadObjectTag(object.type)));
    marker.transform().setLocalPosition({object.x, object.y, 0.0f});
    if (object.type == RoadObjectType::Traffic && !object.up) marker.transform().setLocalEulerZ(180.0f);
    marker.addComponent<SpriteRenderer>(markerSprite(object.type)).sortingOrder =
        markerSortingOrder(object.type);
}

} // namespace

std::string_view RoadObjectTemplatePath(const RoadObject& object) {
    switch (object.type) {
    case RoadObjectType::Traffic:
        return object.up ? road_templates::Traffic : road_templates::TrafficDown;
    case RoadObjectType::Jewel:
        return road_templates::Jewel;
    case RoadObjectType::Fuel:
        return road_templates::Fuel;
    case RoadObjectType::Invincibility:
        return road_templates::Invincibility;
    }
    return {};
}

std::string_view RoadObjectName(RoadObjectType type) {
    switch (type) {
    case RoadObjectType::Traffic:
        return "Traffic";
    case RoadObjectType::Jewel:
        return "Jewel";
    case RoadObjectType::Fuel:
        return "Fuel";
    case RoadObjectType::Invincibility:
        return "Invincibility";
    }
    return {};
}

std::string_view RoadObjectTag(RoadObjectType type) {
    switch (type) {
    case RoadObjectType::Traffic:
        return GameTag::NormalCar;
    case RoadObjectType::Jewel:
        return GameTag::Jewel;
    case RoadObjectType::Fuel:
        return GameTag::Fuel;
    case RoadObjectType::Invincibility:
        return GameTag::Invincibility;
    }
    return {};
}

Template MakeRoadGroupTemplate(const RoadGroup& group) {
    return Template{group.name, [objects = group.objects](GameObject& root) {
                        for (const RoadObject& object : objects)
                            buildObject(root, object);
                    }};
}

std::vector<const Template*> RegisterRoadGroupTemplates(TemplateLibrary& library,
                                                        const std::vector<RoadGroup>& groups) {
    std::vector<const Template*> out;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string path = RoadGroupFolder + std::to_string(i);
        library.add(path, MakeRoadGroupTemplate(groups[i]));
        out.push_back(library.find(path));
    }
    return out;
}

} // namespace kd
