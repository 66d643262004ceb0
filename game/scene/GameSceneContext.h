// What the scene builders share: the scene, the settings, and the objects earlier builders published by name.
#pragma once

#include "engine/scene/GameObject.h"
#include "game/scene/GameScene.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kd {
class Scene;
}
class GameSceneProbe;

/// A builder found the scene not as an earlier builder should have left it.
class SceneSetupError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// Passed to every builder in turn.
class GameSceneContext {
public:
    GameSceneContext(kd::Scene& scene, const GameSceneSettings& settings)
        : _scene(scene), _settings(settings) {}

    kd::Scene& scene() const { return _scene; }
    const GameSceneSettings& settings() const { return _settings; }

    /// Makes `object` known to later builders under `name`; a name published twice is a set-up error.
    void publish(const std::string& name, kd::GameObject& object);
    /// Whether an object was published under `name`.
    bool has(std::string_view name) const { return _objects.find(std::string(name)) != _objects.end(); }
    /// The object published under `name`; throws SceneSetupError naming it when there is none.
    kd::GameObject& object(std::string_view name) const;
    /// The first T on the object published under `name`; throws SceneSetupError when either is missing.
    template <class T> T& component(std::string_view name) const {
        T* found = object(name).getComponent<T>();
        if (!found)
            throw SceneSetupError("scene set-up: object '" + std::string(name) +
                                  "' lacks a needed component");
        return *found;
    }
    /// The probe that the trace's probe line reads; builders hand it their readings.
    GameSceneProbe& probe() const;

private:
    kd::Scene& _scene;
    const GameSceneSettings& _settings;
    std::map<std::string, kd::Ref<kd::GameObject>> _objects;
};
