// Draw orders of the world sprites of vehicles, pickups, effects and pop-ups (the road draws at -100).
#pragma once

/// Sorting orders, lowest first; within an order the farther z draws first.
namespace DrawOrder {
inline constexpr int Pickup = 10;        ///< jewels, fuel cans, invincibility stars
inline constexpr int TrafficShadow = 18; ///< drop shadows under traffic
inline constexpr int Traffic = 20;       ///< traffic cars
inline constexpr int CarShadow = 28;     ///< the player's drop shadow
inline constexpr int CarExhaust = 29;    ///< exhaust puffs and the turbo flame, under the body
inline constexpr int CarGlow = 30;       ///< invincibility halo, under the body
inline constexpr int Car = 31;           ///< the player's car body
inline constexpr int PickupEffect = 35;  ///< bursts of taken pickups, over the car driving through them
inline constexpr int Effect = 40;        ///< crash and collision bursts, over every car
inline constexpr int PopUp = 50; ///< floating score labels (world labels draw after all sprites anyway)
} // namespace DrawOrder
