// The readings of the trace's probe line: the car, the police, the road, the fuel gauge and the shown score.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

#include <functional>
#include <nlohmann/json.hpp>

class NewMapContorller;

/// Builders set the readings of their subsystem; a reading not set yet gives the field's resting value.
class GameSceneProbe : public kd::Component {
public:
    /// The car root (its world y).
    kd::Ref<kd::GameObject> Car;
    /// The visible car (local x, y shift, z rotation); unset: the car root's child "LeftRightMoveCar".
    kd::Ref<kd::GameObject> CarBody;
    /// The road scroller, whose segments are listed bottom to top.
    kd::Ref<NewMapContorller> Road;
    /// null, or {"line": the police line's local y, "x": the police car's local x}; unset: null.
    std::function<nlohmann::json()> Police;
    /// The fuel gauge's fill 0..1; unset: 0.
    std::function<float()> Fuel;
    /// The shown score; unset: 0.
    std::function<long long()> Score;

    /// The probe fields: t, timescale, car, police, road, fuel, score.
    nlohmann::json Read() const;
};
