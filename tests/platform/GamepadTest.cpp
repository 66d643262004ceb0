// Game controllers: the mapping of buttons and stick to keys and controls, and hot-plugging through SDL's
// virtual controllers.
#include "engine/input/Gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kd::GamepadMapper;
using kd::InputEvent;
using kd::Key;
using Kind = InputEvent::Kind;

SDL_Event button(SDL_GameControllerButton b, bool down, SDL_JoystickID which = 7) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = which;
    e.cbutton.button = static_cast<Uint8>(b);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event stick(Sint16 value, SDL_GameControllerAxis axis = SDL_CONTROLLER_AXIS_LEFTX) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = 7;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = value;
    return e;
}

// Input events written short: "down left", "up escape", "control hud.turbo", "release".
std::string describe(const std::vector<InputEvent>& events) {
    std::string out;
    for (const auto& e : events) {
        if (!out.empty()) out += ", ";
        switch (e.kind) {
        case Kind::KeyDown:
            out += "down " + kd::keyName(e.key);
            break;
        case Kind::KeyUp:
            out += "up " + kd::keyName(e.key);
            break;
        case Kind::ControlDown: {
            out += "control";
            for (const auto& name : e.controls)
                out += " " + name;
            break;
        }
        case Kind::ControlUp:
            out += "release";
            break;
        default:
            out += "other";
            break;
        }
    }
    return out;
}

TEST(Gamepad, ButtonsAndStickBecomeTheGamesKeysAndControls) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        const char* expected;
    };
    const Case cases[] = {
        {"d-pad left",
         {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false)},
         "down left, up left"},
        {"d-pad right",
         {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false)},
         "down right, up right"},
        {"stick left with hysteresis",
         {stick(-20000), stick(-12000), stick(-20000), stick(-5000)},
         "down left, up left"},
        {"stick across", {stick(20000), stick(-20000), stick(0)}, "down right, up right, down left, up left"},
        {"small stick moves do nothing", {stick(10000), stick(-10000), stick(0)}, ""},
        {"the right stick is not steering", {stick(-30000, SDL_CONTROLLER_AXIS_RIGHTX)}, ""},
        {"pad and stick hold left together",
         {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), stick(-20000),
          button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), stick(0)},
         "down left, up left"},
        {"A presses the turbo button",
         {button(SDL_CONTROLLER_BUTTON_A, true), button(SDL_CONTROLLER_BUTTON_A, false)},
         "control hud.turbo, release"},
        {"start pauses, or continues from the pause window",
         {button(SDL_CONTROLLER_BUTTON_START, true), button(SDL_CONTROLLER_BUTTON_START, false)},
         "control hud.pause pause.continue, release"},
        {"back is the back key",
         {button(SDL_CONTROLLER_BUTTON_BACK, true), button(SDL_CONTROLLER_BUTTON_BACK, false)},
         "down escape, up escape"},
        {"a repeated press counts once",
         {button(SDL_CONTROLLER_BUTTON_BACK, true), button(SDL_CONTROLLER_BUTTON_BACK, true)},
         "down escape"},
        {"other buttons do nothing",
         {button(SDL_CONTROLLER_BUTTON_Y, true), button(SDL_CONTROLLER_BUTTON_X, true)},
         ""},
    };
    for (const auto& c : cases) {
        GamepadMapper mapper;
        std::vector<InputEvent> out;
        for (const auto& e : c.events)
            EXPECT_TRUE(mapper.handle(e, out)) << c.what;
        EXPECT_EQ(describe(out), c.expected) << c.what;
    }
}

TEST(Gamepad, LeavesOtherEventsToTheWindow) {
    GamepadMapper mapper;
    std::vector<InputEvent> out;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(mapper.handle(key, out));
    EXPECT_TRUE(out.empty());
}

// SDL with only its controller subsystem and a virtual controller that the test presses.
class VirtualController : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

    /// Plugs a virtual controller in; returns its device index.
    int plugIn() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        return index;
    }
    /// Every event SDL has now, through the mapper.
    void pump() {
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            mapper.handle(e, out);
    }
    GamepadMapper mapper;
    std::vector<InputEvent> out;
};

TEST_F(VirtualController, PluggedInPressedAndPulledOutMidPress) {
    const int index = plugIn();
    pump();
    ASSERT_EQ(mapper.connected(), 1u) << "the added controller is opened";
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(joystick, nullptr);

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
    pump();
    EXPECT_EQ(describe(out), "down right");
    out.clear();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    pump();
    EXPECT_EQ(describe(out), "control hud.turbo");
    out.clear();

    // Pulled out with the d-pad and A held: nothing stays pressed.
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    pump();
    EXPECT_EQ(mapper.connected(), 0u);
    // SDL may let go of the buttons itself before it reports the removal; either way both are released.
    const std::string released = describe(out);
    EXPECT_TRUE(released == "up right, release" || released == "release, up right") << released;
    out.clear();

    // Plugged in again, it works again.
    const int again = plugIn();
    pump();
    EXPECT_EQ(mapper.connected(), 1u);
    SDL_Joystick* second = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(again));
    ASSERT_NE(second, nullptr);
    SDL_JoystickSetVirtualAxis(second, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    pump();
    EXPECT_EQ(describe(out), "down left");
    SDL_JoystickDetachVirtual(again);
    pump();
}

} // namespace
