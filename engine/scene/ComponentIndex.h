// The scene's lookup of components by type: for each type asked for, the components that are one (a
// derived class counts, as with dynamic_cast), in the order the scene's searches walk them.
#pragma once

#include "engine/scene/Component.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kd {

class GameObject;

namespace lookup_detail {
// One variable per type: its address names the type in lookups without a hash of its name.
template <class T> inline const char typeTag = 0;
template <class T> void* castTo(Component* c) {
    return const_cast<void*>(static_cast<const void*>(dynamic_cast<T*>(c)));
}
} // namespace lookup_detail

/// What a component's dynamic type is known to be: per type asked for, unknown, no or yes. Worked out once
/// per type, as a cast's outcome depends only on the type of the object.
struct ComponentType {
    std::vector<std::int8_t> is; // indexed by the asked-for type's number: -1 unknown, 0 no, 1 yes
};

/// Per asked-for type, its components in creation order of their objects and, within one object, of the
/// components (the order of Scene::findComponents). A type's list is filled on the first search for it and
/// kept current as components are added and destroyed. The lists hold every component still on its
/// object, including those whose destruction is pending or whose object is inactive: the searches filter
/// those as they walk, so they answer exactly what a walk over the objects would.
class ComponentIndex {
public:
    struct Entry {
        std::uint64_t objectSerial;
        std::uint64_t componentSerial;
        Component* component;
        void* cast; // the component as the asked-for type (a base may sit at another address)
    };

    explicit ComponentIndex(const std::vector<std::unique_ptr<GameObject>>& objects) : _objects(objects) {}

    /// The number the index gives type T (the same for T and const T).
    template <class T> std::size_t typeNumber() const {
        using U = std::remove_cv_t<T>;
        return number(&lookup_detail::typeTag<U>, &lookup_detail::castTo<U>);
    }
    /// `component` as the type numbered `type`, or nullptr when it is not one.
    void* as(std::size_t type, Component& component) const;
    /// The components of the type numbered `type` (see the class comment for what the list holds).
    const std::vector<Entry>& entries(std::size_t type) const;

    /// A component was attached to its object (after every component already on it).
    void added(Component& component);
    /// A component is about to leave its object for good.
    void removed(Component& component);

private:
    struct Wanted {
        void* (*cast)(Component*);
        bool filled = false;
        std::vector<Entry> entries;
    };
    std::size_t number(const void* tag, void* (*cast)(Component*)) const;
    bool is(std::size_t type, Component& component) const;
    static Entry entryOf(Component& component, void* cast);

    const std::vector<std::unique_ptr<GameObject>>& _objects;
    mutable std::unordered_map<const void*, std::size_t> _numbers;
    mutable std::vector<Wanted> _wanted;
    std::unordered_map<std::type_index, std::unique_ptr<ComponentType>> _types;
};

} // namespace kd
