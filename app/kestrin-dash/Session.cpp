#include "app/kestrin-dash/Session.h"

#include <iostream>

namespace kd::app {

Session::Session(const Options& options, GameHooks hooks, std::ostream& traceOut)
    : _options(options), _hooks(std::move(hooks)) {
    if (_options.script) _script = std::make_unique<ScriptPlayer>(loadScript(*_options.script), *_options.script);
    if (_options.headless && !_options.frames) {
        bool quits = false;
        if (_options.script) {
            for (const auto& step : loadScript(*_options.script)) quits = quits || step.command == ScriptStep::Command::Quit;
        }
        if (!quits) throw UsageError("option --frames is required in headless mode unless the script quits");
    }
    std::ostream* out = nullptr;
    if (_options.trace) {
        if (*_options.trace == "-") {
            out = &traceOut;
        } else {
            _traceFile = std::make_unique<std::ofstream>(*_options.trace, std::ios::trunc);
            if (!*_traceFile) throw UsageError("option --trace: cannot write '" + *_options.trace + "'");
            out = _traceFile.get();
        }
    }

    _scene = std::make_unique<Scene>(_options.seed.value_or(1));
    _scene->makeActive();
    _scene->trace().attach(out);
    if (_script) _scene->trace().observe([this](const nlohmann::json& line) { _script->observe(line); });
    Trace& trace = _scene->trace();
    _scene->log().addSink([&trace](LogLevel level, const std::string& text) {
        trace.emit("log", {{"level", logLevelName(level)}, {"text", text}});
    });
    _scene->log().addSink([](LogLevel level, const std::string& text) {
        if (level == LogLevel::Error) std::cerr << "error: " << text << '\n';
    });
    _scene->clock().onTimeScaleSet([&trace](float v) { trace.emit("timescale", {{"v", v}}); });
    _input = &_scene->addSystem(std::make_unique<Input>());
    if (_hooks.build) _hooks.build(*_scene, _options);
}

Session::~Session() {
    if (_scene) _scene->trace().attach(nullptr);
}

void Session::stepFrame(double step) {
    _scene->step(step, [this] {
        if (_script) _script->runFrame(_scene->clock().frame(), *this);
    });
    const std::int64_t frame = _scene->clock().frame();
    if (_options.probeEvery > 0 && _hooks.probe && frame % _options.probeEvery == 0) {
        nlohmann::json fields = _hooks.probe(*_scene);
        _scene->trace().emit("probe", fields);
    }
}

int Session::runHeadless() {
    const std::int64_t limit = _options.frames.value_or(INT64_MAX);
    for (std::int64_t frame = 0; frame < limit; ++frame) {
        stepFrame(_options.timeStep);
        if (quitting()) break;
    }
    if (quitting()) _scene->trace().emit("quit");
    return 0;
}

void Session::pointerDownOnControl(const std::string& control) {
    throw std::runtime_error("no control named '" + control + "' is shown");
}

void Session::pointerUpOnControl(const std::string& control) {
    throw std::runtime_error("no control named '" + control + "' is shown");
}

void Session::pointerDownAt(int x, int y) {
    _input->pointer({PointerEvent::Kind::Down, {static_cast<float>(x), static_cast<float>(y)}});
}

void Session::pointerUpAt(int x, int y) {
    _input->pointer({PointerEvent::Kind::Up, {static_cast<float>(x), static_cast<float>(y)}});
}

void Session::keyDown(const std::string& key) {
    auto k = keyFromName(key);
    if (!k) throw std::runtime_error("unknown key '" + key + "'");
    _input->keyDown(*k);
}

void Session::keyUp(const std::string& key) {
    auto k = keyFromName(key);
    if (!k) throw std::runtime_error("unknown key '" + key + "'");
    _input->keyUp(*k);
}

void Session::applicationPause(bool paused) { _scene->broadcastApplicationPause(paused); }

void Session::answerAlert(int) { throw std::runtime_error("no alert is shown"); }

void Session::screenshot(const std::string& path) {
    throw std::runtime_error("cannot write screenshot '" + path + "': no renderer in this build");
}

void Session::quit() { _quit = true; }

} // namespace kd::app
