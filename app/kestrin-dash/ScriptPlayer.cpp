/*
 * Walks through the script one step at a time, with _next marking the step being waited for. The
 * trace feeds observe(), which notes when an awaited message appears, and runFrame() compares the
 * resulting due frame with the current one and sends commands to the target. Clicks, taps and keys
 * are pressed in one frame and released at the next runFrame(), through _releases.
 */
#include "app/kestrin-dash/ScriptPlayer.h"

namespace kd::app {

void ScriptPlayer::observe(const nlohmann::json& line) {
    // The first matching message counts; later ones are ignored until the step has run. Testing
    // finished() first keeps the index below in range.
    if (finished() || _messageSeenAt) return;
    const ScriptStep& step = _steps[_next];
    if (step.condition != ScriptStep::Condition::OnMessage) return;
    if (line.value("k", "") == "msg" && line.value("id", "") == step.message)
        _messageSeenAt = line.value("f", 0LL);
}

std::optional<std::int64_t> ScriptPlayer::dueFrame(const ScriptStep& step) const {
    switch (step.condition) {
    case ScriptStep::Condition::AtFrame:
        return step.frames;
    case ScriptStep::Condition::AfterPrevious:
        // Counts from the frame the previous step really ran in, not the one it was due: due at
        // 100 but run at 103, "+5" means 108. For the first step it counts from frame 0.
        return _lastRunFrame + step.frames;
    case ScriptStep::Condition::OnMessage:
        if (!_messageSeenAt) return std::nullopt;
        return *_messageSeenAt + step.frames;
    }
    return std::nullopt;
}

void ScriptPlayer::runFrame(std::int64_t frame, ScriptTarget& target) {
    // Taken out before the steps run, so a press made in this frame is released in the next one
    // and the game sees it held in between. After the last step finished() is already true while
    // its release may still wait for another runFrame().
    auto releases = std::move(_releases);
    _releases.clear();
    for (const auto& r : releases) {
        switch (r.kind) {
        case Release::Kind::Control:
            target.pointerUpOnControl(r.name);
            break;
        case Release::Kind::Key:
            target.keyUp(r.name);
            break;
        case Release::Kind::Pointer:
            target.pointerUpAt(r.x, r.y);
            break;
        }
    }
    // A step whose frame has passed (a message seen late in a frame with +0) runs at the next chance.
    while (!finished()) {
        const ScriptStep& step = _steps[_next];
        const auto due = dueFrame(step);
        // Stops at the first step that is not due, so steps keep their order even if a later one's
        // frame has come. Several due steps run in the same frame.
        if (!due || *due > frame) break;
        // The next step watches before this one's command runs: a message the command sends at once (an
        // alert's answer, a key read this frame) counts for it.
        _lastRunFrame = frame;
        _messageSeenAt.reset();
        ++_next;
        run(step, frame, target);
    }
}

void ScriptPlayer::run(const ScriptStep& step, std::int64_t frame, ScriptTarget& target) {
    try {
        switch (step.command) {
        case ScriptStep::Command::Click:
            target.pointerDownOnControl(step.argument);
            _releases.push_back({Release::Kind::Control, step.argument});
            break;
        case ScriptStep::Command::Down:
            // Queues no release, unlike a click: the control stays pressed until the script has an
            // "up" for it.
            target.pointerDownOnControl(step.argument);
            break;
        case ScriptStep::Command::Up:
            target.pointerUpOnControl(step.argument);
            break;
        case ScriptStep::Command::Tap:
            target.pointerDownAt(step.x, step.y);
            _releases.push_back({Release::Kind::Pointer, "", step.x, step.y});
            break;
        case ScriptStep::Command::Key:
            target.keyDown(step.argument);
            _releases.push_back({Release::Kind::Key, step.argument});
            break;
        case ScriptStep::Command::Pause:
            target.applicationPause(true);
            break;
        case ScriptStep::Command::Resume:
            target.applicationPause(false);
            break;
        case ScriptStep::Command::Answer:
            target.answerAlert(step.answer);
            break;
        case ScriptStep::Command::Screenshot:
            target.screenshot(step.argument);
            break;
        case ScriptStep::Command::Quit:
            target.quit();
            break;
        }
    } catch (const std::exception& e) {
        // Adds the place to the target's own text, as in "run.txt:7: frame 120: ...". The step has
        // already been passed by then, so it would not be tried again.
        throw ScriptRunError(_origin + ":" + std::to_string(step.line) + ": frame " + std::to_string(frame) +
                             ": " + e.what());
    }
}

} // namespace kd::app
