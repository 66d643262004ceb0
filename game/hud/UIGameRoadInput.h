// UIGameRoadInput: turns lane touches, the left/right buttons, the tutorial's steps and the arrow keys into
// lane commands (Event_Touch_RoadLine); the up and down arrows ask for the turbo and a full gauge.
#pragma once

#include "game/core/MessageListener.h"

/// Sends lane indexes 0..3; moves nothing itself.
class UIGameRoadInput : public MessageListener {
public:
    /// A lane's touch area was pressed: sends that lane as it is (the step position is left alone).
    void OnPointDown(int index);
    /// One step left of the last stepped lane (lane 1 after a reset; lane 0 stays at 0).
    void OnClickLeft();
    /// One step right of the last stepped lane (lane 2 after a reset; lane 3 stays at 3).
    void OnClickRight();

    /// Checks that the scene has the engine's input.
    void start() override;
    /// The first arrow key that went down this frame, in the order left, right, up, down; none while a modal
    /// window covers the lane input.
    void update() override;

    /// The lane of the last step, -1 when no step was pressed since the last reset.
    int KeyIndex() const { return _keyIndex; }

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    int _keyIndex = -1;
};
