// UIJoyStick: a virtual stick that appears where the finger goes down, follows the drag and reports one of
// four directions with a strength 0..1 every frame of the press.
#pragma once

#include "engine/core/Math.h"
#include "game/core/MessageListener.h"

namespace kd {
class Camera;
class GameObject;
class Transform;
} // namespace kd

/// Reacts to presses only while enabled; the shipped scene leaves it disabled (see SetEnable).
class UIJoyStick : public MessageListener {
public:
    enum class Dir { None = 0, Up = 1, Down = 2, Left = 3, Right = 4 };

    /// The largest drag length that counts, in screen pixels; also the knob's largest offset.
    static constexpr float DotMaxLength = 80.0f;

    kd::Camera* MainCamera = nullptr; ///< converts the press point from screen to world
    kd::GameObject* Window = nullptr; ///< the stick's base, a world object shown while a press lasts
    kd::Transform* Dot = nullptr;     ///< the knob; its local position follows the drag

    /// Starts a press at the pointer (only while enabled).
    void OnPointDown();
    /// Ends a press (only while enabled): hides the stick and sends Event_JoyStick_Release.
    void OnPointUp();
    /// Lets the stick react to presses (true) or not; nothing in the shipped game listens to its messages.
    void SetEnable(bool enable) { _enable = enable; }

    /// Checks that the scene gave the camera, the base and the knob.
    void start() override;
    /// While a press lasts: moves the knob and sends the direction with its strength.
    void update() override;

    /// The direction decided for a drag vector (screen pixels, y up): Up for no vertical part at all or
    /// mostly up, Down for mostly down, else Left or Right.
    static Dir DirectionOf(kd::Vec2 dir);

    bool Enabled() const { return _enable; }
    bool Dragging() const { return _drag; }
    Dir CurrentDir() const { return _currentDir; }

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    /// The pointer in screen pixels with y pointing up, as the drag maths wants it.
    kd::Vec2 pointer() const;

    kd::Vec2 _beginPos{};
    kd::Vec2 _dragPos{};
    kd::Vec2 _dir{};
    bool _drag = false;
    Dir _setDir = Dir::None;
    Dir _currentDir = Dir::Up;
    bool _enable = false;
};
