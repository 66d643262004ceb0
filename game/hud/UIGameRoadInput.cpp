/*
 * Steps a remembered lane index for the arrow keys and the tutorial messages and sends each result
 * on the bus. Both routes go through OnClickLeft and OnClickRight, so they move the same index,
 * while OnPointDown sends its lane without changing it.
 */
#include "game/hud/UIGameRoadInput.h"

#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Modal.h"

#include <algorithm>
#include <stdexcept>

void UIGameRoadInput::AddMessageListener() {
    AddListener(MessageID::Event_GameReset);
    AddListener(MessageID::Event_TutorialLeft);
    AddListener(MessageID::Event_TutorialRight);
}

void UIGameRoadInput::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Event_GameReset:
        // Sends no lane command; it only makes the next step start from the middle again.
        _keyIndex = -1;
        break;
    case MessageID::Event_TutorialLeft:
        OnClickLeft();
        break;
    case MessageID::Event_TutorialRight:
        OnClickRight();
        break;
    default:
        break;
    }
}

void UIGameRoadInput::OnPointDown(int index) {
    SendMessage(MessageID::Event_Touch_RoadLine, index);
}

void UIGameRoadInput::OnClickLeft() {
    // Starting from 2 makes the first step left send lane 1; further steps send 0 and then stay
    // there.
    if (_keyIndex < 0) _keyIndex = 2;
    _keyIndex = std::max(_keyIndex - 1, 0);
    SendMessage(MessageID::Event_Touch_RoadLine, _keyIndex);
}

void UIGameRoadInput::OnClickRight() {
    // Starting from 1 makes the first step right send lane 2; further steps send 3 and then stay
    // there.
    if (_keyIndex < 0) _keyIndex = 1;
    _keyIndex = std::min(_keyIndex + 1, 3);
    SendMessage(MessageID::Event_Touch_RoadLine, _keyIndex);
}

void UIGameRoadInput::start() {
    if (!scene().system<kd::Input>())
        throw std::logic_error("UIGameRoadInput needs the engine's input system");
}

void UIGameRoadInput::update() {
    const kd::Input* input = scene().system<kd::Input>();
    if (!input) return;
    const bool anyKey = input->getKeyDown(kd::Key::Left) || input->getKeyDown(kd::Key::Right) ||
                        input->getKeyDown(kd::Key::Up) || input->getKeyDown(kd::Key::Down);
    // The keys steer only the run in front: never under a window (or the logo) that is shown over it.
    if (!anyKey || !kd::inputReaches(scene(), gameObject())) return;
    if (input->getKeyDown(kd::Key::Left)) {
        OnClickLeft();
    } else if (input->getKeyDown(kd::Key::Right)) {
        OnClickRight();
    } else if (input->getKeyDown(kd::Key::Up)) {
        // Only a request: UIFuel starts the turbo when its gauge is full and otherwise ignores it.
        SendMessage(MessageID::Event_Input_TurboButton);
    } else if (input->getKeyDown(kd::Key::Down)) {
        // This is the message of the full fuel item, so UIFuel adds a full charge and UIGameScore
        // adds its YellowJewel points as well.
        SendMessage(MessageID::Event_Item_FullFuel);
    }
}
