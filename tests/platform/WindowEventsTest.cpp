// The game window's event pump on SDL's dummy video driver: keys, pointer, focus, controllers, F11 and
// closing become the right input events, fed by synthetic SDL events.
#include "engine/platform/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kd::InputEvent;
using kd::Key;
using Kind = InputEvent::Kind;

class DummyWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void SetUp() override { window = std::make_unique<kd::Window>("events", std::pair<int, int>{360, 640}); }

    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void key(SDL_Keycode code, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = code;
        e.key.repeat = repeat ? 1 : 0;
        e.key.windowID = SDL_GetWindowID(window->sdlWindow());
        push(e);
    }
    void windowEvent(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(id);
        e.window.windowID = SDL_GetWindowID(window->sdlWindow());
        push(e);
    }
    std::vector<InputEvent> pump(bool* open = nullptr) {
        std::vector<InputEvent> out;
        const bool stillOpen = window->pumpEvents(out);
        if (open) *open = stillOpen;
        return out;
    }
    std::unique_ptr<kd::Window> window;
};

TEST_F(DummyWindow, KeysBecomeTheGamesKeys) {
    pump(); // whatever the window said about itself on opening
    const std::pair<SDL_Keycode, Key> keys[] = {{SDLK_LEFT, Key::Left},     {SDLK_a, Key::Left},
                                                {SDLK_RIGHT, Key::Right},   {SDLK_d, Key::Right},
                                                {SDLK_UP, Key::Up},         {SDLK_DOWN, Key::Down},
                                                {SDLK_ESCAPE, Key::Escape}, {SDLK_AC_BACK, Key::Escape}};
    for (const auto& [code, expected] : keys) {
        key(code, true);
        key(code, true, true); // the keyboard's auto-repeat is not a new press
        key(code, false);
        const auto events = pump();
        ASSERT_EQ(events.size(), 2u) << SDL_GetKeyName(code);
        EXPECT_EQ(events[0].kind, Kind::KeyDown);
        EXPECT_EQ(events[0].key, expected) << SDL_GetKeyName(code);
        EXPECT_EQ(events[1].kind, Kind::KeyUp);
        EXPECT_EQ(events[1].key, expected);
    }
}

TEST_F(DummyWindow, FocusLossPausesOnceAndRegainingResumes) {
    // The dummy driver's window may open without focus; start from a focused window.
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pump();
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    windowEvent(SDL_WINDOWEVENT_MINIMIZED); // still the same pause
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    const auto events = pump();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Pause);
    EXPECT_EQ(events[1].kind, Kind::Resume);
}

TEST_F(DummyWindow, F11TogglesFullscreenWithoutTellingTheGame) {
    pump();
    const bool before = window->fullscreen();
    key(SDLK_F11, true);
    key(SDLK_F11, false);
    for (const auto& e : pump())
        EXPECT_NE(e.kind, Kind::KeyDown) << "F11 is the window's own key";
    EXPECT_NE(window->fullscreen(), before);
    key(SDLK_F11, true);
    pump();
    EXPECT_EQ(window->fullscreen(), before);
}

TEST_F(DummyWindow, ControllerEventsGoThroughTheMapping) {
    pump();
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = 3;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    push(e);
    const auto events = pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::ControlDown);
    EXPECT_EQ(events[0].controls, (std::vector<std::string>{"hud.pause", "pause.continue"}));
}

TEST_F(DummyWindow, LeftClicksArePointerEventsAndCloseEndsTheLoop) {
    pump();
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 100;
    click.button.y = 200;
    push(click);
    SDL_Event right = click;
    right.button.button = SDL_BUTTON_RIGHT;
    push(right);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    bool open = true;
    const auto events = pump(&open);
    EXPECT_FALSE(open);
    ASSERT_EQ(events.size(), 1u) << "only the left button presses";
    EXPECT_EQ(events[0].kind, Kind::PointerDown);
    EXPECT_EQ(events[0].at, (kd::Vec2{100.0f, 200.0f})) << "a fixed screen size gets the frame's own pixels";
}

} // namespace
