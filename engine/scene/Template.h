// Templates: named recipes that build a tree of objects, and the library that resolves resource paths to
// them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kd {

class GameObject;

/// A recipe for an object tree; `build` fills the root object that instantiation creates for it.
struct Template {
    std::string name;
    std::function<void(GameObject& root)> build;
};

/// Resources by path ("Stage/GetScore01", "Effects/Effect_Collision").
class TemplateLibrary {
public:
    /// Registers a template under a path; a second registration of the path replaces the first.
    void add(std::string path, Template recipe) { _byPath[std::move(path)] = std::move(recipe); }
    /// The template at `path`, or nullptr when there is none.
    const Template* find(std::string_view path) const {
        auto it = _byPath.find(std::string(path));
        return it == _byPath.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Template> _byPath;
};

} // namespace kd
