// The distance counter: integrates the metres driven from the car's speed rate, shows and announces them.
#pragma once

#include "engine/render/Label.h"
#include "game/core/MessageListener.h"

#include <string>

/// Counts on scaled time from Call_GameStart until a catch or the game over; 5 metres per world unit.
class UIPlayDistance : public MessageListener {
public:
    /// Shows the distance; its font sizes are tenths of a world unit (the unit's size tag is written so).
    kd::Label* DistanceText = nullptr;

    /// The label text for `metres`: whole metres and the unit in a smaller size.
    static std::string DistanceLabel(float metres);

    /// Metres driven in this run.
    float Distance() const { return _distance; }
    /// True while counting.
    bool Playing() const { return _play; }

    void start() override;
    void update() override;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    float _speedRate = 0.0f;
    float _distance = 0.0f;
    bool _play = false;
};
