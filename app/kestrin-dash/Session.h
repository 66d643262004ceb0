// One run of the game program: the scene, its systems, the trace and the script, stepped frame by frame.
#pragma once

#include "app/kestrin-dash/Options.h"
#include "app/kestrin-dash/ScriptPlayer.h"
#include "engine/input/Input.h"
#include "engine/scene/Scene.h"

#include <fstream>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>

namespace kd::app {

/// Hooks by which the game fills the scene and answers probes; the runner itself knows no game objects.
struct GameHooks {
    /// Builds the game's scene objects (called once, before the first frame).
    std::function<void(Scene&, const Options&)> build;
    /// The probe line's fields (t, timescale, car, police, road, fuel, score).
    std::function<nlohmann::json(Scene&)> probe;
};

/// Owns a scene and runs it headless (a fixed step per frame) under a script, writing the trace.
class Session : public ScriptTarget {
public:
    /// Prepares the run; throws UsageError or ScriptError for bad options or files (nothing is written then).
    Session(const Options& options, GameHooks hooks, std::ostream& traceOut);
    ~Session() override;

    /// Runs until --frames, a quit or the script's end with quit; returns the exit status.
    int runHeadless();
    /// Steps one frame of `step` seconds, script commands first.
    void stepFrame(double step);
    Scene& scene() { return *_scene; }
    bool quitting() const { return _quit || _scene->quitRequested(); }

    void pointerDownOnControl(const std::string& control) override;
    void pointerUpOnControl(const std::string& control) override;
    void pointerDownAt(int x, int y) override;
    void pointerUpAt(int x, int y) override;
    void keyDown(const std::string& key) override;
    void keyUp(const std::string& key) override;
    void applicationPause(bool paused) override;
    void answerAlert(int index) override;
    void screenshot(const std::string& path) override;
    void quit() override;

private:
    Options _options;
    GameHooks _hooks;
    std::unique_ptr<std::ofstream> _traceFile;
    std::unique_ptr<Scene> _scene;
    Input* _input = nullptr;
    std::unique_ptr<ScriptPlayer> _script;
    bool _quit = false;
};

} // namespace kd::app
