#include "game/windows/UIGameWindow.h"

#include <stdexcept>

void UIGameWindow::AddMessageListener() {
    AddListener(MessageID::Event_Game_Init);
}

void UIGameWindow::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    if (msgID != MessageID::Event_Game_Init) return;
    if (!Window) throw std::logic_error("UIGameWindow: Window must be set");
    Window->setActive(true);
}
