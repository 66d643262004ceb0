// Command-line options of the load programs: "--name VALUE" pairs and "--flag" switches.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::bench {

/// What an option with a value does with it.
using ValueOption = std::function<void(const std::string& value)>;
/// What a switch does.
using FlagOption = std::function<void()>;

/// Hands each of argv's options to its handler; throws std::runtime_error for an unknown option or one
/// whose value is missing (a handler's own exception, as from std::stoi, passes through).
inline void parseOptions(int argc, char** argv, const std::map<std::string, ValueOption>& values,
                         const std::map<std::string, FlagOption>& flags = {}) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (const auto flag = flags.find(name); flag != flags.end()) {
            flag->second();
            continue;
        }
        const auto option = values.find(name);
        if (option == values.end()) throw std::runtime_error("unknown option " + name);
        if (i + 1 >= argc) throw std::runtime_error("option " + name + " needs a value");
        option->second(argv[++i]);
    }
}

/// "a,b,c" as {"a", "b", "c"}.
inline std::vector<std::string> splitList(const std::string& value) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t comma = value.find(',', at);
        parts.push_back(value.substr(at, comma - at));
        at = comma == std::string::npos ? comma : comma + 1;
    }
    return parts;
}

/// "1,10,100" as numbers.
template <class Number> std::vector<Number> numberList(const std::string& value) {
    std::vector<Number> numbers;
    for (const std::string& part : splitList(value))
        numbers.push_back(static_cast<Number>(std::stol(part)));
    return numbers;
}

} // namespace kd::bench
