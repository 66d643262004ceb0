/*
 * Listens for one message, Event_Game_Init, which UILogo sends during its sequence, and then
 * activates the in-run root; a repeat just activates it again.
 */
#include "game/windows/UIGameWindow.h"

#include "game/core/RequireReferences.h"

#include <stdexcept>

void UIGameWindow::start() {
    RequireReferences(*this, {{"Window", Window}});
}

void UIGameWindow::AddMessageListener() {
    AddListener(MessageID::Event_Game_Init);
}

void UIGameWindow::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    if (msgID != MessageID::Event_Game_Init) return;
    Window->setActive(true);
}
