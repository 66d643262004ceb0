// A scene object: name, tag, layer, active flag, parent and children, a transform and its components.
#pragma once

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentIndex.h"
#include "engine/scene/Transform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kd {

class Scene;

/// An object of the scene. The scene owns it; create it with Scene::createObject.
class GameObject : public Object {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    Scene& scene() const { return _scene; }
    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    const std::string& tag() const { return _tag; }
    void setTag(std::string tag) { _tag = std::move(tag); }
    /// Collision layer index 0..31 (used by contact filtering).
    int layer() const { return _layer; }
    void setLayer(int layer) { _layer = layer; }

    /// The object's own active flag.
    bool activeSelf() const { return _activeSelf; }
    /// Active itself and all its parents (kept up to date on every change, so asking costs nothing).
    bool activeInHierarchy() const { return _activeInHierarchy; }
    /// Switches the own flag; components whose effective state changes get onEnable/onDisable.
    void setActive(bool active);

    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }
    GameObject* parent() const { return _parent; }
    const std::vector<GameObject*>& children() const { return _children; }
    /// Re-parents; with worldPositionStays the world placement is kept, otherwise the local values are.
    void setParent(GameObject* parent, bool worldPositionStays = true);
    /// The descendant at a slash-separated path of child names ("Window/Back"), or nullptr.
    GameObject* find(std::string_view path) const;
    /// True once destruction was asked for (it happens at the end of the frame).
    bool destroyRequested() const { return _destroyRequested; }

    /// Adds a component and runs its creation callback at once.
    template <class T, class... Args> T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from kd::Component");
        auto component = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *component;
        attach(std::move(component));
        return ref;
    }
    /// The first component of type T (or derived), or nullptr.
    template <class T> T* getComponent() const {
        const std::size_t type = _index.typeNumber<T>();
        for (auto& c : _components) {
            if (c->_destroyRequested) continue;
            if (void* t = _index.as(type, *c)) return static_cast<T*>(t);
        }
        return nullptr;
    }
    /// The first T on this object or a descendant, depth first; inactive ones only when asked.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto* child : _children) {
            if (auto* t = child->getComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    /// Every T on this object and its descendants, depth first.
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = true) const {
        std::vector<T*> out;
        collect<T>(out, includeInactive);
        return out;
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return _components; }
    /// Kept across scene loads (the game has one scene; the flag is informative).
    bool dontDestroyOnLoad = false;

private:
    friend class Scene;
    friend class Component;
    friend class ComponentIndex;
    template <class T> void collect(std::vector<T*>& out, bool includeInactive) const {
        collect(out, includeInactive, _index.typeNumber<T>());
    }
    template <class T> void collect(std::vector<T*>& out, bool includeInactive, std::size_t type) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : _components) {
            if (c->_destroyRequested) continue;
            if (void* t = _index.as(type, *c)) out.push_back(static_cast<T*>(t));
        }
        for (auto* child : _children)
            child->collect<T>(out, includeInactive, type);
    }
    void attach(std::shared_ptr<Component> component);
    void refreshActive();
    void updateActiveInHierarchy();

    Scene& _scene;
    const ComponentIndex& _index; // the scene's lookup by type
    std::uint64_t _serial = 0;    // creation order in the scene
    std::string _name;
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _destroyRequested = false;
    std::size_t _sceneSlot = 0; // index in the scene's object list
    GameObject* _parent = nullptr;
    std::vector<GameObject*> _children;
    Transform _transform{*this};
    std::vector<std::shared_ptr<Component>> _components;
};

} // namespace kd
