/*
 * Shows a number on the label beside it, then lifts and fades it with two tweens that share one
 * delay and length. awake must have found the label before SetScore runs, and neither tween
 * destroys the object, which is left to Remove.
 */
#include "game/vehicles/GetScore.h"

#include "engine/render/Label.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"

#include <stdexcept>
#include <string>

namespace {
constexpr float HoldSeconds = 0.5f;
constexpr float FadeSeconds = 0.2f;
constexpr float RiseUnits = 0.2f;
} // namespace

void GetScore::awake() {
    _text = gameObject().getComponent<kd::Label>();
    if (!_text)
        throw std::logic_error("GetScore on '" + gameObject().name() + "' needs a label on its object");
}

void GetScore::SetScore(int score) {
    _text->setText(std::to_string(score));
    _text->setAlpha(1.0f);

    kd::TweenEngine& tweens = kd::TweenEngine::of(scene());
    // A second SetScore starts the float-and-fade again from where the pop-up stands now.
    tweens.killAll(transform());
    tweens.killAll(*_text);
    // Read after the old tweens are killed, so a restart at y 0.7 aims for 0.9.
    const float y = transform().localPosition().y;
    tweens.moveLocalY(transform(), y + RiseUnits, FadeSeconds)
        .setEase(kd::Ease::Linear)
        .setDelay(HoldSeconds);
    tweens.fadeAlpha(*_text, 0.0f, FadeSeconds).setEase(kd::Ease::Linear).setDelay(HoldSeconds);
}

void GetScore::Remove(float delay) {
    scene().destroy(&gameObject(), delay);
}
