/*
 * Parses script text line by line into steps, splitting a line into words and reading them from
 * left to right: first the condition, then the command, then its arguments. The index `i` carries
 * the position from the condition part to the command part. Message names, key names, numbers and
 * argument counts are checked here, so such mistakes stop the run before it starts; whether a
 * control exists shows only when the step runs. The first bad line ends parsing with an exception,
 * and no partial list is returned.
 */
#include "app/kestrin-dash/Script.h"

#include "app/kestrin-dash/InputFile.h"

#include "game/core/MessageID.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace kd::app {

namespace {

// Runs of spaces and tabs count as one separator, so a word is never empty and its first character
// can be read without a check. It also means an argument cannot contain a space: "screenshot my
// shot.png" has two arguments and is refused.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The whole word must be a number that fits: "12x", an empty text and an overflowing value all
// give false. from_chars takes a leading minus but no plus, so callers strip the "+" and test for
// negative values themselves.
bool parseInt(const std::string& text, std::int64_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// The error text for an unknown key repeats this list, so change both together.
const char* const kKeys[] = {"left", "right", "up", "down", "escape"};

} // namespace

std::vector<ScriptStep> parseScript(const std::string& text, const std::string& origin) {
    std::vector<ScriptStep> steps;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const auto w = words(raw);
        // A "#" starts a comment only as the first character of the first word; later in a line it
        // counts as an argument.
        if (w.empty() || w[0][0] == '#') continue;
        // Returns the error instead of throwing it, so that each use reads as a throw and plainly
        // ends that path.
        auto fail = [&](const std::string& why) -> ScriptError {
            return ScriptError(origin + ":" + std::to_string(lineNo) + ": " + why);
        };
        ScriptStep step;
        step.line = lineNo;
        // Index of the command word: 2 after "at F", 1 after "+N" and 3 after "on MESSAGE +N".
        std::size_t i = 0;
        std::int64_t n = 0;
        if (w[0] == "at") {
            if (w.size() < 2 || !parseInt(w[1], n) || n < 0)
                throw fail("'at' needs a frame number 0 or more");
            // Frame numbers are not compared between steps. An "at 50" written after an "at 100"
            // is accepted, and the player runs it as soon as its turn comes.
            step.condition = ScriptStep::Condition::AtFrame;
            step.frames = n;
            i = 2;
        } else if (w[0][0] == '+') {
            if (!parseInt(w[0].substr(1), n) || n < 0)
                throw fail("'" + w[0] + "' is not +N with N 0 or more");
            step.condition = ScriptStep::Condition::AfterPrevious;
            step.frames = n;
            i = 1;
        } else if (w[0] == "on") {
            if (w.size() < 3) throw fail("'on' needs a message name and +N");
            // Checked here because a misspelt name would never be seen in the trace, and the
            // script would wait for it for good.
            if (!MessageIDFromName(w[1])) throw fail("unknown message '" + w[1] + "'");
            if (w[2][0] != '+' || !parseInt(w[2].substr(1), n) || n < 0)
                throw fail("'on " + w[1] + "' needs +N after the message name");
            step.condition = ScriptStep::Condition::OnMessage;
            step.message = w[1];
            step.frames = n;
            i = 3;
        } else {
            throw fail("a step starts with 'at F', '+N' or 'on MESSAGE +N', not '" + w[0] + "'");
        }
        // Also keeps the unsigned count below from wrapping: "at 120" alone has size 2 and `i` 2.
        if (i >= w.size()) throw fail("missing command");
        const std::string& cmd = w[i];
        // For "at 120 tap 10 20" this is 5 - 2 - 1 = 2. The exact count is required, so extra
        // words are refused as well as missing ones.
        const std::size_t args = w.size() - i - 1;
        auto needArgs = [&](std::size_t count) {
            if (args != count)
                throw fail("'" + cmd + "' takes " + std::to_string(count) + " argument" +
                           (count == 1 ? "" : "s"));
        };
        if (cmd == "click" || cmd == "down" || cmd == "up") {
            needArgs(1);
            step.command = cmd == "click"  ? ScriptStep::Command::Click
                           : cmd == "down" ? ScriptStep::Command::Down
                                           : ScriptStep::Command::Up;
            step.argument = w[i + 1];
        } else if (cmd == "tap") {
            needArgs(2);
            std::int64_t x = 0, y = 0;
            // Beyond a million pixels a tap is a typing mistake, not a place (and would not fit an int).
            constexpr std::int64_t kFar = 1'000'000;
            if (!parseInt(w[i + 1], x) || !parseInt(w[i + 2], y) || x < -kFar || x > kFar || y < -kFar ||
                y > kFar)
                throw fail("'tap' needs two whole pixel numbers within -1000000..1000000");
            step.command = ScriptStep::Command::Tap;
            step.x = static_cast<int>(x);
            step.y = static_cast<int>(y);
        } else if (cmd == "key") {
            needArgs(1);
            bool known = false;
            for (const char* k : kKeys)
                known = known || w[i + 1] == k;
            if (!known) throw fail("unknown key '" + w[i + 1] + "' (left, right, up, down, escape)");
            step.command = ScriptStep::Command::Key;
            step.argument = w[i + 1];
        } else if (cmd == "pause" || cmd == "resume" || cmd == "quit") {
            needArgs(0);
            step.command = cmd == "pause"    ? ScriptStep::Command::Pause
                           : cmd == "resume" ? ScriptStep::Command::Resume
                                             : ScriptStep::Command::Quit;
        } else if (cmd == "answer") {
            needArgs(1);
            if (!parseInt(w[i + 1], n) || n < 0) throw fail("'answer' needs a button index 0 or more");
            step.command = ScriptStep::Command::Answer;
            step.answer = static_cast<int>(n);
        } else if (cmd == "screenshot") {
            needArgs(1);
            step.command = ScriptStep::Command::Screenshot;
            step.argument = w[i + 1];
        } else {
            throw fail("unknown command '" + cmd + "'");
        }
        steps.push_back(std::move(step));
    }
    // Text with nothing but blank lines and comments gives an empty list, which the player treats
    // as finished from the start.
    return steps;
}

// Turns a read failure into a ScriptError so callers have one type to catch; errors from
// parseScript already have it and pass through. The path doubles as the origin in error texts.
std::vector<ScriptStep> loadScript(const std::string& path) {
    try {
        return parseScript(readInputFile(path, kMaxScriptBytes, "script"), path);
    } catch (const InputFileError& error) {
        throw ScriptError(error.what());
    }
}

} // namespace kd::app
