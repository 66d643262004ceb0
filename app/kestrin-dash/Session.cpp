#include "app/kestrin-dash/Session.h"

#include "app/kestrin-dash/OnlineSetup.h"
#include "app/kestrin-dash/RunSetup.h"

#include "backend/verify/Base64.h"
#include "backend/verify/ReplayLimits.h"
#include "engine/platform/Window.h"
#include "engine/platform/WindowPacer.h"
#include "engine/platform/WindowPlatform.h"
#include "engine/render/Assets.h"
#include "engine/services/BackendClient.h"
#include "engine/services/Platform.h"
#include "engine/storage/PreferenceStore.h"
#include "game/online/NetController.h"
#include "game/run/GameInfoManager.h"
#include "game/world/RoadGroups.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace kd::app {

namespace {

using Kind = InputEvent::Kind;

std::string sizeText(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// The shipped road groups, as the scene loads them when no file is given.
std::string shippedRoadGroups() {
    return resolveAssetPath("road_groups.json");
}

// A window run's seed when none is given: the clock, so that every launch plays differently.
std::uint64_t clockSeed() {
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

} // namespace

Session::ScratchFolder::~ScratchFolder() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

Session::Session(const Options& options, GameHooks hooks, std::ostream& traceOut)
    : Session(options, std::move(hooks), traceOut, SceneBuild::Whole) {}

Session::Session(const Options& options, GameHooks hooks, std::ostream& traceOut, SceneBuild build)
    : _options(options), _hooks(std::move(hooks)) {
    if (_options.record) {
        const auto folder = std::filesystem::absolute(*_options.record).parent_path();
        if (!std::filesystem::is_directory(folder))
            throw UsageError("option --record: no folder '" + folder.string() + "' to write the replay in");
    }
    if (_options.replay) adoptReplay();
    if (_options.script)
        _script = std::make_unique<ScriptPlayer>(loadScript(*_options.script), *_options.script);
    // A refused groups file stops the run before anything is written (the scene reads it again).
    if (_options.roadGroups) LoadRoadGroups(*_options.roadGroups);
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

    const std::uint64_t seed = _options.seed ? *_options.seed : _options.headless ? 1 : clockSeed();
    _scene = std::make_unique<Scene>(seed);
    _scene->makeActive();
    _scene->trace().attach(out);
    // A window run's trace is followed while the game is played (a tool tails the file): line by line.
    if (!_options.headless) _scene->trace().flushEachLine(true);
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
    if (_options.safeArea) {
        try {
            _screen->setSafeArea(*_options.safeArea);
        } catch (const std::invalid_argument& e) {
            throw UsageError(std::string("option --safe-area: ") + e.what());
        }
    }
    _ui = &_scene->addSystem(std::make_unique<UiSystem>());
    // Nothing in the data folder stops the game: a folder that cannot be written leaves it playing on what
    // could be read, with the embedded leaderboard offline.
    const std::filesystem::path dataDir = resolveDataDir(_options);
    const std::optional<std::string> unwritable = dataFolderWriteProblem(dataDir);
    if (unwritable) {
        if (!_options.backend) _options.offline = true;
        _scene->log().warning("the data folder " + dataDir.string() + " cannot be written (" + *unwritable +
                              "): settings and scores are kept for this run only" +
                              (_options.backend ? "" : " and the leaderboard is offline"));
    }
    prepareRun(*_scene, _options, !unwritable);
    installBackend(*_scene, _options, dataDir);
    _applier = std::make_unique<InputApplier>(*_scene);

    // What the replay needs to start the same run: read before the game can change the stored settings.
    Replay& header = _header;
    header.seed = seed;
    header.screenWidth = screenW;
    header.screenHeight = screenH;
    header.timeStep = simulationStep();
    const auto* platform = _scene->system<Platform>();
    header.language = platform ? platform->systemLanguage() : _options.language.value_or("English");
    header.player = resolvePlayerName(_options);
    header.prefs["HighScore"] = GameInfoManager::Instance->GetHightScore();
    header.prefs["Op_Vibration"] = GameInfoManager::Instance->GetOption_Vibration() ? 1 : 0;
    header.prefs["TutorialPlay"] = GameInfoManager::Instance->GetTutorialPlay() ? 1 : 0;
    header.attractSeconds = attractSeconds(_options);
    header.safeArea = _screen->safeArea();

    if (_hooks.buildInParts) {
        _buildNext = _hooks.buildInParts(*_scene, _options);
    } else if (_hooks.build) {
        _buildNext = [this] {
            _hooks.build(*_scene, _options);
            return false;
        };
    }
    if (build == SceneBuild::Whole) {
        while (buildNextPart()) {
        }
    }
}

bool Session::buildNextPart() {
    if (_built) return false;
    if (_buildNext && _buildNext()) return true;
    _buildNext = nullptr;
    finishBuilding();
    return false;
}

void Session::finishBuilding() {
    Replay& header = _header;
    // The groups file has passed the scene's checks by now.
    if (_options.roadGroups) header.roadGroupsFile = std::filesystem::absolute(*_options.roadGroups).string();
    header.roadGroupsSha256 = sha256OfFile(_options.roadGroups ? *_options.roadGroups : shippedRoadGroups());
    // --record streams the replay to its file as the run goes; a window run picks its own file later.
    _recording.begin(header,
                     _options.record ? std::optional<std::filesystem::path>(*_options.record) : std::nullopt);

    // Every score goes to the backend with the replay of the session that reached it.
    auto* client = _scene->system<BackendClient>();
    if (client && _hooks.sendsReplays)
        client->setAttributeProvider(
            [this, client](const std::string& key) { return submissionAttributes(key, *client); });
    _built = true;
}

std::map<std::string, std::string> Session::submissionAttributes(const std::string& eventKey,
                                                                 const BackendClient& client) {
    if (eventKey != NetController::SubmitEventKey) return {};
    // A replay the server would refuse for its length is not sent: the score goes unverified instead.
    const std::int64_t frameLimit = client.maxReplayFrames().value_or(backend::kMaxReplayFrames);
    if (framesStepped() > frameLimit) {
        _scene->log().warning("the session has run " + std::to_string(framesStepped()) +
                              " frames, more than the " + std::to_string(frameLimit) +
                              " the server re-simulates; its score is sent unverified");
        return {};
    }
    // The run so far, up to and including the frame that is being stepped: the frame that sent the score
    // (an alert answered meanwhile takes effect on the next frame, which this replay does not hold).
    const std::optional<std::string> text = _recording.textOfFirstFrames(framesStepped());
    std::string encoded = text ? backend::base64Encode(*text) : std::string();
    if (!text || encoded.size() > kMaxSubmittedReplayChars) {
        _scene->log().warning("the session's replay is too long to go with the score; it is sent unverified");
        return {};
    }
    return {{"REPLAY", std::move(encoded)}};
}

Session::~Session() {
    // A window run cut short by an error: the device services let go of the window before it closes.
    if (_windowRunState) {
        _window = nullptr;
        if (auto* platform = _scene->system<Platform>()) platform->setBackend(nullptr);
        _windowRunState.reset();
    }
    // A run cut short (an error, the window torn down) still leaves its replay behind.
    if (_scene && !_recording.saved()) {
        try {
            _recording.save(framesStepped(), false);
        } catch (const std::exception& e) {
            std::cerr << "kestrin-dash: " << e.what() << '\n';
        }
    }
    if (_scene) _scene->trace().attach(nullptr);
    // The scene goes first: its teardown still logs, and the trace's observers reach the script player.
    _scene.reset();
}

void Session::adoptReplay() {
    const std::string& file = *_options.replay;
    Replay r = loadReplay(file);
    auto clash = [&](const std::string& option, const std::string& recorded) {
        return UsageError("option " + option + " differs from the replay " + file + ", recorded with " +
                          recorded);
    };
    if (_options.seed && *_options.seed != r.seed) throw clash("--seed", "seed " + std::to_string(r.seed));
    if (_options.screen && *_options.screen != std::pair<int, int>{r.screenWidth, r.screenHeight})
        throw clash("--screen", "screen " + sizeText(r.screenWidth, r.screenHeight));
    if (_options.timeStep != Options{}.timeStep && _options.timeStep != r.timeStep)
        throw clash("--time-step", "time step " + std::to_string(r.timeStep));
    if (_options.language && *_options.language != r.language)
        throw clash("--language", "language " + r.language);
    if (_options.player && *_options.player != r.player) throw clash("--player", "player '" + r.player + "'");
    if (_options.attract && *_options.attract != r.attractSeconds)
        throw clash("--attract", "attract " + std::to_string(r.attractSeconds));
    if (_options.safeArea && *_options.safeArea != r.safeArea) throw clash("--safe-area", "other insets");
    const std::string groups = _options.roadGroups ? *_options.roadGroups
                               : r.roadGroupsFile  ? *r.roadGroupsFile
                                                   : shippedRoadGroups();
    if (sha256OfFile(groups) != r.roadGroupsSha256)
        throw ReplayError(file + ": the road groups in " + groups +
                          " are not the ones it was recorded with (their SHA-256 differs); give those with "
                          "--road-groups");

    _options.seed = r.seed;
    _options.screen = std::pair<int, int>{r.screenWidth, r.screenHeight};
    _options.timeStep = r.timeStep;
    _options.language = r.language;
    _options.player = r.player;
    _options.attract = r.attractSeconds;
    if (!r.safeArea.none()) _options.safeArea = r.safeArea;
    if (_options.roadGroups || r.roadGroupsFile) _options.roadGroups = groups;
    if (!_options.frames) _options.frames = r.frames;

    // A replay never touches the player's stored data: it runs in a throwaway data folder that starts
    // with the stored settings the recorded run began with.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-dash-replay-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw UsageError("option --replay: cannot make a scratch data folder");
    _scratch.path = pattern;
    PreferenceStore seedStore(_scratch.path);
    for (const auto& [key, value] : r.prefs)
        seedStore.SetInt(key, value);
    _options.dataDir = _scratch.path.string();
    _replay = std::move(r);
}

double Session::simulationStep() const {
    // The window always steps 1/60 s; headless runs and replays take theirs from the options.
    return _options.headless || _replay ? _options.timeStep : 1.0 / 60.0;
}

void Session::queueInput(InputEvent event) {
    if (_replay) return;
    _pending.push_back(std::move(event));
}

void Session::apply(const InputEvent& event) {
    const std::int64_t frame = _scene->clock().frame();
    if (event.kind == Kind::Quit) {
        _quit = true;
        _recording.add({frame, event});
        return;
    }
    for (const auto& done : _applier->apply(event)) {
        _recording.add({frame, done});
        if (done.kind == Kind::Screen && _window && _replay)
            _window->fixScreenSize({done.width, done.height});
    }
}

void Session::stepFrame(double step) {
    _scene->step(step, [this] {
        const std::int64_t frame = _scene->clock().frame();
        auto pending = std::move(_pending);
        _pending.clear();
        for (const auto& event : pending)
            apply(event);
        if (_replay) {
            const auto& events = _replay->events;
            for (; _replayNext < events.size() && events[_replayNext].frame <= frame; ++_replayNext) {
                try {
                    apply(events[_replayNext].event);
                } catch (const std::exception& e) {
                    throw ScriptRunError(*_options.replay + ": frame " + std::to_string(frame) + ": " +
                                         formatReplayEvent(events[_replayNext]) + ": " + e.what());
                }
            }
        }
        if (_script) _script->runFrame(frame, *this);
    });
    writePendingScreenshots();
    const std::int64_t frame = _scene->clock().frame();
    if (_options.probeEvery > 0 && _hooks.probe && frame % _options.probeEvery == 0) {
        nlohmann::json fields = _hooks.probe(*_scene);
        _scene->trace().emit("probe", fields);
    }
}

int Session::runHeadless() {
    if (!_built) throw std::logic_error("the session's scene is not built yet");
    const std::int64_t limit = _options.frames.value_or(INT64_MAX);
    if (_options.renderRate) {
        // The window's loop on a simulated wall clock: each drawn frame advances it by 1/rate seconds and
        // the pacer says how many fixed steps are due before drawing.
        WindowPacer pacer(_options.timeStep);
        const double wall = 1.0 / *_options.renderRate;
        std::int64_t frames = 0;
        while (frames < limit && !quitting()) {
            const int steps = pacer.advance(wall);
            for (int i = 0; i < steps && frames < limit && !quitting(); ++i, ++frames)
                stepFrame(pacer.step());
            drawOffscreen();
        }
    } else {
        for (std::int64_t frame = 0; frame < limit; ++frame) {
            stepFrame(_options.timeStep);
            if (quitting()) break;
        }
    }
    finishRun(false);
    return 0;
}

// The state of a window run between its displayed frames.
struct Session::WindowRun {
    explicit WindowRun(std::optional<std::pair<int, int>> fixed) : window("Kestrin Dash", fixed) {}
    Window window;
    WindowPacer pacer;
    std::int64_t limit = INT64_MAX;
    std::int64_t frames = 0;
    Uint64 last = 0;
    double ticksPerSecond = 1.0;
    std::vector<InputEvent> events;
};

int Session::runWindow() {
    beginWindowRun();
    while (windowFrame()) {
    }
    return endWindowRun();
}

void Session::beginWindowRun() {
    if (!_built) throw std::logic_error("the session's scene is not built yet");
    _windowRunState = std::make_unique<WindowRun>(_options.screen);
    Window& window = _windowRunState->window;
    _window = &window;
    _windowRun = true;
    // A window run leaves its replay in the data folder (unless --record names another file).
    if (!_replay && !_options.record) {
        try {
            _recording.saveTo(resolveDataDir(_options) / kLastRunReplay);
        } catch (const ReplayError& e) {
            _scene->log().warning(e.what());
        }
    }
    auto* platform = _scene->system<Platform>();
    // Alerts go to the device, their answers into the replay (they take effect on the next frame). A replay
    // answers them itself.
    if (platform && !_replay) {
        platform->setBackend(makeWindowPlatform(window, [this](int answer) {
            _recording.add({_scene->clock().frame() + 1, InputEvent::answer(answer)});
        }));
    }
    const auto [w, h] = window.screenSize();
    if (!_replay && (w != _screen->width() || h != _screen->height())) {
        _screen->resize(w, h);
        _recording.add({framesStepped(), InputEvent::screen(w, h)});
    }
    // The device's insets (a notch, the home indicator) as the page measures them; none on the desktop.
    if (const auto insets = window.changedSafeArea(); insets && !_replay && *insets != _screen->safeArea()) {
        _screen->setSafeArea(*insets);
        _recording.add({framesStepped(), InputEvent::safeArea(*insets)});
    }
    // The simulation always steps 1/60 s in the window (--time-step is for headless runs; a replay keeps
    // its own); drawing follows the display's rate.
    _windowRunState->pacer = WindowPacer(simulationStep());
    _windowRunState->limit = _options.frames.value_or(INT64_MAX);
    _windowRunState->last = SDL_GetPerformanceCounter();
    _windowRunState->ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
}

bool Session::quietScreen() const {
    const auto* platform = _scene->system<Platform>();
    return platform && platform->quietScreen();
}

bool Session::windowFrame(bool draw) {
    WindowRun& run = *_windowRunState;
    if (run.frames >= run.limit || quitting()) return false;
    run.events.clear();
    const bool open = run.window.pumpEvents(run.events);
    for (auto& event : run.events)
        queueInput(std::move(event));
    if (!open) return false;
    const Uint64 now = SDL_GetPerformanceCounter();
    const int steps = run.pacer.advance(static_cast<double>(now - run.last) / run.ticksPerSecond);
    run.last = now;
    for (int i = 0; i < steps && run.frames < run.limit && !quitting(); ++i, ++run.frames)
        stepFrame(run.pacer.step());
    if (draw && run.window.draw(*_scene)) ++_drawn;
    // A minimised window has no vsync to wait on; the simulation keeps its steps either way.
    if (SDL_GetWindowFlags(run.window.sdlWindow()) & SDL_WINDOW_MINIMIZED) SDL_Delay(10);
    return true;
}

void Session::drawOnlyWhenChanged(bool on) {
    if (_windowRunState) _windowRunState->window.drawOnlyWhenChanged(on);
}

std::int64_t Session::unchangedFrames() const {
    return _windowRunState ? _windowRunState->window.unchangedFrames() : 0;
}

void Session::setMaxStepsPerFrame(int steps) {
    if (_windowRunState) _windowRunState->pacer.setMaxSteps(steps);
}

int Session::endWindowRun() {
    finishRun(true);
    _window = nullptr;
    if (auto* platform = _scene->system<Platform>()) platform->setBackend(nullptr);
    _windowRunState.reset();
    return 0;
}

void Session::finishRun(bool window) {
    // The window's trace always ends with quit; a replay ends the way its recorded run did.
    const bool replayedToEnd = _replay && _replay->quit && framesStepped() >= _replay->frames;
    const bool quitLine = window || quitting() || replayedToEnd;
    if (quitLine) _scene->trace().emit("quit");
    try {
        _recording.save(framesStepped(), quitLine);
    } catch (const std::exception& e) {
        // A file asked for with --record must be written; the window's own last-run replay only warns.
        if (_options.record) throw;
        _scene->log().warning(e.what());
    }
}

void Session::drawOffscreen() {
    if (!_offscreen || _offscreen->width() != _screen->width() || _offscreen->height() != _screen->height()) {
        _offscreen.reset();
        _offscreen = std::make_unique<OffscreenRenderer>(_screen->width(), _screen->height());
    }
    _offscreen->render(*_scene);
    ++_drawn;
}

void Session::pointerDownOnControl(const std::string& control) {
    apply(InputEvent::pointer(Kind::PointerDown, UiSystem::controlCentre(*_scene, control)));
}

void Session::pointerUpOnControl(const std::string& control) {
    // The release of a click lands where the press did when the press hid the control meanwhile.
    if (!UiSystem::findControl(*_scene, control) && _input->pointerHeld()) {
        apply(InputEvent::pointer(Kind::PointerUp, _input->pointerPosition()));
        return;
    }
    apply(InputEvent::pointer(Kind::PointerUp, UiSystem::controlCentre(*_scene, control)));
}

void Session::pointerDownAt(int x, int y) {
    apply(InputEvent::pointer(Kind::PointerDown, {static_cast<float>(x), static_cast<float>(y)}));
}

void Session::pointerUpAt(int x, int y) {
    apply(InputEvent::pointer(Kind::PointerUp, {static_cast<float>(x), static_cast<float>(y)}));
}

void Session::keyDown(const std::string& key) {
    auto k = keyFromName(key);
    if (!k) throw std::runtime_error("unknown key '" + key + "'");
    apply(InputEvent::keyDown(*k));
}

void Session::keyUp(const std::string& key) {
    auto k = keyFromName(key);
    if (!k) throw std::runtime_error("unknown key '" + key + "'");
    apply(InputEvent::keyUp(*k));
}

void Session::applicationPause(bool paused) {
    apply(InputEvent::of(paused ? Kind::Pause : Kind::Resume));
}

void Session::answerAlert(int index) {
    apply(InputEvent::answer(index));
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
    apply(InputEvent::of(Kind::Quit));
}

} // namespace kd::app
