// Game controllers through SDL's game-controller API: hot-plugging and the mapping of buttons and stick to
// the game's keys and controls.
#pragma once

#include "engine/input/InputEvent.h"

#include <SDL.h>

#include <map>
#include <string>
#include <vector>

namespace kd {

/// What the controller's buttons press in the game.
struct GamepadBindings {
    /// The face button (A) presses the first shown of these controls.
    std::vector<std::string> action = {"hud.turbo"};
    /// Start presses the first shown of these: pause during a run, continue in the pause window.
    std::vector<std::string> start = {"hud.pause", "pause.continue"};
};

/// Opens controllers as they are plugged in, closes them when pulled out, and turns their events into input
/// events: d-pad or left stick left/right hold the Left/Right keys, A presses `action`, start presses
/// `start`, back holds the back key (Escape). The game-controller subsystem must be started by the owner.
class GamepadMapper {
public:
    explicit GamepadMapper(GamepadBindings bindings = {}) : _bindings(std::move(bindings)) {}
    ~GamepadMapper();
    GamepadMapper(const GamepadMapper&) = delete;
    GamepadMapper& operator=(const GamepadMapper&) = delete;

    /// Handles one SDL event; appends what it means to `out`. Returns false for events that are not a
    /// controller's (they are left to the caller).
    bool handle(const SDL_Event& event, std::vector<InputEvent>& out);
    /// Closes every open controller (before the game-controller subsystem stops).
    void closeAll();
    /// Number of controllers open now.
    std::size_t connected() const { return _open.size(); }

    /// Stick travel (of 32767) past which the stick holds a direction, and back inside which it lets go.
    static constexpr int kStickPress = 16000;
    static constexpr int kStickRelease = 8000;

private:
    enum Source : unsigned { Pad = 1, Stick = 2 };
    struct Held {
        unsigned left = 0, right = 0; // sources holding each direction
        bool back = false;
        bool action = false, start = false;
    };
    void setDirection(Held& held, Key key, Source source, bool on, std::vector<InputEvent>& out);
    void releaseAll(Held& held, std::vector<InputEvent>& out);

    GamepadBindings _bindings;
    std::map<SDL_JoystickID, SDL_GameController*> _open;
    std::map<SDL_JoystickID, Held> _held;
};

} // namespace kd
