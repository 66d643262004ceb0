// Installs the engine's systems on a scene in their fixed order, so that the game program, the headless
// runner and tests run the same engine.
#pragma once

#include "engine/services/Platform.h"

#include <filesystem>
#include <string>

namespace kd {

class Scene;
class Input;
class UiSystem;
class TweenEngine;
class ContactWorld;
class GameServices;
class AnalyticsClient;

/// What the systems need from outside.
struct EngineSettings {
    Platform::Settings platform;
    std::string playerName = "player";    ///< the user the sign-in stand-in yields; empty: none
    std::filesystem::path analyticsQueue; ///< empty: analytics hits are only traced
};

/// The installed systems.
struct EngineSystems {
    Input& input;
    UiSystem& ui;
    TweenEngine& tweens;
    ContactWorld& contacts;
    Platform& platform;
    GameServices& gameServices;
    AnalyticsClient& analytics;
};

/// Adds input, interface, tweens, contacts, platform, sign-in and analytics (in that order) to `scene`.
/// Input and UiSystem systems already on the scene are reused.
EngineSystems installEngineSystems(Scene& scene, const EngineSettings& settings);

} // namespace kd
