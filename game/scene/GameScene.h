// The one scene of the game: built from code and data, and read back for the trace's probe line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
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

class GameSceneContext;

/// The same build in parts, for a host that must not block for the whole of it (the browser's page builds
/// one part a task): buildNext builds the next part, in BuildGameScene's order, and answers whether any
/// part is left. Nothing may step the scene before every part is built. Throws as BuildGameScene does.
class GameSceneBuild {
public:
    GameSceneBuild(kd::Scene& scene, GameSceneSettings settings);
    ~GameSceneBuild();
    GameSceneBuild(const GameSceneBuild&) = delete;
    GameSceneBuild& operator=(const GameSceneBuild&) = delete;

    bool buildNext();
    bool done() const;

private:
    GameSceneSettings _settings;
    std::unique_ptr<GameSceneContext> _context;
    std::size_t _next = 0;
};

/// The probe line's fields: t, timescale, car, police, road, fuel, score.
nlohmann::json ProbeGameScene(kd::Scene& scene);
