#include "engine/physics/ContactWorld.h"

#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kd {

namespace {

// Boxes thinner than this take part in no contacts (a collider scaled to nothing).
constexpr float kMinHalfExtent = 1e-5f;

// True when the object or one of its parents waits for its end-of-frame destruction.
bool awaitingDestruction(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent()) {
        if (o->destroyRequested()) return true;
    }
    return false;
}

std::uint32_t layerBit(int layer) {
    return (layer >= 0 && layer < 32) ? (1u << layer) : 0u;
}

} // namespace

// Box2D's view of one registered collider.
struct ContactEntry {
    Collider* collider = nullptr;
    b2Body* body = nullptr;
    b2Fixture* fixture = nullptr;
    Vec2 halfExtents{};
    std::uint32_t category = 0;
    std::uint32_t mask = 0;
    const GameObject* receiver = nullptr; // colliders with the same receiver never touch
    bool badLayerLogged = false;
    // Where the body was last put; a body left where it is sleeps (see Impl::sync).
    bool placed = false;
    b2Vec2 placedAt{0.0f, 0.0f};
    float placedAngle = 0.0f;
    std::uint64_t placedBeforeStep = 0; // the world's step count when it was last put
};

// A touch that began in the last step, kept until the step is over (the world is locked during it).
struct QueuedTouch {
    Ref<Collider> a; // a registered before b
    Ref<Collider> b;
    std::uint64_t serialA = 0;
    std::uint64_t serialB = 0;
    std::uint64_t registrationA = 0;
    std::uint64_t registrationB = 0;
    bool trigger = false;
    Vec2 point{};
    Vec2 normalAToB{};
};

struct ContactWorld::Impl : b2ContactListener, b2ContactFilter {
    b2World world{b2Vec2(0.0f, 0.0f)};
    std::vector<std::unique_ptr<ContactEntry>> entries; // by serial
    std::vector<QueuedTouch> queue;
    std::uint64_t nextSerial = 1;
    std::uint64_t nextRegistration = 1;
    std::uint64_t steps = 0;
    std::size_t placedThisStep = 0; // colliders put in place since the last step
    std::size_t placedInLastStep = 0;

    Impl() {
        world.SetContactListener(this);
        world.SetContactFilter(this);
        world.SetAllowSleeping(false);
        world.SetContinuousPhysics(false);
    }

    static ContactEntry& entryOf(b2Fixture* fixture) {
        return *reinterpret_cast<ContactEntry*>(fixture->GetUserData().pointer);
    }

    ContactEntry* find(const Collider& collider) const {
        for (auto& e : entries) {
            if (e->collider == &collider) return e.get();
        }
        return nullptr;
    }

    // Layer masks both ways, and never two colliders of the same receiver.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override {
        const ContactEntry& a = entryOf(fixtureA);
        const ContactEntry& b = entryOf(fixtureB);
        return (a.category & b.mask) != 0 && (b.category & a.mask) != 0 && a.receiver != b.receiver;
    }

    // Box2D calls this inside Step, where the world is locked: keep the touch for dispatch after the step.
    void BeginContact(b2Contact* contact) override {
        const ContactEntry& ea = entryOf(contact->GetFixtureA());
        const ContactEntry& eb = entryOf(contact->GetFixtureB());
        QueuedTouch touch;
        touch.trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        if (!touch.trigger) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            const int count = contact->GetManifold()->pointCount;
            // Polygons carry no skin here, so every manifold point is a real overlap; keep the check anyway
            // so that a touch at a distance can never pass as a contact.
            bool overlap = false;
            b2Vec2 sum(0.0f, 0.0f);
            for (int i = 0; i < count; ++i) {
                overlap = overlap || wm.separations[i] <= 0.0f;
                sum += wm.points[i];
            }
            if (count == 0 || !overlap) return;
            touch.point = {sum.x / static_cast<float>(count), sum.y / static_cast<float>(count)};
            touch.normalAToB = {wm.normal.x, wm.normal.y};
        }
        touch.a = Ref<Collider>(ea.collider);
        touch.b = Ref<Collider>(eb.collider);
        touch.serialA = ea.collider->_serial;
        touch.serialB = eb.collider->_serial;
        touch.registrationA = ea.collider->_registration;
        touch.registrationB = eb.collider->_registration;
        if (touch.serialB < touch.serialA) {
            std::swap(touch.a, touch.b);
            std::swap(touch.serialA, touch.serialB);
            std::swap(touch.registrationA, touch.registrationB);
            touch.normalAToB = touch.normalAToB * -1.0f;
        }
        queue.push_back(std::move(touch));
    }

    // No response: the game moves everything itself. Box2D re-enables contacts every step.
    void PreSolve(b2Contact* contact, const b2Manifold*) override { contact->SetEnabled(false); }

    // Copies the collider's state into its body: shape, kind, filter, placement.
    void sync(ContactEntry& e, Log& log) {
        Collider& c = *e.collider;
        const GameObject& object = c.gameObject();
        const WorldBox box = c.worldBox();
        const bool usable = box.halfExtents.x > kMinHalfExtent && box.halfExtents.y > kMinHalfExtent &&
                            std::isfinite(box.center.x) && std::isfinite(box.center.y) &&
                            std::isfinite(box.eulerZ);
        if (!usable) {
            if (e.body->IsEnabled()) e.body->SetEnabled(false);
            e.placed = false;
            return;
        }
        bool changed = !e.placed || !e.body->IsEnabled();
        if (box.halfExtents.x != e.halfExtents.x || box.halfExtents.y != e.halfExtents.y) {
            setBox(*static_cast<b2PolygonShape*>(e.fixture->GetShape()), box.halfExtents);
            e.halfExtents = box.halfExtents;
            changed = true;
        }
        if (e.fixture->IsSensor() != c.isTrigger()) {
            e.fixture->SetSensor(c.isTrigger());
            changed = true;
        }
        const std::uint32_t category = layerBit(object.layer());
        if (category == 0 && !e.badLayerLogged) {
            log.error("collider on '" + object.name() + "' has layer " + std::to_string(object.layer()) +
                      " outside 0..31; it touches nothing");
            e.badLayerLogged = true;
        }
        const GameObject* receiver = &c.attachedObject();
        if (category != e.category || c.collisionMask() != e.mask || receiver != e.receiver) {
            e.category = category;
            e.mask = c.collisionMask();
            e.receiver = receiver;
            e.fixture->Refilter();
            changed = true;
        }
        const b2Vec2 at(box.center.x, box.center.y);
        const float angle = box.eulerZ * kDegToRad;
        changed = changed || at != e.placedAt || angle != e.placedAngle;
        if (!changed) {
            // A body that stayed put through a whole step has nothing more to find: asleep, Box2D leaves it
            // out of the solver and checks its pairs only against bodies that moved (a pair of sleepers
            // keeps the touch it had). It stays awake for the first step after it was put, which finds
            // the touches of its new place.
            if (e.placedBeforeStep < steps && e.body->IsAwake()) e.body->SetAwake(false);
            return;
        }
        e.body->SetTransform(at, angle);
        e.body->SetAwake(true);
        if (!e.body->IsEnabled()) e.body->SetEnabled(true);
        e.placed = true;
        e.placedAt = at;
        e.placedAngle = angle;
        e.placedBeforeStep = steps;
        ++placedThisStep;
    }

    static void setBox(b2PolygonShape& shape, Vec2 half) {
        shape.SetAsBox(half.x, half.y);
        // Box2D's polygon skin (0.01) would make boxes 0.005 apart touch; we solve nothing, so drop it.
        shape.m_radius = 0.0f;
    }

    bool stillIn(const Ref<Collider>& ref, std::uint64_t registration, ContactWorld* self) const {
        Collider* c = ref.get();
        return c && c->_world == self && c->_registration == registration &&
               !awaitingDestruction(c->gameObject());
    }

    template <class Call>
    void deliver(ContactWorld* self, Scene& scene, const QueuedTouch& t, bool toA, const char* what,
                 Call call) {
        Collider& receiver = toA ? *t.a.get() : *t.b.get();
        std::vector<GameObject*> objects{&receiver.gameObject()};
        if (&receiver.attachedObject() != objects.front()) objects.push_back(&receiver.attachedObject());
        std::vector<Ref<Component>> targets;
        for (GameObject* o : objects) {
            for (auto& component : o->components())
                targets.emplace_back(component.get());
        }
        for (auto& target : targets) {
            if (!stillIn(t.a, t.registrationA, self) || !stillIn(t.b, t.registrationB, self)) return;
            Component* component = target.get();
            if (!component) continue;
            try {
                call(*component);
            } catch (const std::exception& e) {
                scene.log().error(std::string(what) + " failed: " + e.what());
            }
        }
    }

    void dispatch(ContactWorld* self, Scene& scene) {
        std::vector<QueuedTouch> touches = std::move(queue);
        queue.clear();
        std::stable_sort(touches.begin(), touches.end(), [](const QueuedTouch& l, const QueuedTouch& r) {
            return l.serialA != r.serialA ? l.serialA < r.serialA : l.serialB < r.serialB;
        });
        for (const QueuedTouch& t : touches) {
            for (bool toA : {true, false}) {
                if (!stillIn(t.a, t.registrationA, self) || !stillIn(t.b, t.registrationB, self)) break;
                Collider* other = toA ? t.b.get() : t.a.get();
                if (t.trigger) {
                    deliver(self, scene, t, toA, "onTriggerEnter",
                            [&](Component& c) { c.onTriggerEnter(*other); });
                } else {
                    const Collision collision{other, t.point, toA ? t.normalAToB * -1.0f : t.normalAToB};
                    deliver(self, scene, t, toA, "onCollisionEnter",
                            [&](Component& c) { c.onCollisionEnter(collision); });
                }
            }
        }
    }
};

ContactWorld::ContactWorld() : _impl(std::make_unique<Impl>()) {}

ContactWorld::~ContactWorld() {
    for (auto& e : _impl->entries)
        e->collider->_world = nullptr;
}

ContactWorld& ContactWorld::of(Scene& scene) {
    ContactWorld* world = scene.system<ContactWorld>();
    if (!world) {
        throw std::logic_error(
            "colliders need a ContactWorld: call scene.addSystem(std::make_unique<ContactWorld>()) "
            "before adding a collider");
    }
    return *world;
}

void ContactWorld::add(Collider& collider) {
    if (collider._world) return;
    if (collider._serial == 0) collider._serial = _impl->nextSerial++;
    collider._registration = _impl->nextRegistration++;
    auto entry = std::make_unique<ContactEntry>();
    entry->collider = &collider;

    b2BodyDef bodyDef;
    bodyDef.type = b2_dynamicBody;
    bodyDef.gravityScale = 0.0f;
    bodyDef.allowSleep = false;
    bodyDef.awake = true;
    bodyDef.enabled = false; // the first sync places and enables it
    entry->body = _impl->world.CreateBody(&bodyDef);

    b2PolygonShape shape;
    Impl::setBox(shape, {0.5f, 0.5f});
    entry->halfExtents = {0.5f, 0.5f};
    b2FixtureDef fixtureDef;
    fixtureDef.shape = &shape;
    fixtureDef.isSensor = collider.isTrigger();
    fixtureDef.userData.pointer = reinterpret_cast<std::uintptr_t>(entry.get());
    entry->fixture = entry->body->CreateFixture(&fixtureDef);

    ContactEntry& ref = *entry;
    auto at =
        std::upper_bound(_impl->entries.begin(), _impl->entries.end(), collider._serial,
                         [](std::uint64_t serial, const auto& e) { return serial < e->collider->_serial; });
    _impl->entries.insert(at, std::move(entry));
    collider._world = this;
    _impl->sync(ref, collider.scene().log());
}

void ContactWorld::remove(Collider& collider) {
    auto it = std::find_if(_impl->entries.begin(), _impl->entries.end(),
                           [&](const auto& e) { return e->collider == &collider; });
    collider._world = nullptr;
    if (it == _impl->entries.end()) return;
    _impl->world.DestroyBody((*it)->body); // its EndContact calls are ignored
    _impl->entries.erase(it);
}

void ContactWorld::onPhase(FramePhase phase, Scene& scene) {
    if (phase != FramePhase::Contacts) return;
    const float step = scene.clock().deltaTime();
    // A frozen run finds no new touches; existing ones stay as they are until time runs again.
    if (!(step > 0.0f)) return;
    for (auto& e : _impl->entries)
        _impl->sync(*e, scene.log());
    _impl->world.Step(step, 1, 1);
    ++_impl->steps;
    _impl->placedInLastStep = std::exchange(_impl->placedThisStep, 0);
    _impl->dispatch(this, scene);
}

void ContactWorld::onComponentDestroyed(Component& component) {
    if (auto* collider = dynamic_cast<Collider*>(&component); collider && collider->_world == this)
        remove(*collider);
}

std::size_t ContactWorld::colliderCount() const {
    return _impl->entries.size();
}

std::size_t ContactWorld::placedInLastStep() const {
    return _impl->placedInLastStep;
}

bool ContactWorld::touching(const Collider& a, const Collider& b) const {
    const ContactEntry* ea = _impl->find(a);
    const ContactEntry* eb = _impl->find(b);
    if (!ea || !eb) return false;
    for (b2ContactEdge* edge = ea->body->GetContactList(); edge; edge = edge->next) {
        if (edge->other == eb->body && edge->contact->IsTouching()) return true;
    }
    return false;
}

} // namespace kd
