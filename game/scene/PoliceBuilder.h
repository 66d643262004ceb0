// The police: the police car template and the police line carried by the player's car root.
#pragma once

class GameSceneContext;

/// Registers the police car template and hangs the police line under the car root (KestrinCar), so that the
/// line's local y is measured from the car; publishes the line and hands the probe its police reading.
void BuildPolice(GameSceneContext& context);

/// Names of the police objects and the template path.
namespace police_names {
/// The police line's object, a child of the car root; its children are the police car in play.
inline constexpr const char* PoliceLine = "PoliceLine";
/// The police car template, under "Vehicles/".
inline constexpr const char* PoliceCarTemplate = "Vehicles/PoliceCar";
/// Root of each police car made from the template.
inline constexpr const char* PoliceCar = "PoliceCar";
} // namespace police_names
