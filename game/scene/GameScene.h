// The one scene of the game: built from code and data, and read back for the trace's probe line.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

namespace kd {
class Scene;
}

/// What the scene needs from the command line.
struct GameSceneSettings {
    /// Road object groups to use instead of the shipped ones; empty: assets/road_groups.json.
    std::filesystem::path roadGroupsFile;
    /// Unscaled seconds the menu must stand idle before the attract mode plays a demo; 0: no demo.
    float attractSeconds = 0.0f;
};

/// Builds every object and template of the scene. The caller has installed the engine systems and the
/// screen first. Throws kd::RoadGroupsError for a refused road-groups file and SceneSetupError for a
/// builder that misses what an earlier one should have made.
void BuildGameScene(kd::Scene& scene, const GameSceneSettings& settings);

/// The probe line's fields: t, timescale, car, police, road, fuel, score.
nlohmann::json ProbeGameScene(kd::Scene& scene);
