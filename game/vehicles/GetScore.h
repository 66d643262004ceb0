// GetScore: the floating score number shown where points are earned; it stands, rises a little and fades out.
#pragma once

#include "engine/scene/Component.h"

namespace kd {
class Label;
}

/// Sits on a pop-up template together with a world label.
class GetScore : public kd::Component {
public:
    /// Takes the label on its own object (a pop-up without one is a set-up error).
    void awake() override;

    /// Shows `score` in decimal digits at full alpha; after 0.5 s it rises 0.2 units and fades out in 0.2 s.
    void SetScore(int score);
    /// Destroys the pop-up's object `delay` seconds (scaled time) from now.
    void Remove(float delay);

    /// The label it writes to.
    kd::Label* Text() const { return _text; }

private:
    kd::Label* _text = nullptr;
};
