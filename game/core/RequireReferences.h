// RequireReferences: the one check that a component got the references its scene builder sets.
#pragma once

#include "engine/core/Object.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kd {
class Component;
}

/// One scene-set reference of a component, under its field's name: set when it points somewhere, or, for
/// a list, when it holds at least the entries the component needs.
class NamedReference {
public:
    template <class T> NamedReference(std::string_view name, const T* target) : _name(name), _set(target) {}
    template <class T>
    NamedReference(std::string_view name, const kd::Ref<T>& target) : _name(name), _set(target.get()) {}
    template <class T>
    NamedReference(std::string_view name, const std::shared_ptr<T>& target) : _name(name), _set(target) {}
    template <class T>
    NamedReference(std::string_view name, const std::vector<T>& list, std::size_t least = 1)
        : _name(least > 1 ? std::string(name) + " (" + std::to_string(least) + " entries)"
                          : std::string(name)),
          _set(list.size() >= least) {}

    const std::string& name() const { return _name; }
    bool set() const { return _set; }

private:
    std::string _name;
    bool _set;
};

/// Called once, from the component's start. When a reference is not set, the component stops (it is
/// disabled and, on the bus, takes no more messages, so nothing dereferences what is missing) and
/// std::logic_error names its class and every reference that is not set ("NewKestrinCar: CarIamge is not
/// set"); the scene logs it as the start's failure.
void RequireReferences(kd::Component& component, std::initializer_list<NamedReference> references);
