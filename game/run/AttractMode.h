// The attract mode: when the main menu has stood without player input for a while, the autopilot plays a
// demo run behind a "DEMO" banner; any input, or the demo car being caught, brings the menu back.
#pragma once

#include "engine/input/Input.h"
#include "engine/routines/Routine.h"
#include "engine/scene/GameObject.h"
#include "game/core/MessageListener.h"
#include "game/run/Autopilot.h"

#include <memory>
#include <optional>
#include <vector>

class MotionSettings;

/// Counts idle time while the menu shows, starts and ends the demo with the bus messages of the menu and
/// the pause window, and steers the demo car through the scene's Input: the autopilot's keys enter each
/// frame after the player's input and before anything reads it (Input's frame hook). Idle time is simulated
/// unscaled time, so a window run, its replay and a headless script agree.
class AttractMode : public MessageListener {
public:
    /// Where the attract mode stands.
    enum class Phase {
        NoDemo,    ///< no demo: idle time counts while the menu shows
        Playing,   ///< the demo run plays under the autopilot
        Caught,    ///< the demo car was caught; the menu returns after CaughtSeconds
        Returning, ///< the demo has ended; the menu was asked back and has not arrived yet
    };

    /// Unscaled seconds the menu must show without any player input before a demo starts; 0 switches the
    /// attract mode off.
    float IdleSeconds = 20.0f;
    /// Unscaled seconds a caught demo car stays on screen before the menu returns.
    float CaughtSeconds = 2.0f;
    /// The "DEMO" / "TAP TO PLAY" banner, shown only while a demo plays.
    kd::GameObject* Banner = nullptr;
    /// The banner's blinking "TAP TO PLAY" hint (a child of Banner with images and labels to fade).
    kd::GameObject* Hint = nullptr;
    /// The reduced-motion option: when on, the hint holds still instead of blinking.
    std::shared_ptr<const MotionSettings> Motion;
    /// How the autopilot drives the demo.
    AutopilotSettings Pilot;

    Phase CurrentPhase() const { return _phase; }
    /// True from a demo's start until the menu is back (the storing and sending components stay silent).
    bool DemoPlaying() const { return _phase != Phase::NoDemo; }
    /// Unscaled seconds the menu has stood idle so far.
    double IdleTime() const { return _idle; }
    /// Demos started since the scene was built.
    int DemosStarted() const { return _demos; }

    /// Hooks into the scene's Input (throws std::logic_error when the scene has none and the mode is on).
    void start() override;

protected:
    void OnDestroyImpl() override;
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    /// The frame hook: reads the player's input, ends or drives the demo.
    void OnFrameInput(kd::Input& input);
    void CountIdle(const kd::Input& input);
    void StartDemo();
    /// Releases the demo's keys, resets the run and asks the menu back.
    void EndDemo(kd::Input& input);
    void Drive(kd::Input& input);
    void ShowBanner(bool show);
    kd::Routine CaughtPause();

    Phase _phase = Phase::NoDemo;
    bool _menuShown = false; // Show_MenuWindow arrived and no Hide_MenuWindow since
    bool _menuBack = false;  // the menu asked back by the demo's end has arrived
    double _idle = 0.0;
    int _demos = 0;
    bool _hooked = false;
    std::optional<Autopilot> _pilot;  // a fresh one for every demo
    std::vector<kd::Key> _heldKeys;   // keys the autopilot holds down now
    kd::RoutineHandle _caughtPause{}; // running while Caught
};
