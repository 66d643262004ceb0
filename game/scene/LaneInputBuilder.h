// Builds the lane input: the four lane touch areas, the left/right buttons, the tutorial overlay and the
// (disabled) joystick.
#pragma once

class GameSceneContext;

/// Names of the lane input's objects.
namespace lane_input_names {
inline constexpr const char* Root = "LaneInput"; ///< under Canvas: UIGameRoadInput, strips, areas, buttons
inline constexpr const char* TutorialCanvas =
    "TutorialCanvas";                               ///< its own canvas over the interface: UIGameTutorial
inline constexpr const char* Tutorial = "Tutorial"; ///< the overlay (UIGameTutorial's Window)
inline constexpr const char* JoyStick =
    "JoyStick"; ///< UIJoyStick; its base is the world object "JoyStickBase"
} // namespace lane_input_names

/// Needs Canvas and Main Camera. Call it before the HUD and windows are built, so that their controls lie
/// over the lane areas. Controls: lane.0..lane.3 (pointer down), hud.left, hud.right, tutorial.left,
/// tutorial.right.
void BuildLaneInput(GameSceneContext& context);
