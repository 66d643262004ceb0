// Shared set-up of the contact tests: a scene with a ContactWorld, boxes that record what they hear.
#pragma once

#include "engine/physics/BoxCollider.h"
#include "engine/physics/ContactWorld.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kd::test {

/// One callback as a recorder heard it.
struct Hit {
    std::string receiver; // receiving object's name (plus the recorder's label, if any)
    std::string kind;     // "solid" or "trigger"
    std::string other;    // the other collider's object name
    Vec2 point{};
    Vec2 normal{};
};

/// Writes every contact callback of its object into a shared list; optional hooks act on them.
class Recorder : public Component {
public:
    explicit Recorder(std::vector<Hit>& hits, std::string label = {})
        : _hits(hits), _label(std::move(label)) {}

    void onCollisionEnter(const Collision& c) override {
        _hits.push_back({name(), "solid", c.collider->gameObject().name(), c.point, c.normal});
        if (onSolid) onSolid(c);
    }
    void onTriggerEnter(Collider& other) override {
        _hits.push_back({name(), "trigger", other.gameObject().name(), {}, {}});
        if (onTrigger) onTrigger(other);
    }

    std::function<void(const Collision&)> onSolid;
    std::function<void(Collider&)> onTrigger;

private:
    std::string name() const {
        return _label.empty() ? gameObject().name() : gameObject().name() + "/" + _label;
    }
    std::vector<Hit>& _hits;
    std::string _label;
};

/// A scene with a contact world, stepping at 60 frames per second.
class ContactTest : public ::testing::Test {
public:
    ContactTest() : world(scene.addSystem(std::make_unique<ContactWorld>())) {}

    /// An object at `position` with a box collider of `size` and a recorder.
    GameObject& box(const std::string& name, Vec2 position, Vec2 size = {1.0f, 1.0f}, float eulerZ = 0.0f,
                    bool trigger = false) {
        GameObject& o = scene.createObject(name);
        o.transform().setLocalPosition({position.x, position.y, 0.0f});
        o.transform().setLocalEulerZ(eulerZ);
        o.addComponent<BoxCollider>(size).setTrigger(trigger);
        o.addComponent<Recorder>(hits);
        return o;
    }
    static void moveTo(GameObject& o, Vec2 p) { o.transform().setPosition({p.x, p.y, 0.0f}); }
    static BoxCollider& colliderOf(GameObject& o) { return *o.getComponent<BoxCollider>(); }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            scene.step(1.0 / 60.0);
    }
    /// The hits heard so far, then forgets them.
    std::vector<Hit> take() { return std::exchange(hits, {}); }

    Scene scene;
    ContactWorld& world;
    std::vector<Hit> hits;
};

/// "receiver kind other" lines, for order checks.
inline std::vector<std::string> lines(const std::vector<Hit>& hits) {
    std::vector<std::string> out;
    for (const Hit& h : hits)
        out.push_back(h.receiver + " " + h.kind + " " + h.other);
    return out;
}

} // namespace kd::test
