// Builds the player's car on the car root and registers the traffic, pickup, pop-up and effect templates.
#pragma once

class GameSceneContext;

/// Names of the car's parts (children of the car root "KestrinCar"; the visible parts under
/// LeftRightMoveCar).
namespace vehicle_names {
inline constexpr const char* CarBody = "CarBody"; ///< the body sprite (CarIamge)
inline constexpr const char* CarCollider =
    "CarCollider";                                ///< the car's solid box; its contacts reach the root
inline constexpr const char* CarGlow = "CarGlow"; ///< InvincibilityImage
inline constexpr const char* Exhaust = "ExhaustEffect";
inline constexpr const char* Turbo = "TurboEffect";
inline constexpr const char* Crash =
    "DestroyEffect";                                ///< under the car root, placed at a catch's contact point
inline constexpr const char* Distance = "Distance"; ///< anchor of the distance-bonus pop-up
} // namespace vehicle_names

/// Needs KestrinCar (the car root under GamePlace) and SceneProbe. Puts NewKestrinCar on the root, builds the
/// visible car under a child "LeftRightMoveCar" (published under that name), and registers "Road/Traffic",
/// "Road/TrafficDown", "Road/Jewel", "Road/Fuel", "Road/Invincibility", "Stage/GetScore01".."04" and the
/// "Effects/Effect_..." templates. The police line goes directly under the car root (its local y is measured
/// from the car; the root never moves sideways).
void BuildVehicles(GameSceneContext& context);
