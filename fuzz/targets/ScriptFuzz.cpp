// Fuzz target: the input script. Any text either parses or is refused with a ScriptError naming its line.
#include "app/kestrin-dash/Script.h"
#include "fuzz/targets/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kd::fuzz::check;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    try {
        const auto steps = kd::app::parseScript(text, "fuzz.script");
        int previous = 0;
        for (const auto& step : steps) {
            check(step.line > previous && step.line <= lines, "steps keep their line order",
                  std::to_string(step.line));
            previous = step.line;
            check(step.frames >= 0, "frame counts are never negative");
            check(step.condition != kd::app::ScriptStep::Condition::OnMessage || !step.message.empty(),
                  "an 'on' step names its message");
        }
    } catch (const kd::app::ScriptError& error) {
        const std::string what = error.what();
        check(what.starts_with("fuzz.script:"), "a refusal names the file", what);
    }
    return 0;
}
