// Camera shake on a catch and on a police crash, on real time so it plays while the run is frozen.
#pragma once

#include "game/core/MessageListener.h"

#include <memory>

class MotionSettings;

/// Sits on the camera; shakes its local position around (0, 0, 0) relative to its parent, unless the player
/// asked for reduced motion.
class GameCamera : public MessageListener {
public:
    /// Where the reduced-motion option is read at each shake; none: the camera always shakes.
    std::shared_ptr<const MotionSettings> Motion;

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    /// Stops any shake, puts the camera back at its rest position and starts a new shake (of no amplitude
    /// with reduced motion on).
    void Shake(float duration, float strength, float vibrato, float randomness);
    /// Stops any shake and puts the camera back at its rest position.
    void Rest();
};
