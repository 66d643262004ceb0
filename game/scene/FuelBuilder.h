// The fuel gauge and the turbo button on the interface canvas.
#pragma once

class GameSceneContext;

/// Puts the fuel gauge (frame, filled bar, UIFuel) and the turbo button (control "hud.turbo", UITurboButton)
/// under the Canvas; publishes both and hands the probe the gauge's fill.
void BuildFuel(GameSceneContext& context);

/// Names of the gauge's objects.
namespace fuel_names {
/// The gauge's frame (BarWindow), which carries UIFuel; the bar is its child "FuelBar".
inline constexpr const char* FuelGauge = "FuelGauge";
inline constexpr const char* FuelBar = "FuelBar";
/// The turbo button's object (UITurboButton), hidden until the gauge announces a full charge.
inline constexpr const char* TurboButton = "TurboButton";
/// Its control name.
inline constexpr const char* TurboControl = "hud.turbo";
} // namespace fuel_names
