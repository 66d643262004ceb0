// Singleton<T>: finds or creates the one component of type T in the loaded scene and keeps it for the run.
#pragma once

#include "engine/scene/Scene.h"
#include "game/core/SharedService.h"

#include <stdexcept>
#include <string>

/// The base of a scene component of which one instance exists for the application run; held by
/// SharedService<T, ServiceLife::Scene>, so Instance() follows the rule written there (nullptr, with a
/// warning, once the application began to quit).
template <class T> class Singleton : public kd::Component {
public:
    /// The one T, created on first use under the "Singleton" holder object; nullptr while the application
    /// quits.
    static T* Instance() { return SharedService<T, ServiceLife::Scene>::Instance(); }

protected:
    void onDestroy() override { SharedServices::Quit(); }

private:
    friend class SharedService<T, ServiceLife::Scene>;
    /// Adopts the T the loaded scene holds, or makes one under the "Singleton" holder object.
    static kd::Ref<T> MakeInstance();
};

template <class T> kd::Ref<T> Singleton<T>::MakeInstance() {
    const std::string typeName = SharedServices::TypeName(typeid(T));
    kd::Scene* scene = kd::Scene::active();
    if (!scene) throw std::logic_error("Singleton<" + typeName + ">::Instance needs a loaded scene");

    kd::Ref<T> found = scene->findComponent<T>();
    if (scene->findComponents<T>().size() > 1) {
        scene->log().error(
            "[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
            "Reopenning the scene might fix it.");
        return found;
    }
    if (found) return found;

    kd::GameObject* holder = scene->find("Singleton", true);
    if (!holder) {
        holder = &scene->createObject("Singleton");
        holder->dontDestroyOnLoad = true;
    }
    kd::GameObject& object = scene->createObject("");
    kd::Ref<T> made = &object.addComponent<T>();
    object.setName(typeName);
    object.dontDestroyOnLoad = true;
    object.setParent(holder);
    scene->onQuit([] { SharedServices::Quit(); });
    return made;
}
