// The message bus: handlers by message number, delivered one frame after sending to the chain held at
// sending.
#pragma once

#include "engine/routines/Routine.h"
#include "game/core/MessageDelegate.h"
#include "game/core/Singleton.h"

#include <map>

class MessageManager : public Singleton<MessageManager> {
public:
    /// Appends `regEventFunc` to the chain of `msgId` (no duplicate check: added twice, called twice).
    void AddListener(MessageID msgId, MessageDelegate regEventFunc);
    /// Removes the last handler equal to `regEventFunc` from the chain of `msgId`; keeps an emptied entry.
    void RemoveListener(MessageID msgId, const MessageDelegate& regEventFunc);
    /// Delivers next frame to the handlers registered now; dropped at once when there are none.
    void Send(MessageID msgID, kd::Object* sender, MessagePayload args = {});
    /// Delivers after `delay` seconds of scaled time to the handlers registered then.
    void SendDelay(MessageID msgID, kd::Object* sender, MessagePayload args, float delay);
    /// Delivers after `delay` seconds of real time to the handlers registered then.
    void SendDelayRealtime(MessageID msgID, kd::Object* sender, MessagePayload args, float delay);
    /// Delivers before returning; a failing handler's error passes on to the caller.
    void SendImmediate(MessageID msgID, kd::Object* sender, const MessagePayload& args = {});
    /// Removes every entry.
    void Clear();

    /// How many handlers are registered for `msgId` now (0 when there is no entry); for inspection and tests.
    std::size_t HandlerCount(MessageID msgId) const;

private:
    MessageChain Lookup(MessageID msgID) const;
    static void Deliver(const MessageChain& chain, MessageID msgID, kd::Object* sender,
                        const MessagePayload& args);
    kd::Routine DeliverNextFrame(MessageChain chain, MessageID msgID, kd::Ref<kd::Object> sender,
                                 MessagePayload args);
    kd::Routine DeliverAfter(bool realTime, float delay, MessageID msgID, kd::Ref<kd::Object> sender,
                             MessagePayload args);

    std::map<MessageID, MessageChain> _eventDic;
};
