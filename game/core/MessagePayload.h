// The payload of a bus message: none, a boxed bool/int/float, the protected run score, leaderboard rows or
// the sending car; reading it as another kind fails the reading handler.
#pragma once

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "game/online/Msg_RankInfo.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>

namespace kd {
class ProtectedInt;
}

/// The sending car component, carried by the fuel messages. Listeners read only whether it is there (the
/// sound of the invincibility pickup, which alone carries it), never the car itself.
struct CarPayload {
    kd::Ref<kd::Component> car;
};

using MessagePayload = std::variant<std::monostate, bool, int, float, std::shared_ptr<const kd::ProtectedInt>,
                                    std::shared_ptr<const Msg_RankInfo>, CarPayload>;

/// Thrown when a handler reads a payload as a kind it does not hold.
class PayloadTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The kind held, for error texts ("none", "bool", "int", "float", "protected int", "rank info", "car").
const char* PayloadKindName(const MessagePayload& data);

/// The payload as T; throws PayloadTypeError naming both kinds when it holds another.
template <class T> const T& PayloadAs(const MessagePayload& data) {
    if (const T* value = std::get_if<T>(&data)) return *value;
    throw PayloadTypeError(std::string("message payload is ") + PayloadKindName(data) +
                           ", not the kind expected");
}

/// Leaderboard rows as the trace writes them: {"my": ROW, "others": [ROW...]}, missing texts as null.
nlohmann::json RankInfoToJson(const Msg_RankInfo& info);
/// The payload as the trace's `v` field.
nlohmann::json PayloadToJson(const MessagePayload& data);
