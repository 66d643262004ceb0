// Singleton<T>: finds or creates the one component of type T in the loaded scene and keeps it for the run.
#pragma once

#include "engine/scene/Scene.h"

#include <cstdlib>
#include <cxxabi.h>
#include <mutex>
#include <string>
#include <typeinfo>

template <class T> class Singleton : public kd::Component {
public:
    /// The one T, created on first use under the "Singleton" holder object; nullptr while the application
    /// quits.
    static T* Instance();

    /// Clears the quitting flag when a new application run begins in the same process (tests, soak runs).
    static void BeginApplication() { applicationIsQuitting = false; }
    /// True once the application began to quit.
    static bool IsQuitting() { return applicationIsQuitting; }

protected:
    void onDestroy() override { applicationIsQuitting = true; }

private:
    static std::string TypeName() {
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
        std::string full = status == 0 && demangled ? demangled : typeid(T).name();
        std::free(demangled);
        // The bare class name, as the holder object is named after it.
        const auto colon = full.rfind("::");
        return colon == std::string::npos ? full : full.substr(colon + 2);
    }

    static inline kd::Ref<T> _instance;
    static inline std::mutex _lock;
    static inline bool applicationIsQuitting = false;
};

template <class T> T* Singleton<T>::Instance() {
    kd::Scene* scene = kd::Scene::active();
    if (applicationIsQuitting) {
        if (scene) {
            scene->log().warning(
                "[Singleton] Instance '" + TypeName() +
                "' already destroyed on application quit. Won't create again - returning null.");
        }
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(_lock);
    if (T* live = _instance.get()) return live;
    if (!scene) throw std::logic_error("Singleton<" + TypeName() + ">::Instance needs a loaded scene");

    _instance = scene->findComponent<T>();
    if (scene->findComponents<T>().size() > 1) {
        scene->log().error(
            "[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
            "Reopenning the scene might fix it.");
        return _instance.get();
    }
    if (!_instance) {
        kd::GameObject* holder = scene->find("Singleton", true);
        if (!holder) {
            holder = &scene->createObject("Singleton");
            holder->dontDestroyOnLoad = true;
        }
        kd::GameObject& object = scene->createObject("");
        _instance = &object.addComponent<T>();
        object.setName(TypeName());
        object.dontDestroyOnLoad = true;
        object.setParent(holder);
        scene->onQuit([] { applicationIsQuitting = true; });
    }
    return _instance.get();
}
