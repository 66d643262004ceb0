// Frames of the headless start-up sequence that scripted runs are written against.
#pragma once

namespace kd::test {

/// A frame after the start-up sequence: the play field is up (1.5 s) and the menu has opened (3.6 s). Runs
/// that close the menu and start at once do it here (Hide_MenuWindow and Call_GameStart arrive).
inline constexpr int RunStartFrame = 240;
/// A frame well after the closing menu stopped covering the controls (it covers them for two frames).
inline constexpr int FirstInputFrame = RunStartFrame + 30;

} // namespace kd::test
