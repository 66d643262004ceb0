#include "game/hud/UIFuel.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "engine/ui/Image.h"
#include "game/core/RequireReferences.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
// Seconds of turbo that a bar filled to `fill` stands for.
float secondsAt(float fill) {
    return fill * static_cast<float>(UIFuel::FuelFullCharge) * UIFuel::FuelDuration;
}
} // namespace

void UIFuel::AddMessageListener() {
    AddListener(MessageID::Event_GameReset);
    AddListener(MessageID::Event_Item_Fuel);
    AddListener(MessageID::Event_Item_FullFuel);
    AddListener(MessageID::Event_Input_TurboButton);
    AddListener(MessageID::Event_End_Turbo);
}

void UIFuel::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Event_GameReset:
        // Ends a running turbo silently: no Event_End_Turbo.
        _turbo = false;
        kd::TweenEngine::of(scene()).killAll(*FuelBar);
        FuelBar->setFillAmount(0.0f);
        _fuel = 0;
        ShrinkFrame();
        break;
    case MessageID::Event_Item_Fuel:
        AddFuel(1);
        break;
    case MessageID::Event_Item_FullFuel:
        AddFuel(FuelFullCharge);
        break;
    case MessageID::Event_Input_TurboButton:
        if (_fuel == FuelFullCharge) StartTurbo();
        break;
    case MessageID::Event_End_Turbo:
        EndTurbo();
        break;
    default:
        break;
    }
}

void UIFuel::start() {
    RequireReferences(*this, {{"BarWindow", BarWindow}, {"FuelBar", FuelBar}});
}

float UIFuel::Fill() const {
    return FuelBar ? FuelBar->fillAmount() : 0.0f;
}

void UIFuel::AddFuel(int fuel) {
    auto& tweens = kd::TweenEngine::of(scene());
    if (!_turbo) {
        // Full already: the turbo is about to start and takes no more.
        if (_fuel > FuelFullCharge - 1) return;
        _fuel = std::min(_fuel + fuel, FuelFullCharge);
        tweens.fillAmount(*FuelBar, static_cast<float>(_fuel) / FuelFullCharge, FillTime);
        if (_fuel == FuelFullCharge) SendMessage(MessageID::Event_Input_TurboButton);
        return;
    }
    // During a turbo: the whole seconds left (rounded up) plus the new fuel, at most a full gauge. The small
    // allowance keeps a bar that stands exactly on a second from counting one more through rounding noise.
    tweens.killAll(*FuelBar);
    const int remaining =
        static_cast<int>(std::ceil(secondsAt(FuelBar->fillAmount()) / FuelDuration - 1e-4f));
    _fuel = std::min(fuel + std::max(remaining, 0), FuelFullCharge);
    const float turboTime = static_cast<float>(_fuel) * FuelDuration;
    SendMessage(MessageID::Event_Update_Turbo, turboTime);
    tweens.fillAmount(*FuelBar, static_cast<float>(_fuel) / FuelFullCharge, FillTime)
        .onComplete([this, turboTime] { Drain(turboTime); });
}

void UIFuel::StartTurbo() {
    auto& tweens = kd::TweenEngine::of(scene());
    tweens.killAll(*BarWindow);
    tweens.scaleY(*BarWindow, TurboFrameScale, FillTime);
    const float duration = static_cast<float>(_fuel) * FuelDuration;
    SendMessage(MessageID::Event_Start_Turbo, duration);
    tweens.killAll(*FuelBar);
    FuelBar->setFillAmount(1.0f);
    Drain(duration);
    FuelBar->setColor({1.0f, 1.0f, 1.0f, 1.0f});
    _fuel = 0;
    _turbo = true;
}

void UIFuel::Drain(float turboTime) {
    _almostEndSent = false;
    kd::Image* bar = FuelBar;
    kd::TweenEngine::of(scene())
        .value<float>(
            *bar, [bar] { return bar->fillAmount(); },
            [this, bar](float fill) {
                bar->setFillAmount(fill);
                // One warning per drain, when a second of turbo is left, for the car's ready-to-end pulse.
                if (!_almostEndSent && fill > 0.0f && secondsAt(fill) <= AlmostEndTime + 1e-4f) {
                    _almostEndSent = true;
                    SendMessage(MessageID::Event_End_Almost_Turbo);
                }
            },
            0.0f, turboTime)
        .setEase(kd::Ease::Linear)
        .onComplete([this] {
            _turbo = false;
            SendMessage(MessageID::Event_End_Turbo);
        });
}

void UIFuel::EndTurbo() {
    _fuel = 0;
    _turbo = false;
    kd::TweenEngine::of(scene()).killAll(*FuelBar);
    FuelBar->setFillAmount(0.0f);
    ShrinkFrame();
}

void UIFuel::ShrinkFrame() {
    auto& tweens = kd::TweenEngine::of(scene());
    tweens.killAll(*BarWindow);
    tweens.scaleY(*BarWindow, 1.0f, FillTime);
}
