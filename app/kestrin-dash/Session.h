// One run of the game program: the scene, its systems, the trace and the script, stepped frame by frame.
#pragma once

#include "app/kestrin-dash/Options.h"
#include "app/kestrin-dash/Replay.h"
#include "app/kestrin-dash/ReplayRecorder.h"
#include "app/kestrin-dash/ScriptPlayer.h"
#include "engine/input/Input.h"
#include "engine/input/InputApplier.h"
#include "engine/input/InputEvent.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/ui/UiSystem.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kd {
class BackendClient;
class Window;
} // namespace kd

namespace kd::app {

/// Hooks by which the game fills the scene and answers probes; the runner itself knows no game objects.
struct GameHooks {
    /// Builds the game's scene objects (called once, before the first frame).
    std::function<void(Scene&, const Options&)> build;
    /// The probe line's fields (t, timescale, car, police, road, fuel, score).
    std::function<nlohmann::json(Scene&)> probe;
    /// The scene is the real game, which the server can re-simulate: scores go with the session's replay.
    bool sendsReplays = false;
    /// The same build in parts (optional; a host that builds in steps uses it, else `build` is one part):
    /// returns a function that builds the next part and answers whether a part is left.
    std::function<std::function<bool()>(Scene&, const Options&)> buildInParts = nullptr;
};

/// Whether a session builds its scene in its constructor or leaves it to buildNextPart.
enum class SceneBuild { Whole, InParts };

/// Largest Base64 replay sent with a score; a longer session's scores go without it (unverified), as the
/// server takes at most 64 KiB per request.
inline constexpr std::size_t kMaxSubmittedReplayChars = 60'000;

/// The file name under which the data folder keeps the replay of the last window run.
inline constexpr const char* kLastRunReplay = "last-run.replay";

/// Owns a scene and runs it headless (a fixed step per frame) or in the game window, under a script or a
/// replay, writing the trace and recording the run's replay. The scene gets the Input, Screen and UiSystem
/// systems before the game is built. Every input (window, controller, script, replay) enters a frame at
/// the same point, the start of its input step, and is recorded there.
class Session : public ScriptTarget {
public:
    /// Prepares the run; throws UsageError, ScriptError or ReplayError for bad options or files (nothing is
    /// written then).
    Session(const Options& options, GameHooks hooks, std::ostream& traceOut);
    /// With SceneBuild::InParts the constructor stops before the game's scene is built (the preferences and
    /// the backend are set up): the host calls buildNextPart until it answers false, each call its own task,
    /// before anything else. The finished session is the same as the one built whole.
    Session(const Options& options, GameHooks hooks, std::ostream& traceOut, SceneBuild build);
    ~Session() override;

    /// Builds the next part of the scene (the last call also readies the replay's recording); false once
    /// the session is complete. Throws what the build throws.
    bool buildNextPart();
    /// True once the scene is built and the session can run.
    bool built() const { return _built; }

    /// Runs until --frames, a quit, the script's end with quit or the replay's end; with --render-rate it
    /// also draws offscreen at that rate of simulated wall time. Returns the exit status.
    int runHeadless();
    /// Opens the game window and runs until it is closed, --frames, or a quit: a fixed 1/60 s
    /// simulation step paced by real time, drawing once per displayed frame. Returns the exit status.
    int runWindow();
    /// The window run in three parts, for hosts that own the frame loop (the browser calls windowFrame
    /// once per displayed frame): opens the window; runs one displayed frame, false once the run is over;
    /// finishes the run and closes the window, returning the exit status. A frame asked not to draw runs its
    /// steps only (the screen keeps the last picture).
    void beginWindowRun();
    bool windowFrame(bool draw = true);
    /// True while the game says only scenery moves behind a window waiting for a tap (the menu).
    bool quietScreen() const;
    /// The window draws only frames that differ from the one on screen (the browser's page).
    void drawOnlyWhenChanged(bool on);
    /// Frames in a row the window left undrawn because nothing changed (0 outside a window run).
    std::int64_t unchangedFrames() const;
    /// The most fixed steps one windowFrame takes (5 unless told; the rest of a longer gap is dropped).
    void setMaxStepsPerFrame(int steps);
    int endWindowRun();
    /// Steps one frame of `step` seconds: queued input, the replay's and the script's commands first;
    /// screenshots asked for are written after it.
    void stepFrame(double step);
    /// Input for the next frame (the window's and controllers' events; ignored while a replay plays).
    void queueInput(InputEvent event);
    Scene& scene() { return *_scene; }
    bool quitting() const { return _quit || _scene->quitRequested(); }

    /// The replay of the run so far, while it is short enough to be kept in memory (see ReplayRecorder):
    /// its header and events; the frame count and end are written only to the saved file.
    Replay recording() const { return _recording.kept(); }
    /// Events recorded so far (all of them, kept in memory or not).
    std::size_t recordedEvents() const { return _recording.eventCount(); }
    /// Frames drawn (window or --render-rate) so far.
    std::int64_t drawnFrames() const { return _drawn; }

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
    /// A folder removed with everything in it when the session goes.
    struct ScratchFolder {
        std::filesystem::path path;
        ~ScratchFolder();
    };

    void adoptReplay();
    /// What follows the scene's build: the recording's header completed and begun, scores' replays wired.
    void finishBuilding();
    /// The attributes sent along with a logged event: the session's replay so far with SUBMIT_SCORE, while
    /// the session is no longer than the server of `client` re-simulates.
    std::map<std::string, std::string> submissionAttributes(const std::string& eventKey,
                                                            const BackendClient& client);
    double simulationStep() const;
    void beginRecording();
    void apply(const InputEvent& event);
    void finishRun(bool window);
    void writePendingScreenshots();
    void drawOffscreen();
    std::int64_t framesStepped() const { return _scene->clock().frame() + 1; }

    Options _options;
    GameHooks _hooks;
    ScratchFolder _scratch; // a replay's throwaway data folder; outlives the scene
    std::unique_ptr<std::ofstream> _traceFile;
    std::unique_ptr<Scene> _scene;

    Input* _input = nullptr;
    Screen* _screen = nullptr;
    UiSystem* _ui = nullptr;
    std::unique_ptr<InputApplier> _applier;
    std::unique_ptr<OffscreenRenderer> _offscreen; // made on the first screenshot or drawn frame
    std::vector<std::string> _pendingScreenshots;
    std::unique_ptr<ScriptPlayer> _script;
    std::vector<InputEvent> _pending; // arrived since the last frame
    std::optional<Replay> _replay;
    std::size_t _replayNext = 0;
    // Kept in memory only as long as it can go with a score (its Base64 within kMaxSubmittedReplayChars).
    ReplayRecorder _recording{kMaxSubmittedReplayChars / 4 * 3};
    struct WindowRun;
    std::unique_ptr<WindowRun> _windowRunState; // while a window run goes on
    Window* _window = nullptr;                  // while a window run goes on
    bool _windowRun = false;
    std::int64_t _drawn = 0;
    bool _quit = false;
    Replay _header;                   // the recording's header, completed once the scene is built
    std::function<bool()> _buildNext; // while the scene is built in parts
    bool _built = false;
};

} // namespace kd::app
