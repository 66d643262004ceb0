// The engine's log: info, warning and error lines, handed to every attached sink (stderr, the trace).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kd {

enum class LogLevel { Info, Warning, Error };

/// The lower-case name of a level as the trace writes it ("info", "warning", "error").
const char* logLevelName(LogLevel level);

/// A log with any number of sinks; lines go to all of them in attach order.
class Log {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;

    /// Adds a sink that receives every later line.
    void addSink(Sink sink) { _sinks.push_back(std::move(sink)); }
    /// Writes one line at the given level.
    void write(LogLevel level, const std::string& text);
    void info(const std::string& text) { write(LogLevel::Info, text); }
    void warning(const std::string& text) { write(LogLevel::Warning, text); }
    void error(const std::string& text) { write(LogLevel::Error, text); }

private:
    std::vector<Sink> _sinks;
};

} // namespace kd
