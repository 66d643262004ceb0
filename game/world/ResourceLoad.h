// Templates by resource name: score pop-ups under "Stage/", particle effects under "Effects/".
#pragma once

#include "engine/scene/Template.h"

#include <string>

/// Looks templates up in the loaded scene's template library.
class ResourceLoad {
public:
    /// The template at "Stage/" + resourceName; nullptr for an empty name or when there is none.
    static const kd::Template* GetObject(const std::string& resourceName);
    /// The template at "Effects/" + resourceName; nullptr for an empty name or when there is none.
    static const kd::Template* GetEffectObject(const std::string& resourceName);

    static constexpr const char* StageFolder = "Stage/";
    static constexpr const char* EffectsFolder = "Effects/";
};
