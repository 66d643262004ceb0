// A speed label in km derived from a speed rate (300 km at the car's top rate of 10).
#pragma once

#include "engine/render/Label.h"
#include "game/core/MessageListener.h"

#include <string>

/// Follows Event_Game_UpdateSpeedRate; the shipped HUD does not place it (see HudBuilder).
class UIGameSpeed : public MessageListener {
public:
    /// Km shown at the car's top speed rate.
    static constexpr float MaxSpeed = 300.0f;
    /// The car's top speed rate.
    static constexpr float TopSpeedRate = 10.0f;

    /// The HUD label.
    kd::Label* SpeedText = nullptr;

    /// The label text for speed rate `rate`: whole km, truncated toward zero, and " km".
    static std::string SpeedLabel(float rate);

    /// Checks that the scene gave the label.
    void start() override;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;
};
