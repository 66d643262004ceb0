// One input happening as it enters a frame: keys, pointer, application pause, alert answers, screen size,
// quit.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/SafeArea.h"
#include "engine/input/Input.h"

#include <string>
#include <vector>

namespace kd {

/// What the window, the gamepad, a script or a replay hands to the frame. Window runs and headless runs
/// apply the same events at the same point of a frame, so recording them reproduces the run.
struct InputEvent {
    enum class Kind {
        KeyDown,     ///< `key` went down
        KeyUp,       ///< `key` went up
        PointerDown, ///< pointer pressed at `at` (screen pixels)
        PointerUp,   ///< pointer released at `at`
        PointerMove, ///< held pointer moved to `at`
        ControlDown, ///< pointer pressed on the first shown control of `controls` (none shown: nothing)
        ControlUp,   ///< the press of the last ControlDown is released
        Pause,       ///< the application pause callback with true
        Resume,      ///< the application pause callback with false
        Answer,      ///< the alert on screen is answered with button `value`
        Screen,      ///< the screen became `width` x `height` pixels
        SafeArea,    ///< the screen's safe-area insets became `insets`
        Quit,        ///< stop after this frame
    };
    Kind kind = Kind::Quit;
    Key key = Key::Left;
    Vec2 at;
    int value = 0;
    int width = 0, height = 0;
    kd::SafeArea insets;
    std::vector<std::string> controls;

    static InputEvent of(Kind kind) {
        InputEvent e;
        e.kind = kind;
        return e;
    }
    static InputEvent keyDown(Key k) {
        InputEvent e = of(Kind::KeyDown);
        e.key = k;
        return e;
    }
    static InputEvent keyUp(Key k) {
        InputEvent e = of(Kind::KeyUp);
        e.key = k;
        return e;
    }
    static InputEvent pointer(Kind kind, Vec2 at) {
        InputEvent e = of(kind);
        e.at = at;
        return e;
    }
    static InputEvent controlDown(std::vector<std::string> names) {
        InputEvent e = of(Kind::ControlDown);
        e.controls = std::move(names);
        return e;
    }
    static InputEvent answer(int button) {
        InputEvent e = of(Kind::Answer);
        e.value = button;
        return e;
    }
    static InputEvent screen(int w, int h) {
        InputEvent e = of(Kind::Screen);
        e.width = w;
        e.height = h;
        return e;
    }
    static InputEvent safeArea(const kd::SafeArea& insets) {
        InputEvent e = of(Kind::SafeArea);
        e.insets = insets;
        return e;
    }
};

/// The name of a key as input scripts and replays write it ("left", "a", "f11", ...).
std::string keyName(Key key);
/// The key of a name written by keyName, or none (scripts' "left" ... "escape" included).
std::optional<Key> keyFromAnyName(std::string_view name);

} // namespace kd
