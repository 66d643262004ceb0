// Fuzz target: the replay file. Any text either parses or is refused with a ReplayError naming the file,
// and a parsed replay formats to text that parses back to the same replay.
#include "app/kestrin-dash/Replay.h"
#include "fuzz/targets/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void parseAndCheck(const std::string& text) {
    using kd::fuzz::check;
    try {
        const kd::app::Replay replay = kd::app::parseReplay(text, "fuzz.replay");
        const std::string formatted = kd::app::formatReplay(replay);
        check(kd::app::formatReplay(kd::app::parseReplay(formatted, "formatted.replay")) == formatted,
              "a parsed replay formats and parses back to the same replay", formatted);
    } catch (const kd::app::ReplayError& error) {
        const std::string what = error.what();
        check(what.starts_with("fuzz.replay:"), "a refusal names the file", what);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    parseAndCheck(text);
    // The last line is a digest of everything before it, which mutated inputs never match; the input
    // once more with a matching check line lets the fuzzer reach a whole replay.
    if (!text.empty() && text.back() == '\n')
        parseAndCheck(text + "check " + kd::app::sha256Hex(text) + "\n");
    return 0;
}
