// The input script of a headless or recorded run: one step a line, each a condition and a command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::app {

/// A script that cannot be parsed; the text names the file and line.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One step: wait for its condition, then run its command on that frame before the updates.
struct ScriptStep {
    enum class Condition { AtFrame, AfterPrevious, OnMessage };
    enum class Command { Click, Down, Up, Tap, Key, Pause, Resume, Answer, Screenshot, Quit };

    int line = 0;
    Condition condition = Condition::AtFrame;
    std::int64_t frames = 0; // the frame (at), or the frames to add (+N, on MESSAGE +N)
    std::string message;     // on MESSAGE
    Command command = Command::Quit;
    std::string argument; // control, key name, screenshot file
    int x = 0, y = 0;     // tap
    int answer = 0;       // answer N
};

/// Parses script text; `origin` names the file in error texts. Throws ScriptError on the first bad line.
std::vector<ScriptStep> parseScript(const std::string& text, const std::string& origin);
/// The largest script file read; far more than any hand-written or generated script needs.
inline constexpr std::size_t kMaxScriptBytes = 16u << 20;

/// Reads and parses a script file; an unreadable, too large file or a folder is a ScriptError too.
std::vector<ScriptStep> loadScript(const std::string& path);

} // namespace kd::app
