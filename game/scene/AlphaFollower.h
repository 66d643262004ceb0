// Keeps a graphic's alpha equal to another's, for parts of one picture that fade together (a logo and its
// title).
#pragma once

#include "engine/render/Graphic.h"
#include "engine/scene/Component.h"

/// Copies the alpha of `Source` onto the Graphic of its own object every frame.
class AlphaFollower : public kd::Component {
public:
    kd::Ref<kd::Graphic> Source;

    void start() override { follow(); }
    void update() override { follow(); }

private:
    void follow();
};
