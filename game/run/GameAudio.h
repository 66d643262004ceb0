// The game's sound: turns bus messages into effects and music through the engine's AudioSystem.
#pragma once

#include "engine/routines/Routine.h"
#include "game/core/MessageListener.h"

#include <array>
#include <string_view>

namespace kd {
class AudioSystem;
class Button;
} // namespace kd

/// The names of the game's sounds; the build's sound generator writes "<name>.wav" for each.
struct GameSoundName {
    static constexpr const char* LaneChange = "lane_change";
    static constexpr const char* PickupJewel = "pickup_jewel";
    static constexpr const char* PickupFuel = "pickup_fuel";
    static constexpr const char* PickupInvincibility = "pickup_invincibility";
    static constexpr const char* TurboStart = "turbo_start";
    static constexpr const char* TurboEnd = "turbo_end";
    static constexpr const char* Smash = "smash";
    static constexpr const char* PoliceCrash = "police_crash";
    static constexpr const char* Catch = "catch";
    static constexpr const char* CountdownTick = "countdown_tick";
    static constexpr const char* Button = "button";
    static constexpr const char* MenuMusic = "music_menu";
    static constexpr const char* RunMusic = "music_run";
    /// Every name above.
    static constexpr std::array<const char*, 13> All{
        LaneChange, PickupJewel,   PickupFuel, PickupInvincibility, TurboStart, TurboEnd, Smash, PoliceCrash,
        Catch,      CountdownTick, Button,     MenuMusic,           RunMusic};
};

/// Listens on the bus and asks the scene's AudioSystem for the matching sound: menu music when the menu
/// shows, run music when a run starts or continues, the music stopped at a catch and ducked while paused,
/// an effect for each game event, a tick per step of the continue countdown, and a pop for every press of
/// an interface button that has no game sound of its own.
class GameAudio : public MessageListener {
public:
    /// Steps of the continue countdown (the continue window's battery icons): at most this many ticks, one
    /// per real second, while the window is open.
    int CountdownSteps = 0;
    /// Real seconds between two countdown ticks, as the continue window counts.
    static constexpr double CountdownStepSeconds = 1.0;
    /// Controls whose presses make their own game sound (lane changes, turbo), so no button pop.
    static constexpr std::array<std::string_view, 4> SilentControlPrefixes{"lane.", "hud.left", "hud.right",
                                                                           "hud.turbo"};

protected:
    /// Finds the scene's AudioSystem (a set-up error when there is none).
    void AwakeImpl() override;
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;
    /// Watches the interface for new button presses.
    void update() override;

private:
    kd::Routine Countdown();
    void StopCountdown();
    static bool MakesButtonSound(const kd::Button& button);

    kd::AudioSystem* _audio = nullptr;
    kd::RoutineHandle _countdown;
    kd::Ref<kd::Button> _lastPressed;
};
