/*
 * Runs the overlay by switching three scene objects on and off: the show message opens the window
 * on its left step, a left click swaps the buttons, and a right click closes the window.
 */
#include "game/hud/UIGameTutorial.h"

#include "engine/scene/GameObject.h"
#include "game/core/RequireReferences.h"

#include <stdexcept>

void UIGameTutorial::AddMessageListener() {
    AddListener(MessageID::Show_GameTutorial);
}

void UIGameTutorial::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    if (msgID != MessageID::Show_GameTutorial) return;
    Window->setActive(true);
    // Both buttons are set on every showing, because a finished run leaves the left one hidden and
    // the right one active.
    LeftButton->setActive(true);
    RightButton->setActive(false);
}

void UIGameTutorial::start() {
    RequireReferences(*this, {{"Window", Window}, {"LeftButton", LeftButton}, {"RightButton", RightButton}});
}

void UIGameTutorial::OnClickLeftButton() {
    LeftButton->setActive(false);
    RightButton->setActive(true);
    SendMessage(MessageID::Event_TutorialLeft);
}

void UIGameTutorial::OnClickRightButton() {
    Window->setActive(false);
    SendMessage(MessageID::Call_GameStart);
    SendMessage(MessageID::Event_TutorialRight);
}
