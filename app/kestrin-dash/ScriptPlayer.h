// Plays an input script against a running scene: waits for each step's condition and runs its command.
#pragma once

#include "app/kestrin-dash/Script.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::app {

/// What script commands act on: the game's controls, keys, alerts and screen.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;
    /// Pointer down (or up) at the centre of the named control; throws when no shown, active control has it.
    virtual void pointerDownOnControl(const std::string& control) = 0;
    virtual void pointerUpOnControl(const std::string& control) = 0;
    /// Pointer down or up at a screen pixel.
    virtual void pointerDownAt(int x, int y) = 0;
    virtual void pointerUpAt(int x, int y) = 0;
    /// The key goes down (or up) this frame: "left", "right", "up", "down", "escape".
    virtual void keyDown(const std::string& key) = 0;
    virtual void keyUp(const std::string& key) = 0;
    /// The application pause callback.
    virtual void applicationPause(bool paused) = 0;
    /// Answers the alert on screen with button `index`; throws when no alert is shown.
    virtual void answerAlert(int index) = 0;
    /// Writes a PNG of this frame.
    virtual void screenshot(const std::string& path) = 0;
    /// Stops after this frame.
    virtual void quit() = 0;
};

/// A command that failed while the script ran; the text names the line.
class ScriptRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Steps through a script frame by frame.
class ScriptPlayer {
public:
    ScriptPlayer(std::vector<ScriptStep> steps, std::string origin)
        : _steps(std::move(steps)), _origin(std::move(origin)) {}

    /// Feed every trace line here: `on MESSAGE` conditions watch the msg lines.
    void observe(const nlohmann::json& line);
    /// Runs, for frame `frame`, the releases due from last frame and every step whose condition holds.
    void runFrame(std::int64_t frame, ScriptTarget& target);
    /// True when every step has run.
    bool finished() const { return _next >= _steps.size(); }

private:
    std::optional<std::int64_t> dueFrame(const ScriptStep& step) const;
    void run(const ScriptStep& step, std::int64_t frame, ScriptTarget& target);

    std::vector<ScriptStep> _steps;
    std::string _origin;
    std::size_t _next = 0;
    std::int64_t _lastRunFrame = 0;
    std::optional<std::int64_t> _messageSeenAt; // frame of the awaited message for the current step
    struct Release {
        enum class Kind { Control, Key, Pointer } kind;
        std::string name;
        int x = 0, y = 0;
    };
    std::vector<Release> _releases;
};

} // namespace kd::app
