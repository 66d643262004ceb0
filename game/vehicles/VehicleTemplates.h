// The templates of traffic cars, pickups, score pop-ups and effects, registered by resource path.
#pragma once

#include "game/vehicles/NormalCar.h"

#include <vector>

namespace kd {
class TemplateLibrary;
}

namespace vehicle_templates {
/// Resource paths of the templates registered here.
inline constexpr const char* Traffic = "Road/Traffic";         ///< traffic car driving up the road
inline constexpr const char* TrafficDown = "Road/TrafficDown"; ///< traffic car driving down the road
inline constexpr const char* Jewel = "Road/Jewel";
inline constexpr const char* Fuel = "Road/Fuel";
inline constexpr const char* Invincibility = "Road/Invincibility";

/// The traffic looks, all within the 1.9-unit length the road groups are laid out for.
std::vector<CarLook> TrafficLooks();

/// World size of a pickup's art and its trigger.
inline constexpr float PickupSize = 0.8f;
inline constexpr float PickupTriggerSize = 0.7f;

/// Registers the traffic and pickup templates ("Road/..."), the pop-ups "Stage/GetScore01".."04" and the
/// effects "Effects/Effect_Collision", "Effects/Effect_PickupJewel", "Effects/Effect_PickupFuel",
/// "Effects/Effect_PickupInvincibility".
void RegisterVehicleTemplates(kd::TemplateLibrary& library);
} // namespace vehicle_templates
