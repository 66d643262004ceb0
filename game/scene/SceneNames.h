// The names under which the scene builders publish the objects later builders look up.
#pragma once

/// Object names of the one scene; each is also the object's own name.
namespace scene_names {
/// The play field (inactive until Event_Game_Init): the road and the player car live under it.
inline constexpr const char* GamePlace = "GamePlace";
/// The player car's root under GamePlace, at the world origin; the car component goes on it.
inline constexpr const char* KestrinCar = "KestrinCar";
/// Child of the car root that holds the camera a little ahead of the car.
inline constexpr const char* CameraRig = "CameraRig";
/// The orthographic game camera (Camera, GameCamera, UIResolutionCamera).
inline constexpr const char* MainCamera = "Main Camera";
/// The interface canvas (720x1280 reference, fitted to the screen); windows and HUD go under it.
inline constexpr const char* Canvas = "Canvas";
/// The road parent at world y 0 with the road scroller; its segments are RoadSegment0 and RoadSegment1.
inline constexpr const char* Road = "Road";
inline constexpr const char* RoadSegment0 = "RoadSegment0";
inline constexpr const char* RoadSegment1 = "RoadSegment1";
/// The start-up logo's own canvas (drawn over every other canvas); destroyed once the logo has played.
inline constexpr const char* LogoCanvas = "LogoCanvas";
/// The run controller (GamePlay, GameInit).
inline constexpr const char* GamePlay = "GamePlay";
inline constexpr const char* BackController = "BackController";
inline constexpr const char* EffectController = "EffectController";
/// Holds the probe of the trace's probe line (GameSceneProbe).
inline constexpr const char* SceneProbe = "SceneProbe";
/// The child of the car root that carries the visible car (lane changes, tilt, turbo shift).
inline constexpr const char* LeftRightMoveCar = "LeftRightMoveCar";
} // namespace scene_names
