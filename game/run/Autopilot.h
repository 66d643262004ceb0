// Autopilot: a small bot that plays the game through its real controls, for soak runs, crash runs and demos.
#pragma once

#include "engine/input/InputEvent.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace kd {
class Button;
class Component;
class Scene;
} // namespace kd
class GamePlay;
class NewKestrinCar;
class NewMapContorller;
class NormalCar;
class UIGameRoadInput;

/// How the autopilot plays.
struct AutopilotSettings {
    /// Seconds ahead within which a traffic car counts as a threat to a lane.
    float LookAheadSeconds = 2.5f;
    /// The car leaves its lane when traffic would reach it sooner than this.
    float DangerSeconds = 1.0f;
    /// A lane the car crosses on the way to another must stay clear this long.
    float CrossingSeconds = 0.35f;
    /// Looks at the scene to wait after a click before the next one (windows pop in and out meanwhile).
    int ClickPauseLooks = 10;
    /// Looks for which a window's control must have been reachable before it is clicked (its pop-in settles).
    int SettleLooks = 7;
    /// Take the continue offers (free and reward); otherwise give up at once.
    bool TakeContinues = true;
    /// Steer away from traffic; false plays only the windows (a baseline that never dodges).
    bool Steer = true;
    /// The scene is looked at every this many frames (a player's reaction time).
    int LookEveryFrames = 3;
};

/// What the autopilot sees of one lane: the time until traffic reaches the car there (infinity: none within
/// the look-ahead) and whether a pickup waits in it.
struct AutopilotLane {
    float TimeToContact = std::numeric_limits<float>::infinity();
    bool Pickup = false;
};

/// The road as the autopilot sees it: the car's lane (-1 while between lanes after a reset) and the lanes.
struct AutopilotView {
    int CarLane = -1;
    std::array<AutopilotLane, 4> Lanes{};
};

/// Counts of what the autopilot did.
struct AutopilotStats {
    int MenuStarts = 0;
    int TutorialSteps = 0;
    int Continues = 0;
    int GiveUps = 0;
    int Restarts = 0;
    int Resumes = 0;
    int LaneKeys = 0;
    int AlertsAnswered = 0;
};

/// Reads the scene after each frame and says which input the next frame gets: lane keys (left/right) to keep
/// the car away from traffic, and clicks on the menu, tutorial, pause, continue and game-over controls so
/// that a run follows a run. It presses only controls a player could press (shown, on top, with a size on
/// screen) and answers a native alert with its first button. Deterministic: the same scene gives the same
/// input.
class Autopilot {
public:
    explicit Autopilot(AutopilotSettings settings = {}) : _settings(settings) {}

    /// The input events for the next frame, to be applied at its input step (Session::queueInput or an
    /// InputApplier); a key or control pressed now is released by the following call.
    std::vector<kd::InputEvent> NextInput(kd::Scene& scene);

    /// The lane the car should be in: its own while that stays clear for DangerSeconds, otherwise the
    /// reachable lane (every crossed lane clear for CrossingSeconds) whose traffic is furthest off, pickups
    /// and nearness breaking ties. Returns CarLane when no lane is better.
    static int ChooseLane(const AutopilotView& view, const AutopilotSettings& settings);

    /// What the autopilot sees of the scene now, or none outside a run (menu, windows, a catch).
    std::optional<AutopilotView> Look(kd::Scene& scene) const;

    const AutopilotStats& Stats() const { return _stats; }
    const AutopilotSettings& Settings() const { return _settings; }

private:
    // What one look takes from the scene: what its searches (findComponent, findComponents) return for the
    // live components of active objects. Refilled at every look, so nothing found earlier can go stale.
    struct Sight {
        NewKestrinCar* car = nullptr;
        NewMapContorller* road = nullptr;
        GamePlay* play = nullptr;
        UIGameRoadInput* input = nullptr;
        std::vector<kd::Button*> buttons;
        std::vector<NormalCar*> traffic;
        std::vector<kd::Component*> pickups; // fuel, jewels and invincibility items
    };
    std::optional<kd::InputEvent> windowClick(kd::Scene& scene);
    std::optional<kd::InputEvent> laneKey(kd::Scene& scene);
    const Sight& see(kd::Scene& scene) const;
    const Sight& seeOnce(kd::Scene& scene);
    std::optional<AutopilotView> lookAt(kd::Scene& scene, const Sight& sight) const;
    bool reachable(const kd::Scene& scene, const Sight& sight, int control) const;

    AutopilotSettings _settings;
    AutopilotStats _stats;
    std::optional<kd::InputEvent> _release; // the key or control pressed last frame, let go this frame
    int _clickPause = 0;
    int _settling = -1; // the control (index in the click order) waiting for its pop-in to settle
    int _settled = 0;
    std::int64_t _frames = 0;
    // The last look, shared by the questions of one frame, and the lane centres' buffer.
    mutable Sight _sight;
    mutable std::int64_t _seenAt = -1; // the frame whose NextInput filled _sight
    mutable std::vector<float> _centres;
};
