// The show/hide animation every window shares: a dimming image that fades and buttons that pop in and shrink.
#pragma once

#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"

#include <functional>
#include <vector>

namespace WindowPattern {

/// Seconds an icon takes to pop in or shrink.
inline constexpr float IconSeconds = 0.3f;
/// The random delay range of each icon's pop-in.
inline constexpr float IconDelayMin = 0.1f;
inline constexpr float IconDelayMax = 0.3f;

/// Switches `window` on as the modal window it is (kd::Modal on its root): it takes presses again even when
/// it was still closing.
void ShowWindow(kd::GameObject& window);
/// Marks `window` as closing: its controls take no more presses, and it covers what is under it until it is
/// switched off (or a window under it opens).
void MarkClosing(kd::GameObject& window);
/// Sets each icon's scale to 0 and pops it to 1 (out-back) after `baseDelay` plus its own random delay.
void PopIcons(kd::Scene& scene, const std::vector<kd::Transform*>& icons, bool unscaled,
              float baseDelay = 0.0f);
/// Sets `icon`'s scale to 0 and pops it to 1 (out-back) after exactly `delay` seconds.
void PopIcon(kd::Scene& scene, kd::Transform& icon, bool unscaled, float delay);
/// Shrinks each icon to scale 0 (default ease), stopping its earlier scale tweens first.
void ShrinkIcons(kd::Scene& scene, const std::vector<kd::Transform*>& icons, bool unscaled);
/// Shrinks one transform to scale 0 (default ease); `done` runs when the shrink completes.
kd::Tween& Shrink(kd::Scene& scene, kd::Transform& target, bool unscaled, std::function<void()> done = {});
/// Stops earlier fades of `image` and fades its alpha to `alpha` over `seconds`.
kd::Tween& Fade(kd::Scene& scene, kd::Image& image, float alpha, float seconds, bool unscaled);
/// Marks `window` closing, fades `back` out and switches `window` off when the fade completes (unless a show
/// came in between).
void FadeOutAndClose(kd::Scene& scene, kd::Image& back, kd::GameObject& window, float seconds, bool unscaled);
/// Sets the image's alpha at once, keeping its colour.
void SetAlpha(kd::Image& image, float alpha);

} // namespace WindowPattern
