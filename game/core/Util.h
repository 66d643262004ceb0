// Small shared helpers of the game.
#pragma once

#include "game/core/MessageID.h"

#include <stdexcept>
#include <string>
#include <string_view>

/// Names of an enumeration's values; specialise for each enumeration that StringToEnum should read.
template <class T> struct EnumNames;

template <> struct EnumNames<MessageID> {
    static std::optional<MessageID> parse(std::string_view text) { return MessageIDFromName(text); }
};

class Util {
public:
    /// The value of T whose name is `stringValue`; throws std::invalid_argument for a name T does not define.
    template <class T> static T StringToEnum(std::string_view stringValue) {
        if (auto value = EnumNames<T>::parse(stringValue)) return *value;
        throw std::invalid_argument("'" + std::string(stringValue) + "' names no value of the enumeration");
    }
};
