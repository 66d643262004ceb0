/*
 * Traces the game's device requests and passes them to the window's backend when there is one. An
 * alert is held as pending until an index is stored for it, either at once from the backend's
 * blocking dialog or later through answerAlert. The next Input phase then hands that index to the
 * alert's callback, so a caller can still set the callback after showAlert returns, even if the
 * button was already pressed.
 */
#include "engine/services/Platform.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"

#include <stdexcept>

namespace kd {

Platform::Platform(Trace& trace, Log& log, Settings settings)
    : _trace(trace), _log(log), _settings(std::move(settings)) {}

Platform::~Platform() = default;

std::shared_ptr<Alert> Platform::showAlert(std::string title, std::string message,
                                           std::vector<std::string> buttons) {
    if (buttons.empty() || buttons.size() > 2) throw std::invalid_argument("an alert has one or two buttons");
    auto alert = std::make_shared<Alert>();
    alert->title = std::move(title);
    alert->message = std::move(message);
    alert->buttons = std::move(buttons);
    _trace.emit("alert", {{"title", alert->title}, {"message", alert->message}, {"buttons", alert->buttons}});
    _pending = alert;
    // An answer given to an earlier alert must not complete this one.
    _answer.reset();
    if (_backend) {
        // A desktop dialog blocks; an alert that cannot be shown counts as its first button.
        _answer = _backend->showAlert(*alert).value_or(0);
    }
    return alert;
}

void Platform::answerAlert(int index) {
    if (!_pending) throw std::runtime_error("no alert is shown");
    // With two buttons, 0 and 1 pass and 2 throws.
    if (index < 0 || index >= static_cast<int>(_pending->buttons.size()))
        throw std::runtime_error("the alert has no button " + std::to_string(index));
    _answer = index;
}

void Platform::vibrate() {
    _trace.emit("vibrate");
    if (_backend) _backend->vibrate();
}

void Platform::setSleepTimeout(int seconds) {
    _sleepTimeout = seconds;
}

void Platform::keepScreenOn(bool on) {
    // Repeated calls with the same value do not reach the backend; the stored state lets
    // setBackend apply it to a backend attached later.
    if (on == _screenOn) return;
    _screenOn = on;
    if (_backend) _backend->keepScreenOn(on);
}

void Platform::openUrl(const std::string& url) {
    _trace.emit("url", {{"v", url}});
    if (_backend) _backend->openUrl(url);
}

void Platform::share(const std::string& text, const std::filesystem::path& file) {
    _trace.emit("share", {{"text", text}, {"file", file.string()}});
    _log.info("shared " + file.string());
    if (_backend) _backend->shareFile(text, file);
}

void Platform::onPhase(FramePhase phase, Scene&) {
    // The completion arrives on the main thread inside the frame, like any other callback.
    if (phase != FramePhase::Input || !_pending || !_answer) return;
    // Both members are emptied before the callback runs, because it may show another alert, which
    // clearing them afterwards would wipe out.
    auto alert = std::move(_pending);
    const int index = *_answer;
    _pending.reset();
    _answer.reset();
    if (alert->onComplete) alert->onComplete(index);
}

} // namespace kd
