// A message handler bound to one target and one of its operations, and the immutable chains they form.
#pragma once

#include "game/core/MessageID.h"
#include "game/core/MessagePayload.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace kd {
class Object;
}

/// A handler (msgID, sender, data). Two handlers are equal when they bind the same target and operation.
class MessageDelegate {
public:
    using Function = std::function<void(MessageID, kd::Object*, const MessagePayload&)>;

    /// Binds `call` to `target` under the operation name `operation` (used only for equality).
    MessageDelegate(const void* target, std::string_view operation, Function call)
        : _target(target), _operation(operation), _call(std::move(call)) {}

    void operator()(MessageID id, kd::Object* sender, const MessagePayload& data) const {
        _call(id, sender, data);
    }
    bool operator==(const MessageDelegate& other) const {
        return _target == other._target && _operation == other._operation;
    }
    const void* target() const { return _target; }

private:
    const void* _target;
    std::string_view _operation;
    Function _call;
};

/// An ordered handler list that is never changed once made; adding or removing makes a new one.
using MessageChain = std::shared_ptr<const std::vector<MessageDelegate>>;
