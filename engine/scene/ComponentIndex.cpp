#include "engine/scene/ComponentIndex.h"

#include "engine/scene/GameObject.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace kd {

namespace {
bool before(const ComponentIndex::Entry& a, const ComponentIndex::Entry& b) {
    if (a.objectSerial != b.objectSerial) return a.objectSerial < b.objectSerial;
    return a.componentSerial < b.componentSerial;
}
} // namespace

std::size_t ComponentIndex::number(const void* tag, void* (*cast)(Component*)) const {
    const auto [it, isNew] = _numbers.try_emplace(tag, _wanted.size());
    if (isNew) _wanted.push_back(Wanted{cast, false, {}});
    return it->second;
}

bool ComponentIndex::is(std::size_t type, Component& component) const {
    ComponentType& known = *component._type;
    if (known.is.size() <= type) known.is.resize(_wanted.size(), -1);
    std::int8_t& answer = known.is[type];
    if (answer < 0) answer = _wanted[type].cast(&component) ? 1 : 0;
    return answer == 1;
}

void* ComponentIndex::as(std::size_t type, Component& component) const {
    return is(type, component) ? _wanted[type].cast(&component) : nullptr;
}

ComponentIndex::Entry ComponentIndex::entryOf(Component& component, void* cast) {
    return Entry{component._owner->_serial, component._serial, &component, cast};
}

const std::vector<ComponentIndex::Entry>& ComponentIndex::entries(std::size_t type) const {
    Wanted& wanted = _wanted.at(type);
    if (!wanted.filled) {
        for (const auto& object : _objects) {
            if (!object) continue;
            for (const auto& c : object->_components) {
                if (is(type, *c)) wanted.entries.push_back(entryOf(*c, wanted.cast(c.get())));
            }
        }
        wanted.filled = true;
    }
    return wanted.entries;
}

void ComponentIndex::added(Component& component) {
    auto& type = _types[std::type_index(typeid(component))];
    if (!type) type = std::make_unique<ComponentType>();
    component._type = type.get();
    for (std::size_t i = 0; i < _wanted.size(); ++i) {
        Wanted& wanted = _wanted[i];
        if (!wanted.filled || !is(i, component)) continue;
        const Entry entry = entryOf(component, wanted.cast(&component));
        // Usually the newest object's, so at the end; a component added to an older object goes before
        // those of the objects created after it.
        auto& list = wanted.entries;
        list.insert(std::upper_bound(list.begin(), list.end(), entry, before), entry);
    }
}

void ComponentIndex::removed(Component& component) {
    if (!component._type) return;
    for (std::size_t i = 0; i < _wanted.size(); ++i) {
        Wanted& wanted = _wanted[i];
        if (!wanted.filled || !is(i, component)) continue;
        const Entry key = entryOf(component, nullptr);
        auto& list = wanted.entries;
        const auto it = std::lower_bound(list.begin(), list.end(), key, before);
        if (it == list.end() || it->component != &component)
            throw std::logic_error("component lookup lost track of a component");
        list.erase(it);
    }
}

} // namespace kd
