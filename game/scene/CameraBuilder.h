// Builds the game camera: it rides on the car root a little ahead of the car.
#pragma once

class GameSceneContext;

/// How far ahead of the car root the camera looks, in world units (the car shows just below the centre).
inline constexpr float CameraAheadOfCar = 1.0f;

/// Publishes CameraRig and Main Camera; needs KestrinCar.
void BuildCamera(GameSceneContext& context);
