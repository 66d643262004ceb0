// The game window: a resizable portrait SDL window, its renderer, and the event pump into Input and the
// scene.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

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
    /// Handles every pending event: mouse and touch become pointer events (in screen pixels), arrow keys,
    /// A/D, space, enter and F11 become keys, escape (and the phone's back key) the back key; minimising,
    /// hiding or losing focus calls scene.broadcastApplicationPause(true), restoring or regaining focus false
    /// (once per change). Returns false when the window was asked to close.
    bool pumpEvents(Scene& scene, Input& input);
    /// Draws `scene` and presents it.
    void draw(const Scene& scene);

    SDL_Window* sdlWindow() const { return _window; }
    SDL_Renderer* sdlRenderer() const { return _sdl; }
    Renderer& renderer() { return *_renderer; }

private:
    void setPaused(Scene& scene, bool paused);
    Vec2 toScreen(int windowX, int windowY) const;

    SDL_Window* _window = nullptr;
    SDL_Renderer* _sdl = nullptr;
    std::unique_ptr<Renderer> _renderer;
    std::optional<std::pair<int, int>> _override;
    bool _paused = false;
    bool _mouseDown = false;
};

} // namespace kd
