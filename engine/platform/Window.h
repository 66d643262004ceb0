// The game window: a resizable portrait SDL window, its renderer, and the event pump into Input and the
// scene.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/SafeArea.h"
#include "engine/input/Gamepad.h"
#include "engine/input/InputEvent.h"
#include "engine/render/AheadPreparation.h"
#include "engine/render/Renderer.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kd {

class Input;
class Scene;

/// Opens a window laid out for 720x1280, scaled to fit the display's usable area. The screen size the game
/// sees is the window's drawable size, or `screenOverride` (then the game's frame is scaled into the window).
class Window {
public:
    /// Starts SDL video and opens the window with a vsynced renderer; throws std::runtime_error when it
    /// cannot.
    Window(const std::string& title, std::optional<std::pair<int, int>> screenOverride = std::nullopt);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// The screen size in pixels as the game sees it.
    std::pair<int, int> screenSize() const;
    /// The device's safe-area insets in screen pixels (the page's env(safe-area-inset-*)), or none where the
    /// platform has no such notion (the desktop: the game keeps what it was told).
    std::optional<SafeArea> safeArea() const;
    /// The insets when they differ from those this returned last (the first call: any the device has).
    std::optional<SafeArea> changedSafeArea();
    /// Turns every pending event into input events for the next simulation step: mouse and touch become
    /// pointer events (in screen pixels), the arrow keys and A/D the Left/Right/Up/Down keys, space and enter
    /// keys, escape (and the phone's back key) the back key, game controllers what GamepadMapper makes of
    /// them; minimising, hiding or losing focus becomes Pause, restoring or regaining focus Resume (once per
    /// change); a new window size becomes Screen (unless the screen size is fixed), followed by SafeArea
    /// when the device's insets changed with it. F11 toggles fullscreen
    /// here. Returns false when the window was asked to close.
    bool pumpEvents(std::vector<InputEvent>& out);
    /// The same, applied at once to `input` and `scene` (checks without a frame loop; controller presses of
    /// controls are left out).
    bool pumpEvents(Scene& scene, Input& input);
    /// Switches between the window and fullscreen on the desktop's mode (the layout keeps fitting).
    void toggleFullscreen();
    bool fullscreen() const;
    /// Fixes the screen size the game sees (the frame is then letterboxed into the window).
    void fixScreenSize(std::pair<int, int> size);
    /// Makes the SDL renderer again on the same window, for a GPU that lost everything it held (the page's
    /// WebGL context lost and restored): every texture of art and text is dropped and made again at its
    /// next use, and the next frame is drawn in full. The game's state is untouched. pumpEvents() calls it
    /// on SDL's render-device reset. Throws std::runtime_error when no renderer can be made.
    void resetRenderer();
    /// Renderers made again so far (for tests and the page's figures).
    int rendererResets() const { return _resets; }
    /// The controllers' mapping (open controllers, for tests).
    const GamepadMapper& gamepads() const { return _gamepads; }
    /// Draws `scene` and presents it; when drawing only changes, a frame that would draw exactly what is on
    /// screen is neither drawn nor presented. Returns whether it presented.
    bool draw(const Scene& scene);
    /// Draws only frames that differ from the one on screen (the browser, where the page's canvas keeps its
    /// last picture; a desktop window relies on presenting to wait for the display).
    void drawOnlyWhenChanged(bool on) {
        _onlyChanges = on;
        _shownValid = false;
    }
    /// Frames in a row that were left out because nothing changed.
    std::int64_t unchangedFrames() const { return _unchanged; }

    SDL_Window* sdlWindow() const { return _window; }
    SDL_Renderer* sdlRenderer() const { return _sdl; }
    Renderer& renderer() { return *_renderer; }

private:
    void setPaused(bool paused, std::vector<InputEvent>& out);
    // A slice of the art and texts the next frames may need, where first use is slow.
    void prepareAhead(const Scene& scene, Vec2 size, bool frameMadeSomething);
    Vec2 toScreen(int windowX, int windowY) const;

    SDL_Window* _window = nullptr;
    SDL_Renderer* _sdl = nullptr;
    std::unique_ptr<Renderer> _renderer;
    std::optional<std::pair<int, int>> _override;
    bool _paused = false;
    bool _controllers = false; // the game-controller subsystem is running
    bool _mouseDown = false;
    std::optional<SafeArea> _reportedSafeArea; // the insets last read for the game
    bool _onlyChanges = false;
    bool _shownValid = false; // _shown holds the frame on screen
    Renderer::Frame _shown;
    Renderer::Frame _next;
    std::int64_t _unchanged = 0;
    int _resets = 0;
    // Where first use is slow (the page), the art and texts the next frames may need are made ahead.
    std::optional<AheadPreparation> _ahead;
    GamepadMapper _gamepads;
};

} // namespace kd
