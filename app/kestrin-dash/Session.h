// One run of the game program: the scene, its systems, the trace and the script, stepped frame by frame.
#pragma once

#include "app/kestrin-dash/Options.h"
#include "app/kestrin-dash/ScriptPlayer.h"
#include "engine/input/Input.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/ui/UiSystem.h"

#include <fstream>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kd::app {

/// Hooks by which the game fills the scene and answers probes; the runner itself knows no game objects.
struct GameHooks {
    /// Builds the game's scene objects (called once, before the first frame).
    std::function<void(Scene&, const Options&)> build;
    /// The probe line's fields (t, timescale, car, police, road, fuel, score).
    std::function<nlohmann::json(Scene&)> probe;
};

/// Owns a scene and runs it headless (a fixed step per frame) or in the game window, under a script,
/// writing the trace. The scene gets the Input, Screen and UiSystem systems before the game is built.
class Session : public ScriptTarget {
public:
    /// Prepares the run; throws UsageError or ScriptError for bad options or files (nothing is written then).
    Session(const Options& options, GameHooks hooks, std::ostream& traceOut);
    ~Session() override;

    /// Runs until --frames, a quit or the script's end with quit; returns the exit status.
    int runHeadless();
    /// Opens the game window and runs until it is closed, --frames, or a quit: a fixed 1/60 s
    /// simulation step paced by real time, drawing once per displayed frame. Returns the exit status.
    int runWindow();
    /// Steps one frame of `step` seconds, script commands first; screenshots asked for are written after it.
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
    void writePendingScreenshots();

    Input* _input = nullptr;
    Screen* _screen = nullptr;
    UiSystem* _ui = nullptr;
    std::unique_ptr<OffscreenRenderer> _offscreen; // made on the first screenshot
    std::vector<std::string> _pendingScreenshots;
    std::unique_ptr<ScriptPlayer> _script;
    bool _quit = false;
};

} // namespace kd::app
