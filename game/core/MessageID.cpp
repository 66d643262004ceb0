#include "game/core/MessageID.h"

std::string_view MessageIDName(MessageID id) {
    for (const auto& [value, name] : kMessageIDNames) {
        if (value == id) return name;
    }
    return "Unknown";
}

std::optional<MessageID> MessageIDFromName(std::string_view name) {
    for (const auto& [value, text] : kMessageIDNames) {
        if (text == name) return value;
    }
    return std::nullopt;
}
