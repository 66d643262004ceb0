// A scene with its tween engine and one target object, stepped frame by frame, for the tween tests.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kd::test {

/// A stand-in for the renderers: a component with a colour and a fill amount.
class FakeImage : public Component {
public:
    Color color() const { return _color; }
    void setColor(Color c) { _color = c; }
    float fillAmount() const { return _fill; }
    void setFillAmount(float f) { _fill = f; }

private:
    Color _color{};
    float _fill = 0.0f;
};

class TweenFixture : public ::testing::Test {
protected:
    TweenFixture() {
        scene.log().addSink([this](LogLevel level, const std::string& text) {
            if (level == LogLevel::Error) errors.push_back(text);
        });
    }

    /// Steps `count` frames of `seconds` real time each.
    void step(int count = 1, double seconds = 1.0 / 60.0) {
        for (int i = 0; i < count; ++i)
            scene.step(seconds);
    }
    Transform& tr() { return target.transform(); }
    float x() const { return target.transform().localPosition().x; }

    Scene scene{7};
    TweenEngine& tweens = TweenEngine::of(scene);
    GameObject& target = scene.createObject("Target");
    std::vector<std::string> errors;
};

} // namespace kd::test
