/*
 * Builds one JSON object per line, writes it to the stream if there is one, then passes the same
 * object to the observers.
 */
#include "engine/core/Trace.h"

#include "engine/core/Clock.h"

namespace kd {

void Trace::emit(const std::string& kind, nlohmann::json fields) {
    if (!enabled()) return;
    nlohmann::json line = nlohmann::json::object();
    // The clock reads -1 before the first frame; such lines are stamped 0.
    line["f"] = _clock.frame() < 0 ? 0 : _clock.frame();
    line["k"] = kind;
    if (fields.is_object()) {
        for (auto& [key, value] : fields.items())
            line[key] = value;
    }
    if (_out) {
        *_out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        if (_flushEachLine) _out->flush();
    }
    for (auto& observer : _observers)
        observer(line);
}

} // namespace kd
