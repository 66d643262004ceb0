/*
 * Hands each line to the sinks synchronously, in the caller's thread; with no sink attached the
 * line is dropped.
 */
#include "engine/core/Log.h"

namespace kd {

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "info";
}

void Log::write(LogLevel level, const std::string& text) {
    for (auto& sink : _sinks)
        sink(level, text);
}

} // namespace kd
