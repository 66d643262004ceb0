/*
 * A press places the base under the pointer and records the start point. Until the release, each
 * update measures the drag from that point, moves the knob and sends one direction message with
 * its strength. Start and current points both come from pointer(), so they share the same y-up
 * pixel space.
 */
#include "game/hud/UIJoyStick.h"

#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/core/RequireReferences.h"

#include <algorithm>
#include <stdexcept>

void UIJoyStick::AddMessageListener() {
    AddListener(MessageID::Call_GameStart);
}

void UIJoyStick::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    // Call_GameStart is registered and changes nothing.
    MessageListener::OnMessage(msgID, sender, data);
}

kd::Vec2 UIJoyStick::pointer() const {
    const kd::Input* input = scene().system<kd::Input>();
    if (!input) throw std::logic_error("UIJoyStick needs the engine's input system");
    const kd::Vec2 p = input->pointerPosition();
    // Screen pixels count down from the top; the stick's directions count up.
    return {p.x, static_cast<float>(kd::Screen::of(scene()).height()) - p.y};
}

void UIJoyStick::start() {
    RequireReferences(*this, {{"MainCamera", MainCamera}, {"Window", Window}, {"Dot", Dot}});
}

void UIJoyStick::OnPointDown() {
    if (!_enable) return;
    const kd::Input* input = scene().system<kd::Input>();
    if (!input) throw std::logic_error("UIJoyStick needs the engine's input system");
    // The conversion takes the raw pointer position; the flipped one from pointer() serves only
    // the drag maths.
    const kd::Vec3 world = MainCamera->screenToWorld(input->pointerPosition());
    const kd::Vec3 at = Window->transform().position();
    // Only x and y follow the pointer; the base keeps its own z and so its depth in the scene.
    Window->transform().setPosition({world.x, world.y, at.z});
    _beginPos = pointer();
    Window->setActive(true);
    _drag = true;
}

void UIJoyStick::OnPointUp() {
    if (!_enable) return;
    if (Window) Window->setActive(false);
    _drag = false;
    SendMessage(MessageID::Event_JoyStick_Release);
}

UIJoyStick::Dir UIJoyStick::DirectionOf(kd::Vec2 dir) {
    const float d = dir.y; // the dot product with the up vector
    // For the unit vector that update passes, 0.5 is the sine of 30 degrees, so steeper drags
    // count as vertical: (0.6, 0.8) is Up, while (0.9, 0.44) is Right.
    if (d == 0.0f || d > 0.5f) return Dir::Up;
    if (d < -0.5f) return Dir::Down;
    return dir.x < 0.0f ? Dir::Left : Dir::Right;
}

void UIJoyStick::update() {
    if (!_drag) return;
    _dragPos = pointer();
    const kd::Vec2 delta = _dragPos - _beginPos;
    const float distance = delta.length();
    // The guard avoids dividing by zero while the pointer is still on the start point; the knob
    // then stays centred and Up goes out with strength 0.
    _dir = distance > 0.0f ? delta * (1.0f / distance) : kd::Vec2{};
    const float length = std::min(distance, DotMaxLength);
    // The knob moves in the base's local units: pixels turned into world units at the camera's scale.
    const float unitsPerPixel =
        MainCamera->unitsPerPixel(static_cast<float>(kd::Screen::of(scene()).height()));
    const kd::Vec2 knob = _dir * (length * unitsPerPixel);
    Dot->setLocalPosition({knob.x, knob.y, 0.0f});

    _setDir = DirectionOf(_dir);
    _currentDir = _setDir;
    // The length is already capped, so a 40-pixel drag sends 0.5 and a 200-pixel drag sends 1.
    const float strength = length / DotMaxLength;
    switch (_setDir) {
    case Dir::Up:
        SendMessage(MessageID::Event_JoyStick_Up, strength);
        break;
    case Dir::Down:
        SendMessage(MessageID::Event_JoyStick_Down, strength);
        break;
    case Dir::Left:
        SendMessage(MessageID::Event_JoyStick_Left, strength);
        break;
    case Dir::Right:
        SendMessage(MessageID::Event_JoyStick_Right, strength);
        break;
    // DirectionOf never returns None; the case only completes the switch over the enum.
    case Dir::None:
        break;
    }
}
