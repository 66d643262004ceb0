// Road-object groups as templates: each builds its traffic cars and pickups from their registered templates.
#pragma once

#include "engine/scene/Template.h"
#include "game/world/RoadGroups.h"

#include <string>
#include <string_view>
#include <vector>

namespace kd {

/// Paths of the templates a group makes its objects from; registered by the subsystems that own them.
namespace road_templates {
inline constexpr const char* Traffic = "Road/Traffic";         ///< a traffic car driving up the road
inline constexpr const char* TrafficDown = "Road/TrafficDown"; ///< a traffic car driving down the road
inline constexpr const char* Jewel = "Road/Jewel";
inline constexpr const char* Fuel = "Road/Fuel";
inline constexpr const char* Invincibility = "Road/Invincibility";
} // namespace road_templates

/// Where the group templates are registered: "RoadGroups/" followed by the group's index in the file.
inline constexpr const char* RoadGroupFolder = "RoadGroups/";

/// The template path an object is made from.
std::string_view RoadObjectTemplatePath(const RoadObject& object);
/// The name and tag of a road object ("Traffic" / "NormalCar", "Jewel" / "Jewel", ...).
std::string_view RoadObjectName(RoadObjectType type);
std::string_view RoadObjectTag(RoadObjectType type);

/// A template that builds `group`: a root named after the group with one child per object at its local
/// (x, y). An object whose template is not registered when the group is built becomes a marker: an object
/// with the object's name, tag and place and a sprite of its kind (down-driving traffic turned 180 degrees).
Template MakeRoadGroupTemplate(const RoadGroup& group);

/// Registers one template per group under RoadGroupFolder + index; returns them in file order.
std::vector<const Template*> RegisterRoadGroupTemplates(TemplateLibrary& library,
                                                        const std::vector<RoadGroup>& groups);

} // namespace kd
