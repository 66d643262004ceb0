// MessageListener: the base of every game component on the bus; registers at creation, unregisters at
// destruction, one handler for all messages, and sends that name the component as sender.
#pragma once

#include "engine/scene/Component.h"
#include "game/core/MessageID.h"
#include "game/core/MessagePayload.h"

#include <vector>

class MessageListener : public kd::Component {
public:
    void awake() final;
    void onDestroy() final;

protected:
    /// The component's own set-up at creation, before registration.
    virtual void AwakeImpl() {}
    /// The component's own clean-up at destruction, after unregistration.
    virtual void OnDestroyImpl() {}
    /// Registers the component's messages with AddListener, in its fixed order.
    virtual void AddMessageListener() {}
    /// Receives every registered message.
    virtual void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data);

public:
    /// Registers `msgID` once for this component (a repeat is ignored).
    void AddListener(MessageID msgID);
    /// Removes every registration of this component and empties the list.
    void RemoveMessageListener();
    /// Sends on the bus: delivery one frame later.
    void SendMessage(MessageID msgID, MessagePayload data = {});
    /// Sends after `delay` seconds of scaled time.
    void SendMessageDelay(MessageID msgID, MessagePayload data, float delay);
    /// Sends after `delay` seconds of real time.
    void SendMessageDelayRealtime(MessageID msgID, MessagePayload data, float delay);
    /// Delivers before returning.
    void SendMessageImmediate(MessageID msgID, MessagePayload data = {});
    /// Calls this component's own OnMessage at once, without the bus.
    void DirectMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data);

    /// The messages registered, in registration order.
    const std::vector<MessageID>& RegisteredMessages() const { return _messageList; }

    /// Stops a component whose scene-set references are missing (RequireReferences): it is disabled and
    /// takes no more messages.
    void StopForMissingReferences();

private:
    std::vector<MessageID> _messageList;
    bool _referencesMissing = false;
};

/// A component that registers for nothing and reacts to nothing: the skeleton every component follows.
class MessageListenerMockup : public MessageListener {
protected:
    void AwakeImpl() override {}
    void AddMessageListener() override {}
    void OnMessage(MessageID, kd::Object*, const MessagePayload&) override {}
};
