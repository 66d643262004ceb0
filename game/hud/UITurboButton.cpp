/*
 * The object's active flag is the only state: full fuel shows the button, and a game start or
 * turbo start hides it.
 */
#include "game/hud/UITurboButton.h"

#include "engine/scene/GameObject.h"

void UITurboButton::start() {
    gameObject().setActive(false);
}

void UITurboButton::OnClickTurbo() {
    // The click leaves the button visible; it disappears when Event_Start_Turbo arrives.
    SendMessage(MessageID::Event_Input_TurboButton);
}

void UITurboButton::AddMessageListener() {
    AddListener(MessageID::Call_GameContinue);
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Event_Start_Turbo);
    AddListener(MessageID::Event_End_Turbo);
    AddListener(MessageID::Event_Full_Fuel);
}

void UITurboButton::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Call_GameStart:
    case MessageID::Event_Start_Turbo:
        gameObject().setActive(false);
        break;
    case MessageID::Event_Full_Fuel:
        gameObject().setActive(true);
        break;
    // Call_GameContinue and Event_End_Turbo end up here and leave the button as it was.
    default:
        break;
    }
}
