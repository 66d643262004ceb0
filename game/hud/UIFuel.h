// UIFuel: the fuel gauge. It counts the fuel units, animates the bar, starts the turbo when the gauge is
// full, drains it over the turbo and announces the turbo's start, lengthening and end on the bus.
#pragma once

#include "game/core/MessageListener.h"

namespace kd {
class Image;
class Transform;
} // namespace kd

/// On the HUD. Fuel fills five units; a full gauge requests the turbo itself and the turbo starts when that
/// request comes back. During the turbo the bar drains one unit per second and fuel lengthens it.
class UIFuel : public MessageListener {
public:
    /// Fuel units in a full gauge.
    static constexpr int FuelFullCharge = 5;
    /// Seconds of turbo per fuel unit.
    static constexpr float FuelDuration = 1.0f;
    /// Seconds of the bar's refill tweens and of the frame's stretch.
    static constexpr float FillTime = 0.2f;
    /// Vertical scale of the frame while the turbo runs.
    static constexpr float TurboFrameScale = 2.0f;
    /// Seconds of turbo left at which the gauge warns that the turbo is about to end
    /// (Event_End_Almost_Turbo).
    static constexpr float AlmostEndTime = 1.0f;

    /// The gauge's frame; stretched vertically while the turbo runs.
    kd::Transform* BarWindow = nullptr;
    /// The bar, a filled image whose fill amount shows the gauge.
    kd::Image* FuelBar = nullptr;

    /// Adds `fuel` units: fills the gauge outside a turbo, lengthens the turbo inside one.
    void AddFuel(int fuel);

    /// Fuel units: outside a turbo the gauge level, inside a turbo the length of the last extension.
    int Fuel() const { return _fuel; }
    bool Turbo() const { return _turbo; }
    /// The bar's fill amount now, 0..1.
    float Fill() const;

    /// Checks that the scene gave the frame and the bar.
    void start() override;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    void StartTurbo();
    void EndTurbo();
    /// Drains the bar from where it is to 0 over `turboTime` seconds, then ends the turbo.
    void Drain(float turboTime);
    /// The frame back to its normal height.
    void ShrinkFrame();

    int _fuel = 0;
    bool _turbo = false;
    /// Whether this drain has already warned that the turbo is about to end.
    bool _almostEndSent = false;
};
