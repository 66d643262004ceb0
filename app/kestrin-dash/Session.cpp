#include "app/kestrin-dash/Session.h"

#include "app/kestrin-dash/RunSetup.h"

#include "engine/platform/Window.h"
#include "engine/platform/WindowPacer.h"

#include <SDL.h>

#include <fstream>
#include <iostream>

namespace kd::app {

Session::Session(const Options& options, GameHooks hooks, std::ostream& traceOut)
    : _options(options), _hooks(std::move(hooks)) {
    if (_options.script)
        _script = std::make_unique<ScriptPlayer>(loadScript(*_options.script), *_options.script);
    if (_options.headless && !_options.frames) {
        bool quits = false;
        if (_options.script) {
            for (const auto& step : loadScript(*_options.script))
                quits = quits || step.command == ScriptStep::Command::Quit;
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
    // The screen the game sees: --screen, else 720x1280 (the window replaces it with its own size).
    const auto [screenW, screenH] = _options.screen.value_or(std::pair<int, int>{720, 1280});
    _screen = &_scene->addSystem(std::make_unique<Screen>(screenW, screenH));
    _ui = &_scene->addSystem(std::make_unique<UiSystem>());
    prepareRun(*_scene, _options);
    if (_hooks.build) _hooks.build(*_scene, _options);
}

Session::~Session() {
    if (_scene) _scene->trace().attach(nullptr);
}

void Session::stepFrame(double step) {
    _scene->step(step, [this] {
        if (_script) _script->runFrame(_scene->clock().frame(), *this);
    });
    writePendingScreenshots();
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

int Session::runWindow() {
    Window window("Kestrin Dash", _options.screen);
    const auto [w, h] = window.screenSize();
    _screen->resize(w, h);
    // The simulation always steps 1/60 s in the window (--time-step is for headless runs); drawing follows
    // the display's rate.
    WindowPacer pacer(1.0 / 60.0);
    const std::int64_t limit = _options.frames.value_or(INT64_MAX);
    std::int64_t frames = 0;
    Uint64 last = SDL_GetPerformanceCounter();
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    while (frames < limit && !quitting()) {
        if (!window.pumpEvents(*_scene, *_input)) break;
        const Uint64 now = SDL_GetPerformanceCounter();
        const int steps = pacer.advance(static_cast<double>(now - last) / ticksPerSecond);
        last = now;
        for (int i = 0; i < steps && frames < limit && !quitting(); ++i, ++frames)
            stepFrame(pacer.step());
        window.draw(*_scene);
    }
    _scene->trace().emit("quit");
    return 0;
}

void Session::pointerDownOnControl(const std::string& control) {
    _input->pointer({PointerEvent::Kind::Down, UiSystem::controlCentre(*_scene, control)});
}

void Session::pointerUpOnControl(const std::string& control) {
    // The release of a click lands where the press did when the press hid the control meanwhile.
    if (!UiSystem::findControl(*_scene, control) && _input->pointerHeld()) {
        _input->pointer({PointerEvent::Kind::Up, _input->pointerPosition()});
        return;
    }
    _input->pointer({PointerEvent::Kind::Up, UiSystem::controlCentre(*_scene, control)});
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

void Session::applicationPause(bool paused) {
    _scene->broadcastApplicationPause(paused);
}

void Session::answerAlert(int) {
    throw std::runtime_error("no alert is shown");
}

void Session::screenshot(const std::string& path) {
    // Checked now, so that a bad path fails on its script line; the picture is taken once the frame is done.
    std::ofstream probe(path, std::ios::binary | std::ios::trunc);
    if (!probe) throw std::runtime_error("cannot write screenshot '" + path + "'");
    _pendingScreenshots.push_back(path);
}

void Session::writePendingScreenshots() {
    if (_pendingScreenshots.empty()) return;
    const auto paths = std::move(_pendingScreenshots);
    _pendingScreenshots.clear();
    try {
        if (!_offscreen || _offscreen->width() != _screen->width() ||
            _offscreen->height() != _screen->height()) {
            _offscreen.reset();
            _offscreen = std::make_unique<OffscreenRenderer>(_screen->width(), _screen->height());
        }
        _offscreen->render(*_scene);
        for (const auto& path : paths)
            _offscreen->savePng(path);
    } catch (const std::exception& e) {
        throw ScriptRunError(std::string("screenshot: ") + e.what());
    }
}

void Session::quit() {
    _quit = true;
}

} // namespace kd::app
