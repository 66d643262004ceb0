#include "game/core/MessageManager.h"

#include <algorithm>

void MessageManager::AddListener(MessageID msgId, MessageDelegate regEventFunc) {
    auto next = std::make_shared<std::vector<MessageDelegate>>();
    if (auto it = _eventDic.find(msgId); it != _eventDic.end() && it->second) *next = *it->second;
    next->push_back(std::move(regEventFunc));
    _eventDic[msgId] = std::move(next);
}

void MessageManager::RemoveListener(MessageID msgId, const MessageDelegate& regEventFunc) {
    auto it = _eventDic.find(msgId);
    if (it == _eventDic.end()) return;
    auto next = std::make_shared<std::vector<MessageDelegate>>(*it->second);
    auto last = std::find(next->rbegin(), next->rend(), regEventFunc);
    if (last != next->rend()) next->erase(std::next(last).base());
    it->second = std::move(next);
}

MessageChain MessageManager::Lookup(MessageID msgID) const {
    auto it = _eventDic.find(msgID);
    if (it == _eventDic.end() || !it->second || it->second->empty()) return nullptr;
    return it->second;
}

void MessageManager::Deliver(const MessageChain& chain, MessageID msgID, kd::Object* sender,
                             const MessagePayload& args) {
    // Walks the chain it was given; a throwing handler ends this delivery.
    for (const MessageDelegate& handler : *chain)
        handler(msgID, sender, args);
}

void MessageManager::Send(MessageID msgID, kd::Object* sender, MessagePayload args) {
    MessageChain chain = Lookup(msgID);
    kd::Trace& trace = scene().trace();
    if (trace.enabled()) {
        trace.emit("msg", {{"id", std::string(MessageIDName(msgID))},
                           {"v", PayloadToJson(args)},
                           {"n", chain ? chain->size() : 0}});
    }
    if (!chain) return;
    startRoutine(DeliverNextFrame(std::move(chain), msgID, kd::Ref<kd::Object>(sender), std::move(args)));
}

kd::Routine MessageManager::DeliverNextFrame(MessageChain chain, MessageID msgID, kd::Ref<kd::Object> sender,
                                             MessagePayload args) {
    co_await kd::nextFrame();
    Deliver(chain, msgID, sender.get(), args);
}

void MessageManager::SendDelay(MessageID msgID, kd::Object* sender, MessagePayload args, float delay) {
    startRoutine(DeliverAfter(false, delay, msgID, kd::Ref<kd::Object>(sender), std::move(args)));
}

void MessageManager::SendDelayRealtime(MessageID msgID, kd::Object* sender, MessagePayload args,
                                       float delay) {
    startRoutine(DeliverAfter(true, delay, msgID, kd::Ref<kd::Object>(sender), std::move(args)));
}

kd::Routine MessageManager::DeliverAfter(bool realTime, float delay, MessageID msgID,
                                         kd::Ref<kd::Object> sender, MessagePayload args) {
    if (delay <= 0.0f) {
        co_await kd::nextFrame();
    } else if (realTime) {
        co_await kd::waitRealSeconds(delay);
    } else {
        co_await kd::waitSeconds(delay);
    }
    if (MessageChain chain = Lookup(msgID)) Deliver(chain, msgID, sender.get(), args);
}

void MessageManager::SendImmediate(MessageID msgID, kd::Object* sender, const MessagePayload& args) {
    if (MessageChain chain = Lookup(msgID)) Deliver(chain, msgID, sender, args);
}

void MessageManager::Clear() {
    _eventDic.clear();
}

std::size_t MessageManager::HandlerCount(MessageID msgId) const {
    MessageChain chain = Lookup(msgId);
    return chain ? chain->size() : 0;
}
