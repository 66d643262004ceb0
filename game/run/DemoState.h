// Whether the run on screen is the attract mode's demo: the components that store or send something on the
// player's behalf ask this and stay silent while it is true.
#pragma once

namespace kd {
class Scene;
}

/// True while the attract mode of `scene` plays its demo, from the demo's start until the menu is back; false
/// in all normal play and in a scene without an attract mode.
bool IsDemoPlaying(const kd::Scene& scene);
