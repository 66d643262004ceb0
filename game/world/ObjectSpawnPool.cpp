/*
 * Recycles scene objects through three containers: _objectPool maps names to templates, _objectDic
 * holds the copies made under each name, and _spawnList records which copies are handed out. A
 * name must be registered before Spawn can serve it. Spawn moves a copy into _spawnList and
 * switches it on, and Despawn reverses both. The lists hold Refs, which read as null once their
 * object is destroyed, so lookups check for that.
 */
#include "game/world/ObjectSpawnPool.h"

#include "engine/scene/Scene.h"

#include <algorithm>

void ObjectSpawnPool::awake() {
    for (const kd::Template* recipe : ObjectList) {
        if (!recipe) continue;
        AddObject(recipe->name, recipe);
        if (Preload) PreSpawn(recipe->name, 1);
    }
}

void ObjectSpawnPool::AddObject(const std::string& objname, const kd::Template* obj) {
    if (!obj) return;
    _objectPool.emplace(objname, obj); // the first registration of a name wins
}

void ObjectSpawnPool::AddObject(const std::string& objname, const std::string& objPath) {
    // Checked first, so a name already registered causes neither a lookup nor an error log.
    if (_objectPool.count(objname)) return;
    const kd::Template* recipe = scene().templates().find(objPath + objname);
    if (!recipe) {
        scene().log().error("AddObject NULL:" + objPath + objname);
        return;
    }
    AddObject(objname, recipe);
}

kd::GameObject& ObjectSpawnPool::MakeCopy(const kd::Template& recipe) {
    kd::GameObject* parent = ReParentTranform ? &ReParentTranform->gameObject() : &gameObject();
    return scene().instantiate(recipe, parent);
}

void ObjectSpawnPool::PreSpawn(const std::string& objName, int count) {
    // Indexing creates the list even for an unknown name, so Copies then returns an empty list
    // instead of nullptr.
    auto& copies = _objectDic[objName];
    auto it = _objectPool.find(objName);
    if (it == _objectPool.end() || count <= 0) return;
    for (int i = 0; i < count; ++i) {
        kd::GameObject& copy = MakeCopy(*it->second);
        copies.emplace_back(&copy);
        // Spawn takes only inactive copies, so this is what makes the new one available.
        copy.setActive(false);
    }
}

bool ObjectSpawnPool::HandedOut(const kd::GameObject* object) const {
    // Null is refused up front; otherwise it would match any entry whose object has been
    // destroyed.
    return object && std::any_of(_spawnList.begin(), _spawnList.end(),
                                 [object](const kd::Ref<kd::GameObject>& r) { return r.get() == object; });
}

kd::GameObject* ObjectSpawnPool::Spawn(const std::string& objName) {
    auto it = _objectPool.find(objName);
    if (it == _objectPool.end()) return nullptr;
    auto& copies = _objectDic[objName];
    kd::GameObject* copy = nullptr;
    for (const auto& candidate : copies) {
        kd::GameObject* object = candidate.get();
        // Being inactive is not enough: a copy its holder switched off is still handed out and
        // must not go to a second caller. An active copy outside _spawnList is passed over too.
        if (object && !HandedOut(object) && !object->activeSelf()) {
            copy = object;
            break;
        }
    }
    if (!copy) {
        copy = &MakeCopy(*it->second);
        copies.emplace_back(copy);
    }
    copy->setActive(true);
    _spawnList.emplace_back(copy);
    return copy;
}

void ObjectSpawnPool::Despawn(kd::GameObject* spawnObj) {
    // The HandedOut test makes a second Despawn of the same copy do nothing.
    if (!spawnObj || !HandedOut(spawnObj)) return;
    std::erase_if(_spawnList, [spawnObj](const kd::Ref<kd::GameObject>& r) { return r.get() == spawnObj; });
    spawnObj->setActive(false);
}

void ObjectSpawnPool::Despawn(kd::GameObject* spawnObj, float delay) {
    // The routine keeps a Ref, not the raw pointer, so if the copy is destroyed during the wait,
    // Despawn receives null and ignores it.
    startRoutine(DespawnLater(kd::Ref<kd::GameObject>(spawnObj), delay));
}

kd::Routine ObjectSpawnPool::DespawnLater(kd::Ref<kd::GameObject> spawnObj, float delay) {
    co_await kd::waitRealSeconds(delay);
    Despawn(spawnObj.get());
}

void ObjectSpawnPool::DespawnAll() {
    for (const auto& copy : _spawnList) {
        if (kd::GameObject* object = copy.get()) object->setActive(false);
    }
    _spawnList.clear();
}

void ObjectSpawnPool::DestroyAll() {
    // _objectDic also lists the handed-out copies, so those are destroyed as well.
    for (const auto& [name, copies] : _objectDic) {
        for (const auto& copy : copies)
            scene().destroy(copy.get());
    }
    _objectDic.clear();
    _spawnList.clear();
}

void ObjectSpawnPool::DeactiveDestroyAll() {
    for (auto& [name, copies] : _objectDic) {
        // Collected first, because erasing from copies inside the loop over it would invalidate
        // the iteration.
        std::vector<kd::GameObject*> inactive;
        for (const auto& copy : copies) {
            kd::GameObject* object = copy.get();
            if (object && !object->activeSelf()) inactive.push_back(object);
        }
        for (kd::GameObject* object : inactive) {
            std::erase_if(copies, [object](const kd::Ref<kd::GameObject>& r) { return r.get() == object; });
            scene().destroy(object);
        }
    }
    for (const auto& [name, copies] : _objectDic) {
        // Spawn returns nullptr for a dropped name until AddObject registers it again. A name that
        // never had a copy list is not visited here and keeps its template.
        if (copies.empty()) _objectPool.erase(name);
    }
}

const std::vector<kd::Ref<kd::GameObject>>* ObjectSpawnPool::Copies(const std::string& objName) const {
    // Uses find because indexing would add an empty list for an unknown name.
    auto it = _objectDic.find(objName);
    return it == _objectDic.end() ? nullptr : &it->second;
}
