// A small scene that exercises every kind of drawing: world sprites (order, depth, flip, alpha, turn), a
// world label with a size tag, filled interface images and a button with a label. Positions are in layout
// pixels (720x1280); on other 9:16 screens everything scales with the screen.
#pragma once

#include "engine/scene/Scene.h"

#include <string>

namespace kd::test {

/// A file of the render tests' own art (solid colours, so that pixels can be checked exactly).
std::string testArt(const std::string& name);

/// Fills `scene` with the test scene; the scene needs no systems for drawing.
void buildRenderTestScene(Scene& scene);

/// The background colour of the test camera.
inline constexpr unsigned kTestBackground = 0x102030;
/// The control name of the test button, centred at layout pixel (360, 1116).
inline constexpr const char* kTestButton = "test.play";

} // namespace kd::test
