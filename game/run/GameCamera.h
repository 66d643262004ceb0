// Camera shake on a catch and on a police crash, on real time so it plays while the run is frozen.
#pragma once

#include "game/core/MessageListener.h"

/// Sits on the camera; shakes its local position around (0, 0, 0) relative to its parent.
class GameCamera : public MessageListener {
protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    /// Stops any shake, puts the camera back at its rest position and starts a new shake.
    void Shake(float duration, float strength, float vibrato, float randomness);
    /// Stops any shake and puts the camera back at its rest position.
    void Rest();
};
