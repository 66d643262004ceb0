// Looking components up by type: Scene::findComponent(s) and GameObject::getComponent(s) answer what a walk
// over the objects in creation order with a cast per component answers, through every kind of change.
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

namespace {

using kd::test::TestWorld;

struct Base : kd::Component {};
struct Left : Base {};
struct Right : Base {};
struct Plain : kd::Component {};
// A type found through a second base, which sits at another address than the component.
struct Marked {
    virtual ~Marked() = default;
    int mark = 7;
};
struct MarkedPart : kd::Component, Marked {};
struct MarkedLeft : Left, Marked {};

template <class T> std::vector<kd::Component*> asComponents(const std::vector<T*>& found) {
    std::vector<kd::Component*> out;
    for (T* t : found)
        out.push_back(dynamic_cast<kd::Component*>(t));
    return out;
}

TEST(ComponentLookupTest, BaseClassesAreFoundInObjectOrderThenAddedOrder) {
    TestWorld world;
    kd::Scene& scene = *world.scene;
    auto& first = scene.createObject("first");
    auto& second = scene.createObject("second");
    auto& secondLeft = second.addComponent<Left>();
    EXPECT_EQ(asComponents(scene.findComponents<Base>()), (std::vector<kd::Component*>{&secondLeft}));
    // Added after the search above filled its list: an older object's component still comes first.
    auto& firstPlain = first.addComponent<Plain>();
    auto& firstRight = first.addComponent<Right>();
    auto& secondBase = second.addComponent<Base>();
    auto& firstMarked = first.addComponent<MarkedLeft>();
    EXPECT_EQ(asComponents(scene.findComponents<Base>()),
              (std::vector<kd::Component*>{&firstRight, &firstMarked, &secondLeft, &secondBase}));
    EXPECT_EQ(asComponents(scene.findComponents<Left>()),
              (std::vector<kd::Component*>{&firstMarked, &secondLeft}));
    EXPECT_EQ(
        asComponents(scene.findComponents<kd::Component>()),
        (std::vector<kd::Component*>{&firstPlain, &firstRight, &firstMarked, &secondLeft, &secondBase}));
    EXPECT_EQ(scene.findComponent<Base>(), &firstRight);
    EXPECT_EQ(first.getComponent<Base>(), &firstRight);
    EXPECT_EQ(first.getComponent<Left>(), &firstMarked);
    EXPECT_EQ(second.getComponent<Right>(), nullptr);
}

TEST(ComponentLookupTest, ATypeReachedThroughASecondBaseComesBackAtItsOwnAddress) {
    TestWorld world;
    kd::Scene& scene = *world.scene;
    auto& object = scene.createObject("o");
    object.addComponent<Plain>();
    auto& part = object.addComponent<MarkedPart>();
    part.mark = 3;
    auto& left = object.addComponent<MarkedLeft>();
    left.mark = 4;
    const std::vector<Marked*> marked = scene.findComponents<Marked>();
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0], static_cast<Marked*>(&part));
    EXPECT_EQ(marked[1], static_cast<Marked*>(&left));
    EXPECT_EQ(marked[0]->mark, 3);
    EXPECT_EQ(marked[1]->mark, 4);
    EXPECT_EQ(object.getComponent<Marked>(), static_cast<Marked*>(&part));
    EXPECT_EQ(scene.findComponent<const Marked>(), static_cast<const Marked*>(&part));
    EXPECT_EQ(object.getComponentsInChildren<Marked>(), marked);
}

TEST(ComponentLookupTest, WhatIsDestroyedThisFrameIsNoLongerFoundButItsChildrenStillAre) {
    TestWorld world;
    kd::Scene& scene = *world.scene;
    auto& keep = scene.createObject("keep");
    auto& doomed = scene.createObject("doomed");
    auto& child = scene.createObject("child", &doomed);
    auto& kept = keep.addComponent<Left>();
    auto& dropped = keep.addComponent<Right>();
    auto& onDoomed = doomed.addComponent<Left>();
    auto& onChild = child.addComponent<Right>();
    ASSERT_EQ(scene.findComponents<Base>().size(), 4u);
    scene.destroy(&dropped);
    scene.destroy(&doomed);
    // The object's own components go at once; its child is destroyed with it only at the end of the frame.
    EXPECT_EQ(asComponents(scene.findComponents<Base>()), (std::vector<kd::Component*>{&kept, &onChild}));
    EXPECT_EQ(keep.getComponent<Right>(), nullptr);
    EXPECT_EQ(doomed.getComponent<Left>(), &onDoomed) << "an object's own component list is not filtered";
    EXPECT_EQ(scene.findComponent<Right>(), &onChild);
    world.step();
    EXPECT_EQ(asComponents(scene.findComponents<Base>()), (std::vector<kd::Component*>{&kept}));
    EXPECT_EQ(scene.findComponent<Right>(), nullptr);
    // A new component after destruction takes its place in order.
    auto& later = keep.addComponent<Right>();
    EXPECT_EQ(asComponents(scene.findComponents<Base>()), (std::vector<kd::Component*>{&kept, &later}));
}

TEST(ComponentLookupTest, ComponentsAddedByAStartCallbackAreFoundAtOnceInOrder) {
    TestWorld world;
    kd::Scene& scene = *world.scene;
    struct Starter : kd::Component {
        kd::GameObject* older = nullptr;
        std::vector<kd::Component*> seen;
        kd::Component* onOlder = nullptr;
        kd::Component* onNew = nullptr;
        void start() override {
            onNew = &scene().createObject("new").addComponent<Left>();
            onOlder = &older->addComponent<Right>();
            seen = asComponents(scene().findComponents<Base>());
        }
    };
    auto& older = scene.createObject("older");
    auto& existing = older.addComponent<Base>();
    ASSERT_EQ(scene.findComponents<Base>().size(), 1u);
    auto& starter = scene.createObject("starter").addComponent<Starter>();
    starter.older = &older;
    world.step();
    const std::vector<kd::Component*> expected{&existing, starter.onOlder, starter.onNew};
    EXPECT_EQ(starter.seen, expected);
    EXPECT_EQ(asComponents(scene.findComponents<Base>()), expected);
}

TEST(ComponentLookupTest, InactiveObjectsAreFoundOnlyWhenAskedAndFollowEveryChange) {
    TestWorld world;
    kd::Scene& scene = *world.scene;
    auto& parent = scene.createObject("parent");
    auto& child = scene.createObject("child", &parent);
    auto& other = scene.createObject("other");
    auto& onChild = child.addComponent<Left>();
    auto& onOther = other.addComponent<Left>();
    auto& disabled = other.addComponent<Right>();
    disabled.setEnabled(false);
    EXPECT_EQ(asComponents(scene.findComponents<Base>(false)),
              (std::vector<kd::Component*>{&onChild, &onOther, &disabled}))
        << "a disabled component on an active object is found";
    parent.setActive(false);
    EXPECT_EQ(asComponents(scene.findComponents<Base>(false)),
              (std::vector<kd::Component*>{&onOther, &disabled}));
    EXPECT_EQ(asComponents(scene.findComponents<Base>(true)),
              (std::vector<kd::Component*>{&onChild, &onOther, &disabled}));
    EXPECT_EQ(scene.findComponent<Left>(false), &onOther);
    EXPECT_EQ(scene.findComponent<Left>(true), &onChild);
    parent.setActive(true);
    other.setActive(false);
    EXPECT_EQ(scene.findComponent<Right>(false), nullptr);
    EXPECT_EQ(asComponents(scene.findComponents<Base>(false)), (std::vector<kd::Component*>{&onChild}));
}

// A long random run of changes, each search checked against a walk over the objects with a cast per
// component, the way the searches were written before they had a lookup.
class Reference {
public:
    explicit Reference(kd::Scene& scene) : _scene(scene) {}

    kd::GameObject& create(kd::GameObject* parent) {
        kd::GameObject& object = _scene.createObject("o" + std::to_string(_objects.size()), parent);
        _objects.emplace_back(&object);
        return object;
    }
    void destroy(kd::Component* component) {
        _destroyed.insert(component);
        _scene.destroy(component);
    }
    void destroy(kd::GameObject* object) {
        _destroyedObjects.insert(object);
        _scene.destroy(object);
    }
    void endOfFrame() {
        _destroyed.clear();
        _destroyedObjects.clear();
    }
    std::vector<kd::GameObject*> live() const {
        std::vector<kd::GameObject*> out;
        for (const auto& ref : _objects)
            if (ref) out.push_back(ref.get());
        return out;
    }
    bool pending(const kd::Component* c) const { return _destroyed.count(c) > 0; }
    bool pending(const kd::GameObject* o) const {
        return _destroyedObjects.count(o) > 0 || o->destroyRequested();
    }

    template <class T> std::vector<T*> findComponents(bool includeInactive) const {
        std::vector<T*> out;
        for (kd::GameObject* object : live()) {
            if (pending(object) || (!includeInactive && !object->activeInHierarchy())) continue;
            for (const auto& c : object->components()) {
                if (pending(c.get())) continue;
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
            }
        }
        return out;
    }
    template <class T> T* getComponent(const kd::GameObject& object) const {
        for (const auto& c : object.components()) {
            if (pending(c.get())) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }

private:
    kd::Scene& _scene;
    std::vector<kd::Ref<kd::GameObject>> _objects;
    std::set<const kd::Component*> _destroyed;
    std::set<const kd::GameObject*> _destroyedObjects;
};

template <class T> void expectSame(const Reference& reference, kd::Scene& scene, int round) {
    for (const bool inactive : {true, false}) {
        const std::vector<T*> expected = reference.findComponents<T>(inactive);
        ASSERT_EQ(scene.findComponents<T>(inactive), expected)
            << "round " << round << " inactive " << inactive;
        ASSERT_EQ(scene.findComponent<T>(inactive), expected.empty() ? nullptr : expected.front())
            << "round " << round;
    }
    for (kd::GameObject* object : reference.live())
        ASSERT_EQ(object->getComponent<T>(), reference.getComponent<T>(*object)) << "round " << round;
}

TEST(ComponentLookupTest, EverySearchMatchesAWalkOverTheObjectsThroughRandomChanges) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        TestWorld world;
        kd::Scene& scene = *world.scene;
        Reference reference(scene);
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        const std::vector<std::function<void(kd::GameObject&)>> adders{
            [](kd::GameObject& o) { o.addComponent<Base>(); },
            [](kd::GameObject& o) { o.addComponent<Left>(); },
            [](kd::GameObject& o) { o.addComponent<Right>(); },
            [](kd::GameObject& o) { o.addComponent<Plain>(); },
            [](kd::GameObject& o) { o.addComponent<MarkedPart>(); },
            [](kd::GameObject& o) { o.addComponent<MarkedLeft>(); }};
        for (int round = 0; round < 400; ++round) {
            const std::vector<kd::GameObject*> objects = reference.live();
            const std::size_t action = objects.empty() ? 0 : pick(10);
            if (action <= 1) {
                reference.create(objects.empty() || pick(2) ? nullptr : objects[pick(objects.size())]);
            } else if (action <= 4) {
                adders[pick(adders.size())](*objects[pick(objects.size())]);
            } else if (action == 5) {
                kd::GameObject* object = objects[pick(objects.size())];
                if (!object->components().empty())
                    reference.destroy(object->components()[pick(object->components().size())].get());
            } else if (action == 6 && pick(3) == 0) {
                reference.destroy(objects[pick(objects.size())]);
            } else if (action == 7) {
                kd::GameObject* object = objects[pick(objects.size())];
                object->setActive(!object->activeSelf());
            } else if (action == 8) {
                world.step();
                reference.endOfFrame();
            }
            // Searches for some types only now and then, so that lists are filled at different moments.
            if (round % 7 == 0 || round > 40) expectSame<Base>(reference, scene, round);
            if (round > 100) expectSame<Left>(reference, scene, round);
            expectSame<Plain>(reference, scene, round);
            if (round % 3 == 0) expectSame<Marked>(reference, scene, round);
            if (round > 200) expectSame<kd::Component>(reference, scene, round);
        }
    }
}

} // namespace
