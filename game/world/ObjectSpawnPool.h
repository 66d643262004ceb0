// A pool of scene objects made from named templates: hands out free copies, makes new ones, takes them back.
#pragma once

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"

#include <map>
#include <string>
#include <vector>

/// Keeps templates by name and recycles the copies made from them by switching them off and on.
class ObjectSpawnPool : public kd::Component {
public:
    /// A pool whose `objectList` is registered at creation (each under its template's name), with one
    /// inactive copy of each made when `preload` is set; copies go under `reParentTranform` (or the pool).
    explicit ObjectSpawnPool(std::vector<const kd::Template*> objectList = {}, bool preload = false,
                             kd::Transform* reParentTranform = nullptr)
        : ReParentTranform(reParentTranform), ObjectList(std::move(objectList)), Preload(preload) {}

    /// Where created copies go; unset: the pool's own transform.
    kd::Transform* ReParentTranform = nullptr;
    /// Templates registered at creation.
    std::vector<const kd::Template*> ObjectList;
    /// Whether one inactive copy of each listed template is made at creation.
    bool Preload = false;

    /// Registers the list (and preloads) at creation.
    void awake() override;

    /// Registers `obj` under `objname` unless the name is registered already.
    void AddObject(const std::string& objname, const kd::Template* obj);
    /// Registers the resource at objPath + objname; logs "AddObject NULL:" + path + name when there is none.
    void AddObject(const std::string& objname, const std::string& objPath);
    /// Makes sure a copy list exists, then makes `count` inactive copies when the name has a template.
    void PreSpawn(const std::string& objName, int count);
    /// A free copy switched on, or a new one; nullptr when no template has that name.
    kd::GameObject* Spawn(const std::string& objName);
    /// Takes a handed-out copy back (switched off); anything else is ignored.
    void Despawn(kd::GameObject* spawnObj);
    /// Despawn after `delay` seconds of real time (the wait runs on at time scale 0).
    void Despawn(kd::GameObject* spawnObj, float delay);
    /// Switches off every handed-out copy and forgets that they were handed out.
    void DespawnAll();
    /// Destroys every copy; templates stay registered.
    void DestroyAll();
    /// Destroys the inactive copies and drops the templates left without copies.
    void DeactiveDestroyAll();

    /// The number of copies currently handed out.
    int SpawnCount() const { return static_cast<int>(_spawnList.size()); }
    /// The copies made from `objName`'s template, in creation order (destroyed ones read as none).
    const std::vector<kd::Ref<kd::GameObject>>* Copies(const std::string& objName) const;
    /// Whether a template is registered under `objName`.
    bool HasTemplate(const std::string& objName) const { return _objectPool.count(objName) != 0; }

private:
    kd::Routine DespawnLater(kd::Ref<kd::GameObject> spawnObj, float delay);
    kd::GameObject& MakeCopy(const kd::Template& recipe);
    bool HandedOut(const kd::GameObject* object) const;

    std::map<std::string, const kd::Template*> _objectPool;
    std::map<std::string, std::vector<kd::Ref<kd::GameObject>>> _objectDic;
    // The copies handed out, in the order they were handed out.
    std::vector<kd::Ref<kd::GameObject>> _spawnList;
};
