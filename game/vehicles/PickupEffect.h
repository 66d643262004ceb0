// What every pickup does when it is taken: hide its sprite, play its effect and show its floating score.
#pragma once

#include <string>

namespace kd {
class Component;
class SpriteRenderer;
} // namespace kd

/// The look of one kind of pickup being taken.
struct PickupLook {
    const char* effect; ///< effect template name under "Effects/"
    const char* popUp;  ///< pop-up template name under "Stage/"
    int number;         ///< the number the pop-up shows
};

/// Hides `sprite`, puts the effect under the pickup at local (0, 0.3, 0) and the pop-up under the pickup's
/// parent at the pickup's world position + (0, 0.5, 0) showing `look.number`. A missing sprite, template or
/// pop-up component is a set-up error (std::logic_error); the steps after it do not happen.
void PlayPickup(kd::Component& pickup, kd::SpriteRenderer* sprite, const PickupLook& look);
