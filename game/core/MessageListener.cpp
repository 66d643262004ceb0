#include "game/core/MessageListener.h"

#include "game/core/MessageManager.h"

#include <algorithm>

namespace {
// The handler of a listener: holds the component so that a delivery kept from before its destruction
// still reaches it, as senders expect; the component then reads as destroyed.
MessageDelegate handlerFor(MessageListener& listener) {
    auto self = std::static_pointer_cast<MessageListener>(listener.shared_from_this());
    return MessageDelegate(&listener, "OnMessage",
                           [self](MessageID id, kd::Object* sender, const MessagePayload& data) {
                               self->DirectMessage(id, sender, data);
                           });
}
} // namespace

void MessageListener::awake() {
    AwakeImpl();
    AddMessageListener();
}

void MessageListener::onDestroy() {
    RemoveMessageListener();
    OnDestroyImpl();
}

void MessageListener::OnMessage(MessageID, kd::Object*, const MessagePayload&) {}

void MessageListener::AddListener(MessageID msgID) {
    if (std::find(_messageList.begin(), _messageList.end(), msgID) != _messageList.end()) return;
    _messageList.push_back(msgID);
    if (MessageManager* bus = MessageManager::Instance()) bus->AddListener(msgID, handlerFor(*this));
}

void MessageListener::RemoveMessageListener() {
    if (MessageManager* bus = MessageManager::Instance()) {
        const MessageDelegate handler(this, "OnMessage", nullptr);
        for (MessageID id : _messageList)
            bus->RemoveListener(id, handler);
    }
    _messageList.clear();
}

void MessageListener::SendMessage(MessageID msgID, MessagePayload data) {
    if (MessageManager* bus = MessageManager::Instance()) bus->Send(msgID, this, std::move(data));
}

void MessageListener::SendMessageDelay(MessageID msgID, MessagePayload data, float delay) {
    if (MessageManager* bus = MessageManager::Instance()) bus->SendDelay(msgID, this, std::move(data), delay);
}

void MessageListener::SendMessageDelayRealtime(MessageID msgID, MessagePayload data, float delay) {
    if (MessageManager* bus = MessageManager::Instance())
        bus->SendDelayRealtime(msgID, this, std::move(data), delay);
}

void MessageListener::SendMessageImmediate(MessageID msgID, MessagePayload data) {
    if (MessageManager* bus = MessageManager::Instance()) bus->SendImmediate(msgID, this, data);
}

void MessageListener::DirectMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    if (_referencesMissing) return;
    OnMessage(msgID, sender, data);
}

void MessageListener::StopForMissingReferences() {
    _referencesMissing = true;
    setEnabled(false);
}
